#pragma once

#include <functional>
#include <memory>
#include <string>

#include "imageio/image.h"
#include "shell/snapshot_tiles.h"

// Drawing a picture of any size up to the GL's limits off the screen, in
// the current GL context and without a window of its own, so that a
// program with no window can use it too.

// Draws one tile into the viewport of the tile's size that is set: clears,
// loads tile.cut before its projection and draws.
using TileDrawer = std::function<void(const SnapshotTile& tile)>;

// The largest tile side drawOffscreenPicture uses unless told otherwise:
// 4096 x 4096 costs the GL 128 MiB of colour and depth.
constexpr int kLargestSnapshotTile = 4096;

// A width x height RGB picture, top row first, drawn tile by tile into a
// framebuffer object no larger than largestTile nor the GL's largest
// renderbuffer and viewport, with a depth buffer as deep as the current
// framebuffer's. Each tile is read back straight into its place in the
// picture, so the picture is held once. Null when the context has no
// framebuffer objects, cannot make one of the tile's size or the picture's
// memory cannot be had; *reason then says which.
std::unique_ptr<Image> drawOffscreenPicture(int width, int height, int largestTile, const TileDrawer& drawTile,
                                            std::string* reason);
