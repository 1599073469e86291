// The boxes and services the engine needs from the user interface before (and
// besides) the main window: timed notices, untimed boxes, message dispatching,
// starting another program.
//
// Texts at this interface are UTF-8. A path inside a text is the file system's
// bytes, which on this platform are UTF-8 too.
#pragma once

#include <optional>
#include <string_view>

namespace kv {

class Notices {
 public:
  virtual ~Notices() = default;

  // A box of `kind` that closes itself after `seconds`. Kinds, compared after
  // upper-casing: "RETRYCANCEL", "OKCANCEL", "YESNO", "YESNO_ID", "INFO", "STOP",
  // "EXCLAMATION"; anything else is a plain box with OK. The question kinds give
  // the button pressed (OK 1, Cancel 2, Retry 4, Yes 6, No 7) or 0 on time-out
  // (or when the box could not be shown); the other kinds give no value.
  virtual std::optional<int> Msgt(int seconds, std::string_view text, std::string_view title = {},
                                  std::string_view kind = "MSGBOX") = 0;

  // Untimed boxes, modal to the active window.
  virtual bool AskYesNo(std::string_view text) = 0;  // empty title, Yes default
  virtual void ShowInfo(std::string_view text) = 0;  // title "Information"
  virtual void ShowStop(std::string_view text) = 0;  // title "Stop"

  // Starts `program` with `parameter` as its whole, single argument; does not wait.
  virtual void StartProgram(std::string_view program, std::string_view parameter) = 0;

  // Dispatches the pending window messages until none is left.
  virtual void ProcessMessages() = 0;
};

// The process-wide notices: the shell installs its own at start-up, the tests
// and the benchmarks theirs. Asking for them before any is installed is a
// fault of the caller (std::logic_error).
void SetNotices(Notices* notices);
Notices& GetNotices();

// MSGT as the jobs call it: through GetNotices().
inline std::optional<int> MSGT(int seconds, std::string_view text, std::string_view title = {},
                               std::string_view kind = "MSGBOX") {
  return GetNotices().Msgt(seconds, text, title, kind);
}

}  // namespace kv
