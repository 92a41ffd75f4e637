/*
 * Chooses the blocks to draw for a view by refining from the coarsest tile. Choosing::run puts
 * that tile's visible blocks in leaves_, and those above the tolerance also in a heap ordered by
 * their error on the screen. refine then replaces the worst block by its children, until the heap
 * is empty or the triangle budget would be passed; where the finer tile is not drawable, the block
 * stays and the tile is asked for. finish turns the leaves into sorted lists and picks the skirts.
 * Nothing is carried from one call to the next.
 */
#include "terrain/tiles/tile_select.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// The change of a unit normal that shows as a step of 8 levels of 255 in
// the light it takes.
constexpr double kVisibleShadeStep = 8.0 / 255.0;

double zOf(const GridScale& scale, double level) {
  return level * scale.exaggeration * scale.heightScale + scale.heightOffset;
}

struct BlockKeyHash {
  std::size_t operator()(const BlockKey& k) const { return TileKeyHash()({k.level, k.x, k.y}); }
};

// A block met during the choice, with the bounds it is judged by: its
// tile's, or where that is missing, its parent's.
struct Node {
  BlockKey key;
  float lowest, highest, error, tilt, skirt;
  Box box;
};

// Wanted tiles in order: coarser first, then nearer the eye.
struct Want {
  int level;
  double distance;
  TileKey key;
  bool operator<(const Want& o) const { return level != o.level ? level > o.level : distance < o.distance; }
};

double distanceTo(const Box& box, const Vec3& eye) {
  const double p[3] = {eye.x, eye.y, eye.z};
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    // Zero along an axis where the eye lies between the box's faces, so an eye inside the box is
    // at distance 0.
    const double d = std::max({box.min[k] - p[k], 0.0, p[k] - box.max[k]});
    sum += d * d;
  }
  return std::sqrt(sum);
}

class Choosing {
 public:
  // Keeps references to its arguments, which must outlive it.
  Choosing(const TilePyramid& pyramid, const GridScale& scale, const LodView& view, const TileLookup& lookup,
           TileErrors errors)
      : pyramid_(pyramid), scale_(scale), view_(view), lookup_(lookup), errors_(errors),
        volume_(view.projection, view.modelview),
        unitPixels_(lodPixelScale(view)), heightUnits_(std::abs(scale.exaggeration * scale.heightScale)),
        eye_(lodEye(view)) {}

  TileChoice run();

 private:
  // kKept leaves the block drawn because its finer tile is not drawable; kOverBudget ends the
  // whole run.
  enum class Refined { kSplit, kKept, kOverBudget };

  // The block's vertical error on the screen, or with the shading the
  // larger of that and the size of its cells on the screen, in full where
  // their facets tilt enough from the finer level's to change the light by
  // a visible step, in proportion below that.
  double shown(const Node& n) const {
    const double depth = lodBoxDepth(n.box, view_);
    // A depth of zero or less, or not a number, counts as an infinite error, so such a block is
    // refined first.
    if (!(depth > 0.0)) return std::numeric_limits<double>::infinity();
    const double vertical = n.error * heightUnits_ * unitPixels_ / depth;
    const double s = scale_.spacing;
    if (errors_ == TileErrors::kHeights || !(s > 0.0)) return vertical;
    const double cell = TilePyramid::stride(n.key.level) * s * unitPixels_ / depth;
    const double tilt = n.tilt * heightUnits_ / s;
    // Half a visible step of tilt counts half the cell: a cell of 6 pixels then gives 3, which
    // wins over a vertical error of 2.
    return std::max(vertical, cell * std::min(1.0, tilt / kVisibleShadeStep));
  }
  // The lookup is asked once a tile, so a tile's state stays the same throughout the choice.
  const TileState& tile(const TileKey& key) {
    auto found = states_.find(key);
    if (found == states_.end()) found = states_.emplace(key, lookup_(key)).first;
    return found->second;
  }
  Node node(const BlockKey& key, const TileState& state) const {
    const int b = blockIndex(key);
    Node n{key,      state.blockLowest[b], state.blockHighest[b], state.blockError[b], state.blockTilt[b],
           tileSkirtLevel(state.lowest, state.highest), Box{}};
    n.box = blockBox(pyramid_, scale_, key, n.lowest, n.highest, n.skirt);
    return n;
  }
  // A block of a tile not drawable yet, judged by its parent's bounds.
  Node inherited(const Node& parent, const BlockKey& key) const {
    // The box has the child's own ground but the parent's heights; refine uses it for visibility
    // and distance, never to draw.
    Node n{key, parent.lowest, parent.highest, parent.error, parent.tilt, parent.skirt, Box{}};
    n.box = blockBox(pyramid_, scale_, key, n.lowest, n.highest, n.skirt);
    return n;
  }
  void take(const Node& n);
  // Splits n when its children's tile is drawable and they fit the budget;
  // otherwise wants that tile.
  Refined refine(const Node& n);
  void want(const TileKey& key, TilePresence presence, double distance);
  void finish();

