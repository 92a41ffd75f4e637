#include "shell/animation_clock.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_.H>

#include "shell/clock_rate.h"
#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "shell/graphics_program.h"

void GraphicsProgram::setAnimating(bool on) {
  // Withdrawing the pending tick keeps a quick stop and start to one chain.
  Fl::remove_timeout(animationTick, nullptr);
  if (!on) {
    animationRate = 0.0f;
    return;
  }
  animationRate = framesPerSecond;
  double seconds = 0;
  if (tickInterval(animationRate, seconds)) Fl::add_timeout(seconds, animationTick, nullptr);
}

void animationTick(void*) {
  if (!theProgram) return;
  double seconds = 0;
  // A rate that arms no tick (0 among them) ends the chain here.
  if (!tickInterval(theProgram->animationRate, seconds)) return;
  theProgram->animate();
  theProgram->view->redraw();
  Fl::repeat_timeout(seconds, animationTick, nullptr);
}

void animateCallback(Fl_Widget* widget, void*) {
  const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(widget)->mvalue();
  if (item) theProgram->setAnimating(item->value() != 0);
}

void animationSpeedCallback(Fl_Widget*, void*) {
  const std::string shown = formatFramesPerSecond(theProgram->framesPerSecond);
  const char* text = inputText("Number of frames per second to draw", shown.c_str());
  if (!text) return;
  const float rate = parseFramesPerSecond(text);
  theProgram->framesPerSecond = rate;
  if (theProgram->animationRate > 0.0f) theProgram->animationRate = rate;
}
