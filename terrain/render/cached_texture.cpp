#include "terrain/render/cached_texture.h"

#include <FL/gl.h>
#include <GL/glx.h>

#include "terrain/terrain_gl_state.h"

bool CachedTexture::upload(const Image* texture) {
  if (!isUsableTexture(texture)) return false;
  const bool sameImage = texture->pixels == pixels_ && texture->width == width_ && texture->height == height_ &&
                         texture->channels == channels_;
  // A new context starts with an empty default texture.
  GLint levelWidth = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &levelWidth);
  if (sameImage && levelWidth > 0) return false;
  // A context that refused this image refuses it again.
  const void* context = glXGetCurrentContext();
  if (sameImage && refused_ && context == refusedBy_) return false;
  if (!sameImage) noticed_ = false;
  refused_ = !uploadTexture(*texture);
  refusedBy_ = refused_ ? context : nullptr;
  pixels_ = texture->pixels;
  width_ = texture->width;
  height_ = texture->height;
  channels_ = texture->channels;
  return true;
}
