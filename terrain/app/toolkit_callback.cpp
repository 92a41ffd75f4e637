/*
 * Arms one FLTK idle callback or timeout at a time, passing the object itself as the argument, so
 * that call can find its way back to it and stop removes the matching entry.
 */
#include "terrain/app/toolkit_callback.h"

#include <FL/Fl.H>

void ToolkitCallback::call(void* self) {
  auto* callback = static_cast<ToolkitCallback*>(self);
  // A timeout is spent once called; fire may arm it again.
  if (callback->kind_ == Kind::kTimeout) callback->kind_ = Kind::kNone;
  callback->firing_ = true;
  callback->fire_();
  callback->firing_ = false;
}

void ToolkitCallback::idle() {
  if (kind_ == Kind::kIdle) return;
  stop();
  Fl::add_idle(call, this);
  kind_ = Kind::kIdle;
}

void ToolkitCallback::after(double seconds) {
  stop();
  Fl::add_timeout(seconds, call, this);
  kind_ = Kind::kTimeout;
}

void ToolkitCallback::again(double seconds) {
  // Inside fire, a kind other than kNone is a callback still armed, which after must remove first.
  if (!firing_ || kind_ != Kind::kNone) {
    after(seconds);
    return;
  }
  Fl::repeat_timeout(seconds, call, this);
  kind_ = Kind::kTimeout;
}

void ToolkitCallback::stop() {
  if (kind_ == Kind::kIdle) Fl::remove_idle(call, this);
  if (kind_ == Kind::kTimeout) Fl::remove_timeout(call, this);
  kind_ = Kind::kNone;
}
