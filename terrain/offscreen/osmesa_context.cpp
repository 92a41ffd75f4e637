/*
 * Makes a Mesa off-screen context current over a tiny colour buffer in plain memory. The context
 * and its buffer live together in one handle, and the destructor frees the context.
 */
#include "terrain/offscreen/osmesa_context.h"

#include <GL/osmesa.h>

#include <vector>

// The context's own buffer: it is never read, so one pixel is enough.
constexpr int kBufferSide = 1;

struct OffscreenContext::Handle {
  OSMesaContext context = nullptr;
  // Four bytes a pixel, for OSMESA_RGBA with GL_UNSIGNED_BYTE.
  std::vector<unsigned char> buffer = std::vector<unsigned char>(4 * kBufferSide * kBufferSide);
};

OffscreenContext::OffscreenContext() = default;

OffscreenContext::~OffscreenContext() {
  if (handle_ && handle_->context) OSMesaDestroyContext(handle_->context);
}

bool OffscreenContext::open(int depthBits, std::string& reason) {
  auto handle = std::make_unique<Handle>();
  const int attributes[] = {OSMESA_FORMAT,       OSMESA_RGBA, OSMESA_DEPTH_BITS, depthBits, OSMESA_STENCIL_BITS, 0,
                            OSMESA_PROFILE,      OSMESA_COMPAT_PROFILE, 0};
  handle->context = OSMesaCreateContextAttribs(attributes, nullptr);
  if (!handle->context) {
    reason = "Mesa's off-screen library gave no GL context";
    return false;
  }
  // The member takes the handle before the context is made current, because Mesa keeps using the
  // buffer afterwards; moving the pointer leaves its address unchanged.
  handle_ = std::move(handle);
  if (!OSMesaMakeCurrent(handle_->context, handle_->buffer.data(), GL_UNSIGNED_BYTE, kBufferSide, kBufferSide)) {
    reason = "the off-screen GL context could not be made current";
    return false;
  }
  return true;
}
