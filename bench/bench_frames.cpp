// Framebuffer objects are GL 3.0; Mesa's libGL exports them directly.
#define GL_GLEXT_PROTOTYPES 1
#include "bench_frames.h"

#include <FL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "shell/clear_colour.h"
#include "shell/gl_view.h"
#include "terrain/work/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// A colour and depth target of w x h bound for drawing while it lives.
class OffscreenTarget {
 public:
  // Needs a current GL context. Leaves the new framebuffer bound, so draws and reads go to it
  // until the destructor runs; the caller must check complete() before drawing.
  OffscreenTarget(int w, int h) {
    glGenFramebuffers(1, &frame_);
    glGenRenderbuffers(2, buffers_);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers_[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers_[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, frame_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers_[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers_[1]);
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~OffscreenTarget() {
    // Goes back to the window's framebuffer before the off-screen one is deleted.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(2, buffers_);
    glDeleteFramebuffers(1, &frame_);
  }
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;
  bool complete() const { return complete_; }

 private:
  GLuint frame_ = 0;
  GLuint buffers_[2] = {0, 0};
  bool complete_ = false;
};

std::vector<unsigned char> readRgb(int w, int h) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // Rows must be packed without padding to fit the vector: at GL's default alignment of 4, a row
  // of 5 pixels would take 16 bytes instead of 15. The attribute push and pop keep this setting
  // from leaking into other code.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPopClientAttrib();
  return rgb;
}

// The mean of each factor x factor block, rounded.
std::vector<unsigned char> boxFilter(const std::vector<unsigned char>& big, int w, int h, int factor) {
  // big must hold w * factor by h * factor pixels; its rows are w * factor long, which the index
  // below relies on.
  std::vector<unsigned char> out(static_cast<std::size_t>(w) * h * 3);
  const int n = factor * factor;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx)
            sum += big[((static_cast<std::size_t>(y) * factor + dy) * w * factor + x * factor + dx) * 3 + c];
        // Adding n / 2 rounds the integer division: with factor 2, a sum of 10 gives (10 + 2) / 4
        // = 3 for a mean of 2.5.
        out[(static_cast<std::size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>((sum + n / 2) / n);
      }
  return out;
}

}  // namespace

std::vector<unsigned char> frameThrough(TerrainProgram& program, SwitchRenderer& s, TerrainRenderer* r, double* ms) {
  // s keeps pointing at r after the return, so r must live until current is set again or s draws
  // no more.
  s.current = r;
  program.view->make_current();
  const Clock::time_point start = Clock::now();
  program.draw();
  // GL may still be working through queued commands when draw returns; waiting here makes the time
  // cover the finished picture.
  glFinish();
  if (ms) *ms = millisecondsSince(start);
  const int w = program.view->w(), h = program.view->h();
  glReadBuffer(GL_BACK);
  return readRgb(w, h);
}

Difference compare(const std::vector<unsigned char>& exact, const std::vector<unsigned char>& lod, int w, int h) {
  Difference d;
  long total = 0;
  int differing = 0, off8 = 0;
  // Background is recognised by colour alone: all three channels must equal the clear grey.
  auto grey = [](const std::vector<unsigned char>& f, std::size_t k) {
    return f[k] == kClearGreyByte && f[k + 1] == kClearGreyByte && f[k + 2] == kClearGreyByte;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t k = (static_cast<std::size_t>(y) * w + x) * 3;
      int largest = 0;
      for (int c = 0; c < 3; ++c) {
        const int step = std::abs(static_cast<int>(exact[k + c]) - static_cast<int>(lod[k + c]));
        largest = std::max(largest, step);
        total += step;
      }
      // A pixel counts once, by its worst channel; a step of exactly 8 is not yet in off8.
      differing += largest > 0;
      off8 += largest > 8;
      if (grey(lod, k) && !grey(exact, k)) {
        ++d.holes;
        bool inner = true;
        for (int dy = -2; dy <= 2 && inner; ++dy)
          for (int dx = -2; dx <= 2 && inner; ++dx) {
            const int nx = x + dx, ny = y + dy;
            // Neighbours outside the picture fail the test, so a hole within two pixels of the
            // edge is never an inner one.
            inner = nx >= 0 && ny >= 0 && nx < w && ny < h && !grey(exact, (static_cast<std::size_t>(ny) * w + nx) * 3);
          }
        d.innerHoles += inner;
      }
    }
  d.differing = 100.0 * differing / (static_cast<double>(w) * h);
  d.off8 = 100.0 * off8 / (static_cast<double>(w) * h);
  // The total runs over channels, hence the 3: in a 10 x 10 frame, one pixel off by 30 in one
  // channel gives a mean of 0.1, with differing and off8 both 1 percent.
  d.mean = static_cast<double>(total) / (3.0 * w * h);
  return d;
}


std::vector<unsigned char> supersampledFrame(TerrainProgram& program, SwitchRenderer& s, TerrainRenderer* r,
                                             int factor) {
  s.current = r;
  program.view->make_current();
  const int w = program.view->w(), h = program.view->h();
  std::vector<unsigned char> big;
  {
    OffscreenTarget target(w * factor, h * factor);
    // Nothing but the binding has changed yet, and the target's destructor undoes that.
    if (!target.complete()) return big;
    // Just the viewport grows, so the same view is spread over factor times as many pixels each
    // way.
    glViewport(0, 0, w * factor, h * factor);
    program.draw();
    glFinish();
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    big = readRgb(w * factor, h * factor);
  }
  // Comes after the block because target's destructor must first bind the window's framebuffer
  // again: GL_BACK is no valid read buffer for a framebuffer object.
  glViewport(0, 0, w, h);
  glReadBuffer(GL_BACK);
  return boxFilter(big, w, h, factor);
}