  const TilePyramid& pyramid_;
  const GridScale& scale_;
  const LodView& view_;
  const TileLookup& lookup_;
  const TileErrors errors_;
  const ViewVolume volume_;
  const double unitPixels_;   // pixels a unit of the grid's frame at depth 1
  const double heightUnits_;  // the grid's z a level
  const Vec3 eye_;
  TileChoice out_;
  std::unordered_map<TileKey, TileState, TileKeyHash> states_;
  std::vector<std::pair<double, int>> heap_;  // screen error, index into leaves_
  std::vector<Node> leaves_;
  std::vector<bool> split_;
  std::unordered_map<TileKey, Want, TileKeyHash> wanted_, toPrepare_;
};

// leaves_ and split_ must grow together, since the heap's index serves both; a split block stays
// in leaves_ and is only marked. Level 0 has nothing finer, so its blocks never enter the heap.
void Choosing::take(const Node& n) {
  leaves_.push_back(n);
  split_.push_back(false);
  out_.triangles += blockTriangles(pyramid_, n.key);
  const double error = shown(n);
  if (n.key.level > 0 && error > view_.tolerance) {
    heap_.emplace_back(error, static_cast<int>(leaves_.size()) - 1);
    std::push_heap(heap_.begin(), heap_.end());
  }
}

// Blocks that ask for the same tile share one entry, which keeps the nearest distance.
void Choosing::want(const TileKey& key, TilePresence presence, double distance) {
  auto& list = presence == TilePresence::kMissing ? wanted_ : toPrepare_;
  auto [it, fresh] = list.emplace(key, Want{key.level, distance, key});
  if (!fresh) it->second.distance = std::min(it->second.distance, distance);
}

Choosing::Refined Choosing::refine(const Node& n) {
  // The children are 2 x 2 blocks one level finer: block (3, 5) has (6, 10) to (7, 11). One tile
  // is looked up for all four, so it must hold them all.
  const BlockKey first{n.key.level - 1, n.key.x * 2, n.key.y * 2};
  const TileKey childTile = blockTile(first);
  const TileState& state = tile(childTile);
  std::vector<Node> children;
  std::size_t triangles = 0;
  double nearest = std::numeric_limits<double>::infinity();
  for (int q = 0; q < 4; ++q) {
    const BlockKey key{first.level, first.x + (q & 1), first.y + (q >> 1)};
    if (!blockExists(pyramid_, key)) continue;
    const Node child = state.presence == TilePresence::kDrawable ? node(key, state) : inherited(n, key);
    // Children out of view are neither counted nor taken, so a split can leave fewer than four
    // blocks, even none.
    if (!volume_.mayTouch(child.box)) continue;
    nearest = std::min(nearest, distanceTo(child.box, eye_));
    triangles += blockTriangles(pyramid_, key);
    children.push_back(child);
  }
  if (state.presence != TilePresence::kDrawable) {
    // The tile is asked for only if some child in it may be seen.
    if (!children.empty()) want(childTile, state.presence, nearest);
    return Refined::kKept;
  }
  // The children replace the block: at 10000 triangles, splitting one of 2000 into four of 2000
  // makes 16000. A budget of 0 sets no limit.
  const std::size_t after = out_.triangles - blockTriangles(pyramid_, n.key) + triangles;
  if (view_.triangleBudget > 0 && after > view_.triangleBudget) return Refined::kOverBudget;
  out_.triangles -= blockTriangles(pyramid_, n.key);
  for (const Node& child : children) take(child);
  return Refined::kSplit;
}

