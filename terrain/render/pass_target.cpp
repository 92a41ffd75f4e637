// Framebuffer objects are GL 3.0 (and ARB_framebuffer_object); Mesa's
// libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "terrain/render/pass_target.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstring>

namespace {

// Reads the leading number of the version string, so "2.1 Mesa" gives 2 and falls through to the
// extension list.
bool haveFramebufferObjects() {
  int major = 0, minor = 0;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && major >= 3) return true;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions && std::strstr(extensions, "GL_ARB_framebuffer_object");
}

// A depth blit needs the same depth format on both sides: the window's
// precision, in the nearest sized format.
GLenum windowDepthFormat() {
  GLint bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  // 32 bits give the 32-bit format, 24 the 24-bit one, and 16 or fewer the 16-bit one.
  if (bits > 24) return GL_DEPTH_COMPONENT32;
  return bits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
}

void clearErrors() {
  // Bounded, because a GL that kept reporting an error would otherwise hold the loop for ever.
  for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
  }
}

}  // namespace

PassTarget::~PassTarget() { release(); }

// Leaves the object empty and ready for make, whether or not the names could be freed.
void PassTarget::release() {
  if (framebuffer_ && context_ == glXGetCurrentContext()) {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteRenderbuffers(1, &depth_);
  }
  // In another context the names are not ours to free: they went with the
  // view's earlier context.
  framebuffer_ = colour_ = depth_ = 0;
  width_ = height_ = 0;
  context_ = nullptr;
  holds_ = false;
}

// Keeps the framebuffer while context and size stay the same. Otherwise the old one goes first,
// along with the picture in it, and a failure leaves nothing behind.
bool PassTarget::make(int width, int height) {
  const void* context = glXGetCurrentContext();
  if (framebuffer_ && context == context_ && width == width_ && height == height_) return true;
  release();
  if (!context || width <= 0 || height <= 0 || !haveFramebufferObjects()) return false;
  clearErrors();
  const GLenum depthFormat = windowDepthFormat();
  glGenFramebuffers(1, &framebuffer_);
  glGenRenderbuffers(1, &colour_);
  glGenRenderbuffers(1, &depth_);
  // Set before anything can fail, so that release below recognises the context and frees the new
  // names.
  context_ = context;
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete || glGetError() != GL_NO_ERROR) {
    release();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

// Copies from the window to the framebuffer when out is true, and the other way when false.
bool PassTarget::blit(bool out, unsigned int buffers, int width, int height) {
  clearErrors();
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_PIXEL_MODE_BIT);
  // The scissor box would clip the blit.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, out ? 0 : framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, out ? framebuffer_ : 0);
  if (out) glReadBuffer(GL_BACK);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, buffers, GL_NEAREST);
  // The window's framebuffer is bound again before the pop, since the read and draw buffer
  // settings being restored belong to the framebuffer bound at that moment.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPopAttrib();
  return glGetError() == GL_NO_ERROR;
}

bool PassTarget::save(int width, int height) {
  // A failed save also gives up the earlier picture, so restore cannot bring back an outdated one.
  holds_ = make(width, height) && blit(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, width, height);
  return holds_;
}

bool PassTarget::restore(int width, int height) {
  // A blit of another size would not copy pixel for pixel, and in another context the name is not
  // ours.
  if (!holds_ || context_ != glXGetCurrentContext() || width != width_ || height != height_) return false;
  return blit(false, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, width, height);
}

bool PassTarget::restoreColour(int width, int height) {
  if (!holds_ || context_ != glXGetCurrentContext() || width != width_ || height != height_) return false;
  // The back buffer's depth stays as it was.
  return blit(false, GL_COLOR_BUFFER_BIT, width, height);
}
