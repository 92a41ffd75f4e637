/*
 * Each dialog call goes to its replacement function when one is set and otherwise to the toolkit's
 * dialog. A replacement stays in force until its setter is called again.
 */
#include "shell/dialogs.h"

#include <utility>

#include <FL/fl_ask.H>

#include "shell/file_chooser.h"

namespace {

// A static inside the function is built on first use, so a setter works even during another file's
// static initialisation.
FileChooser& fileChooser() {
  static FileChooser chooser;
  return chooser;
}

TextInput& textInput() {
  static TextInput input;
  return input;
}

Alert& alert() {
  static Alert shown;
  return shown;
}

}  // namespace

const char* chooseFile(const char* message, const char* pattern, const char* fileName) {
  if (fileChooser()) return fileChooser()(message, pattern, fileName);
  return showFileChooser(message, pattern, fileName);
}

const char* inputText(const char* label, const char* defaultText) {
  if (textInput()) return textInput()(label, defaultText);
  // The label goes in as an argument, never as the format.
  return fl_input("%s", defaultText, label);
}

void showAlert(const char* message) {
  if (alert()) {
    alert()(message);
    return;
  }
  // Passed as an argument, a message containing "%d" is shown literally and not read as a
  // conversion.
  fl_alert("%s", message);
}

void setFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }

void setTextInput(TextInput input) { textInput() = std::move(input); }

void setAlert(Alert shown) { alert() = std::move(shown); }
