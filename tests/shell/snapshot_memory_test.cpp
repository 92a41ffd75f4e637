// A snapshot whose pixel buffer cannot be had writes nothing and says so.
// Its own program: it lowers the process's address-space limit.
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <vector>

#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "shell_fixture.h"

// Let a failed allocation come back as null under AddressSanitizer too.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Draws with the largest viewport GL allows, so the snapshot asks for
// far more pixels than the view holds.
class HugeViewportProgram : public RecordingProgram {
 public:
  void draw() override {
    ++drawCount;
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    maxWidth = dims[0];
    maxHeight = dims[1];
    glViewport(0, 0, dims[0], dims[1]);
    GraphicsProgram::draw();
  }
  GLint maxWidth = 0;
  GLint maxHeight = 0;
};

long virtualMemoryBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      long kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

}  // namespace

TEST(SnapshotMemory, BufferThatCannotBeAllocatedGivesFalseAndNoDialog) {
  HugeViewportProgram program;
  program.init(0, nullptr, nullptr, 320, 240);
  showAndWaitForFrame(program);
  const double bytes = 3.0 * program.maxWidth * program.maxHeight;
  constexpr long kHeadroom = 128L << 20;
  if (bytes < 4.0 * kHeadroom) GTEST_SKIP() << "GL viewport limit too small to exhaust memory";

  bool asked = false;
  setFileChooser([&](const char*, const char*, const char*) -> const char* {
    asked = true;
    return "/nonexistent/should-not-be-written.ppm";
  });
  std::vector<std::string> alerts;
  setAlert([&](const char* message) { alerts.push_back(message); });
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  const long used = virtualMemoryBytes();
  ASSERT_GT(used, 0);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(used + kHeadroom);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  const bool written = program.snapshot(0);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);

  EXPECT_FALSE(written);
  EXPECT_FALSE(asked) << "no file dialog without a picture";
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("not enough memory"), std::string::npos) << alerts[0];
  setFileChooser(nullptr);
  setAlert(nullptr);
  delete program.window;
}
