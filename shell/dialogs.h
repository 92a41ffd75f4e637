#pragma once

#include <functional>

// The modal dialogs of the shell and of programs built on it, reached
// through one place so that tests can answer them in-process. The toolkit's
// real dialogs (the toolkit's file chooser, guarded as file_chooser.h
// says, fl_input and fl_alert) are the default.

// The chosen path, or null on Cancel.
using FileChooser = std::function<const char*(const char* message, const char* pattern, const char* fileName)>;
// The entered text, or null on Cancel. The label is shown as it is.
using TextInput = std::function<const char*(const char* label, const char* defaultText)>;
// Shows a message the user acknowledges; the text is shown as it is.
using Alert = std::function<void(const char* message)>;

const char* chooseFile(const char* message, const char* pattern, const char* fileName);
const char* inputText(const char* label, const char* defaultText);
void showAlert(const char* message);

// Replace the dialogs; an empty function restores the real one.
void setFileChooser(FileChooser chooser);
void setTextInput(TextInput input);
void setAlert(Alert alert);