TileChoice Choosing::run() {
  out_.tolerance = view_.tolerance;
  if (pyramid_.width() < 2 || pyramid_.height() < 2) return out_;
  const TileKey root{pyramid_.coarsest(), 0, 0};
  const TileState& top = tile(root);
  // Every finer block is reached through the coarsest tile, so without it nothing is drawn and it
  // alone is asked for.
  if (top.presence != TilePresence::kDrawable) {
    (top.presence == TilePresence::kMissing ? out_.wanted : out_.toPrepare).push_back(root);
    return out_;
  }
  for (int y = 0; y < kTileBlocks; ++y)
    for (int x = 0; x < kTileBlocks; ++x) {
      const BlockKey key{root.level, x, y};
      if (!blockExists(pyramid_, key)) continue;
      const Node n = node(key, top);
      if (volume_.mayTouch(n.box)) take(n);
    }
  // Taking the largest error first spends the triangle budget where it shows most; a split may
  // push children onto the heap.
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end());
    const auto [error, index] = heap_.back();
    heap_.pop_back();
    // A copy, so that refine's reference does not point into leaves_, which take may reallocate.
    const Refined refined = refine(Node(leaves_[index]));
    if (refined == Refined::kOverBudget) {
      out_.reduced = true;
      // Blocks still in the heap show no more than this error, so it is the tolerance reported:
      // stopping at 4 pixels with 1.5 asked gives 4.
      out_.tolerance = std::max(view_.tolerance, error);
      break;
    }
    if (refined == Refined::kSplit) split_[index] = true;
  }
  finish();
  if (out_.drawnTiles.empty()) out_.kept.push_back(root);
  return out_;
}

void Choosing::finish() {
  std::unordered_set<BlockKey, BlockKeyHash> drawn;
  std::unordered_set<TileKey, TileKeyHash> drawnTiles, kept;
  for (std::size_t k = 0; k < leaves_.size(); ++k) {
    const BlockKey& key = leaves_[k].key;
    if (split_[k]) {
      // The tile of a split block is kept, unless other blocks of it are drawn and it is listed
      // there.
      kept.insert(blockTile(key));
      continue;
    }
    drawn.insert(key);
    out_.drawn.push_back({key, 0});
  }
  // Brings the blocks of one tile together, finer levels first; drawnTiles follows the same order.
  std::sort(out_.drawn.begin(), out_.drawn.end(), [](const DrawnBlock& a, const DrawnBlock& b) {
    const TileKey ta = blockTile(a.key), tb = blockTile(b.key);
    return std::tie(ta.level, ta.y, ta.x, a.key.y, a.key.x) < std::tie(tb.level, tb.y, tb.x, b.key.y, b.key.x);
  });
  const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
  for (DrawnBlock& d : out_.drawn) {
    const TileKey t = blockTile(d.key);
    if (drawnTiles.insert(t).second) out_.drawnTiles.push_back(t);
    const BlockSamples s = blockSamples(pyramid_, d.key);
    const bool edge[4] = {pyramid_.gridI(t, s.k0) == 0, pyramid_.gridI(t, s.k1) == pyramid_.width() - 1,
                          pyramid_.gridJ(t, s.l0) == 0, pyramid_.gridJ(t, s.l1) == pyramid_.height() - 1};
    for (int side = 0; side < 4; ++side) {
      const BlockKey next{d.key.level, d.key.x + dx[side], d.key.y + dy[side]};
      const bool sameTile = next.x >= 0 && next.y >= 0 && blockTile(next) == t;
      // A side goes without a skirt at the grid's outer edge or beside a drawn block of the same
      // tile; a neighbour in another tile does not spare it, even at the same level. Skirts
      // towards higher i and lower j give 2 + 4 = 6.
      if (!edge[side] && !(sameTile && drawn.count(next))) d.sides |= 1u << side;
    }
  }
  for (const TileKey& t : kept)
    if (!drawnTiles.count(t)) out_.kept.push_back(t);
  std::vector<Want> wanted, toPrepare;
  for (const auto& w : wanted_) wanted.push_back(w.second);
  for (const auto& w : toPrepare_) toPrepare.push_back(w.second);
  std::sort(wanted.begin(), wanted.end());
  std::sort(toPrepare.begin(), toPrepare.end());
  for (const Want& w : wanted) out_.wanted.push_back(w.key);
  for (const Want& w : toPrepare) out_.toPrepare.push_back(w.key);
}

}  // namespace

