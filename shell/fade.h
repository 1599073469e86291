// Fading a window out.
//
// On Windows ANIMATEWND is the system's window animation, looked up by name on
// every call (windows_shell.h). Elsewhere, and on Qt's offscreen platform, the
// system has none; ANIMATEWND
// is our own layer in its place, with the same arguments and the same result:
// nonzero on success, 0 on failure, no value when there is nothing that could
// animate (no window system: the program runs without a QApplication).
#pragma once

#include <optional>

class QWidget;

namespace kv {

inline constexpr int kAwHide = 0x10000;   // hide the window at the end
inline constexpr int kAwBlend = 0x80000;  // blend to transparent

// Blends `window` to transparent over `milliseconds` and leaves it hidden, its
// opacity restored for a later show. Only a blended hide (kAwHide | kAwBlend)
// is built; any other animation fails (0). It fails as well for no window, a
// window that is not top-level, or one already hidden. While the blend runs no
// user input reaches the program: window-system input waits until it ends and
// whatever input is delivered meanwhile is dropped. Returns only when done.
std::optional<int> ANIMATEWND(QWidget* window, int milliseconds, int flags);

// Fades `window` out over 200 ms; when the animation fails, hides it at once.
void FADE(QWidget* window);

}  // namespace kv
