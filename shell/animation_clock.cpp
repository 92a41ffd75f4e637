#include "shell/animation_clock.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Menu_Bar.H>

#include "shell/clock_rate.h"
#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "shell/graphics_program.h"

namespace {

// True while a tick runs the animate hook: the tick itself re-arms after
// it, so a start from inside the hook must not arm a second chain.
bool inTick = false;

// The "&Animate" tick shows whether the clock runs. A menu without the
// item has nothing to show.
void showRunning(bool running) {
  Fl_Menu_Bar* bar = theProgram ? theProgram->menuBar : nullptr;
  if (!bar || !bar->menu()) return;
  const int entries = bar->size();
  for (int k = 0; k < entries; ++k) {
    Fl_Menu_Item& item = const_cast<Fl_Menu_Item&>(bar->menu()[k]);
    if (item.callback() != animateCallback) continue;
    if (running)
      item.set();
    else
      item.clear();
  }
}

// The chain of ticks has ended: the clock is stopped.
void stopped() {
  theProgram->animationRate = 0.0f;
  showRunning(false);
}

}  // namespace

void GraphicsProgram::setAnimating(bool on) {
  // Withdrawing the pending tick keeps a quick stop and start to one chain.
  Fl::remove_timeout(animationTick, nullptr);
  double seconds = 0;
  // A rate that arms no tick (0 among them) leaves the clock stopped.
  const bool runs = on && tickInterval(framesPerSecond, seconds);
  animationRate = runs ? framesPerSecond : 0.0f;
  if (runs && !inTick) Fl::add_timeout(seconds, animationTick, nullptr);
  showRunning(runs);
}

void animationTick(void*) {
  if (!theProgram) return;
  double seconds = 0;
  // A rate that arms no tick (0 among them) ends the chain here.
  if (!tickInterval(theProgram->animationRate, seconds)) {
    stopped();
    return;
  }
  inTick = true;
  theProgram->animate();
  inTick = false;
  theProgram->view->redraw();
  // The rate as animate left it.
  if (tickInterval(theProgram->animationRate, seconds))
    Fl::repeat_timeout(seconds, animationTick, nullptr);
  else
    stopped();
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
