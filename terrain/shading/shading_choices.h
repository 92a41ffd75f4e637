#pragma once

// The Terrain menu's Shading, Light and Colours choices.

// Flat: one normal a cell, cells show as facets. Smooth: one normal a grid
// point (point_normal.h), the light blended across each cell.
enum class Shading { kFlat, kSmooth };

// Headlight: fixed to the eye, no ambient light, so slopes turned away are
// black. Sun: fixed in the world (sun_light.h), with a soft ambient.
enum class Light { kHeadlight, kSun };

// The colour of untextured terrain: the plain sand, or a ramp over the
// grid's heights (height_ramp.h). The texture, when drawn, takes the place
// of either.
enum class SurfaceColours { kPlain, kHeight };
