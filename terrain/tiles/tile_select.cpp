#include "terrain/tiles/tile_select.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

double zOf(const GridScale& scale, double level) {
  return level * scale.exaggeration * scale.heightScale + scale.heightOffset;
}

// A tile met during the choice, with the bounds it is judged by.
struct Node {
  TileKey key;
  TileState state;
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
    const double d = std::max({box.min[k] - p[k], 0.0, p[k] - box.max[k]});
    sum += d * d;
  }
  return std::sqrt(sum);
}

class Choosing {
 public:
  Choosing(const TilePyramid& pyramid, const GridScale& scale, const LodView& view, const TileLookup& lookup)
      : pyramid_(pyramid), scale_(scale), view_(view), lookup_(lookup), volume_(view.projection, view.modelview),
        pixelScale_(lodPixelScale(view) * std::abs(scale.exaggeration * scale.heightScale)), eye_(lodEye(view)) {}

  TileChoice run();

 private:
  double shown(const Node& n) const {
    const double depth = lodBoxDepth(n.box, view_);
    return depth > 0.0 ? n.state.error * pixelScale_ / depth : std::numeric_limits<double>::infinity();
  }
  bool fine(const Node& n) const { return shown(n) <= view_.tolerance; }
  Node node(const TileKey& key, const TileState& bounds) const {
    TileState state = lookup_(key);
    if (state.presence == TilePresence::kMissing) {
      state.lowest = bounds.lowest;
      state.highest = bounds.highest;
      state.error = bounds.error;
    }
    return {key, state, tileBox(pyramid_, scale_, key, state.lowest, state.highest)};
  }
  void take(const Node& n);
  enum class Refined { kSplit, kKept, kOverBudget };
  // Splits n when its children in view are all drawable and fit the
  // budget; otherwise wants those not drawable.
  Refined refine(const Node& n);
  void sortWanted();

  const TilePyramid& pyramid_;
  const GridScale& scale_;
  const LodView& view_;
  const TileLookup& lookup_;
  const ViewVolume volume_;
  const double pixelScale_;
  const Vec3 eye_;
  TileChoice out_;
  std::vector<std::pair<double, int>> heap_;  // screen error, index into leaves_
  std::vector<Node> leaves_;
  std::vector<bool> split_;
  std::vector<Want> wanted_, toPrepare_;
};

void Choosing::take(const Node& n) {
  leaves_.push_back(n);
  split_.push_back(false);
  out_.triangles += tileTriangles(pyramid_, n.key);
  if (n.key.level > 0 && !fine(n)) {
    heap_.emplace_back(shown(n), static_cast<int>(leaves_.size()) - 1);
    std::push_heap(heap_.begin(), heap_.end());
  }
}

Choosing::Refined Choosing::refine(const Node& n) {
  TileKey keys[4];
  const int count = pyramid_.children(n.key, keys);
  std::vector<Node> children;
  bool drawable = true;
  std::size_t triangles = 0;
  for (int c = 0; c < count; ++c) {
    Node child = node(keys[c], n.state);
    if (!volume_.mayTouch(child.box)) continue;
    if (child.state.presence != TilePresence::kDrawable) {
      drawable = false;
      auto& list = child.state.presence == TilePresence::kMissing ? wanted_ : toPrepare_;
      list.push_back({child.key.level, distanceTo(child.box, eye_), child.key});
    }
    triangles += tileTriangles(pyramid_, child.key);
    children.push_back(child);
  }
  if (!drawable) return Refined::kKept;
  const std::size_t after = out_.triangles - tileTriangles(pyramid_, n.key) + triangles;
  if (view_.triangleBudget > 0 && after > view_.triangleBudget) return Refined::kOverBudget;
  out_.triangles -= tileTriangles(pyramid_, n.key);
  out_.kept.push_back(n.key);
  for (const Node& child : children) take(child);
  return Refined::kSplit;
}

void Choosing::sortWanted() {
  std::sort(wanted_.begin(), wanted_.end());
  std::sort(toPrepare_.begin(), toPrepare_.end());
  for (const Want& w : wanted_) out_.wanted.push_back(w.key);
  for (const Want& w : toPrepare_) out_.toPrepare.push_back(w.key);
}

TileChoice Choosing::run() {
  out_.tolerance = view_.tolerance;
  const TileKey root{pyramid_.coarsest(), 0, 0};
  const Node top = node(root, TileState{});
  if (pyramid_.width() < 2 || pyramid_.height() < 2) return out_;
  if (top.state.presence != TilePresence::kDrawable) {
    (top.state.presence == TilePresence::kMissing ? out_.wanted : out_.toPrepare).push_back(root);
    return out_;
  }
  if (!volume_.mayTouch(top.box)) {
    out_.kept.push_back(root);
    return out_;
  }
  take(top);
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end());
    const auto [error, index] = heap_.back();
    heap_.pop_back();
    const Refined refined = refine(Node(leaves_[index]));
    if (refined == Refined::kOverBudget) {
      out_.reduced = true;
      out_.tolerance = std::max(view_.tolerance, error);
      break;
    }
    if (refined == Refined::kSplit) split_[index] = true;
  }
  for (std::size_t k = 0; k < leaves_.size(); ++k)
    if (!split_[k]) out_.drawn.push_back(leaves_[k].key);
  sortWanted();
  return out_;
}

}  // namespace

std::size_t tileTriangles(const TilePyramid& pyramid, const TileKey& key) {
  return 2 * static_cast<std::size_t>(pyramid.samplesI(key) - 1) * (pyramid.samplesJ(key) - 1);
}

float tileSkirtLevel(float lowest, float highest) { return lowest - std::max(1.0f, 0.05f * (highest - lowest)); }

Box tileBox(const TilePyramid& pyramid, const GridScale& scale, const TileKey& key, float lowest, float highest) {
  const TilePyramid::Span s = pyramid.span(key);
  const double a = zOf(scale, tileSkirtLevel(lowest, highest)), b = zOf(scale, highest);
  return Box{{s.i0 * scale.spacing, s.j0 * scale.spacing, std::min(a, b)},
             {s.i1 * scale.spacing, s.j1 * scale.spacing, std::max(a, b)}};
}

TileChoice selectTiles(const TilePyramid& pyramid, const GridScale& scale, const LodView& view,
                       const TileLookup& lookup) {
  return Choosing(pyramid, scale, view, lookup).run();
}
