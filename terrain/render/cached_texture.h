#pragma once

#include <memory>

#include "imageio/image.h"

// Keeps the terrain texture uploaded once per GL context. The view runs
// initGL after every resize as well as for a new context, and it cannot
// tell the two apart (invalidating the view also clears its context flag),
// so this asks the context itself whether its default texture is filled.
class CachedTexture {
 public:
  CachedTexture();
  // Stops the worker making levels, if one runs.
  ~CachedTexture();
  CachedTexture(const CachedTexture&) = delete;
  CachedTexture& operator=(const CachedTexture&) = delete;

  // Uploads the texture with all its smaller levels unless the current
  // context already holds this image, is still receiving it, or has refused
  // it. Nothing for a missing or unusable texture. True when it started
  // sending the texture.
  //
  // A large texture (over kSlicedPixels) goes up in slices of rows, in the
  // same context: upload starts it, uploadSlice sends the rest, and until
  // then pending() is true.
  // - Sides that are powers of two and that GL takes at full size: the first
  //   level only (the view's linear filter never reads the others, and GLU
  //   would send that level unchanged).
  // - Any other size: GL gets the levels gluBuild2DMipmaps would give it,
  //   byte for byte (texture_levels.h), made on a worker thread while
  //   makingLevels() is true, then sent level by level, smallest first.
  bool upload(const Image* texture);
  // Sends rows of a pending texture for about the given seconds (at least
  // one slice), nothing while its levels are being made. True once the
  // whole texture is there.
  bool uploadSlice(double seconds);
  // Waits for the levels, if they are being made, and sends all the rest.
  void finish();
  bool pending() const { return sliced_ && !whole_; }
  // True while a worker makes the levels of the pending texture.
  bool makingLevels() const;
  // Textures of more pixels than this go up in slices.
  static constexpr long long kSlicedPixels = 1LL << 22;
  // Forgets what was uploaded, so that the next upload sends the texture
  // even when it sits where the last one did; stops the worker first, so
  // the image may then be freed.
  void forget();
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
  struct LevelMaker;
  // Starts making the levels of a texture GL has to take rescaled; false
  // where GLU uploads it at once instead.
  bool startScaled(const Image& texture);
  bool sendLevels(double seconds);
  void refuse();

  const unsigned char* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int channels_ = 0;
  bool refused_ = false;
  bool sliced_ = false;  // going up in slices
  bool whole_ = true;    // every slice sent
  bool scaled_ = false;  // its levels come from levels_
  int level_ = 0;        // levels sent, smallest first
  int pendingRow_ = 0;   // its first row not yet sent
  const Image* image_ = nullptr;
  const void* context_ = nullptr;    // the context being sent to
  const void* refusedBy_ = nullptr;  // the context that refused it
  bool noticed_ = false;
  std::unique_ptr<LevelMaker> levels_;
};
