// bench-window-control ACTION TITLE
//
// Puts the top-level window titled TITLE on the current X display into the
// state a player's desktop would: "wait" (until it is mapped, up to 60 s),
// "focus" (gives it the keyboard focus), "unfocus" (takes the focus from
// every window, as when the player clicks another program: given to the root
// window, the focus would follow the pointer back into the launcher), "hide" (unmaps it,
// as a window manager does when it minimises a window; GTK then reports it
// iconified), "show" (maps it again), "move" (moves the pointer a few
// pixels inside it, over the background, as a player's hand does) and
// "appearance" (clicks the header's avatar, which opens the Appearance panel
// of a signed-in player, then leaves the pointer over the background). Exits
// 0 when done, 1 when there is no such window, 2 on a usage error.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Where "move" puts the pointer, in window pixels: over the background of
// the main screen in either layout.
constexpr int kPointerX = 200;
constexpr int kPointerY = 420;

// The centre of the header's avatar button, in window pixels, in the layout
// the screen's height picks (as the page picks it): left of the settings
// button, in the account capsule.
struct AvatarButton {
  int x;
  int y;
};
AvatarButton avatar_button(Display* display) {
  if (DisplayHeight(display, DefaultScreen(display)) <= 1080) return {907, 166};
  return {1051, 177};
}

// A left click at window pixel (x, y) through the XTest extension, as a
// player's hand gives it.
void click(Display* display, Window window, int x, int y) {
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
}

// A top-level window with this title, mapped or not.
Window find_window(Display* display, const std::string& title) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool is_viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench-window-control wait|focus|unfocus|hide|show|move|appearance TITLE\n", stderr);
    return 2;
  }
  const std::string action = argv[1];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("bench-window-control: no X display\n", stderr);
    return 1;
  }
  // Windows come and go while the launcher starts: a query of one that has
  // just gone is no failure.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window window = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(action == "wait" ? 60 : 5);
  for (;;) {
    window = find_window(display, argv[2]);
    if (window != 0 && (action != "wait" || is_viewable(display, window))) break;
    if (std::chrono::steady_clock::now() > end) {
      std::fprintf(stderr, "bench-window-control: no window titled '%s'\n", argv[2]);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (action == "focus") {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
  } else if (action == "unfocus") {
    XSetInputFocus(display, None, RevertToNone, CurrentTime);
  } else if (action == "hide") {
    XUnmapWindow(display, window);
  } else if (action == "show") {
    XMapWindow(display, window);
  } else if (action == "move") {
    // Between two places at the left of the main screen, away from its buttons.
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned int buttons = 0;
    XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &buttons);
    XWarpPointer(display, None, window, 0, 0, 0, 0, x == kPointerX ? kPointerX + 20 : kPointerX, kPointerY);
  } else if (action == "appearance") {
    const AvatarButton avatar = avatar_button(display);
    click(display, window, avatar.x, avatar.y);
    XWarpPointer(display, None, window, 0, 0, 0, 0, kPointerX, kPointerY);
  } else if (action != "wait") {
    std::fprintf(stderr, "bench-window-control: unknown action '%s'\n", action.c_str());
    return 2;
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
