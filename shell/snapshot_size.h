#pragma once

#include <string>

// How large a snapshot is, free of the toolkit: a multiple of the view or
// a fixed size in pixels.

// The largest side of a snapshot, in pixels.
constexpr int kLargestSnapshotSide = 16384;

struct PixelSize {
  int width = 0;
  int height = 0;
};

struct SnapshotSize {
  // 1, 2 or 4 times the view; 0 for the fixed size.
  int times = 1;
  PixelSize fixed;
};

// "WIDTHxHEIGHT" (an "x" or "X", white space around the numbers allowed),
// each a decimal number from 1 to largest. False, leaving size alone, for
// anything else.
bool parsePixelSize(const std::string& text, int largest, PixelSize& size);

// "1x", "2x", "4x" (the view times that), or a fixed "WIDTHxHEIGHT" up to
// kLargestSnapshotSide a side. False, leaving size alone, for anything else.
bool parseSnapshotSize(const std::string& text, SnapshotSize& size);

// The text parseSnapshotSize reads back: "2x" or "3000x2000".
std::string snapshotSizeText(const SnapshotSize& size);

// The picture's size for a view of viewWidth x viewHeight. False when a
// multiple of the view would pass kLargestSnapshotSide.
bool snapshotPixels(const SnapshotSize& size, int viewWidth, int viewHeight, PixelSize& pixels);

// What the "Snapshot size..." dialog asks, and what it says of a text it
// cannot read (its first 40 bytes and "..." when longer).
std::string snapshotSizeQuestion();
std::string snapshotSizeRefusal(const std::string& text);
