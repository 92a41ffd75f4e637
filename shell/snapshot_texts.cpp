/*
 * Words the two ends of saving a snapshot, the file dialog before it and the failure message after
 * it, as plain string building with no state kept between calls.
 */
#include "shell/snapshot_texts.h"

#include "imageio/image_format.h"

bool snapshotTexts(int format, SnapshotTexts& texts) {
  const char* name = formatName(format);
  const char* extension = formatExtension(format);
  if (!name || !extension) return false;
  texts.title = std::string("Save ") + name + " Snapshot";
  texts.pattern = std::string("*.") + extension;
  texts.fileName = std::string("snap.") + extension;
  return true;
}

namespace {

// Longest path shown whole, and how much of each end a longer one keeps.
constexpr std::size_t kLongestShownPath = 160;
// Two ends of 70 bytes and the dots make at most 143, so a cut path is shorter than the limit and
// its ends never overlap.
constexpr std::size_t kShownEnd = 70;

// In UTF-8 such bytes have the form 10xxxxxx: 0xC3 starts a character, 0xA9 continues one.
bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string shownPath(const std::string& path) {
  if (path.size() <= kLongestShownPath) return path;
  // Cut between characters, not inside one.
  std::size_t headEnd = kShownEnd;
  while (headEnd > 0 && continuesCharacter(path[headEnd])) --headEnd;
  std::size_t tailStart = path.size() - kShownEnd;
  while (tailStart < path.size() && continuesCharacter(path[tailStart])) ++tailStart;
  return path.substr(0, headEnd) + "..." + path.substr(tailStart);
}

}  // namespace

std::string snapshotFailureText(const std::string& path, const std::string& reason) {
  return "Could not save the snapshot to \"" + shownPath(path) + "\": " + (reason.empty() ? "the write failed" : reason) +
         ".";
}
