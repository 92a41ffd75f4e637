// Snapshots of another size than the view, through the shell's own
// drawing of each tile and the "Snapshot size..." dialog.
#include <string>
#include <vector>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include "command.h"
#include "imageio/image_format.h"
#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "shell_fixture.h"

namespace {

// Red top-left quarter, the rest blue, in the projection initGL set.
class QuartersProgram : public RecordingProgram {
 public:
  // Resets the modelview matrix but leaves the projection as the shell set it, so the same
  // rectangle serves the view and a tile. With -1 to 1 spanning the picture, x from -1 to 0 and y
  // from 0 to 1 is the top-left quarter.
  void draw() override {
    ++drawCount;
    glClearColor(0, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    glRectf(-1, 0, 0, 1);
  }
};

class SnapshotSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program.init(0, nullptr, nullptr, 320, 240);
    showAndWaitForFrame(program);
    setAlert([this](const char* message) { alerts.push_back(message); });
  }
  // The dialog hooks outlive a test, and their lambdas hold this fixture or a test's locals, so
  // they are reset before either goes away. The window is deleted here because this fixture
  // doesn't derive from ShellTest.
  void TearDown() override {
    setFileChooser(nullptr);
    setAlert(nullptr);
    setTextInput(nullptr);
    delete program.window;
  }
  // The size dialog answers text (null: Cancel) and records what it showed.
  void answerSizeWith(const char* text) {
    // The text is kept in a member because the hook hands out a pointer into it after this method
    // has returned. Cancel needs its own flag, since an empty string is an answer too.
    answer = text ? text : "";
    cancel = text == nullptr;
    setTextInput([this](const char* label, const char* shownText) -> const char* {
      questions.push_back(std::string(label) + " [" + shownText + "]");
      return cancel ? nullptr : answer.c_str();
    });
  }
  std::unique_ptr<Image> picture() {
    std::string reason;
    std::unique_ptr<Image> image = program.snapshotPicture(reason);
    EXPECT_NE(image, nullptr) << reason;
    return image;
  }

  QuartersProgram program;
  TempFolder dir;
  std::string answer;
  bool cancel = true;
  std::vector<std::string> questions;
  std::vector<std::string> alerts;
};

// Pixels off the red top-left quarter over blue; the quarter's edges fall
// between pixels.
int wrongPixels(const Image& image) {
  int wrong = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Row 0 is the top of the picture. At width 640, columns 0 to 319 are red and the edge lies
      // between 319 and 320. An odd side would put the edge on a pixel's centre, so the sizes used
      // here are even.
      const bool red = 2 * x < image.width && 2 * y < image.height;
      const unsigned char* p = image.pixels + (static_cast<size_t>(y) * image.width + x) * 3;
      wrong += red ? !(p[0] == 255 && p[1] == 0 && p[2] == 0) : !(p[0] == 0 && p[1] == 0 && p[2] == 255);
    }
  return wrong;
}

// A limit of 4096 lets these pictures fit in one tile. With 160, a 640 x 480 picture takes 4 x 3
// tiles: the edge at x = 320 meets a tile's edge, while the one at y = 240 runs through the middle
// row. 302 is no multiple of 64, so that case also has narrower tiles.
TEST_F(SnapshotSizeTest, LargerPicturesWholeAndInTiles) {
  const struct {
    SnapshotSize size;
    int largestTile;
    int width, height;
  } cases[] = {
      {{2, {}}, 4096, 640, 480},
      {{4, {}}, 4096, 1280, 960},
      // The quarter's edges inside tiles and on a tile's edge.
      {{4, {}}, 100, 1280, 960},
      {{2, {}}, 160, 640, 480},
      {{0, {302, 98}}, 64, 302, 98},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(snapshotSizeText(c.size) + " in tiles of " + std::to_string(c.largestTile));
    program.snapshotSize = c.size;
    program.largestSnapshotTile = c.largestTile;
    std::unique_ptr<Image> image = picture();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(wrongPixels(*image), 0);
  }
  // The view is drawn as before once the snapshot is done.
  program.snapshotSize = SnapshotSize();
  std::unique_ptr<Image> view = picture();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->width, 320);
  EXPECT_EQ(wrongPixels(*view), 0);
}

