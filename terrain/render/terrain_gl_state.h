#pragma once

#include "imageio/image.h"
#include "terrain/view/terrain_camera.h"
#include "terrain/grid/terrain_grid.h"

// The GL pixel format for a texture of the given channel count (grey,
// grey-alpha, RGB, RGBA), or 0 for a count GL cannot take.
unsigned int textureFormat(int channels);

// True when the texture can be uploaded: a supported channel count and
// at least one pixel.
bool isUsableTexture(const Image* texture);

// Clear colour, depth test, flat-shaded lighting by one directional light
// fixed in eye coordinates, the sandy material and, when the grid has a
// usable texture, its environment and filters. Uploads nothing. Safe to
// repeat.
void setTerrainGLState(const TerrainGrid& grid);

// Uploads the texture into the context's default texture, with all its
// smaller levels, reading exactly the image's bytes. False when GL did not
// take it (out of memory, or too large even after rescaling): the context
// then holds no texture.
bool uploadTexture(const Image& texture);

// The size gluBuild2DMipmaps gives a width x height texture in the current
// context: GLU's nearest powers of two, halved together until GL's proxy
// takes their next level (or, should not even 1 x 1 fit, its power clamped
// to GL's size limit).
void gluTextureFit(int width, int height, int channels, int& fitWidth, int& fitHeight);

// Multiplies the 60-degree perspective between the grid's clip planes onto
// the projection matrix, and the camera's look-at and the grid's frame in
// the world onto the model-view matrix, which is left current: what is
// drawn next is in the grid's frame.
void loadCamera(const TerrainCamera& camera, const TerrainGrid& grid, int viewWidth, int viewHeight);
