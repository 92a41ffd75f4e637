#include "terrain/lod/lod_select.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Smallest depth (distance in front of the eye) of any corner of the box.
double nearestDepth(const Box& box, const double m[16]) {
  // Eye z of a world point is row 2 of the model-view; depth is its negative.
  double depth = -m[14];
  for (int k = 0; k < 3; ++k) {
    const double a = -m[k * 4 + 2];
    depth += a * (a > 0.0 ? box.min[k] : box.max[k]);
  }
  return depth;
}

// The near plane's distance, from a perspective projection.
double nearPlane(const double p[16]) { return p[14] / (p[10] - 1.0); }

}  // namespace

double lodPixelScale(const LodView& view) {
  const double* p = view.projection;
  const double* m = view.modelview;
  // Eye-space image of the grid's up axis (column 2 of the model-view).
  const double ux = m[8], uy = m[9], uz = m[10];
  // A point at eye (x, y, -w) moved by d along u moves on screen by
  // K d |(ux + a uz, uy + b uz)| / w', with a = x / w and b = y / w within
  // the view's half-widths; the largest stretch is at a corner.
  const double halfX = 1.0 / p[0], halfY = 1.0 / p[5];
  double stretch = 0.0;
  for (int sx = -1; sx <= 1; sx += 2)
    for (int sy = -1; sy <= 1; sy += 2)
      stretch = std::max(stretch, std::hypot(ux + sx * halfX * uz, uy + sy * halfY * uz));
  return 0.5 * view.viewHeight * p[5] * stretch;
}

double lodBoxDepth(const Box& box, const LodView& view) {
  return std::max(nearestDepth(box, view.modelview), nearPlane(view.projection));
}

double lodScreenError(const LodChunk& chunk, const LodView& view) {
  const double depth = std::max(nearestDepth(chunk.box, view.modelview), nearPlane(view.projection));
  if (!(depth > 0.0)) return std::numeric_limits<double>::infinity();
  return chunk.error * lodPixelScale(view) / depth;
}

namespace {

enum : unsigned char { kUnseen, kLeaf, kSplit };

// One frame's choice: the chunks' states and the leaves met so far.
class Choice {
 public:
  Choice(const LodMesh& mesh, const LodView& view, std::size_t drawable)
      : mesh_(mesh), view_(view), volume_(view.projection, view.modelview), scale_(lodPixelScale(view)),
        zNear_(nearPlane(view.projection)), drawable_(drawable) {}

  // Every chunk in view refined while its error shows above the tolerance.
  void refineAll();
  // The same, largest error first, while the chunks chosen keep within
  // limit triangles; returns the error of the first that did not fit (0
  // when none was left out).
  double refineWithin(std::size_t limit);
  // Splits leaves until no two that share an edge are two levels apart.
  void balance();
  std::size_t triangles() const;
  void emit(std::vector<int>& out) const {
    for (int k : leaves_)
      if (state_[k] == kLeaf) out.push_back(k);
  }

 private:
  bool drawable(int k) const { return k >= 0 && static_cast<std::size_t>(k) < drawable_; }
  bool inView(int k) const { return volume_.mayTouch(mesh_.chunks[k].box); }
  // The error chunk k shows, in pixels.
  double shown(int k) const {
    const LodChunk& c = mesh_.chunks[k];
    return c.error * scale_ / std::max(nearestDepth(c.box, view_.modelview), zNear_);
  }
  bool fine(int k) const {
    const LodChunk& c = mesh_.chunks[k];
    return c.error * scale_ <= view_.tolerance * std::max(nearestDepth(c.box, view_.modelview), zNear_);
  }
  // Children can stand in for a chunk once they are all drawable.
  bool splittable(const LodChunk& c) const {
    bool any = false;
    for (int child : c.children)
      if (child >= 0) {
        if (!drawable(child)) return false;
        any = true;
      }
    return any;
  }
  void reset() {
    state_.assign(mesh_.chunks.size(), kUnseen);
    leaves_.clear();
  }
  void makeLeaf(int k) {
    state_[k] = kLeaf;
    leaves_.push_back(k);
  }