TEST_F(SnapshotSizeTest, TheFileHasThePicturesSize) {
  // A times of 0 selects the fixed size. Its 4:1 shape differs from the view's 4:3, so a file made
  // from the view's own proportions would show.
  program.snapshotSize = SnapshotSize{0, {1000, 250}};
  const std::string path = dir.path("wide.tif");
  setFileChooser([&path](const char*, const char*, const char*) { return path.c_str(); });
  ASSERT_TRUE(program.snapshot(kFormatTIFF));
  EXPECT_EQ(testsupport::commandOutput("identify -format '%m %w %h' '" + path + "'"), "TIFF 1000 250");
  EXPECT_TRUE(alerts.empty());
}

TEST_F(SnapshotSizeTest, DialogTakesWhatItCanReadAndRefusesTheRest) {
  // The brackets in the question hold the size in force before the answer, so the second question
  // shows 4x. Refused texts raise one alert and Cancel none; after both, the 2000 x 1000 set
  // earlier still stands.
  const auto pick = [this] { program.menuBar->picked(program.menuBar->find_item("&File/Snapshot si&ze...")); };
  answerSizeWith("4x");
  pick();
  EXPECT_EQ(program.snapshotSize.times, 4);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Snapshot size: 1x, 2x or 4x the view, or WIDTHxHEIGHT up to 16384x16384 [1x]");
  answerSizeWith("2000x1000");
  pick();
  EXPECT_EQ(program.snapshotSize.times, 0);
  EXPECT_EQ(program.snapshotSize.fixed.width, 2000);
  EXPECT_EQ(questions.back(), "Snapshot size: 1x, 2x or 4x the view, or WIDTHxHEIGHT up to 16384x16384 [4x]");
  EXPECT_TRUE(alerts.empty());
  for (const char* refused : {"3x", "16385x100", "big", ""}) {
    alerts.clear();
    answerSizeWith(refused);
    pick();
    ASSERT_EQ(alerts.size(), 1u) << refused;
    EXPECT_NE(alerts[0].find(std::string("\"") + refused + "\" is no snapshot size"), std::string::npos) << alerts[0];
    EXPECT_EQ(program.snapshotSize.fixed.width, 2000) << refused;
  }
  alerts.clear();
  answerSizeWith(nullptr);
  pick();
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(program.snapshotSize.fixed.width, 2000);
}

TEST_F(SnapshotSizeTest, AMultipleBeyondTheLargestSideIsRefused) {
  // A view over 4096 wide makes 4x more than 16384.
  program.resizeView(4100, 200);
  pumpFor(0.2);
  ASSERT_EQ(program.view->w(), 4100);
  program.snapshotSize = SnapshotSize{4, {}};
  std::vector<std::string> chosen;
  setFileChooser([&chosen](const char* message, const char*, const char*) -> const char* {
    chosen.push_back(message);
    return nullptr;
  });
  // 4 x 4100 is 16400, over the limit of 16384, while 4 x 200 is well within it: one side is
  // enough to refuse. The check comes before the file dialog, so the chooser is never called.
  EXPECT_FALSE(program.snapshot(kFormatPNG));
  EXPECT_TRUE(chosen.empty()) << "no file is asked for";
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0],
            "Could not save a snapshot: 4x the view of 4100 x 200 pixels is larger than 16384 x 16384.");
}

// A view shrunk to no pixels has no multiple either; a fixed size is
// still drawn.
TEST_F(SnapshotSizeTest, AViewWithoutPixelsHasNoMultiple) {
  // The window keeps 70 pixels of its height for what surrounds the view, so a height of 50 leaves
  // the view none.
  program.window->resize(program.window->x(), program.window->y(), 330, 50);
  pumpFor(0.05);
  ASSERT_TRUE(program.view->w() <= 0 || program.view->h() <= 0) << program.view->w() << " x " << program.view->h();
  // Answers with a path that can be written, so a false result can't be put down to a cancelled
  // dialog.
  setFileChooser([](const char*, const char*, const char*) -> const char* { return "/dev/null"; });
  for (int times : {2, 4}) {
    alerts.clear();
    program.snapshotSize = SnapshotSize{times, {}};
    EXPECT_FALSE(program.snapshot(kFormatPPM)) << times;
    ASSERT_EQ(alerts.size(), 1u) << times;
    EXPECT_EQ(alerts[0], "Could not save a snapshot: the view has no pixels.");
  }
  program.snapshotSize = SnapshotSize{0, {64, 48}};
  std::unique_ptr<Image> image = picture();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(wrongPixels(*image), 0);
}

}  // namespace
