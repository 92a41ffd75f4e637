// The shell's window under a real window manager (openbox) on an X server
// of its own: the manager enforces the size hints and hands out the focus.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "private_x_server.h"
#include "shell/gl_view.h"
#include "shell/window_layout.h"
#include "shell_fixture.h"

// After the test framework: the X headers define names it uses.
#include <FL/x.H>

namespace {

constexpr const char* kManagerEnvironment = "SHELL_TEST_WINDOW_MANAGER";

bool hasProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int result =
      XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
  if (data) XFree(data);
  return result == Success && type != None;
}

// openbox on the display DISPLAY names, for the life of the test process.
class PrivateWindowManager {
 public:
  PrivateWindowManager() {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return;
    // Once it runs, the manager owns the screen's manager selection and
    // has named its check window on the root.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    const Atom selection = XInternAtom(display, "WM_S0", False);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 500 && !running_; ++i) {
      running_ = XGetSelectionOwner(display, selection) != None && hasProperty(display, DefaultRootWindow(display), check);
      if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(display);
  }
  ~PrivateWindowManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateWindowManager(const PrivateWindowManager&) = delete;
  PrivateWindowManager& operator=(const PrivateWindowManager&) = delete;
  bool running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

// The window manager has taken the window on: it put WM_STATE on it.
bool managed(Fl_Window* window) {
  return hasProperty(fl_display, fl_xid(window), XInternAtom(fl_display, "WM_STATE", False));
}

struct Size {
  int w, h;
};

// The size of the X window itself, as the server has it.
Size serverSize(Fl_Window* window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(fl_display, fl_xid(window), &attributes);
  return {attributes.width, attributes.height};
}

// Asks the manager to close the window, as its close button does; the
// manager sends the window WM_DELETE_WINDOW.
void askManagerToClose(Fl_Window* window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = fl_xid(window);
  event.xclient.message_type = XInternAtom(fl_display, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // from a pager or taskbar: a direct user action
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(fl_display);
}

class WindowManagerTest : public ShellTest {
 protected:
  void SetUp() override {
    program.init(0, nullptr, nullptr, 640, 480);
    showAndWaitForFrame(program);
    ASSERT_TRUE(pumpUntil([&] { return managed(program.window); })) << "the manager never took the window";
    // The manager's own configure and focus events settle.
    pumpFor(0.3);
  }
  void pick(const char* path) { program.menuBar->picked(program.menuBar->find_item(path)); }
  // Waits until both the toolkit and the server give the size, then a little
  // longer: a manager that clamps the window answers within that time.
  void expectWindowSize(int w, int h, const std::string& what) {
    pumpUntil([&] {
      const Size s = serverSize(program.window);
      return s.w == w && s.h == h && program.window->w() == w && program.window->h() == h;
    }, 5.0);
    pumpFor(0.3);
    const Size s = serverSize(program.window);
    EXPECT_EQ(program.window->w(), w) << what;
    EXPECT_EQ(program.window->h(), h) << what;
    EXPECT_EQ(s.w, w) << what << " (X server)";
    EXPECT_EQ(s.h, h) << what << " (X server)";
    EXPECT_EQ(program.view->w(), w - 10) << what;
    EXPECT_EQ(program.view->h(), h - 70) << what;
  }
  std::string windowId() const { return std::to_string(fl_xid(program.window)); }
};

}  // namespace

TEST_F(WindowManagerTest, ManagerKeepsTheStartSize) { expectWindowSize(640 + kWindowExtraWidth, 480 + kWindowExtraHeight, "at start"); }

TEST_F(WindowManagerTest, UserCanResizeTheWindow) {
  ASSERT_EQ(std::system(("xdotool windowsize " + windowId() + " 800 700").c_str()), 0);
  expectWindowSize(800, 700, "grown by the user");
  pumpUntil([&] { return program.viewport[2] == 790 && program.viewport[3] == 630; });
  EXPECT_EQ(program.viewport[2], 790);
  EXPECT_EQ(program.viewport[3], 630);
  ASSERT_EQ(std::system(("xdotool windowsize " + windowId() + " 400 300").c_str()), 0);
  expectWindowSize(400, 300, "shrunk by the user");
  // Below the smallest view the manager stops the user.
  ASSERT_EQ(std::system(("xdotool windowsize " + windowId() + " 50 50").c_str()), 0);
  expectWindowSize(kSmallestViewWidth + kWindowExtraWidth, kSmallestViewHeight + kWindowExtraHeight,
                   "shrunk below the smallest view");
}

TEST_F(WindowManagerTest, DisplaySizesGiveExactWindows) {
  const struct {
    const char* path;
    int width, height;
  } sizes[] = {
      {"&View/Display &size/&1024x768", 1024, 768},
      {"&View/Display &size/&320x240", 320, 240},
      {"&View/Display &size/&800x600", 800, 600},
      {"&View/Display &size/&640x480", 640, 480},
  };
  for (const auto& size : sizes) {
    pick(size.path);
    expectWindowSize(size.width + kWindowExtraWidth, size.height + kWindowExtraHeight, size.path);
    pumpUntil([&] { return program.viewport[2] == size.width && program.viewport[3] == size.height; });
    EXPECT_EQ(program.viewport[2], size.width) << size.path;
    EXPECT_EQ(program.viewport[3], size.height) << size.path;
  }
}

TEST_F(WindowManagerTest, DisplaySizeAfterTheUserResizedTheWindow) {
  ASSERT_EQ(std::system(("xdotool windowsize " + windowId() + " 900 500").c_str()), 0);
  expectWindowSize(900, 500, "grown by the user");
  pick("&View/Display &size/&1024x768");
  expectWindowSize(1024 + kWindowExtraWidth, 768 + kWindowExtraHeight, "1024x768");
}

TEST_F(WindowManagerTest, ManagerGivesTheKeysToTheView) {
  ASSERT_TRUE(pumpUntil([&] {
    Window focused = None;
    int revert = 0;
    XGetInputFocus(fl_display, &focused, &revert);
    return focused == fl_xid(program.window);
  })) << "the manager did not focus the new window";
  EXPECT_EQ(Fl::focus(), program.view);
  program.keyResult = false;
  // Tab and an arrow keyPress refuses leave the keys with the view.
  ASSERT_EQ(std::system("xdotool key Tab Left"), 0);
  ASSERT_TRUE(pumpUntil([&] { return program.keys.size() >= 2; }));
  EXPECT_EQ(Fl::focus(), program.view);
  program.keyResult = true;
  ASSERT_EQ(std::system("xdotool key Up"), 0);
  ASSERT_TRUE(pumpUntil([&] { return program.keys.size() >= 3; }));
  EXPECT_EQ(program.keys, (std::vector<int>{FL_Tab, FL_Left, FL_Up}));
}

TEST_F(WindowManagerTest, ClickInTheViewBringsTheKeysBack) {
  // Another window takes the focus from the manager.
  Fl_Window other(program.window->x() + program.window->w() + 40, program.window->y(), 200, 150);
  other.end();
  other.show();
  ASSERT_TRUE(pumpUntil([&] { return other.shown() && managed(&other); }));
  ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(fl_xid(&other))).c_str()), 0);
  ASSERT_TRUE(pumpUntil([&] { return Fl::focus() == &other; }));
  const std::string view = std::to_string(fl_xid(program.view));
  ASSERT_EQ(std::system(("xdotool mousemove --sync --window " + view + " 100 100 click 1").c_str()), 0);
  ASSERT_TRUE(pumpUntil([&] { return Fl::focus() == program.view; }));
  program.keyResult = true;
  ASSERT_EQ(std::system("xdotool key Down"), 0);
  ASSERT_TRUE(pumpUntil([&] { return !program.keys.empty(); }));
  EXPECT_EQ(program.keys, std::vector<int>{FL_Down});
  other.hide();
}

using WindowManagerDeathTest = ::testing::Test;

TEST(WindowManagerDeathTest, ClosingThroughTheManagerEndsRunWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static RecordingProgram program;
        program.init(0, nullptr, nullptr, 320, 240);
        program.window->show();
        pumpUntil([&] { return program.window->shown() && managed(program.window); });
        askManagerToClose(program.window);
        const int status = program.run();
        std::fprintf(stderr, "run gave %d\n", status);
        std::exit(status);
      },
      ::testing::ExitedWithCode(0), "^run gave 0\n$");
}

// An X server and openbox of its own for the whole process, or no test
// runs and the program fails. A death test's child runs this main again and
// keeps its parent's.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  static std::unique_ptr<PrivateWindowManager> manager;
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!startTestProgramXServer()) return 1;
  if (!std::getenv(kManagerEnvironment)) {
    manager = std::make_unique<PrivateWindowManager>();
    if (!manager->running()) {
      std::fprintf(stderr, "openbox did not start on the test display: no test ran\n");
      return 1;
    }
    setenv(kManagerEnvironment, "1", 1);
  }
  return RUN_ALL_TESTS();
}
