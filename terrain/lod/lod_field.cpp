#include "terrain/lod/lod_field.h"

#include <algorithm>

#include "terrain/work/parallel_for.h"

namespace lodbuild {

namespace {

// A plane over a square, z = c0 + gx * u + gy * v in square-local units.
struct Plane {
  float c0, gx, gy;
};

// Largest |z - plane| over points u in [ua, ub] of one row of a square.
inline float rowDeviation(const float* row, int ua, int ub, float base, float gx, float largest) {
  for (int u = ua; u <= ub; ++u) {
    const float d = std::fabs(row[u] - (base + gx * static_cast<float>(u)));
    largest = d > largest ? d : largest;
  }
  return largest;
}

// A triangle's share of a row: u in [ua, ub], clipped later to the grid.
struct Segment {
  int ua, ub, triangle;
};

// Scans square (x, y) of side h, its rows cut into segments by classify,
// and raises deviation[t] to the largest distance of triangle t's points
// from planes[t].
template <typename Classify>
void scanSquare(const TileField& f, int x, int y, int h, const Plane* planes, Classify&& classify, float* deviation) {
  const int lastU = std::min(h, f.lastI - x), lastV = std::min(h, f.lastJ - y);
  Segment segments[3];
  for (int v = 0; v <= lastV; ++v) {
    const float* row = &f.z[f.at(x, y + v)];
    const int n = classify(v, segments);
    for (int s = 0; s < n; ++s) {
      const Segment& g = segments[s];
      const int ub = std::min(g.ub, lastU);
      if (g.ua > ub) continue;
      const Plane& p = planes[g.triangle];
      deviation[g.triangle] = rowDeviation(row, g.ua, ub, p.c0 + p.gy * static_cast<float>(v), p.gx, deviation[g.triangle]);
    }
  }
}

void raise(float& slot, float value) { slot = value > slot ? value : slot; }

// The exact picture splits every cell along its second diagonal, from
// (x + 1, y) to (x, y + 1); the network splits every other cell along its
// first. Such a cell's twist is the network's error there, raised at the
// two side midpoints whose splits make its halves, so a cell that is not
// flat is refined to its halves and can then be split the grid's way.
void twistErrors(TileField& f) {
  for (int y = 0; y < std::min(f.size, f.lastJ); ++y)
    for (int x = y & 1; x < std::min(f.size, f.lastI); x += 2) {
      const float t = cellTwist(f, x, y);
      raise(f.error[f.at(x + 1, y)], t);
      raise(f.error[f.at(x, y + 1)], t);
    }
}

// Raises the four side midpoints of square (x, y) of side h by the
// distances of its quarters' points from their planes.
void squareSideErrors(TileField& f, int x, int y, int h) {
  const int half = h / 2;
  const float z00 = f.height(x, y), z10 = f.height(x + h, y), z01 = f.height(x, y + h),
              z11 = f.height(x + h, y + h), zc = f.height(x + half, y + half);
  const float fh = static_cast<float>(h), fq = static_cast<float>(half);
  // Bottom, right, top and left quarters, each with its apex at the centre.
  Plane planes[4];
  planes[0].gx = (z10 - z00) / fh;
  planes[0].gy = (zc - z00 - planes[0].gx * fq) / fq;
  planes[0].c0 = z00;
  planes[1].gy = (z11 - z10) / fh;
  planes[1].gx = (z10 + planes[1].gy * fq - zc) / fq;
  planes[1].c0 = z10 - planes[1].gx * fh;
  planes[2].gx = (z11 - z01) / fh;
  planes[2].gy = (z01 + planes[2].gx * fq - zc) / fq;
  planes[2].c0 = z01 - planes[2].gy * fh;
  planes[3].gy = (z01 - z00) / fh;
  planes[3].gx = (zc - z00 - planes[3].gy * fq) / fq;
  planes[3].c0 = z00;
  float deviation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  scanSquare(f, x, y, h, planes, [h, half](int v, Segment* s) {
    if (v <= half) {
      s[0] = {0, v, 3};
      s[1] = {v, h - v, 0};
      s[2] = {h - v, h, 1};
    } else {
      s[0] = {0, h - v, 3};
      s[1] = {h - v, v, 2};
      s[2] = {v, h, 1};
    }
    return 3;
  }, deviation);
  raise(f.error[f.at(x + half, y)], deviation[0]);
  raise(f.error[f.at(x + h, y + half)], deviation[1]);
  raise(f.error[f.at(x + half, y + h)], deviation[2]);
  raise(f.error[f.at(x, y + half)], deviation[3]);
}

}  // namespace

void fillField(const TerrainGrid& grid, int ox, int oy, TileField& f, unsigned threads,
               const std::atomic<bool>* cancel) {
  const int w = grid.width(), h = grid.height();
  f.z.assign(static_cast<std::size_t>(f.size + 1) * (f.size + 1), 0.0f);
  f.error.assign(f.z.size(), 0.0f);
  parallelFor(static_cast<std::size_t>(f.size + 1), threads, [&](std::size_t k) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return;
    const int y = static_cast<int>(k), j = std::min(oy + y, h - 1);
    float* row = &f.z[f.at(0, y)];
    for (int x = 0; x <= f.size; ++x) row[x] = static_cast<float>(grid.vertex(std::min(ox + x, w - 1), j).z);
  });
}

