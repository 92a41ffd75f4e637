#pragma once

// How the level of detail's texture units light a frame: the normal map
// dotted with the light in unit 0, times the diffuse colour (plus the
// ambient under the sun) in unit 1, with object-linear coordinates.
#include <GL/gl.h>

#include "terrain/lod/lod_select.h"

// Object-linear texture coordinates: s = (x - origin) / size along one axis.
void texGenPlane(GLenum coordinate, int axis, double origin, double size);

// Sets the active unit to combine its first source with the environment
// colour by op, alpha taken from that colour.
void combineWithConstant(GLenum op, GLenum source, const GLfloat colour[4]);

// The light as the combiners take it: its direction as a colour, the
// diffuse colour of the material under it and the ambient colour every
// slope shows.
struct FrameLight {
  GLfloat encoded[4];
  GLfloat diffuse[4];
  GLfloat ambient[4];
  bool hasAmbient() const { return ambient[0] > 0.0f || ambient[1] > 0.0f || ambient[2] > 0.0f; }
};

// What GL's lighting adds whatever the slope: the global and the light's
// ambient times the material's.
void ambientColour(GLfloat out[4]);

// The light as GL's fixed-function lighting would see it: its direction
// in eye coordinates taken back into the grid's frame along the
// model-view's rotation and mirrors (R = Q S: Q^T = S^-1 R^T), where the
// normal map's true-shape normals meet it.
FrameLight frameLight(const LodView& view);

// Unit 1 under an ambient light: ambient + diffuse times unit 0's dot
// product, as the interpolation (ambient + diffuse) d + ambient (1 - d).
void combineWithAmbient(const FrameLight& light);

// Object-linear coordinates for s and t.
void enableTexGen();
