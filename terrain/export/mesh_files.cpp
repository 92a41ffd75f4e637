/*
 * Replaces a group of files together and makes Assimp's exporter write into their temporaries.
 * replaceFiles nests one replaceFile call per target, so the whole set of temporaries is there
 * when the writer runs. exportScene gives the exporter a RedirectedFiles, which maps target names
 * to temporaries and opens CheckedFile streams. These record the first error in the redirector,
 * where exportScene looks once the export has returned.
 */
#include "terrain/export/mesh_files.h"

#include <assimp/Exporter.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/scene.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <sys/stat.h>

#include "imageio/file_replacement.h"

namespace {

// Each level adds its temporary, then recurses inside its own writer, so the list keeps the order
// of targets. For targets A and B the calls nest as A(B(write)): B's replacement finishes first
// and A's last, and a failure inside reaches the outer levels as false.
bool replaceFrom(const std::vector<std::string>& targets, std::size_t k, std::vector<std::string>& temporaries,
                 const FilesWriter& write, std::string* reason) {
  if (k == targets.size()) return write(temporaries, reason);
  return replaceFile(targets[k].c_str(), [&](const char* temporary, std::string* why) {
    temporaries.push_back(temporary);
    return replaceFrom(targets, k + 1, temporaries, write, why);
  }, reason);
}

// A file the exporter writes, which remembers the first error: the
// exporters do not look at what writes and closes return.
// Once *cancel is set it writes nothing more.
class CheckedFile : public Assimp::IOStream {
 public:
  CheckedFile(std::FILE* file, int& firstError, const std::atomic<bool>* cancel)
      : file_(file), firstError_(firstError), cancel_(cancel) {}
  ~CheckedFile() override {
    // Closing flushes what is still buffered, so a full disk may show only here.
    if (std::fclose(file_) != 0) note(errno);
  }
  size_t Read(void* buffer, size_t size, size_t count) override { return std::fread(buffer, size, count, file_); }
  size_t Write(const void* buffer, size_t size, size_t count) override {
    if (cancel_ && cancel_->load()) {
      // Noting the error makes exportScene fail even when the exporter ignores the short write.
      note(ECANCELED);
      return 0;
    }
    const size_t written = std::fwrite(buffer, size, count, file_);
    // EIO stands in when errno is 0, since a noted 0 would count as no error.
    if (written != count) note(errno ? errno : EIO);
    return written;
  }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
    return std::fseek(file_, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
  }
  size_t Tell() const override { return static_cast<size_t>(std::ftell(file_)); }
  size_t FileSize() const override {
    struct stat status {};
    return fstat(fileno(file_), &status) == 0 ? static_cast<size_t>(status.st_size) : 0;
  }
  void Flush() override {
    if (std::fflush(file_) != 0) note(errno);
  }

 private:
  void note(int error) {
    if (!firstError_) firstError_ = error;
  }
  std::FILE* file_;
  // Refers to the member of the RedirectedFiles that opened the stream, so the error can still be
  // read after the stream is deleted.
  int& firstError_;
  const std::atomic<bool>* cancel_;
};

// Opens the temporary of each target in its place and refuses every other
// name, so the exporter writes nowhere else.
class RedirectedFiles : public Assimp::IOSystem {
 public:
  RedirectedFiles(const std::vector<std::string>& targets, const std::vector<std::string>& temporaries,
                  const std::atomic<bool>* cancel)
      : targets_(targets), temporaries_(temporaries), cancel_(cancel) {}
  bool Exists(const char* name) const override { return indexOf(name) < targets_.size(); }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* name, const char* mode) override {
    const std::size_t k = indexOf(name);
    if (k >= targets_.size() || !mode || mode[0] != 'w') {
      refused_ = name ? name : "";
      return nullptr;
    }
    std::FILE* file = std::fopen(temporaries_[k].c_str(), "wb");
    if (!file) {
      if (!firstError_) firstError_ = errno;
      return nullptr;
    }
    return new CheckedFile(file, firstError_, cancel_);
  }
  void Close(Assimp::IOStream* file) override { delete file; }

  int firstError() const { return firstError_; }
  const std::string& refused() const { return refused_; }

 private:
  // Returns targets_.size() for a null or unknown name, which the callers take as not found. Names
  // must match exactly: "./a.mtl" is not "a.mtl".
  std::size_t indexOf(const char* name) const {
    std::size_t k = 0;
    while (name && k < targets_.size() && targets_[k] != name) ++k;
    return k;
  }
  // Borrowed, like the temporaries: both vectors must outlive the exporter that uses this object.
  const std::vector<std::string>& targets_;
  const std::vector<std::string>& temporaries_;
  const std::atomic<bool>* cancel_;
  int firstError_ = 0;
  std::string refused_;
};

bool fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

}  // namespace

bool replaceFiles(const std::vector<std::string>& targets, const FilesWriter& write, std::string* reason) {
  std::vector<std::string> temporaries;
  return replaceFrom(targets, 0, temporaries, write, reason);
}

bool exportScene(const aiScene& scene, const char* formatId, const std::vector<std::string>& targets,
                 const std::vector<std::string>& temporaries, std::string* reason,
                 const std::atomic<bool>* cancel) {
  try {
    Assimp::Exporter exporter;
    // The exporter takes ownership in SetIOHandler and deletes the handler when it is destroyed,
    // so files stays valid for the checks below and must not be deleted here.
    auto* files = new RedirectedFiles(targets, temporaries, cancel);
    exporter.SetIOHandler(files);
    const aiReturn result = exporter.Export(&scene, formatId, targets[0].c_str());
    // The stream errors and refused names come before the exporter's own status, which can be
    // success in spite of them and is less exact about the cause.
    if (files->firstError()) return fail(reason, std::strerror(files->firstError()));
    if (!files->refused().empty()) return fail(reason, "the exporter asked for another file, " + files->refused());
    if (result != aiReturn_SUCCESS) return fail(reason, exporter.GetErrorString());
    return true;
  } catch (const std::bad_alloc&) {
    return fail(reason, "there is not enough memory");
  } catch (const std::exception& error) {
    return fail(reason, error.what());
  } catch (...) {
    return fail(reason, "the exporter failed");
  }
}
