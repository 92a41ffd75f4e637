#pragma once

#include <functional>

// One of the program's toolkit callbacks: an idle callback or a timeout
// that calls fire, armed at most once at a time and disarmed when
// destroyed, so the program keeps no flags of what it has armed.
class ToolkitCallback {
 public:
  explicit ToolkitCallback(std::function<void()> fire) : fire_(std::move(fire)) {}
  ~ToolkitCallback() { stop(); }
  ToolkitCallback(const ToolkitCallback&) = delete;
  ToolkitCallback& operator=(const ToolkitCallback&) = delete;

  // Calls fire whenever the event loop is idle, until stopped.
  void idle();
  // Calls fire once, seconds from now, in place of whatever was armed.
  void after(double seconds);
  // From fire itself: once more, seconds after the time it was due (the
  // toolkit's repeat, which keeps a steady beat); elsewhere as after.
  void again(double seconds);
  void stop();
  bool armed() const { return kind_ != Kind::kNone; }
  bool idling() const { return kind_ == Kind::kIdle; }

 private:
  enum class Kind { kNone, kIdle, kTimeout };
  static void call(void* self);

  std::function<void()> fire_;
  Kind kind_ = Kind::kNone;
  bool firing_ = false;
};
