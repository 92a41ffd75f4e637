#include "terrain/render/cached_texture.h"

#include <FL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "terrain/work/clock.h"
#include "terrain/work/cores.h"
#include "terrain/work/preparation.h"
#include "terrain/render/terrain_gl_state.h"
#include "terrain/texture/texture_levels.h"

namespace {

// A slice: rows of about 4 MB.
constexpr std::size_t kSliceBytes = std::size_t(4) << 20;

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

void dropErrors() {
  for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
  }
}

// Makes room for the whole first level when GL takes it at full size, as
// GLU's own proxy check would; false where it has to be rescaled.
bool startSliced(const Image& texture) {
  if (!isPowerOfTwo(texture.width) || !isPowerOfTwo(texture.height)) return false;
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

int rowsPerSlice(std::size_t rowBytes) {
  return static_cast<int>(std::max<std::size_t>(1, kSliceBytes / std::max<std::size_t>(1, rowBytes)));
}

}  // namespace

// The levels of one image at one size, made on a thread of their own.
struct CachedTexture::LevelMaker {
  const Image* image = nullptr;
  int width = 0;
  int height = 0;
  std::vector<TextureLevel> levels;
  bool made = false;  // false when memory ran out
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  std::thread thread;

  void run() {
    // The levels give way to the frames; the loop's threads take this
    // thread's priority.
    runAsBackgroundWork();
    made = buildTextureLevels(*image, width, height, levels, backgroundThreads(), &cancel);
    done = true;
  }
  void wait() {
    if (thread.joinable()) thread.join();
  }
  ~LevelMaker() {
    cancel = true;
    wait();
  }
};

CachedTexture::CachedTexture() = default;

CachedTexture::~CachedTexture() = default;

bool CachedTexture::makingLevels() const { return pending() && scaled_ && levels_ && !levels_->done; }

void CachedTexture::forget() {
  levels_.reset();
  pixels_ = nullptr;
  sliced_ = false;
  whole_ = true;
  scaled_ = false;
  refused_ = false;
  noticed_ = false;
}

void CachedTexture::refuse() {
  // Whatever part was taken is dropped, so the terrain is not drawn black.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  dropErrors();
  refused_ = true;
  refusedBy_ = context_;
  whole_ = true;
  levels_.reset();
}

bool CachedTexture::startScaled(const Image& texture) {
  int width = 0, height = 0;
  gluTextureFit(texture.width, texture.height, texture.channels, width, height);
  if (width == texture.width && height == texture.height) return false;
  // Levels already made for this image, for another context, serve again.
  if (levels_ && levels_->image == &texture && levels_->width == width && levels_->height == height) return true;
  levels_.reset();
  auto maker = std::make_unique<LevelMaker>();
  maker->image = &texture;
  maker->width = width;
  maker->height = height;
  try {
    maker->thread = std::thread([m = maker.get()] { m->run(); });
  } catch (const std::system_error&) {
    return false;
  }
  levels_ = std::move(maker);
  return true;
}

bool CachedTexture::sendLevels(double seconds) {
  if (!levels_->done) return false;
  levels_->wait();
  if (!levels_->made) {
    // No memory for the levels here: GLU makes them, in one go.
    levels_.reset();
    refused_ = !uploadTexture(*image_);
    refusedBy_ = refused_ ? context_ : nullptr;
    whole_ = true;
    return true;
  }
  const std::vector<TextureLevel>& levels = levels_->levels;
  const int channels = image_->channels;
  const GLenum format = textureFormat(channels);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const double start = steadySeconds();
  // Smallest first: the software GL then makes room for the whole chain at
  // the first level, once, rather than for level 0 and again, copying it,
  // for the chain at level 1 (measured at 8192 x 8192: 255 ms against
  // 196 + 262 ms of the GUI thread's time).
  do {
    const int index = static_cast<int>(levels.size()) - 1 - level_;
    const TextureLevel& level = levels[static_cast<std::size_t>(index)];
    const std::size_t rowBytes = static_cast<std::size_t>(level.width) * static_cast<std::size_t>(channels);
    const int rows = rowsPerSlice(rowBytes);
    if (pendingRow_ == 0) {
      // A level of one slice goes up with its room made; a larger one is
      // given room first and its rows after.
      const bool inOne = rows >= level.height;
      dropErrors();
      glTexImage2D(GL_TEXTURE_2D, index, GL_RGB, level.width, level.height, 0, format, GL_UNSIGNED_BYTE,
                   inOne ? level.pixels.get() : nullptr);
      if (glGetError() != GL_NO_ERROR) {
        refuse();
        break;
      }
      if (inOne) pendingRow_ = level.height;
    }
    if (pendingRow_ < level.height) {
      const int n = std::min(rows, level.height - pendingRow_);
      glTexSubImage2D(GL_TEXTURE_2D, index, 0, pendingRow_, level.width, n, format, GL_UNSIGNED_BYTE,
                      level.pixels.get() + static_cast<std::size_t>(pendingRow_) * rowBytes);
      pendingRow_ += n;
    }
    if (pendingRow_ >= level.height) {
      ++level_;
      pendingRow_ = 0;
    }
    // The levels are kept until all are sent: a new context may need them.
    if (static_cast<std::size_t>(level_) >= levels.size()) {
      whole_ = true;
      levels_.reset();
    }
  } while (!whole_ && steadySeconds() - start < seconds);
  glPopClientAttrib();
  return !pending();
}

bool CachedTexture::uploadSlice(double seconds) {
  if (!pending()) return true;
  if (scaled_) return sendLevels(seconds);
  const Image& texture = *image_;
  const std::size_t rowBytes = static_cast<std::size_t>(texture.width) * texture.channels;
  const int rows = rowsPerSlice(rowBytes);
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
  whole_ = pendingRow_ >= texture.height;
  return !pending();
}

void CachedTexture::finish() {
  if (levels_ && pending()) levels_->wait();
  uploadSlice(1e9);
}

bool CachedTexture::upload(const Image* texture) {
  if (!isUsableTexture(texture)) return false;
  const bool sameImage = texture->pixels == pixels_ && texture->width == width_ && texture->height == height_ &&
                         texture->channels == channels_;
  // A new context starts with an empty default texture.
  GLint levelWidth = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &levelWidth);
  const void* context = glXGetCurrentContext();
  if (sameImage && pending() && context == context_) return false;
  if (sameImage && levelWidth > 0) return false;
  // A context that refused this image refuses it again.
  if (sameImage && refused_ && context == refusedBy_) return false;
  if (!sameImage) {
    noticed_ = false;
    levels_.reset();
  }
  context_ = context;
  image_ = texture;
  refused_ = false;
  pendingRow_ = 0;
  level_ = 0;
  const bool large = static_cast<long long>(texture->width) * texture->height > kSlicedPixels;
  scaled_ = false;
  sliced_ = large && startSliced(*texture);
  if (!sliced_ && large && startScaled(*texture)) sliced_ = scaled_ = true;
  whole_ = !sliced_;
  if (!sliced_) {
    levels_.reset();
    refused_ = !uploadTexture(*texture);
  }
  refusedBy_ = refused_ ? context : nullptr;
  pixels_ = texture->pixels;
  width_ = texture->width;
  height_ = texture->height;
  channels_ = texture->channels;
  return true;
}
