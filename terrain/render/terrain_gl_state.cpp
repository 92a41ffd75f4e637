#include "terrain/render/terrain_gl_state.h"

#include <FL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "math/color4f.h"
#include "shell/clear_colour.h"
#include "terrain/view/camera_matrices.h"
#include "terrain/render/terrain_shading_gl.h"
#include "terrain/texture/texture_levels.h"

unsigned int textureFormat(int channels) {
  switch (channels) {
    case 1:
      return GL_LUMINANCE;
    case 2:
      return GL_LUMINANCE_ALPHA;
    case 3:
      return GL_RGB;
    case 4:
      return GL_RGBA;
    default:
      return 0;
  }
}

bool isUsableTexture(const Image* texture) {
  return texture && textureFormat(texture->channels) != 0 && texture->width > 0 && texture->height > 0;
}

void setTerrainGLState(const TerrainGrid& grid) {
  glClearColor(kClearGrey, kClearGrey, kClearGrey, 0.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  glEnable(GL_LIGHTING);
  // One normal per cell; flat shading also makes GL split every quad along
  // the same diagonal, so identical frames stay identical.
  glShadeModel(GL_FLAT);

  const GLfloat ambient[] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  // Given under the identity, so the light stays fixed in eye coordinates
  // whatever the last frame's viewing transform was.
  const GLfloat position[] = {0.0f, 0.5f, 1.0f, 0.0f};
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glPopMatrix();
  glEnable(GL_LIGHT0);

  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, Color4f(0.0f, 0.0f, 0.0f, 0.0f).data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kSandDiffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, Color4f(0.0f, 0.0f, 0.0f, 0.0f).data());
  glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 100);

  if (isUsableTexture(grid.texture())) {
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
}

bool uploadTexture(const Image& texture) {
  for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
  }
  // Rows are packed with no padding; the default alignment of 4 would read
  // past the end of the buffer for widths whose rows are not a multiple of 4.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // GLU halves the size until a proxy texture says GL can hold it.
  const GLint built = gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, texture.width, texture.height,
                                        textureFormat(texture.channels), GL_UNSIGNED_BYTE, texture.pixels);
  glPopClientAttrib();
  const bool errorFree = glGetError() == GL_NO_ERROR;
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  if (built == 0 && errorFree && width > 0) return true;
  // Whatever part was taken is dropped, so the terrain is not drawn black.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
  }
  return false;
}

void gluTextureFit(int width, int height, int channels, int& fitWidth, int& fitHeight) {
  const GLenum format = textureFormat(channels);
  int w = gluNearestPower(width), h = gluNearestPower(height);
  for (;;) {
    const int w1 = w > 1 ? w >> 1 : w, h1 = h > 1 ? h >> 1 : h;
    glTexImage2D(GL_PROXY_TEXTURE_2D, 1, GL_RGB, w1, h1, 0, format, GL_UNSIGNED_BYTE, nullptr);
    GLint proxyWidth = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &proxyWidth);
    if (proxyWidth != 0) break;
    if (w == 1 && h == 1) {
      GLint most = 0;
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
      w = std::min(gluNearestPower(width), static_cast<int>(most));
      h = std::min(gluNearestPower(height), static_cast<int>(most));
      break;
    }
    w = w1;
    h = h1;
  }
  fitWidth = w;
  fitHeight = h;
}

void loadCamera(const TerrainCamera& camera, const TerrainGrid& grid, int viewWidth, int viewHeight) {
  glMatrixMode(GL_PROJECTION);
  const float aspect = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
  const ClipPlanes planes = clipPlanes(camera, grid, viewWidth, viewHeight);
  gluPerspective(60.0, aspect, planes.zNear, planes.zFar);
  glMatrixMode(GL_MODELVIEW);
  Vec3 centre = camera.eye;
  centre += camera.dir;
  gluLookAt(camera.eye.x, camera.eye.y, camera.eye.z, centre.x, centre.y, centre.z, camera.up.x, camera.up.y,
            camera.up.z);
  double frame[16];
  worldFromGridColumns(grid.frame(), frame);
  glMultMatrixd(frame);
}
