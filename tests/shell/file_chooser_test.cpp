// The toolkit's file chooser as the shell shows it, with very long paths
// pasted and typed into its file name field.
#include <sys/stat.h>

#include <functional>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Window.H>

#include "shell/dialogs.h"
#include "shell/file_chooser.h"
#include "shell/gl_view.h"
#include "shell_fixture.h"
#include "temp_folder.h"

namespace {

template <typename T>
T* findWidget(Fl_Group* group, const std::function<bool(T*)>& wanted) {
  for (int k = 0; k < group->children(); ++k) {
    Fl_Widget* child = group->child(k);
    if (auto* found = dynamic_cast<T*>(child)) {
      if (wanted(found)) return found;
    }
    if (Fl_Group* inner = child->as_group()) {
      if (T* found = findWidget<T>(inner, wanted)) return found;
    }
  }
  return nullptr;
}

// What a test does once the chooser shows, with its window and field.
using ChooserAction = std::function<void(Fl_Window* window, Fl_File_Input* field)>;

void wakeUp(void*) {}

// Waits for the chooser to have shown, then runs the action once. Showing
// it serves events before it is done; its last step gives the field the
// focus.
void whenChooserShows(void* data) {
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
    Fl_File_Input* field = findWidget<Fl_File_Input>(window, [](Fl_File_Input*) { return true; });
    if (!field || !window->shown() || Fl::focus() != field) continue;
    (*static_cast<ChooserAction*>(data))(window, field);
    // The chooser's loop waits for the next event once this returns; a
    // chooser closed here sends none that is sure to come.
    Fl::add_timeout(0.01, wakeUp);
    return;
  }
  Fl::repeat_timeout(0.05, whenChooserShows, data);
}

// Sends a key to the focused widget through the toolkit's dispatch.
void sendText(Fl_Window* window, int key, int state, const char* text) {
  static std::string held;
  held = text;
  Fl::e_keysym = key;
  Fl::e_state = state;
  Fl::e_text = held.data();
  Fl::e_length = static_cast<int>(held.size());
  Fl::handle(FL_KEYBOARD, window);
}

// Pastes text over the whole field as the user does: the text is on the
// clipboard (the program's own, so the toolkit delivers it at once) and
// Ctrl+V goes to the focused field.
void pasteOver(Fl_Window* window, Fl_File_Input* field, const std::string& text) {
  Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
  Fl::focus(field);
  field->position(0, field->size());
  sendText(window, 'v', FL_CTRL, "\x16");
}

void typeAtTheEnd(Fl_Window* window, Fl_File_Input* field, char c) {
  Fl::focus(field);
  field->position(field->size());
  sendText(window, static_cast<unsigned char>(c), 0, std::string(1, c).c_str());
}

void pressButton(Fl_Window* window, const char* label) {
  Fl_Button* button = findWidget<Fl_Button>(
      window, [&](Fl_Button* b) { return b->label() && std::string(b->label()) == label; });
  ASSERT_NE(button, nullptr) << label;
  button->do_callback();
}

// A path of at least length characters through folders that exist, cut
// at that length.
std::string deepPath(const TempFolder& folder, std::size_t length) {
  std::string path = folder.root();
  while (path.size() < length) {
    path += "/" + std::string(120, 'd');
    mkdir(path.c_str(), 0755);
  }
  return path.substr(0, length);
}

class FileChooserTest : public ShellTest {
 protected:
  void TearDown() override {
    Fl::remove_timeout(whenChooserShows, &action);
    ShellTest::TearDown();
  }
  // Shows the chooser as chooseFile does and runs the action in it.
  const char* choose(ChooserAction act, const char* message = "Select height data:",
                     const char* pattern = "z*.tif", const char* fileName = "z4096_gcanyon.tif") {
    action = std::move(act);
    Fl::add_timeout(0.05, whenChooserShows, &action);
    return chooseFile(message, pattern, fileName);
  }
  ChooserAction action;
  TempFolder folder;
};

}  // namespace

TEST_F(FileChooserTest, PathsLongerThanTheChooserTakesArePastedInVain) {
  const std::string start = folder.root() + "/";
  const std::string fine = deepPath(folder, 1500);
  const std::string deep = deepPath(folder, 12000);
  std::vector<std::string> kept;
  std::string accepted;
  const char* chosen = choose([&](Fl_Window* window, Fl_File_Input* field) {
    for (std::size_t length : {2048, 2049, 2100, 3000, 12000}) {
      field->value(start.c_str());
      pasteOver(window, field, deep.substr(0, length));
      kept.push_back(field->value());
    }
    // Nearly as long, through folders whose names complete to too long.
    field->value(start.c_str());
    pasteOver(window, field, deep.substr(0, 2030));
    kept.push_back(field->value());
    // A long path the chooser can take is taken.
    pasteOver(window, field, fine);
    accepted = field->value();
    window->hide();
  });
  for (const std::string& text : kept) EXPECT_EQ(text, start) << "the field took the paste";
  EXPECT_EQ(accepted.substr(0, fine.size()), fine);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(std::string(chosen), accepted);
}

TEST_F(FileChooserTest, TypingStopsAtTheLongestText) {
  const std::string full = deepPath(folder, kLongestChooserText);
  std::string afterTyping;
  const char* chosen = choose([&](Fl_Window* window, Fl_File_Input* field) {
    field->value(full.c_str());
    typeAtTheEnd(window, field, 'x');
    afterTyping = field->value();
    pressButton(window, "Cancel");
  });
  EXPECT_EQ(chosen, nullptr);
  EXPECT_EQ(afterTyping, full) << "a key beyond the longest text was taken";
}

// The snapshot's dialog is the same chooser.
TEST_F(FileChooserTest, SnapshotDialogRefusesTheLongPasteAndCancels) {
  program.init(0, nullptr, nullptr, 160, 120);
  showAndWaitForFrame(program);
  std::vector<std::string> alerts;
  setAlert([&](const char* message) { alerts.push_back(message); });
  const std::string deep = deepPath(folder, 4000);
  std::string title;
  std::string kept;
  action = [&](Fl_Window* window, Fl_File_Input* field) {
    title = window->label() ? window->label() : "";
    const std::string before = field->value();
    pasteOver(window, field, deep);
    kept = field->value() == before ? "kept" : field->value();
    pressButton(window, "Cancel");
  };
  Fl::add_timeout(0.05, whenChooserShows, &action);
  EXPECT_FALSE(program.snapshot(1));
  EXPECT_EQ(title, "Save PNG Snapshot");
  EXPECT_EQ(kept, "kept");
  EXPECT_TRUE(alerts.empty()) << "a Cancel is no failure";
  EXPECT_TRUE(program.window->shown()) << "the program goes on";
}