  const LodMesh& mesh_;
  const LodView& view_;
  const ViewVolume volume_;
  const double scale_, zNear_;
  const std::size_t drawable_;
  std::vector<unsigned char> state_;
  std::vector<int> leaves_;
};

void Choice::refineAll() {
  reset();
  std::vector<int> stack(mesh_.roots.rbegin(), mesh_.roots.rend());
  while (!stack.empty()) {
    const int k = stack.back();
    stack.pop_back();
    if (!drawable(k) || !inView(k)) continue;
    const LodChunk& c = mesh_.chunks[k];
    if (fine(k) || !splittable(c)) {
      makeLeaf(k);
      continue;
    }
    state_[k] = kSplit;
    for (int q = 3; q >= 0; --q)
      if (c.children[q] >= 0) stack.push_back(c.children[q]);
  }
}

double Choice::refineWithin(std::size_t limit) {
  reset();
  std::vector<std::pair<double, int>> heap;
  std::size_t total = 0;
  auto take = [&](int k) {
    makeLeaf(k);
    total += mesh_.chunks[k].triangles;
    if (!fine(k) && splittable(mesh_.chunks[k])) {
      heap.emplace_back(shown(k), k);
      std::push_heap(heap.begin(), heap.end());
    }
  };
  for (int r : mesh_.roots)
    if (drawable(r) && inView(r)) take(r);
  while (!heap.empty()) {
    const auto [error, k] = heap.front();
    const LodChunk& c = mesh_.chunks[k];
    std::size_t children = 0;
    for (int child : c.children)
      if (child >= 0 && inView(child)) children += mesh_.chunks[child].triangles;
    if (total - c.triangles + children > limit) return error;
    std::pop_heap(heap.begin(), heap.end());
    heap.pop_back();
    state_[k] = kSplit;
    total -= c.triangles;
    for (int child : c.children)
      if (child >= 0 && inView(child)) take(child);
  }
  return 0.0;
}

// A leaf beside a split chunk whose quarter along the shared edge is split
// too is two levels coarser than part of its neighbourhood: it is split,
// which can in turn do the same to a coarser leaf beside it.
void Choice::balance() {
  std::vector<int> work(leaves_);
  while (!work.empty()) {
    const int k = work.back();
    work.pop_back();
    if (state_[k] != kLeaf) continue;
    const LodChunk& c = mesh_.chunks[k];
    bool finer = false;
    for (int side = 0; side < 4 && !finer; ++side) {
      const int n = c.neighbours[side];
      if (n < 0 || state_[n] != kSplit) continue;
      for (int q : kLodQuartersTouching[side]) {
        const int quarter = mesh_.chunks[n].children[q];
        finer = finer || (quarter >= 0 && state_[quarter] == kSplit);
      }
    }
    if (!finer || !splittable(c)) continue;
    state_[k] = kSplit;
    for (int child : c.children)
      if (child >= 0 && inView(child)) {
        makeLeaf(child);
        work.push_back(child);
      }
    for (int n : c.neighbours)
      if (n >= 0 && state_[n] == kUnseen) {
        const int coarser = mesh_.chunks[n].parent;
        if (coarser >= 0 && state_[coarser] == kLeaf) work.push_back(coarser);
      }
  }
}

std::size_t Choice::triangles() const {
  std::size_t n = 0;
  for (int k : leaves_)
    if (state_[k] == kLeaf) n += mesh_.chunks[k].triangles;
  return n;
}

}  // namespace

LodChoice selectLodChunks(const LodMesh& mesh, const LodView& view, std::size_t drawable, std::vector<int>& out) {
  Choice choice(mesh, view, drawable);
  choice.refineAll();
  choice.balance();
  LodChoice result{choice.triangles(), view.tolerance, false};
  // Over the budget: refined largest error first within it, the budget
  // lowered by what keeping neighbours within a level adds, a few times.
  std::size_t limit = view.triangleBudget;
  for (int attempt = 0; view.triangleBudget > 0 && result.triangles > view.triangleBudget && attempt < 4; ++attempt) {
    const double stopped = choice.refineWithin(limit);
    choice.balance();
    result = LodChoice{choice.triangles(), std::max(view.tolerance, stopped), true};
    if (result.triangles <= view.triangleBudget) break;
    const std::size_t over = result.triangles - view.triangleBudget;
    limit = limit > over ? limit - over : 0;
  }
  choice.emit(out);
  return result;
}

Vec3 lodEye(const LodView& view) {
  // The model-view's linear part is a rotation times a scale per axis (the
  // map frame's stretch of rows): R = Q S, so the eye -R^-1 t is
  // -S^-2 R^T t, with S's entries the lengths of R's columns.
  const double* m = view.modelview;
  double eye[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < 3; ++k) {
    double length2 = 0.0;
    for (int r = 0; r < 3; ++r) {
      eye[k] -= m[k * 4 + r] * m[12 + r];
      length2 += m[k * 4 + r] * m[k * 4 + r];
    }
    if (length2 > 0.0) eye[k] /= length2;
  }
  return Vec3(eye[0], eye[1], eye[2]);
}

bool lodFrameMirrors(const LodView& view) {
  const double* m = view.modelview;
  const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
                     m[8] * (m[1] * m[6] - m[2] * m[5]);
  return det < 0.0;
}

bool lodEyeSeesTopSideOnly(const LodMesh& mesh, const TerrainGrid& grid, const std::vector<int>& chosen,
                           const LodView& view) {
  const Vec3 eye = lodEye(view);
  const double s = mesh.spacing;
  if (!(s > 0.0) || mesh.width < 2 || mesh.height < 2) return false;
  const double fi = eye.x / s, fj = eye.y / s;
  if (!(fi >= 0.0 && fj >= 0.0 && fi <= mesh.width - 1 && fj <= mesh.height - 1)) return false;
  const int ci = std::min(static_cast<int>(fi), mesh.width - 2), cj = std::min(static_cast<int>(fj), mesh.height - 2);
  // The drawn surface over a cell is a blend of its corners' drawn heights,
  // each within the chunk's error of the grid.
  double top = -std::numeric_limits<double>::infinity();
  for (int dj = 0; dj <= 1; ++dj)
    for (int di = 0; di <= 1; ++di) top = std::max(top, grid.vertex(ci + di, cj + dj).z);
  auto covers = [&](int k) {
    const LodChunk& c = mesh.chunks[k];
    return ci >= c.x0 && ci < c.x0 + c.cells && cj >= c.y0 && cj < c.y0 + c.cells;
  };
  int under = -1;
  for (int k : chosen)
    if (covers(k)) under = k;
  // Out of view the cell is not drawn; the surface can be taken as the
  // finest there, which meets the drawn chunks only outside the view.
  for (std::size_t r = 0; under < 0 && r < mesh.roots.size(); ++r)
    if (covers(mesh.roots[r])) {
      int k = mesh.roots[r];
      for (bool deeper = true; deeper;) {
        deeper = false;
        for (int child : mesh.chunks[k].children)
          if (child >= 0 && covers(child)) {
            k = child;
            deeper = true;
            break;
          }
      }
      under = k;
    }
  return under >= 0 && eye.z > top + mesh.chunks[under].error + nearPlane(view.projection);
}
