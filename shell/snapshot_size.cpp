/*
 * Parses, prints and applies snapshot sizes. The parsers walk the text with one position that
 * readSide moves past each number, and write their result only once the whole text has matched.
 * parseSnapshotSize tries a multiple first, then a fixed size; snapshotPixels turns the choice
 * into pixels for a given view. A times of 0 marks the fixed size.
 */
#include "shell/snapshot_size.h"

#include <cctype>

namespace {

// A decimal number from 1 to largest at text[pos], white space around it
// skipped; pos moves past it.
bool readSide(const std::string& text, std::size_t& pos, int largest, int& side) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  long value = 0;
  const std::size_t start = pos;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos] - '0');
    // Tested at each digit, so a long run of digits is refused before value can overflow.
    if (value > largest) return false;
    ++pos;
  }
  if (pos == start || value < 1) return false;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  side = static_cast<int>(value);
  return true;
}

bool isTimes(char c) { return c == 'x' || c == 'X'; }

}  // namespace

bool parsePixelSize(const std::string& text, int largest, PixelSize& size) {
  std::size_t pos = 0;
  PixelSize read;
  if (!readSide(text, pos, largest, read.width)) return false;
  if (pos >= text.size() || !isTimes(text[pos])) return false;
  ++pos;
  if (!readSide(text, pos, largest, read.height) || pos != text.size()) return false;
  size = read;
  return true;
}

bool parseSnapshotSize(const std::string& text, SnapshotSize& size) {
  std::size_t pos = 0;
  int times = 0;
  // "2x" gives 2 and ends at its x. "3000x2000" fails here at 30, above 4, and "4x3" has text
  // after its x, so both are read again from the start as fixed sizes; "3x" then fails for want of
  // a height.
  if (readSide(text, pos, 4, times) && pos + 1 == text.size() && isTimes(text[pos]) && times != 3) {
    size = SnapshotSize{times, PixelSize{}};
    return true;
  }
  PixelSize fixed;
  if (!parsePixelSize(text, kLargestSnapshotSide, fixed)) return false;
  size = SnapshotSize{0, fixed};
  return true;
}

std::string snapshotSizeText(const SnapshotSize& size) {
  if (size.times > 0) return std::to_string(size.times) + "x";
  return std::to_string(size.fixed.width) + "x" + std::to_string(size.fixed.height);
}

bool snapshotPixels(const SnapshotSize& size, int viewWidth, int viewHeight, PixelSize& pixels) {
  if (size.times <= 0) {
    pixels = size.fixed;
    return true;
  }
  // Widened before multiplying, so the check sees the true product: a view 5000 wide at 4x gives
  // 20000, above 16384.
  const long long width = static_cast<long long>(viewWidth) * size.times;
  const long long height = static_cast<long long>(viewHeight) * size.times;
  if (width > kLargestSnapshotSide || height > kLargestSnapshotSide) return false;
  pixels = PixelSize{static_cast<int>(width), static_cast<int>(height)};
  return true;
}

std::string snapshotSizeQuestion() {
  return "Snapshot size: 1x, 2x or 4x the view, or WIDTHxHEIGHT up to " + std::to_string(kLargestSnapshotSide) +
         "x" + std::to_string(kLargestSnapshotSide);
}

std::string snapshotSizeRefusal(const std::string& text) {
  // A long paste is shown by its start, cut between characters.
  constexpr std::size_t kShown = 40;
  std::string shown = text;
  if (shown.size() > kShown) {
    // shown[end] is the first byte dropped. While it is a UTF-8 continuation byte, end steps back:
    // a two-byte character at bytes 39 and 40, counted from 0, leaves 39 bytes.
    std::size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(shown[end]) & 0xC0) == 0x80) --end;
    shown = shown.substr(0, end) + "...";
  }
  return "\"" + shown + "\" is no snapshot size: give 1x, 2x or 4x the view, or WIDTHxHEIGHT, each side from 1 to " +
         std::to_string(kLargestSnapshotSide) + ".";
}
