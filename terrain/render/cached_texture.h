#pragma once

#include "imageio/image.h"

// Keeps the terrain texture uploaded once per GL context. The view runs
// initGL after every resize as well as for a new context, and it cannot
// tell the two apart (invalidating the view also clears its context flag),
// so this asks the context itself whether its default texture is filled.
class CachedTexture {
 public:
  // Uploads the texture with all its smaller levels unless the current
  // context already holds this image. Nothing for a missing or unusable
  // texture. True when it uploaded.
  bool upload(const Image* texture);
  // Forgets what was uploaded, so that the next upload sends the texture
  // even when it sits where the last one did.
  void forget() { pixels_ = nullptr; }

 private:
  const unsigned char* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int channels_ = 0;
};
