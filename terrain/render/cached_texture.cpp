#include "terrain/render/cached_texture.h"

#include <FL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "terrain/terrain_gl_state.h"

namespace {

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

void dropErrors() {
  for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
  }
}

// Makes room for the whole first level when GL takes it at full size, as
// GLU's own proxy check would; false where GLU has to do the upload.
bool startSliced(const Image& texture) {
  if (!isPowerOfTwo(texture.width) || !isPowerOfTwo(texture.height) ||
      static_cast<long long>(texture.width) * texture.height <= CachedTexture::kSlicedPixels)
    return false;
  const GLenum format = textureFormat(texture.channels);
  dropErrors();
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB, texture.width, texture.height, 0, format, GL_UNSIGNED_BYTE, nullptr);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  if (width != texture.width) return false;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, texture.width, texture.height, 0, format, GL_UNSIGNED_BYTE, nullptr);
  if (glGetError() == GL_NO_ERROR) return true;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  dropErrors();
  return false;
}

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool CachedTexture::uploadSlice(double seconds) {
  if (!pending()) return true;
  const Image& texture = *image_;
  const std::size_t rowBytes = static_cast<std::size_t>(texture.width) * texture.channels;
  // Rows of about 4 MB a slice.
  const int rows = static_cast<int>(std::max<std::size_t>(1, (std::size_t(4) << 20) / rowBytes));
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const double start = steadySeconds();
  do {
    const int n = std::min(rows, texture.height - pendingRow_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, pendingRow_, texture.width, n, textureFormat(texture.channels),
                    GL_UNSIGNED_BYTE, texture.pixels + static_cast<std::size_t>(pendingRow_) * rowBytes);
    pendingRow_ += n;
  } while (pendingRow_ < texture.height && steadySeconds() - start < seconds);
  glPopClientAttrib();
  return !pending();
}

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
  sliced_ = startSliced(*texture);
  if (sliced_) {
    pendingRow_ = 0;
    image_ = texture;
    refused_ = false;
  } else {
    refused_ = !uploadTexture(*texture);
  }
  refusedBy_ = refused_ ? context : nullptr;
  pixels_ = texture->pixels;
  width_ = texture->width;
  height_ = texture->height;
  channels_ = texture->channels;
  return true;
}
