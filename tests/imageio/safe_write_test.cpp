// writeImage never destroys the file it replaces, and says why a write
// failed: a full disk (a file size limit in a child process), devices,
// special files, missing or unwritable folders, long names and refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "imageio/image_format.h"
#include "support.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

struct Outcome {
  bool written = false;
  std::string reason;
};

// Runs writeImage in a child process after `prepare` (which may lower its
// limits or drop its privileges), and brings back the result and reason.
Outcome writeInChild(const std::function<void()>& prepare, const std::string& name, const Image& image,
                     ImageFormat format = kFormatByExtension) {
  int channel[2];
  if (pipe(channel) != 0) return {false, "no pipe"};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    prepare();
    std::string reason;
    const bool written = writeImage(name.c_str(), image, format, &reason);
    const std::string message = (written ? "1" : "0") + reason;
    const ssize_t sent = write(channel[1], message.data(), message.size());
    _exit(sent == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  close(channel[1]);
  std::string message;
  char buffer[256];
  ssize_t got;
  while ((got = read(channel[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(got));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || message.empty()) return {false, "child failed"};
  return {message[0] == '1', message.substr(1)};
}

// A disk that takes only `bytes` more of any file: writes beyond fail with
// EFBIG instead of ending the process.
std::function<void()> fileSizeLimit(rlim_t bytes) {
  return [bytes] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
}

// What an independent tool makes of a file: its exit status, 0 when the
// file is valid.
int toolCheck(ImageFormat format, const std::string& name) {
  const char* tools[] = {"pamfile", "pngcheck -q", "tiffinfo -D", "djpeg"};
  return run(std::string(tools[format]) + " " + quote(name) + " >/dev/null 2>&1").status;
}

bool haveToolFor(ImageFormat format) {
  const char* tools[] = {"pamfile", "pngcheck", "tiffinfo", "djpeg"};
  return haveTool(tools[format]);
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string extensionOf(ImageFormat format) { return std::string(".") + formatExtension(format); }

// The disk fills at every power of two of the new file's length and one byte
// before its end, so that every writer fails in its header, its data and its
// last bytes (a trailer, a directory, the final flush).
TEST(SafeWrite, FullDiskAtAnyPointLeavesTheExistingFileWhole) {
  TempFolder dir;
  for (ImageFormat format = 0; format < 4; ++format) {
    const std::string what = formatName(format);
    const std::string name = dir.path("existing" + extensionOf(format));
    ASSERT_TRUE(writeImage(name.c_str(), *pattern(300, 200, 3, 1)));
    const Bytes before = readBytes(name);
    std::unique_ptr<Image> replacement = pattern(300, 200, 3, 3);
    const std::string reference = dir.path("reference" + extensionOf(format));
    ASSERT_TRUE(writeImage(reference.c_str(), *replacement));
    const Bytes expected = readBytes(reference);
    fs::remove(reference);

    std::vector<rlim_t> limits{0};
    for (rlim_t limit = 1; limit < expected.size(); limit *= 2) limits.push_back(limit);
    limits.push_back(expected.size() - 1);
    for (rlim_t limit : limits) {
      const Outcome full = writeInChild(fileSizeLimit(limit), name, *replacement);
      EXPECT_FALSE(full.written) << what << " limit " << limit;
      EXPECT_EQ(full.reason, "File too large") << what << " limit " << limit;
      ASSERT_TRUE(readBytes(name) == before) << what << " limit " << limit;
    }
    if (haveToolFor(format)) {
      EXPECT_EQ(toolCheck(format, name), 0) << what;
    }
    EXPECT_EQ(namesIn(dir.path("")), std::vector<std::string>{"existing" + extensionOf(format)})
        << "no temporary file is left";

    // With room for exactly the new file it replaces the old one.
    const Outcome fits = writeInChild(fileSizeLimit(expected.size()), name, *replacement);
    EXPECT_TRUE(fits.written) << what << ": " << fits.reason;
    EXPECT_TRUE(readBytes(name) == expected) << what;
    fs::remove(name);
  }
}

TEST(SafeWrite, FullDeviceIsReportedAndKept) {
  if (!fileExists("/dev/full") || !fileExists("/dev/null")) GTEST_SKIP() << "no /dev/full or /dev/null";
  std::unique_ptr<Image> image = pattern(300, 200, 3);
  for (ImageFormat format = 0; format < 4; ++format) {
    std::string reason;
    EXPECT_FALSE(writeImage("/dev/full", *image, format, &reason)) << formatName(format);
    EXPECT_EQ(reason, "No space left on device") << formatName(format);
    struct stat status {};
    ASSERT_EQ(stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << "the device is written, not replaced";
  }
  // The formats that need no seeking can be written into /dev/null.
  for (ImageFormat format : {kFormatPPM, kFormatPNG, kFormatJPEG}) {
    std::string reason;
    EXPECT_TRUE(writeImage("/dev/null", *image, format, &reason)) << formatName(format) << ": " << reason;
  }
  struct stat status {};
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST(SafeWrite, FailuresNameTheirReasonAndLeaveNothing) {
  TempFolder dir;
  fs::create_directory(dir.path("folder"));
  const std::string fifo = dir.path("pipe.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string longName = dir.path(std::string(300, 'n') + ".png");
  const struct {
    const char* what;
    std::string name;
    ImageFormat format;
    int channels;
    const char* reason;
  } cases[] = {
      {"missing folder", dir.path("missing/x.png"), kFormatPNG, 3, "No such file or directory"},
      {"a file as folder", dir.path("plain.ppm/x.png"), kFormatPNG, 3, "Not a directory"},
      {"name too long", longName, kFormatPNG, 3, "File name too long"},
      {"a folder", dir.path("folder"), kFormatPNG, 3, "Is a directory"},
      {"a folder with a slash", dir.path("folder/"), kFormatPNG, 3, "Is a directory"},
      {"a FIFO, without blocking", fifo, kFormatPNG, 3, "it is not a regular file"},
      {"unknown extension", dir.path("x.gif"), kFormatByExtension, 3, "unknown image format"},
      {"PPM of two channels", dir.path("plain.ppm"), kFormatPPM, 2, "the format cannot hold this image"},
      {"JPEG of five channels", dir.path("plain.jpg"), kFormatJPEG, 5, "the format cannot hold this image"},
      {"JPEG too wide", dir.path("wide.jpg"), kFormatJPEG, 0, "the format cannot hold this image"},
  };
  ASSERT_TRUE(writeImage(dir.path("plain.ppm").c_str(), *pattern(5, 5, 3)));
  ASSERT_TRUE(writeImage(dir.path("plain.jpg").c_str(), *pattern(5, 5, 3)));
  const Bytes ppm = readBytes(dir.path("plain.ppm"));
  const Bytes jpeg = readBytes(dir.path("plain.jpg"));
  for (const auto& c : cases) {
    std::unique_ptr<Image> image = c.channels ? pattern(5, 5, c.channels) : pattern(70000, 1, 1);
    std::string reason;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeImage(c.name.c_str(), *image, c.format, &reason)) << c.what;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reason, c.reason) << c.what;
  }
  EXPECT_TRUE(readBytes(dir.path("plain.ppm")) == ppm);
  EXPECT_TRUE(readBytes(dir.path("plain.jpg")) == jpeg);
  EXPECT_EQ(namesIn(dir.path("")), (std::vector<std::string>{"folder", "pipe.png", "plain.jpg", "plain.ppm"}));
  EXPECT_TRUE(fs::is_empty(dir.path("folder")));
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// Drops root's privileges, so that permissions count as they do for a user.
void becomeUser() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
}

// True when a child can run as a user who may write in folder: not root, or
// root able to become the unprivileged user, with the folder reachable.
bool userCanWriteIn(const std::string& folder) {
  const pid_t child = fork();
  if (child == 0) {
    becomeUser();
    _exit(access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SafeWrite, ReadOnlyFileAndFolderAreRefused) {
  TempFolder dir;
  const std::string root = dir.path("");
  // The test folder itself must be open to the unprivileged user.
  fs::permissions(root, fs::perms::all);
  if (!userCanWriteIn(root)) GTEST_SKIP() << "no unprivileged user can write in " << root;
  const std::string readOnlyFile = dir.path("locked.png");
  ASSERT_TRUE(writeImage(readOnlyFile.c_str(), *pattern(6, 6, 3)));
  fs::permissions(readOnlyFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Bytes before = readBytes(readOnlyFile);
  const std::string readOnlyFolder = dir.path("shut");
  fs::create_directory(readOnlyFolder);
  fs::permissions(readOnlyFolder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  const Outcome file = writeInChild(becomeUser, readOnlyFile, *pattern(6, 6, 3, 9));
  EXPECT_FALSE(file.written);
  EXPECT_EQ(file.reason, "Permission denied");
  EXPECT_TRUE(readBytes(readOnlyFile) == before);
  const Outcome folder = writeInChild(becomeUser, readOnlyFolder + "/new.png", *pattern(6, 6, 3));
  EXPECT_FALSE(folder.written);
  EXPECT_EQ(folder.reason, "Permission denied");
  EXPECT_TRUE(fs::is_empty(readOnlyFolder));
  // The same user may write a new file beside the read-only one.
  const Outcome beside = writeInChild(becomeUser, dir.path("new.png"), *pattern(6, 6, 3));
  EXPECT_TRUE(beside.written) << beside.reason;
  fs::permissions(readOnlyFolder, fs::perms::owner_all);
}

TEST(SafeWrite, ReplacedFileKeepsItsModeAndLinks) {
  TempFolder dir;
  const std::string name = dir.path("kept.tif");
  ASSERT_TRUE(writeImage(name.c_str(), *pattern(8, 8, 3, 1)));
  ASSERT_EQ(chmod(name.c_str(), 0640), 0);
  const std::string link = dir.path("link.tif");
  fs::create_symlink("kept.tif", link);
  std::unique_ptr<Image> replacement = pattern(9, 7, 1, 2);
  std::string reason;
  ASSERT_TRUE(writeImage(link.c_str(), *replacement, kFormatByExtension, &reason)) << reason;
  EXPECT_TRUE(fs::is_symlink(link));
  struct stat status {};
  ASSERT_EQ(stat(name.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  std::unique_ptr<Image> back = readImage(name.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pixelsOf(*back), pixelsOf(*replacement));

  // A chain of links, and a link into another folder to a file not made
  // yet: the file at the end is written, every link stays.
  fs::create_symlink("link.tif", dir.path("chain.tif"));
  ASSERT_TRUE(writeImage(dir.path("chain.tif").c_str(), *pattern(4, 4, 3), kFormatByExtension, &reason)) << reason;
  EXPECT_TRUE(fs::is_symlink(dir.path("chain.tif")) && fs::is_symlink(link));
  back = readImage(name.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pixelsOf(*back), pixelsOf(*pattern(4, 4, 3)));
  fs::create_directory(dir.path("sub"));
  fs::create_symlink("sub/later.tif", dir.path("dangling.tif"));
  ASSERT_TRUE(writeImage(dir.path("dangling.tif").c_str(), *pattern(5, 2, 1), kFormatByExtension, &reason))
      << reason;
  EXPECT_TRUE(fs::is_symlink(dir.path("dangling.tif")));
  back = readImage(dir.path("sub/later.tif").c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pixelsOf(*back), pixelsOf(*pattern(5, 2, 1)));
  fs::remove(dir.path("chain.tif"));
  fs::remove(dir.path("dangling.tif"));
  fs::remove_all(dir.path("sub"));
  // A link to itself is reported, not followed for ever.
  fs::create_symlink("loop.tif", dir.path("loop.tif"));
  EXPECT_FALSE(writeImage(dir.path("loop.tif").c_str(), *pattern(4, 4, 3), kFormatByExtension, &reason));
  EXPECT_EQ(reason, "Too many levels of symbolic links");
  EXPECT_TRUE(fs::is_symlink(dir.path("loop.tif")));
  fs::remove(dir.path("loop.tif"));

  // A new file gets the mode every new file gets: 0666 less the umask.
  const mode_t mask = umask(022);
  umask(mask);
  const std::string fresh = dir.path("fresh.png");
  ASSERT_TRUE(writeImage(fresh.c_str(), *pattern(3, 3, 3)));
  ASSERT_EQ(stat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);

  // A name as long as a folder takes: the temporary name beside it fits too.
  const std::string longest = dir.path(std::string(251, 'l') + ".png");
  EXPECT_TRUE(writeImage(longest.c_str(), *pattern(3, 3, 3), kFormatByExtension, &reason)) << reason;
  EXPECT_EQ(namesIn(dir.path("")),
            (std::vector<std::string>{"fresh.png", "kept.tif", "link.tif", std::string(251, 'l') + ".png"}));
}

}  // namespace
