/*
 * Runs the shell's start-up on made-up command lines and checks what comes out: files opened,
 * option values taken, the menu table and the window. A test builds its words, passes them to
 * init, then reads what the fixture's program recorded. Known options are consumed from the front,
 * and the first other word ends them, so that everything from there on is opened as a file. With
 * the program's name alone, "(null)" is recorded once, while a null argv or a zero argc opens
 * nothing.
 */
#include <string>
#include <vector>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include "shell/default_menu.h"
#include "shell_fixture.h"

namespace {

// Owns writable copies of the words, as main receives them.
class CommandLine {
 public:
  explicit CommandLine(std::vector<std::string> words) : words_(std::move(words)) {
    // Pointers are taken only once the words are in their final place: a short string may keep its
    // characters inside the string object, so adding a word later could leave these dangling.
    for (auto& word : words_) pointers_.push_back(word.data());
    // C promises main that argv[argc] is null; argc() leaves this extra entry out, so two words
    // give argc 2 and three pointers.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

using Words = std::vector<std::string>;

}  // namespace

TEST_F(ShellTest, NoWordsOpenNullOnce) {
  CommandLine line({"prog"});
  program.init(line.argc(), line.argv(), nullptr, 640, 480);
  EXPECT_EQ(program.openedFiles, Words{"(null)"});
}

TEST_F(ShellTest, FileNamesOpenInOrderBeforeTheWindowIsShown) {
  CommandLine line({"prog", "height.tif", "texture.tif"});
  program.init(line.argc(), line.argv(), nullptr, 640, 480);
  EXPECT_EQ(program.openedFiles, (Words{"height.tif", "texture.tif"}));
  // One flag for each file opened: the window was not yet shown at either.
  EXPECT_EQ(program.shownAtOpen, (std::vector<bool>{false, false}));
}

TEST_F(ShellTest, GeometryOptionIsConsumedAndHasNoEffect) {
  CommandLine line({"prog", "-geometry", "300x200+10+10", "a.tif"});
  program.init(line.argc(), line.argv(), nullptr, 640, 480);
  EXPECT_EQ(program.openedFiles, Words{"a.tif"});
  // The size is read after showing, so a geometry that took effect only then would be caught too.
  // The 650 by 550 comes from the 640 by 480 passed to init plus 10 and 70, not from 300x200.
  showAndWaitForFrame(program);
  EXPECT_EQ(program.window->w(), 650);
  EXPECT_EQ(program.window->h(), 550);
  EXPECT_STREQ(program.window->label(), "Graphics Program");
}

TEST_F(ShellTest, TitleOptionIsConsumedAndTitleStays) {
  CommandLine line({"prog", "-title", "Other"});
  program.init(line.argc(), line.argv(), nullptr, 640, 480);
  EXPECT_EQ(program.openedFiles, Words{"(null)"});
  EXPECT_STREQ(program.window->label(), "Graphics Program");
}

// The program claims "-level" together with the word after it, so parsing goes on at "a.tif".
TEST_F(ShellTest, WordsTakenByHandleOptionDoNotReachOpenFile) {
  program.optionToTake = "-level";
  CommandLine line({"prog", "-level", "7", "a.tif"});
  program.init(line.argc(), line.argv(), nullptr, 640, 480);
  EXPECT_EQ(program.optionValues, Words{"7"});
  EXPECT_EQ(program.openedFiles, Words{"a.tif"});
}

// "-geometry" is a known option, yet here it is opened as a file because parsing has already
// stopped at "-bogus".
TEST_F(ShellTest, UnknownOptionAndEverythingAfterItReachOpenFile) {
  CommandLine line({"prog", "-bogus", "a.tif", "-geometry", "10x10"});
  program.init(line.argc(), line.argv(), nullptr, 640, 480);
  EXPECT_EQ(program.openedFiles, (Words{"-bogus", "a.tif", "-geometry", "10x10"}));
}

TEST_F(ShellTest, OptionMissingItsValueReachesOpenFile) {
  CommandLine line({"prog", "-geometry"});
  program.init(line.argc(), line.argv(), nullptr, 640, 480);
  EXPECT_EQ(program.openedFiles, Words{"-geometry"});
}

// The count of 3 must not lead to any read through the null argv.
TEST_F(ShellTest, NullArgvParsesNothingOpensNothingAndBuildsTheWindow) {
  program.init(3, nullptr, nullptr, 640, 480);
  EXPECT_TRUE(program.openedFiles.empty());
  ASSERT_NE(program.window, nullptr);
  EXPECT_EQ(program.window->w(), 650);
  EXPECT_STREQ(program.window->label(), "Graphics Program");
}

// Here argv itself is valid but holds only the closing null.
TEST_F(ShellTest, ZeroArgcOpensNothing) {
  CommandLine line({});
  program.init(0, line.argv(), nullptr, 640, 480);
  EXPECT_TRUE(program.openedFiles.empty());
}

TEST_F(ShellTest, OwnMenuTableIsShownAlone) {
  // Static because the menu bar points at this very table instead of a copy, so it has to outlive
  // the bar. The first null entry closes Tools, the second the whole menu.
  static const Fl_Menu_Item table[] = {
      {"&Tools", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
      {"&Measure", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
      {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
      {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
  };
  program.init(0, nullptr, table, 640, 480);
  EXPECT_EQ(program.menu, table);
  EXPECT_EQ(program.menuBar->menu(), table);
  EXPECT_NE(program.menuBar->find_item("&Tools/&Measure"), nullptr);
  EXPECT_EQ(program.menuBar->find_item("&File"), nullptr);
  EXPECT_EQ(program.menuBar->find_item("&View"), nullptr);
}

TEST_F(ShellTest, NoMenuTableMeansTheDefault) {
  program.init(0, nullptr, nullptr, 640, 480);
  EXPECT_EQ(program.menu, defaultMenu);
  // Top level: exactly File and View.
  std::vector<std::string> top;
  // next() steps over a submenu's contents, so only top-level titles are collected.
  for (const Fl_Menu_Item* item = program.menuBar->menu(); item && item->label(); item = item->next())
    top.push_back(item->label());
  EXPECT_EQ(top, (Words{"&File", "&View"}));
}

TEST(ShellProgram, ConstructionSetsFieldsAndTheLastProgramWins) {
  GraphicsProgram first;
  EXPECT_EQ(theProgram, &first);
  // Built while the first is still alive, so theProgram must have been moved on by the
  // constructor.
  GraphicsProgram second;
  EXPECT_EQ(theProgram, &second);
  EXPECT_EQ(second.view, nullptr);
  EXPECT_EQ(second.statusLine, nullptr);
  EXPECT_EQ(second.framesPerSecond, 24.0f);
  EXPECT_EQ(second.animationRate, 0.0f);
}

TEST(ShellProgram, OptionCallbackAsksTheProgram) {
  RecordingProgram program;
  program.optionToTake = "-x";
  std::string words[] = {"prog", "-x", "1", "-y"};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
  int index = 1;
  // The callback returns how many words it took and moves index past them: "-x" and "1" give 2 and
  // take index from 1 to 3. At "-y" it returns 0 and index stays.
  EXPECT_EQ(optionCallback(4, argv, index), 2);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(optionCallback(4, argv, index), 0);
  EXPECT_EQ(index, 3);
}

// "--" ends the toolkit's options: the words after it are files, even one
// that starts with "-" or is "--" itself.
TEST_F(ShellTest, DoubleDashEndsTheOptions) {
  // A "--" is dropped only while options are still being read. In the second case "-iconic" is
  // consumed, the first "--" dropped and the second opened; in the last, "height.tif" has already
  // ended the options, so "--" is a file.
  const struct {
    Words words;
    Words opened;
  } cases[] = {
      {{"prog", "--", "-dash.tif", "texture.tif"}, {"-dash.tif", "texture.tif"}},
      {{"prog", "-iconic", "--", "--"}, {"--"}},
      {{"prog", "--"}, {"(null)"}},
      {{"prog", "height.tif", "--"}, {"height.tif", "--"}},
  };
  for (const auto& c : cases) {
    program.openedFiles.clear();
    CommandLine line(c.words);
    program.init(line.argc(), line.argv(), nullptr, 640, 480);
    EXPECT_EQ(program.openedFiles, c.opened) << c.words[1];
    // Each init builds a window; the one before goes with its widgets.
    delete program.window;
    // The view, menu bar and status line were deleted with the window, so their pointers are
    // cleared before anything can follow them.
    program.window = nullptr;
    program.menuBar = nullptr;
    program.view = nullptr;
    program.statusLine = nullptr;
  }
}
