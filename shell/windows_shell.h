// The pieces of the shell that stand on the Windows user interface itself: the
// system's timed message box, its window animation, its shell starting Notepad,
// and a walk of the stack for the error report. Built for Windows only; the
// shared files call them where they have a Windows form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace kv::win {

// Whether the program's windows are the system's own (Qt's "windows" platform),
// so that the system's boxes and animation can act on them. The offscreen
// platform, where the tests run, has Qt's forms of both.
bool OnSystemWindows();

// The system's message box, `flags` as the system numbers them, owned by
// `owner` (modal to it) or by no window. With a time (milliseconds >= 0) a
// repeating timer of this thread closes it: its callback makes a quit request
// pending. Gives the button pressed, or 0 when a quit request was pending as
// the box closed (the time-out, or anything else that asked to quit) or when
// the box could not be shown. The quit request is consumed: it never reaches
// another loop.
int SystemBox(QWidget* owner, std::string_view text, std::string_view title, uint32_t flags, int milliseconds);

// The system's AnimateWindow, looked up by name in USER32.DLL on every call
// (the library loaded and freed each time), called on the window's handle.
// No value when the library or the function cannot be reached.
std::optional<int> AnimateWindowByName(QWidget* window, int milliseconds, int flags);

// Starts `program` with `parameter` through the system shell ("open", shown
// normally, without waiting), owned by the active window. The parameter is
// passed as one word: quoted when it holds a blank.
void ShellStart(std::string_view program, std::string_view parameter);

// The chain of calls below the caller of this function, one "Called from" line
// a frame: the program's own functions by name, from the symbols the linker
// leaves in the program file; other modules' frames as module and offset.
std::string WalkedCallChain();

}  // namespace kv::win
