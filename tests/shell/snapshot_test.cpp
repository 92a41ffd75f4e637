/*
 * Saves snapshots of a picture with known colours, reads the files back and checks the pixels,
 * along with the dialogs and alerts met on the way. The fixture swaps the file dialog and the
 * alert for functions that record what they were given; a test sets the dialog's answer, takes a
 * snapshot, then looks at the result, the folder and the records. These replacements hold for the
 * whole process, so they are taken out again at the end. Tests without the fixture cover an empty
 * viewport, a hidden window, the toolkit's own alert and the message texts.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include "command.h"
#include "imageio/image.h"
#include "imageio/image_format.h"
#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "shell/snapshot_texts.h"
#include "shell_fixture.h"

namespace {

// Red top-left quarter, the rest blue.
class QuartersProgram : public RecordingProgram {
 public:
  void draw() override {
    ++drawCount;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glClearColor(0, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    // GL's y points up while an image's rows run down, so x from -1 to 0 and y from 0 to 1 must
    // come out top left. A picture saved upside down would have its red quarter at the bottom.
    glRectf(-1, 0, 0, 1);
  }
};

struct Dialog {
  std::string message, pattern, fileName;
};

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override { start(640, 480); }
  void TearDown() override {
    setFileChooser(nullptr);
    setAlert(nullptr);
    delete program.window;
  }
  void start(int width, int height) {
    program.init(0, nullptr, nullptr, width, height);
    showAndWaitForFrame(program);
    // Cancel is the answer until a test sets another, so no real dialog can open and block the
    // run.
    answerWith(nullptr);
    setAlert([this](const char* message) { alerts.push_back(message); });
  }
  // The file dialog answers path (null: Cancel) and records what it was asked.
  void answerWith(const char* path) {
    // Kept in a member because the chooser returns a pointer into it that is used after the call.
    // A string cannot hold null, hence the separate flag for Cancel.
    answer = path ? path : "";
    cancel = path == nullptr;
    setFileChooser([this](const char* message, const char* pattern, const char* fileName) -> const char* {
      dialogs.push_back({message, pattern, fileName});
      return cancel ? nullptr : answer.c_str();
    });
  }
  void pick(const char* path) { program.menuBar->picked(program.menuBar->find_item(path)); }

  QuartersProgram program;
  TempFolder dir;
  std::string answer;
  bool cancel = true;
  std::vector<Dialog> dialogs;
  std::vector<std::string> alerts;
};

bool near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// Counts pixels off the red quarter over blue, leaving out a band of
// `slack` pixels around the quarter's edges (for lossy formats).
int wrongPixels(const Image& image, int tolerance, int slack) {
  int wrong = 0;
  const double halfW = image.width / 2.0, halfH = image.height / 2.0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Distances are measured from pixel centres: pixel 319 has its centre at 319.5, half a pixel
      // left of the middle of a 640 wide image.
      const double cx = x + 0.5, cy = y + 0.5;
      // The band crosses the whole image both ways. At width 640 a slack of 0 skips columns 319
      // and 320, and a slack of 8 skips 311 to 328. A slack of -1 makes the limit -0.5, which no
      // distance meets, so nothing is skipped.
      if (std::abs(cx - halfW) <= slack + 0.5 || std::abs(cy - halfH) <= slack + 0.5) continue;
      const bool red = cx < halfW && cy < halfH;
      // Three bytes a pixel and no gap between rows. The cast makes the product size_t, so a large
      // image does not overflow int.
      const unsigned char* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 3;
      const bool ok = red ? near(p[0], 255, tolerance) && near(p[1], 0, tolerance) && near(p[2], 0, tolerance)
                          : near(p[0], 0, tolerance) && near(p[1], 0, tolerance) && near(p[2], 255, tolerance);
      if (!ok) ++wrong;
    }
  return wrong;
}

std::string fileStart(const std::string& path, size_t bytes) {
  std::ifstream in(path, std::ios::binary);
  std::string start(bytes, '\0');
  in.read(start.data(), static_cast<std::streamsize>(bytes));
  // A file shorter than asked gives just the bytes it has, and one that cannot be opened gives an
  // empty string.
  start.resize(static_cast<size_t>(in.gcount()));
  return start;
}

using testsupport::commandOutput;

// The message names the file: whole, or by both ends when it is long.
bool namesFile(const std::string& message, const std::string& path) {
  // A longer path must appear as an opening quote with its first 40 bytes and its last 40 bytes
  // with a closing quote; what stands between is left open.
  if (path.size() <= 160) return message.find('"' + path + '"') != std::string::npos;
  return message.find('"' + path.substr(0, 40)) != std::string::npos &&
         message.find(path.substr(path.size() - 40) + '"') != std::string::npos;
}

}  // namespace

TEST_F(SnapshotTest, EveryFormatKeepsTheRedQuarterTopLeft) {
  // The first three formats must return the exact colours. JPEG is lossy and blurs the edge
  // between red and blue, so it gets a tolerance of 12 per channel and a band of 8 pixels.
  const struct {
    int format;
    const char* name;
    int tolerance;
    int slack;
  } cases[] = {{0, "view.ppm", 0, 0}, {1, "view.png", 0, 0}, {2, "view.tif", 0, 0}, {3, "view.jpg", 12, 8}};
  for (const auto& c : cases) {
    const std::string path = dir.path(c.name);
    answerWith(path.c_str());
    ASSERT_TRUE(program.snapshot(c.format)) << c.name;
    std::unique_ptr<Image> image = readImage(path.c_str(), c.format);
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_EQ(image->width, 640) << c.name;
    EXPECT_EQ(image->height, 480) << c.name;
    EXPECT_EQ(image->channels, 3) << c.name;
    EXPECT_EQ(wrongPixels(*image, c.tolerance, c.slack), 0) << c.name;
  }
  // An independent reader agrees on what was written.
  EXPECT_EQ(commandOutput("identify -format '%m %w %h\\n' '" + dir.path("view.tif") + "'"), "TIFF 640 480\n");
}

// The slack of -1 has the pixels right beside the edges compared too, which the test above leaves
// out.
TEST_F(SnapshotTest, ExactQuartersInLosslessFormats) {
  const std::string path = dir.path("exact.ppm");
  answerWith(path.c_str());
  ASSERT_TRUE(program.snapshot(0));
  std::unique_ptr<Image> image = readImage(path.c_str(), 0);
  ASSERT_NE(image, nullptr);
  // The quarter's edges fall between pixels 319/320 and 239/240.
  EXPECT_EQ(wrongPixels(*image, 0, -1), 0);
}

TEST_F(SnapshotTest, DialogTextsFollowTheFormat) {
  const struct {
    const char* item;
    Dialog expected;
  } cases[] = {
      {"&File/Sna&pshot to/&PNG", {"Save PNG Snapshot", "*.png", "snap.png"}},
      {"&File/Sna&pshot to/&TIFF", {"Save TIFF Snapshot", "*.tif", "snap.tif"}},
      {"&File/Sna&pshot to/PP&M", {"Save PPM Snapshot", "*.ppm", "snap.ppm"}},
      {"&File/Sna&pshot to/&JPEG", {"Save JPEG Snapshot", "*.jpg", "snap.jpg"}},
  };
  for (const auto& c : cases) {
    // Emptied each round, so a count of 1 means this pick opened exactly one dialog.
    dialogs.clear();
    pick(c.item);
    ASSERT_EQ(dialogs.size(), 1u) << c.item;
    EXPECT_EQ(dialogs[0].message, c.expected.message);
    EXPECT_EQ(dialogs[0].pattern, c.expected.pattern);
    EXPECT_EQ(dialogs[0].fileName, c.expected.fileName);
  }
  // Each dialog was answered with Cancel, so no file may appear.
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(SnapshotTest, MenuFormatDecidesTheEncodingWhateverTheName) {
  const std::string path = dir.path("picture.png");
  answerWith(path.c_str());
  pick("&File/Sna&pshot to/&JPEG");
  // A JPEG file starts with these bytes, whereas the name ends in .png: the menu item decides, not
  // the extension.
  EXPECT_EQ(fileStart(path, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(commandOutput("identify -format '%m' '" + path + "'"), "JPEG");
  std::unique_ptr<Image> image = readImage(path.c_str(), 3);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(wrongPixels(*image, 12, 8), 0);
}

TEST_F(SnapshotTest, CancelWritesNothing) {
  // A Cancel returns false just as a failure does; only the absence of an alert tells them apart.
  for (int format = 0; format < 4; ++format) EXPECT_FALSE(program.snapshot(format));
  EXPECT_EQ(dialogs.size(), 4u);
  EXPECT_TRUE(dir.entries().empty());
  EXPECT_TRUE(alerts.empty()) << "a Cancel is no failure";
}

TEST_F(SnapshotTest, SavedSnapshotSaysNothing) {
  const std::string path = dir.path("fine.png");
  answerWith(path.c_str());
  ASSERT_TRUE(program.snapshot(1));
  EXPECT_TRUE(alerts.empty());
}

// Every failed save is told: the file's name and why, in every format.
TEST_F(SnapshotTest, FailedSaveIsReportedWithTheNameAndTheReason) {
  // Opening a FIFO for writing normally waits for a reader, so the save has to turn it down
  // instead of hanging.
  ASSERT_EQ(mkfifo(dir.path("fifo.ppm").c_str(), 0600), 0);
  // 304 bytes for one name is beyond the 255 that common Linux file systems take.
  const std::string tooLong = dir.path(std::string(300, 'n') + ".png");
  // The rows fail at different points: a missing folder and an overlong name when the path is
  // opened, /dev/full only once data is written to it, since it accepts an open and then reports a
  // full disk.
  const struct {
    std::string path;
    const char* reason;  // null: the system's words vary, only some are asked
  } cases[] = {
      {dir.path("missing-folder/view.ppm"), "No such file or directory"},
      {tooLong, "File name too long"},
      {"/dev/full", "No space left on device"},
      {dir.path(""), "Is a directory"},
      {dir.path("fifo.ppm"), "not a regular file"},
      // No one may create files here, the superuser included.
      {"/sys/view.png", nullptr},
  };
  for (const auto& c : cases) {
    // The formats are tried one by one because each has to carry the system's reason through to
    // the message.
    for (int format = 0; format < 4; ++format) {
      alerts.clear();
      answerWith(c.path.c_str());
      EXPECT_FALSE(program.snapshot(format)) << c.path << " format " << format;
      // Exactly one alert: a failure must neither pass in silence nor be told twice.
      ASSERT_EQ(alerts.size(), 1u) << c.path << " format " << format;
      EXPECT_NE(alerts[0].find("Could not save the snapshot to"), std::string::npos) << alerts[0];
      EXPECT_TRUE(namesFile(alerts[0], c.path)) << alerts[0];
      if (c.reason) {
        EXPECT_NE(alerts[0].find(c.reason), std::string::npos) << alerts[0] << " format " << format;
      }
    }
  }
  // Only the FIFO made above may remain: no half-written file, and the FIFO itself not replaced.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"fifo.ppm"}) << "nothing was left behind";
}

// Permissions do not bind the superuser, so these run only for others.
TEST_F(SnapshotTest, SaveIntoReadOnlyPlacesIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root, for whom read-only folders and files can be written";
  const std::string folder = dir.path("read-only");
  // Without write permission on the folder no file can be created in it.
  ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
  const std::string file = dir.path("read-only.ppm");
  { std::ofstream(file) << "kept"; }
  // Here the folder is writable and only the file is not, so a save that replaced the file instead
  // of writing into it would succeed and fail this test.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  for (const std::string& path : {folder + "/view.ppm", file}) {
    alerts.clear();
    answerWith(path.c_str());
    EXPECT_FALSE(program.snapshot(0)) << path;
    ASSERT_EQ(alerts.size(), 1u) << path;
    EXPECT_TRUE(namesFile(alerts[0], path)) << alerts[0];
    EXPECT_NE(alerts[0].find("Permission denied"), std::string::npos) << alerts[0];
  }
  // The refused save must not have emptied or shortened the file.
  EXPECT_EQ(fileStart(file, 16), "kept");
  chmod(folder.c_str(), 0755);
}

// A window shrunk below its controls (no window manager stops that) leaves
// the view without pixels: nothing to save, no dialog, no file.
TEST_F(SnapshotTest, ViewWithoutPixelsSavesNothing) {
  const std::string path = dir.path("empty.ppm");
  answerWith(path.c_str());
  // Less the extra 10 x 70, these windows leave the view 640 x -20, 640 x 0, -5 x 480, 0 x 480 and
  // less than nothing both ways, so zero and negative sizes are tried on each side.
  const struct {
    int windowWidth, windowHeight;
  } sizes[] = {{650, 50}, {650, 70}, {5, 550}, {10, 550}, {3, 3}};
  for (const auto& size : sizes) {
    alerts.clear();
    dialogs.clear();
    program.window->resize(program.window->x(), program.window->y(), size.windowWidth, size.windowHeight);
    pumpFor(0.05);
    // Confirms that the view really has no pixels; otherwise the checks below would prove nothing.
    ASSERT_TRUE(program.view->w() <= 0 || program.view->h() <= 0) << program.view->w() << " x " << program.view->h();
    EXPECT_FALSE(program.snapshot(0));
    EXPECT_TRUE(dialogs.empty());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Could not save a snapshot: the view has no pixels.");
  }
  EXPECT_TRUE(dir.entries().empty());
  // Grown again, the view saves its whole picture.
  program.resizeView(320, 240);
  // The chooser still answers with the same path, so this is the file whose absence was just
  // checked.
  ASSERT_TRUE(program.snapshot(0));
  std::unique_ptr<Image> image = readImage(path.c_str(), 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 320);
  EXPECT_EQ(image->height, 240);
  EXPECT_EQ(wrongPixels(*image, 0, 0), 0);
}

TEST_F(SnapshotTest, ValueNamingNoFormatOpensNoDialog) {
  // The formats are 0 to 3, so -1 and 4 are the nearest values outside.
  for (int format : {-1, 4, 99}) EXPECT_FALSE(program.snapshot(format)) << format;
  EXPECT_TRUE(dialogs.empty());
}

// Rows of 321 x 3 bytes are not a multiple of 4: no padding may creep in.
TEST_F(SnapshotTest, ViewWidthNotAMultipleOfFour) {
  program.resizeView(321, 240);
  // Read after the resize and before any event is handled, so the one extra initGL call expected
  // below belongs to the snapshot's own draw.
  const int initGLBefore = program.initGLCount;
  const std::string path = dir.path("odd.png");
  answerWith(path.c_str());
  // Taken at once: the snapshot's own draw runs initGL for the new size.
  ASSERT_TRUE(program.snapshot(1));
  EXPECT_EQ(program.initGLCount, initGLBefore + 1);
  std::unique_ptr<Image> image = readImage(path.c_str(), 1);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, 321);
  ASSERT_EQ(image->height, 240);
  // The middle of 321 columns lies inside column 160, which has no definite colour. A slack of 1
  // leaves out columns 159 to 161.
  EXPECT_EQ(wrongPixels(*image, 0, 1), 0);
  // Every row has its colour change at the same place.
  for (int y = 0; y < 119; ++y) {
    // A row is 963 bytes, and GL's default packing would pad it to 964. That byte would move the
    // colour change a little further with each row, which comparing the same two columns in row
    // after row brings out.
    const unsigned char* row = image->pixels + static_cast<size_t>(y) * 321 * 3;
    EXPECT_EQ(row[159 * 3], 255) << "row " << y;
    EXPECT_EQ(row[161 * 3 + 2], 255) << "row " << y;
  }
}

// Another window over the view: the saved picture is still the whole frame.
TEST_F(SnapshotTest, CoveredViewIsSavedWhole) {
  // Lies within the view and across its centre, so it hides parts of both colours. GL does not
  // define what is read from the covered part of a window's front buffer.
  Fl_Window cover(program.window->x() + 60, program.window->y() + 80, 300, 200);
  // A new FLTK window becomes the current group; end() stops later widgets from landing in it.
  cover.end();
  cover.show();
  ASSERT_TRUE(pumpUntil([&] { return cover.shown() && cover.visible(); }));
  // shown() and visible() give only the toolkit's side, so the X server gets some time to map the
  // window.
  pumpFor(0.2);
  const std::string path = dir.path("covered.ppm");
  answerWith(path.c_str());
  ASSERT_TRUE(program.snapshot(0));
  std::unique_ptr<Image> image = readImage(path.c_str(), 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(wrongPixels(*image, 0, 0), 0);
  cover.hide();
}

// The picture saved is the one the view goes on to show.
TEST_F(SnapshotTest, SavedFrameIsTheDrawnFrame) {
  const std::string path = dir.path("frame.ppm");
  answerWith(path.c_str());
  const int drawsBefore = program.drawCount;
  ASSERT_TRUE(program.snapshot(0));
  // Exactly one more draw: the snapshot neither reuses an old frame nor draws twice.
  EXPECT_EQ(program.drawCount, drawsBefore + 1) << "one fresh frame for the snapshot";
  EXPECT_NE(program.view->damage(), 0) << "the toolkit is asked to show it";
}

// Draws into a viewport of no width: the image is empty, yet it is written.
class EmptyViewportProgram : public RecordingProgram {
 public:
  void draw() override {
    ++drawCount;
    // Set inside draw, after the shell's own viewport, so the snapshot finds a width of 0 although
    // the view is 320 wide.
    glViewport(0, 0, 0, 240);
    GraphicsProgram::draw();
  }
};

TEST(SnapshotEmpty, ZeroWidthViewportGoesToTheWriterEmpty) {
  TempFolder dir;
  EmptyViewportProgram program;
  program.init(0, nullptr, nullptr, 320, 240);
  showAndWaitForFrame(program);
  const std::string path = dir.path("empty.ppm");
  int asked = 0;
  setFileChooser([&](const char*, const char*, const char*) -> const char* {
    ++asked;
    return path.c_str();
  });
  std::vector<std::string> alerts;
  setAlert([&](const char* message) { alerts.push_back(message); });
  const bool written = program.snapshot(0);
  // Taken out before the checks, since both functions refer to locals of this test and the ASSERT
  // below can leave early.
  setFileChooser(nullptr);
  setAlert(nullptr);
  // The test does not fix whether an empty picture can be written, only that an alert comes
  // exactly when it was not.
  EXPECT_EQ(alerts.size(), written ? 0u : 1u);
  EXPECT_EQ(asked, 1) << "an empty picture is not a failed allocation";
  // The same record written directly gives the same result and file.
  std::unique_ptr<Image> empty = Image::create(0, 240, 3);
  ASSERT_NE(empty, nullptr);
  const std::string direct = dir.path("direct.ppm");
  // Writing an equally empty image straight through writeImage gives the yardstick for both the
  // result and the file's first bytes.
  EXPECT_EQ(written, writeImage(direct.c_str(), *empty, 0));
  EXPECT_EQ(fileStart(path, 64), fileStart(direct, 64));
  delete program.window;
}

namespace {

// The label of a widget in window that holds text, or empty.
std::string labelHolding(Fl_Group* group, const std::string& text) {
  // Searches depth first and returns the first match, going into nested groups because the alert's
  // text sits in a widget inside its window. The group's own label is not looked at.
  for (int k = 0; k < group->children(); ++k) {
    Fl_Widget* child = group->child(k);
    if (child->label() && std::string(child->label()).find(text) != std::string::npos) return child->label();
    if (Fl_Group* inner = child->as_group()) {
      const std::string found = labelHolding(inner, text);
      if (!found.empty()) return found;
    }
  }
  return "";
}

// Filled in by the timeout while snapshot is still blocked in the alert, and read by the test
// afterwards.
struct AlertSeen {
  std::string message;
  bool modal = false;
};

// Finds the shown alert, notes its message and closes it as the user would.
void closeAlert(void* data) {
  auto* seen = static_cast<AlertSeen*>(data);
  // Walks the shown windows, the program's own among them, which simply has no such label.
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
    const std::string message = labelHolding(window, "Could not save");
    if (message.empty()) continue;
    seen->message = message;
    seen->modal = window->modal() != 0;
    window->hide();
    // The alert's loop waits for the next event once this returns; wake it.
    Fl::add_timeout(0.01, [](void*) {});
    return;
  }
  // No alert yet, so it looks again in 0.05 seconds. After a find it returns without asking for
  // another turn.
  Fl::repeat_timeout(0.05, closeAlert, data);
}

}  // namespace

// Without a test's answer, the toolkit's own alert shows the message.
TEST(SnapshotAlert, FailedSaveShowsTheToolkitsAlert) {
  TempFolder dir;
  RecordingProgram program;
  program.init(0, nullptr, nullptr, 160, 120);
  showAndWaitForFrame(program);
  const std::string path = dir.path("missing/view.png");
  setFileChooser([&](const char*, const char*, const char*) -> const char* { return path.c_str(); });
  AlertSeen seen;
  // Set before the snapshot, because that call does not return until the alert closes, and the
  // alert's own event loop is what runs the timeout.
  Fl::add_timeout(0.05, closeAlert, &seen);
  EXPECT_FALSE(program.snapshot(1));
  // If no alert came, the timeout is still pending and would write to a local that is gone.
  Fl::remove_timeout(closeAlert, &seen);
  setFileChooser(nullptr);
  EXPECT_EQ(seen.message, "Could not save the snapshot to \"" + path + "\": No such file or directory.");
  EXPECT_TRUE(seen.modal);
  delete program.window;
}

TEST(SnapshotHidden, ViewNotShownGivesFalseAndNoDialog) {
  RecordingProgram program;
  program.init(0, nullptr, nullptr, 64, 48);
  bool asked = false;
  setFileChooser([&](const char*, const char*, const char*) -> const char* {
    asked = true;
    return nullptr;
  });
  // The window was built but never shown, so there is no frame to take: the snapshot must give up
  // before it asks for a name or draws.
  EXPECT_FALSE(program.snapshot(0));
  EXPECT_FALSE(asked);
  EXPECT_EQ(program.drawCount, 0);
  setFileChooser(nullptr);
  delete program.window;
}

TEST(SnapshotTexts, FailureNamesTheFileAndTheReason) {
  EXPECT_EQ(snapshotFailureText("/tmp/a b/snap.png", "No space left on device"),
            "Could not save the snapshot to \"/tmp/a b/snap.png\": No space left on device.");
  EXPECT_EQ(snapshotFailureText("snap.ppm", ""), "Could not save the snapshot to \"snap.ppm\": the write failed.");
  // A path too long for a message keeps both ends.
  const std::string longPath = "/start" + std::string(400, 'x') + "/the-end.png";
  const std::string text = snapshotFailureText(longPath, "File name too long");
  // The path alone is 418 bytes, so staying below 220 shows that its middle was cut out.
  EXPECT_LT(text.size(), 220u);
  EXPECT_NE(text.find("\"/startxxx"), std::string::npos) << text;
  EXPECT_NE(text.find("xxx/the-end.png\": File name too long."), std::string::npos) << text;
  EXPECT_NE(text.find("..."), std::string::npos) << text;
  // Cut between characters: two-byte letters all the way.
  std::string letters;
  // Each letter is the two bytes C3 A9 in UTF-8, 400 bytes in all, so a cut at an odd offset would
  // split one.
  for (int k = 0; k < 200; ++k) letters += "\xC3\xA9";
  const std::string cut = snapshotFailureText(letters, "r");
  // Takes what stands between the first and the last quote, which is the shortened path.
  const std::string shown = cut.substr(cut.find('"') + 1, cut.rfind('"') - cut.find('"') - 1);
  const std::size_t dots = shown.find("...");
  ASSERT_NE(dots, std::string::npos);
  // The dots' offset is the length of the head, and an even length means whole letters.
  EXPECT_EQ(dots % 2, 0u) << "the head ends inside a letter";
  // The tail is what remains after the head and the three dots.
  EXPECT_EQ((shown.size() - dots - 3) % 2, 0u) << "the tail starts inside a letter";
  // The tail must open with a letter's first byte, C3; an even length alone would also fit a tail
  // starting with A9.
  EXPECT_EQ(static_cast<unsigned char>(shown[dots + 3]), 0xC3u);
}

TEST(SnapshotTexts, NamesFromTheFormatTable) {
  const struct {
    int format;
    const char* title;
    const char* pattern;
    const char* fileName;
  } cases[] = {
      {0, "Save PPM Snapshot", "*.ppm", "snap.ppm"},
      {1, "Save PNG Snapshot", "*.png", "snap.png"},
      {2, "Save TIFF Snapshot", "*.tif", "snap.tif"},
      {3, "Save JPEG Snapshot", "*.jpg", "snap.jpg"},
  };
  for (const auto& c : cases) {
    SnapshotTexts texts;
    ASSERT_TRUE(snapshotTexts(c.format, texts));
    EXPECT_EQ(texts.title, c.title);
    EXPECT_EQ(texts.pattern, c.pattern);
    EXPECT_EQ(texts.fileName, c.fileName);
  }
  SnapshotTexts untouched{"a", "b", "c"};
  // An unknown format returns false and must leave the caller's texts as they were, here the title
  // "a".
  EXPECT_FALSE(snapshotTexts(-1, untouched));
  EXPECT_FALSE(snapshotTexts(4, untouched));
  EXPECT_EQ(untouched.title, "a");
}
