#pragma once

// An off-screen copy of the view's back buffer, colour and depth, made and
// put back by framebuffer blits, which copy pixels exactly. The exact pass
// draws its pieces into the back buffer; a frame of the same view drawn
// meanwhile (an animation tick, an expose) saves the pass here first and
// the next piece puts it back, so the pass goes on. Once the pass is whole
// its picture is kept here, to be put in the back buffer again by any
// redraw of the same view.
//
// Each call expects the view's context current and the window's
// framebuffer bound. Where the GL has no framebuffer objects, or cannot
// blit the window's depth, every call fails and changes nothing.
class PassTarget {
 public:
  PassTarget() = default;
  PassTarget(const PassTarget&) = delete;
  PassTarget& operator=(const PassTarget&) = delete;
  // Frees the framebuffer when its context is current.
  ~PassTarget();

  // Copies the back buffer, width x height pixels, colour and depth.
  bool save(int width, int height);
  // Copies what save took back into the back buffer; false when it holds
  // nothing of that size in this context.
  bool restore(int width, int height);
  // The same for the colour only.
  bool restoreColour(int width, int height);

 private:
  bool make(int width, int height);
  bool blit(bool out, unsigned int buffers, int width, int height);
  void release();
  const void* context_ = nullptr;
  unsigned int framebuffer_ = 0, colour_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
  bool holds_ = false;
};
