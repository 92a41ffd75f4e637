#pragma once

#include "imageio/image.h"

// Keeps the terrain texture uploaded once per GL context. The view runs
// initGL after every resize as well as for a new context, and it cannot
// tell the two apart (invalidating the view also clears its context flag),
// so this asks the context itself whether its default texture is filled.
class CachedTexture {
 public:
  // Uploads the texture with all its smaller levels unless the current
  // context already holds this image, or has refused it. Nothing for a
  // missing or unusable texture. True when it sent the texture.
  //
  // A large texture whose sides are powers of two and which GL takes at
  // full size goes up as its first level only (the view's linear filter
  // never reads the others, and GLU would send that level unchanged), in
  // slices of rows: upload starts it and uploadSlice sends the rest, in the
  // same context; until then pending() is true.
  bool upload(const Image* texture);
  // Sends rows of a pending texture for about the given seconds (at least
  // one slice). True once the whole texture is there.
  bool uploadSlice(double seconds);
  bool pending() const { return pendingRow_ < height_ && sliced_; }
  // Textures of more pixels than this go up in slices where they can.
  static constexpr long long kSlicedPixels = 1LL << 22;
  // Forgets what was uploaded, so that the next upload sends the texture
  // even when it sits where the last one did.
  void forget() {
    pixels_ = nullptr;
    sliced_ = false;
    refused_ = false;
    noticed_ = false;
  }
  // True when GL refused the last texture sent (too large or out of
  // memory): the view is then drawn untextured.
  bool refused() const { return refused_; }
  // True once for each refused image, for its one message.
  bool takeRefusalNotice() {
    const bool notice = refused_ && !noticed_;
    noticed_ = noticed_ || refused_;
    return notice;
  }

 private:
  const unsigned char* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int channels_ = 0;
  bool refused_ = false;
  bool sliced_ = false;  // going up in slices
  int pendingRow_ = 0;   // first row not yet sent
  const Image* image_ = nullptr;
  const void* refusedBy_ = nullptr;  // the context that refused it
  bool noticed_ = false;
};