bool blockExists(const TilePyramid& pyramid, const BlockKey& block) {
  const TileKey t = blockTile(block);
  if (block.x < 0 || block.y < 0 || !pyramid.contains(t)) return false;
  // A block needs at least one cell: were blocks 32 cells wide, a side of 97 samples would have
  // starts 0, 32 and 64, but not 96.
  return (block.x % kTileBlocks) * kTileBlockCells < pyramid.samplesI(t) - 1 &&
         (block.y % kTileBlocks) * kTileBlockCells < pyramid.samplesJ(t) - 1;
}

BlockSamples blockSamples(const TilePyramid& pyramid, const BlockKey& block) {
  const TileKey t = blockTile(block);
  const int k0 = (block.x % kTileBlocks) * kTileBlockCells, l0 = (block.y % kTileBlocks) * kTileBlockCells;
  // The ends are the samples shared with the next block, cut at the tile's last. The block must
  // exist, or an end could fall before its start.
  return {k0, std::min(k0 + kTileBlockCells, pyramid.samplesI(t) - 1), l0,
          std::min(l0 + kTileBlockCells, pyramid.samplesJ(t) - 1)};
}

std::size_t blockTriangles(const TilePyramid& pyramid, const BlockKey& block) {
  const BlockSamples s = blockSamples(pyramid, block);
  return 2 * static_cast<std::size_t>(s.k1 - s.k0) * (s.l1 - s.l0);
}

// At least one level below the lowest sample, or a twentieth of the range if more: 100 to 140
// gives 98, 100 to 110 gives 99. buildTileMesh uses it too, so the boxes here reach down to the
// skirts drawn.
float tileSkirtLevel(float lowest, float highest) { return lowest - std::max(1.0f, 0.05f * (highest - lowest)); }

Box blockBox(const TilePyramid& pyramid, const GridScale& scale, const BlockKey& block, float lowest, float highest,
             float skirt) {
  const TileKey t = blockTile(block);
  const BlockSamples s = blockSamples(pyramid, block);
  // A negative scale turns heights upside down, so a and b are put in order again for the box.
  const double a = zOf(scale, std::min(skirt, lowest)), b = zOf(scale, highest);
  return Box{{pyramid.gridI(t, s.k0) * scale.spacing, pyramid.gridJ(t, s.l0) * scale.spacing, std::min(a, b)},
             {pyramid.gridI(t, s.k1) * scale.spacing, pyramid.gridJ(t, s.l1) * scale.spacing, std::max(a, b)}};
}

TileChoice selectTiles(const TilePyramid& pyramid, const GridScale& scale, const LodView& view,
                       const TileLookup& lookup, TileErrors errors) {
  return Choosing(pyramid, scale, view, lookup, errors).run();
}
