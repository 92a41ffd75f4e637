/*
 * Finds, reads and rewrites the user's views file. Reading opens the file, checks the open
 * descriptor, takes in a bounded amount and hands it to parseViews. Saving makes the folders,
 * reads what is there, merges the view in with withView, formats the whole list and passes it to
 * replaceFile. A read marked as not replaceable ends the save before the views file is touched.
 */
#include "terrain/views/views_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "imageio/file_replacement.h"
#include "terrain/views/view_list.h"

namespace {

const char* const kProgramFolder = "terrain";
const char* const kFileName = "views";

// Null and empty text both fail, so an unset or empty variable falls through to the next choice.
bool absolute(const char* path) { return path && path[0] == '/'; }

// A descriptor closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

ParsedViews refusedFile(const std::string& why) {
  ParsedViews parsed;
  parsed.problems.push_back(why);
  parsed.replaceable = false;
  return parsed;
}

// Up to limit + 1 bytes of the open file into text; false on a read error.
bool readUpTo(int fd, std::size_t limit, std::string& text) {
  char buffer[1 << 16];
  // A file of exactly limit bytes still gets one more read, which tells it from a longer one. The
  // last chunk may carry text past limit by up to a whole buffer, so the caller compares the size.
  while (text.size() <= limit) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// Makes the folder, owner only, unless it is there.
bool makeFolder(const std::string& folder, std::string& failure) {
  if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  failure = "could not make the folder " + folder + ": " + std::strerror(errno);
  return false;
}

bool writeText(const char* path, const std::string& text, std::string* reason) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a full disk may show only here; the stream is therefore tested
  // afterwards.
  out.close();
  if (out) return true;
  if (reason) *reason = std::strerror(errno ? errno : EIO);
  return false;
}

}  // namespace

std::string viewsFilePath(const char* configHome, const char* home) {
  std::string base;
  if (absolute(configHome))
    base = configHome;
  else if (absolute(home))
    base = std::string(home) + "/.config";
  else
    return "";
  return base + "/" + kProgramFolder + "/" + kFileName;
}

std::string viewsFilePath() { return viewsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

std::string viewsKey(const std::string& heightFile) {
  // With an error code, a missing file gives the empty key, which saveView refuses, instead of an
  // exception.
  std::error_code failed;
  const std::filesystem::path canonical = std::filesystem::canonical(heightFile, failed);
  return failed ? std::string() : canonical.string();
}

ParsedViews readViewsFile(const std::string& path) {
  // No link followed, and a FIFO opened without waiting for a writer.
  OpenFile file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.fd() < 0 && errno == ENOENT) return ParsedViews();
  if (file.fd() < 0 && errno == ELOOP) return refusedFile(path + " is a symbolic link: refused");
  if (file.fd() < 0) return refusedFile(path + " cannot be read: " + std::strerror(errno));
  struct stat status;
  // The check is on the open descriptor, so it holds for the very file read below even if the path
  // is renamed meanwhile.
  if (fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode))
    return refusedFile(path + " is not a regular file: refused");
  std::string text;
  if (!readUpTo(file.fd(), kViewsFileBytes, text)) return refusedFile(path + " cannot be read: " + std::strerror(errno));
  if (text.size() > kViewsFileBytes)
    return refusedFile(path + " is larger than " + std::to_string(kViewsFileBytes) + " bytes: refused");
  ParsedViews parsed = parseViews(text);
  for (std::string& problem : parsed.problems) problem = path + ": " + problem;
  return parsed;
}

SavedViewOutcome saveView(const std::string& path, const std::string& file, const SavedView& view) {
  SavedViewOutcome outcome;
  const std::filesystem::path target(path);
  const std::string folder = target.parent_path().string();
  if (path.empty() || file.empty()) {
    outcome.failure = path.empty() ? "there is no config folder (neither XDG_CONFIG_HOME nor HOME is set)"
                                   : "the height file has no path to keep views under";
    return outcome;
  }
  // mkdir makes one level at a time, so the config folder comes before the program's own folder in
  // it.
  if (!makeFolder(target.parent_path().parent_path().string(), outcome.failure) ||
      !makeFolder(folder, outcome.failure))
    return outcome;
  ParsedViews before = readViewsFile(path);
  // Lines skipped while reading are listed here but are not among the entries, so the rewritten
  // file no longer has them.
  outcome.problems = before.problems;
  if (!before.replaceable) {
    outcome.failure = path + " is left as it is";
    return outcome;
  }
  const std::string text = formatViews(withView(std::move(before.entries), file, view, &outcome.replaced));
  // readViewsFile refuses a file above this size, so writing one would shut out all the views in
  // it.
  if (text.size() > kViewsFileBytes) {
    outcome.failure = "the views file would be larger than " + std::to_string(kViewsFileBytes) + " bytes";
    return outcome;
  }
  std::string reason;
  const FileWriter writer = [&text](const char* temporary, std::string* why) { return writeText(temporary, text, why); };
  outcome.saved = replaceFile(path.c_str(), writer, &reason);
  if (!outcome.saved) outcome.failure = "could not write " + path + ": " + reason;
  return outcome;
}
