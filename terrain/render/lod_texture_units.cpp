// Multitexture and combiners are GL 1.3; Mesa's libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "terrain/render/lod_texture_units.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>

// Object-linear texture coordinates: s = (x - origin) / size along one axis.
void texGenPlane(GLenum coordinate, int axis, double origin, double size) {
  double plane[4] = {0.0, 0.0, 0.0, 0.0};
  plane[axis] = 1.0 / size;
  plane[3] = -origin / size;
  glTexGendv(coordinate, GL_OBJECT_PLANE, plane);
}

// Sets the active unit to combine its first source with the environment
// colour by op, alpha taken from that colour.
void combineWithConstant(GLenum op, GLenum source, const GLfloat colour[4]) {
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, op);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, source);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_CONSTANT);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
}

void enableTexGen() {
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
}

// What GL's lighting adds whatever the slope: the global and the light's
// ambient times the material's.
void ambientColour(GLfloat out[4]) {
  GLfloat global[4], light[4], material[4];
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, global);
  glGetLightfv(GL_LIGHT0, GL_AMBIENT, light);
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, material);
  for (int k = 0; k < 3; ++k) out[k] = std::min(1.0f, (global[k] + light[k]) * material[k]);
  out[3] = material[3];
}

// The light as GL's fixed-function lighting would see it: its direction
// in eye coordinates taken back into the grid's frame along the
// model-view's rotation and mirrors (R = Q S: Q^T = S^-1 R^T), where the
// normal map's true-shape normals meet it.
FrameLight frameLight(const LodView& view) {
  GLfloat lightEye[4], lightColour[4], material[4];
  glGetLightfv(GL_LIGHT0, GL_POSITION, lightEye);
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, lightColour);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, material);
  double light[3] = {0.0, 0.0, 0.0};
  const double length = std::sqrt(static_cast<double>(lightEye[0]) * lightEye[0] +
                                  static_cast<double>(lightEye[1]) * lightEye[1] +
                                  static_cast<double>(lightEye[2]) * lightEye[2]);
  for (int k = 0; k < 3; ++k) {
    double column2 = 0.0;
    for (int r = 0; r < 3; ++r) {
      light[k] += view.modelview[k * 4 + r] * lightEye[r] / (length > 0.0 ? length : 1.0);
      column2 += view.modelview[k * 4 + r] * view.modelview[k * 4 + r];
    }
    if (column2 > 0.0 && column2 != 1.0) light[k] /= std::sqrt(column2);
  }
  FrameLight frameLight{{static_cast<GLfloat>(0.5 * light[0] + 0.5), static_cast<GLfloat>(0.5 * light[1] + 0.5),
                          static_cast<GLfloat>(0.5 * light[2] + 0.5), 1.0f},
                         {material[0] * lightColour[0], material[1] * lightColour[1], material[2] * lightColour[2],
                          material[3]},
                         {0.0f, 0.0f, 0.0f, 0.0f}};
  ambientColour(frameLight.ambient);
  return frameLight;
}

// Unit 1 under an ambient light: ambient + diffuse times unit 0's dot
// product, as the interpolation (ambient + diffuse) d + ambient (1 - d).
void combineWithAmbient(const FrameLight& light) {
  GLfloat full[4];
  for (int k = 0; k < 3; ++k) full[k] = std::min(1.0f, light.ambient[k] + light.diffuse[k]);
  full[3] = light.diffuse[3];
  combineWithConstant(GL_INTERPOLATE, GL_CONSTANT, full);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
  glColor4fv(light.ambient);
}

