/*
 * Sets the fixed-function GL state that shades, lights and colours the terrain. applyShading runs
 * the steps in order: shade model, then light, then material, then the ramp's texture and its
 * generated coordinate. The height ramp is a texture multiplied with a lit white surface, so
 * material and texture state must agree on heightColours. RampTexture outlives the frame and
 * uploads again only when its ramp or context changes.
 */
#include "terrain/render/terrain_shading_gl.h"

#include <FL/gl.h>
#include <GL/glx.h>

#include <vector>

#include "terrain/shading/sun_light.h"

const float kSandDiffuse[4] = {0.912f, 0.717f, 0.505f, 1.0f};

void RampTexture::bind(HeightRamp ramp) {
  const void* context = glXGetCurrentContext();
  // A name that no longer exists means the context was replaced.
  const bool fresh = context != context_ || name_ == 0 || !glIsTexture(name_);
  // The old name is not deleted here, since in another context the same number could belong to a
  // different texture.
  if (fresh) {
    context_ = context;
    glGenTextures(1, &name_);
  }
  glBindTexture(GL_TEXTURE_1D, name_);
  // The texture is bound before this return, so a caller gets it bound even when there is nothing
  // to upload.
  if (!fresh && ramp == ramp_) return;
  ramp_ = ramp;
  const std::vector<std::uint8_t> texels = rampTexels(ramp);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  // Unpack alignment is client state; the push and pop give the caller's value back after the
  // upload.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, kRampTexels, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  glPopClientAttrib();
}

namespace {

void placeLight(const ShadingState& state) {
  if (state.light == Light::kSun) {
    const Vec3 d = sunInGridFrame(state.frame, sunDirection(kSunAzimuthDegrees, kSunElevationDegrees));
    // The last component 0 makes this a direction, and GL turns it by the current model-view, so
    // the sun stays fixed to the grid while the camera moves.
    const GLfloat position[] = {static_cast<GLfloat>(d.x), static_cast<GLfloat>(d.y), static_cast<GLfloat>(d.z), 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    const GLfloat share = static_cast<GLfloat>(1.0 - kSunAmbient);
    const GLfloat diffuse[] = {share, share, share, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    return;
  }
  // Given under the identity: fixed in eye coordinates.
  const GLfloat position[] = {0.0f, 0.5f, 1.0f, 0.0f};
  glPushMatrix();
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glPopMatrix();
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
}

void setMaterial(const ShadingState& state) {
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat* diffuse = state.heightColours ? white : kSandDiffuse;
  // The white global ambient times this is the colour a slope turned away
  // still shows.
  const GLfloat a = state.light == Light::kSun ? static_cast<GLfloat>(kSunAmbient) : 0.0f;
  const GLfloat ambient[] = {a * diffuse[0], a * diffuse[1], a * diffuse[2], state.light == Light::kSun ? 1.0f : 0.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
}

void setColours(const ShadingState& state, RampTexture& ramp) {
  if (!state.heightColours) {
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_GEN_S);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    return;
  }
  ramp.bind(state.ramp);
  // s = (z - low) / (high - low) from the grid's own coordinates.
  const double span = state.range.high - state.range.low;
  // For heights 100 to 300 the plane is 0.005 z - 0.5, so z = 200 gives s = 0.5. An empty range
  // would divide by zero; it takes the constant 0.5 instead, the middle of the ramp.
  const GLdouble plane[4] = {0.0, 0.0, span > 0.0 ? 1.0 / span : 0.0,
                             span > 0.0 ? -state.range.low / span : 0.5};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGendv(GL_S, GL_OBJECT_PLANE, plane);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_1D);
  // The lit white surface times the ramp.
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

}  // namespace

void applyShading(const ShadingState& state, RampTexture& ramp) {
  glShadeModel(state.shading == Shading::kSmooth ? GL_SMOOTH : GL_FLAT);
  // placeLight pushes and loads the current matrix, so the mode must be model-view before it runs.
  glMatrixMode(GL_MODELVIEW);
  placeLight(state);
  setMaterial(state);
  setColours(state, ramp);
}
