#define GL_GLEXT_PROTOTYPES 1
#include "shell/offscreen_picture.h"

#include <FL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imageio/image_format.h"

namespace {

// True when the context is of GL major.minor or later, or names the
// extension.
bool hasFeature(int major, int minor, const char* extension) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int a = 0, b = 0;
  if (version && std::sscanf(version, "%d.%d", &a, &b) == 2 && (a > major || (a == major && b >= minor))) return true;
  const char* names = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const std::size_t length = std::strlen(extension);
  for (const char* p = names ? std::strstr(names, extension) : nullptr; p; p = std::strstr(p + 1, extension)) {
    if ((p == names || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  }
  return false;
}

// The depth format as deep as the framebuffer's now bound, so that the
// tiles resolve depth as the window does.
GLenum depthFormat() {
  GLint bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  if (bits == 16) return GL_DEPTH_COMPONENT16;
  if (bits == 32) return GL_DEPTH_COMPONENT32;
  return GL_DEPTH_COMPONENT24;
}

void clearErrors() {
  for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
  }
}

// A framebuffer object with colour and depth renderbuffers, bound while it
// lives; the window's framebuffer is bound again when it goes.
class Framebuffer {
 public:
  Framebuffer(int width, int height, GLenum depth) {
    clearErrors();
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(2, renderbuffers_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, depth, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    complete_ = glGetError() == GL_NO_ERROR && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~Framebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(2, renderbuffers_);
    glDeleteFramebuffers(1, &framebuffer_);
  }
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;
  bool complete() const { return complete_; }

 private:
  GLuint framebuffer_ = 0;
  GLuint renderbuffers_[2] = {0, 0};
  bool complete_ = false;
};

// The viewport, the read buffer, the pixel store and the clip origin kept
// for the caller. With topDown the tiles are drawn top row first, as Mesa
// keeps a window's pixels: its rasteriser then sends an edge through a
// pixel's centre to the same side as in the window, and a picture of the
// view's shape at twice its size is the window's frame at that size, byte
// for byte. The depth convention stays GL's.
class TileDrawingState {
 public:
  explicit TileDrawingState(bool topDown) : topDown_(topDown) {
    glPushAttrib(GL_VIEWPORT_BIT | GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    if (topDown_) glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  }
  ~TileDrawingState() {
    if (topDown_) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glPopClientAttrib();
    glPopAttrib();
  }
  TileDrawingState(const TileDrawingState&) = delete;
  TileDrawingState& operator=(const TileDrawingState&) = delete;

 private:
  bool topDown_;
};

// The side no tile passes: the one asked for, within the GL's limits.
int tileSide(int largestTile) {
  GLint renderbuffer = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  return std::min({largestTile, static_cast<int>(renderbuffer), static_cast<int>(viewport[0]),
                   static_cast<int>(viewport[1])});
}

std::string sizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// Draws every tile and reads it into its place in picture: top row first
// when drawn top down, else GL's bottom row first.
void drawTiles(const std::vector<SnapshotTile>& tiles, const TileDrawer& drawTile, bool topDown, Image& picture) {
  const TileDrawingState state(topDown);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, picture.width);
  for (const SnapshotTile& tile : tiles) {
    glViewport(0, 0, tile.width, tile.height);
    drawTile(tile);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, tile.x);
    glPixelStorei(GL_PACK_SKIP_ROWS, topDown ? picture.height - tile.y - tile.height : tile.y);
    glReadPixels(0, 0, tile.width, tile.height, GL_RGB, GL_UNSIGNED_BYTE, picture.pixels);
  }
}

}  // namespace

std::unique_ptr<Image> drawOffscreenPicture(int width, int height, int largestTile, const TileDrawer& drawTile,
                                            std::string* reason) {
  auto fail = [reason](const std::string& why) {
    if (reason) *reason = why;
    return std::unique_ptr<Image>();
  };
  if (!hasFeature(3, 0, "GL_ARB_framebuffer_object")) return fail("this GL cannot draw off the screen");
  const int side = tileSide(largestTile);
  if (side < 1) return fail("this GL cannot draw off the screen");
  std::unique_ptr<Image> picture = Image::create(width, height, 3);
  if (!picture) return fail("there is not enough memory for a picture of " + sizeText(width, height) + " pixels");
  const std::vector<SnapshotTile> tiles = snapshotTiles(width, height, side);
  if (tiles.empty()) return picture;
  const int tileWidth = std::min(side, width), tileHeight = std::min(side, height);
  const bool topDown = hasFeature(4, 5, "GL_ARB_clip_control");
  {
    const Framebuffer framebuffer(tileWidth, tileHeight, depthFormat());
    if (!framebuffer.complete())
      return fail("the GL cannot draw a picture of " + sizeText(tileWidth, tileHeight) + " pixels off the screen");
    drawTiles(tiles, drawTile, topDown, *picture);
  }
  if (!topDown) {
    // GL gave the bottom row first; these two passes put the top row first.
    reversePixels(*picture);
    mirrorRows(*picture);
  }
  return picture;
}