void sideErrors(TileField& f, int h, unsigned threads) {
  const int n = f.size / h, half = h / 2;
  const int rows = std::min(n, f.lastJ / h + 1), columns = std::min(n, f.lastI / h + 1);
  // Neighbouring rows share a side: even rows first, then odd ones.
  for (int phase = 0; phase < 2; ++phase) {
    parallelFor(static_cast<std::size_t>((rows + 1 - phase) / 2), threads, [&](std::size_t k) {
      const int y = static_cast<int>(2 * k + phase) * h;
      for (int c = 0; c < columns; ++c) squareSideErrors(f, c * h, y, h);
    });
  }
  // Each side midpoint also bounds the four square centres refined below it.
  const int q = h / 4;
  if (q == 0) return;
  parallelFor(static_cast<std::size_t>(f.size / half + 1), threads, [&](std::size_t k) {
    const int y = static_cast<int>(k) * half;
    for (int x = (y % h == 0) ? half : 0; x <= f.size; x += h) {
      float& e = f.error[f.at(x, y)];
      for (int dy = -q; dy <= q; dy += 2 * q)
        for (int dx = -q; dx <= q; dx += 2 * q) {
          const int cx = x + dx, cy = y + dy;
          if (cx >= 0 && cy >= 0 && cx <= f.size && cy <= f.size) raise(e, f.error[f.at(cx, cy)]);
        }
    }
  });
}

void centreErrors(TileField& f, int h, unsigned threads) {
  const int n = f.size / h, half = h / 2;
  const int rows = std::min(n, f.lastJ / h + 1), columns = std::min(n, f.lastI / h + 1);
  parallelFor(static_cast<std::size_t>(rows), threads, [&](std::size_t k) {
    const int y = static_cast<int>(k) * h;
    for (int c = 0; c < columns; ++c) {
      const int x = c * h;
      const float z00 = f.height(x, y), z10 = f.height(x + h, y), z01 = f.height(x, y + h), z11 = f.height(x + h, y + h);
      const float fh = static_cast<float>(h);
      Plane planes[2];
      float deviation[2] = {0.0f, 0.0f};
      if (mainDiagonal(x, y, h, f.size)) {
        // Below the diagonal (v <= u), then above it.
        planes[0] = {z00, (z10 - z00) / fh, (z11 - z10) / fh};
        planes[1] = {z00, (z11 - z01) / fh, (z01 - z00) / fh};
        scanSquare(f, x, y, h, planes, [h](int v, Segment* s) {
          s[0] = {0, v, 1};
          s[1] = {v, h, 0};
          return 2;
        }, deviation);
      } else {
        // Below the other diagonal (u + v <= h), then above it.
        planes[0] = {z00, (z10 - z00) / fh, (z01 - z00) / fh};
        const float gx = (z11 - z01) / fh;
        planes[1] = {z10 - gx * fh, gx, (z11 - z10) / fh};
        scanSquare(f, x, y, h, planes, [h](int v, Segment* s) {
          s[0] = {0, h - v, 0};
          s[1] = {h - v, h, 1};
          return 2;
        }, deviation);
      }
      float& e = f.error[f.at(x + half, y + half)];
      raise(e, std::max(deviation[0], deviation[1]));
      raise(e, f.error[f.at(x, y + half)]);
      raise(e, f.error[f.at(x + h, y + half)]);
      raise(e, f.error[f.at(x + half, y)]);
      raise(e, f.error[f.at(x + half, y + h)]);
    }
  });
}

void measureErrors(TileField& f, unsigned threads) {
  for (int h = 2; h <= f.size; h *= 2) {
    sideErrors(f, h, threads);
    if (h == 2) twistErrors(f);
    centreErrors(f, h, threads);
  }
}

}  // namespace lodbuild
