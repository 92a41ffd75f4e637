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
  bool upload(const Image* texture);
  // Forgets what was uploaded, so that the next upload sends the texture
  // even when it sits where the last one did.
  void forget() {
    pixels_ = nullptr;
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
  const void* refusedBy_ = nullptr;  // the context that refused it
  bool noticed_ = false;
};
