// Message boxes: the timed notices (they close themselves), the untimed boxes
// the jobs ask through Notices, and the services beside them (dispatching the
// pending messages, starting another program).
//
// A timed box has no owner and stays on top of every window; it is shown, not
// exec()'d, and waits in an event loop of its own that only its own button or
// its own timer ends, so a box opened inside it (or the information panel)
// never ends its wait. Nothing here quits the application.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <QString>

#include "engine/notices.h"

class QWidget;

namespace kv {

// Whether a box can be shown at all. A program started without any display
// runs on the offscreen platform, where nobody could answer: every box then
// returns at once as a box that could not be shown (0, no value, false).
void SetBoxesShowable(bool showable);
bool BoxesShowable();

// Button identifiers as the results give them.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Box flags, numbered as the results' callers know them.
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbRetryCancel = 0x5;
inline constexpr uint32_t kMbIconStop = 0x10;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconExclamation = 0x30;
inline constexpr uint32_t kMbIconInformation = 0x40;
inline constexpr uint32_t kMbDefButton2 = 0x100;
inline constexpr uint32_t kMbSystemModal = 0x1000;

// The common body of the timed boxes: a box with the buttons, icon and
// default button of `flags`, closing itself after `milliseconds` (the wait is
// endless for a negative time). Gives the button pressed, 0 on time-out or
// when the box could not be shown. `owner` is always null for the notices.
int C_T_BOX(QWidget* owner, std::string_view text, std::string_view title, uint32_t flags,
            int milliseconds);

int C_T_MSGRETRYCANCEL(std::string_view text, std::string_view title, int milliseconds);
int C_T_MSGOKCANCEL(std::string_view text, std::string_view title, int milliseconds);
int C_T_MSGYESNO(std::string_view text, std::string_view title, int milliseconds);
int C_T_MSGYESNO_ID(std::string_view text, std::string_view title, int milliseconds);
void C_T_MSGBOX(std::string_view text, std::string_view title, int milliseconds);
void C_T_MSGINFO(std::string_view text, std::string_view title, int milliseconds);
void C_T_MSGSTOP(std::string_view text, std::string_view title, int milliseconds);
void C_T_MSGEXCLAMATION(std::string_view text, std::string_view title, int milliseconds);

// The timed MSGT: kinds compared after upper-casing; a blank text gets
// "Empty string!" appended. The question kinds give the button or 0, the
// others no value.
std::optional<int> MsgtTimed(int seconds, std::string_view text, std::string_view title = {},
                             std::string_view kind = "MSGBOX");

// MSGT's untimed form (its first argument is a text): the ordinary boxes,
// waiting for a button. The question kinds give true for Retry, OK or Yes;
// the other kinds give no value.
std::optional<bool> MSGT(std::string_view text, std::string_view title = {},
                         std::string_view kind = {});

// Removes and dispatches the pending messages until none is left.
void DispatchPendingMessages();

// The program that opens a file for the user (the desktop's standard opener,
// "xdg-open"); tests put a program of their own in its place.
void SetOpenerForTesting(const QString& program);
QString Opener();

// The Notices the shell installs at start-up. The untimed boxes are modal to
// the active window; without one they have no owner.
class QtNotices : public Notices {
 public:
  std::optional<int> Msgt(int seconds, std::string_view text, std::string_view title,
                          std::string_view kind) override;
  bool AskYesNo(std::string_view text) override;
  void ShowInfo(std::string_view text) override;
  void ShowStop(std::string_view text) override;
  void StartProgram(std::string_view program, std::string_view parameter) override;
  void ProcessMessages() override;
};

// An untimed box with the OK button and the stop icon, modal to the active
// window (the error report uses it with its own title).
void ShowStopBox(std::string_view text, std::string_view title);

}  // namespace kv
