#pragma once

#include <memory>
#include <string>

// A GL context of Mesa's off-screen library, drawing into memory of its
// own: no display, no window. Its buffer is only what makes the context
// current; pictures are drawn into framebuffer objects (offscreen_picture.h).
class OffscreenContext {
 public:
  OffscreenContext();
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  // A compatibility-profile context with a depth buffer of depthBits, made
  // current. False, with why in reason, when Mesa cannot give one.
  bool open(int depthBits, std::string& reason);

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};
