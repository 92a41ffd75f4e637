#include "shell/file_chooser.h"

#include <string>

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/fl_ask.H>

namespace {

Fl_File_Input* findFileInput(Fl_Group* group) {
  for (int k = 0; k < group->children(); ++k) {
    Fl_Widget* child = group->child(k);
    if (auto* input = dynamic_cast<Fl_File_Input*>(child)) return input;
    if (Fl_Group* inner = child->as_group()) {
      if (Fl_File_Input* input = findFileInput(inner)) return input;
    }
  }
  return nullptr;
}

// The one chooser, made on first use and kept, as the toolkit keeps its own.
struct GuardedChooser {
  Fl_File_Chooser* chooser = nullptr;
  Fl_File_Input* field = nullptr;
  Fl_Callback* fieldCallback = nullptr;  // the chooser's own
  void* fieldData = nullptr;
  // What the field held before the event being handled: the text a refused
  // edit goes back to. The chooser also sets the field itself, so the text
  // is taken afresh before every event.
  std::string lastText;
  Fl_Event_Dispatch outerDispatch = nullptr;
};

GuardedChooser& guarded() {
  static GuardedChooser one;
  return one;
}

int noteTextBeforeEvent(int event, Fl_Window* window) {
  GuardedChooser& g = guarded();
  if (g.field) g.lastText = g.field->value();
  return g.outerDispatch ? g.outerDispatch(event, window) : Fl::handle_(event, window);
}

void guardedFieldCallback(Fl_Widget* widget, void*) {
  GuardedChooser& g = guarded();
  auto* field = static_cast<Fl_File_Input*>(widget);
  if (field->size() > kLongestChooserText) {
    field->value(g.lastText.c_str());
    fl_beep();
    return;
  }
  g.fieldCallback(widget, g.fieldData);
  g.lastText = field->value();
}

void makeChooser(const char* message, const char* pattern, const char* fileName) {
  GuardedChooser& g = guarded();
  g.chooser = new Fl_File_Chooser(fileName && *fileName ? fileName : ".", pattern, Fl_File_Chooser::CREATE, message);
  // The chooser's widgets are its own; the one it shows publicly leads to
  // its window, and the window to the file name field.
  g.field = findFileInput(g.chooser->previewButton->window());
  if (g.field) {
    g.fieldCallback = g.field->callback();
    g.fieldData = g.field->user_data();
    g.field->callback(guardedFieldCallback);
  }
}

}  // namespace

const char* showFileChooser(const char* message, const char* pattern, const char* fileName) {
  GuardedChooser& g = guarded();
  if (!g.chooser) {
    makeChooser(message, pattern, fileName);
  } else {
    g.chooser->type(Fl_File_Chooser::CREATE);
    g.chooser->filter(pattern);
    g.chooser->label(message);
    if (fileName) g.chooser->value(fileName);
  }
  g.chooser->ok_label(fl_ok);
  if (g.field) g.lastText = g.field->value();

  // Showing it already serves events.
  g.outerDispatch = Fl::event_dispatch();
  Fl::event_dispatch(noteTextBeforeEvent);
  g.chooser->show();
  // A grab (an open menu) would keep events from the modal chooser.
  Fl_Window* grab = Fl::grab();
  if (grab) Fl::grab(nullptr);
  while (g.chooser->shown()) Fl::wait();
  Fl::event_dispatch(g.outerDispatch);
  if (grab) Fl::grab(grab);
  return g.chooser->value();
}
