#pragma once

// Four packed floats (red, green, blue, alpha), ready for glMaterialfv.
struct Color4f {
  float r, g, b, a;

  Color4f(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
  const float* data() const { return &r; }
};

static_assert(sizeof(Color4f) == 4 * sizeof(float), "Color4f must be four packed floats");
