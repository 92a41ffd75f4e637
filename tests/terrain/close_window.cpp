// close-window WINDOW_ID: asks an X window to close as a window manager
// does, with a WM_DELETE_WINDOW client message. Exit status 0 when sent.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// unique_ptr does not call its deleter for a null pointer, so a failed XOpenDisplay closes
// nothing.
struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: close-window WINDOW_ID\n");
    return 2;
  }
  char* end = nullptr;
  // Base 0 accepts decimal and 0x-prefixed ids alike.
  const unsigned long window = std::strtoul(argv[1], &end, 0);
  // Trailing text leaves end short of the terminator; an empty argument parses as 0 and is refused
  // by the second test.
  if (*end != '\0' || window == 0) {
    std::fprintf(stderr, "close-window: not a window id: %s\n", argv[1]);
    return 2;
  }
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "close-window: cannot open the display\n");
    return 1;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  // Marks the data as 32-bit items, the layout behind data.l.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  if (!XSendEvent(display.get(), window, False, NoEventMask, &event)) return 1;
  // XSendEvent only queues the request, so this waits until the server has handled it before the
  // display closes.
  XSync(display.get(), False);
  return 0;
}
