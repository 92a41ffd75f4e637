#include "imageio/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

#include "imageio/write_failure.h"

namespace {

const char kNotRegularFile[] = "it is not a regular file";
constexpr int kNameAttempts = 100;
constexpr std::size_t kSuffixLength = 6;

// The temporary file while it is being written: closed and removed when it
// goes, unless it was renamed into place.
struct TemporaryFile {
  std::string path;
  int descriptor = -1;
  bool renamed = false;
  ~TemporaryFile() {
    if (descriptor >= 0) close(descriptor);
    if (!path.empty() && !renamed) unlink(path.c_str());
  }
};

// The most links followed from one name, as the system follows them.
constexpr int kMaxLinks = 40;

// Six letters or digits, different for every call in this process and
// unlikely to repeat across processes.
std::string uniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    static_cast<std::uint64_t>(getpid()) << 40 ^ ++counter * 0x9E3779B97F4A7C15ull;
  // splitmix64's finaliser spreads every input bit over the output.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    suffix += kAlphabet[x % 62];
    x /= 62;
  }
  return suffix;
}

// A hidden name beside path's file, within the longest name a folder takes.
std::string temporaryNameBeside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t room = NAME_MAX - kSuffixLength - 2;
  return folder + "." + base.substr(0, room) + "." + uniqueSuffix();
}

// Creates a new file beside path with the mode given, less the umask.
bool createTemporary(const std::string& path, mode_t mode, TemporaryFile& file, std::string* reason) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = temporaryNameBeside(path);
    const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      file.path = name;
      file.descriptor = descriptor;
      return true;
    }
    if (errno != EEXIST) break;
  }
  setFailureFromError(reason, errno);
  return false;
}

bool fail(std::string* reason, int errorNumber) {
  setFailureFromError(reason, errorNumber);
  return false;
}

// The name that path's symbolic links lead to, itself no link (it may not
// exist yet, as a plain open would create it); false with errno set when a
// link cannot be read or the chain is too long.
bool followLinks(std::string& path) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), &target[0], target.size());
    if (length < 0) return false;
    target.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    path = target[0] == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

bool replaceFile(const char* target, const FileWriter& writeTo, std::string* reason) {
  if (!target || !*target) return fail(reason, ENOENT);
  std::string path = target;
  if (path.back() == '/') return fail(reason, EISDIR);

  // A new file gets what open gives every new file: 0666 less the umask.
  mode_t mode = 0666;
  bool replacing = false;
  struct stat status {};
  if (stat(target, &status) == 0) {
    if (S_ISDIR(status.st_mode)) return fail(reason, EISDIR);
    if (S_ISCHR(status.st_mode)) return writeTo(target, reason);
    if (!S_ISREG(status.st_mode)) {
      setFailure(reason, kNotRegularFile);
      return false;
    }
    if (access(target, W_OK) != 0) return fail(reason, errno);
    mode = status.st_mode & 0777;
    replacing = true;
  } else if (errno != ENOENT) {
    return fail(reason, errno);
  }
  // The file a link names is replaced, or made when it does not exist yet;
  // the link stays.
  if (!followLinks(path)) return fail(reason, errno);

  TemporaryFile file;
  if (!createTemporary(path, mode, file, reason)) return false;
  // The umask may have taken bits the replaced file had.
  if (replacing) fchmod(file.descriptor, mode);
  if (!writeTo(file.path.c_str(), reason)) return false;
  // On the disk before it takes the target's name, so that a crash leaves
  // the old file or the new one, never an empty one. A file system that
  // cannot sync says so with EINVAL; its data was still written.
  if (fsync(file.descriptor) != 0 && errno != EINVAL) return fail(reason, errno);
  const int descriptor = file.descriptor;
  file.descriptor = -1;
  if (close(descriptor) != 0) return fail(reason, errno);
  if (rename(file.path.c_str(), path.c_str()) != 0) return fail(reason, errno);
  file.renamed = true;
  return true;
}
