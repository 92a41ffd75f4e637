#pragma once

class Fl_Widget;

// The clock's timeout handler; data is always null.
void animationTick(void* data);
// "&Animate": starts or stops the clock with the item's new tick.
void animateCallback(Fl_Widget* widget, void* data);
// "Animation speed ...": asks for the frames per second.
void animationSpeedCallback(Fl_Widget* widget, void* data);
