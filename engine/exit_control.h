// How the process ends: in one place, EndProcess, whichever way it comes.
//
// A close of the main window (or the end of a batch job) ends the process at
// once (tables closed, logs already written, exit code 0), except while the
// conversion job holds a table whose text it has converted but not yet packed
// and reindexed: then the close is recorded and the process ends as soon as
// that table is finished, before the next row. The error report ends the
// process directly, without the release.
#pragma once

#include <exception>
#include <functional>

namespace kv {

// The shell installs what its release runs before the process ends (the
// release handlers of its windows). It may return; EndProcess follows. Tests
// install a handler that ends the process itself to see where the end came.
void SetExitHandler(std::function<void()> handler);

// A close request from the window: runs the release and ends the process now,
// or, inside a TableInHand stretch, as soon as that stretch ends.
void RequestExit();
bool ExitPending();

// What must be finished before the process ends, whichever way it ends (the
// conversion job's commits still under way): run once, before the release.
// An empty function clears it.
void SetBeforeEnd(std::function<void()> finish);
// Where a failure of that finish goes (the shell's error report): a close
// after a failed commit must not end as a normal close. Without one the
// process ends all the same.
void SetFinishFailureReport(std::function<void(std::exception_ptr)> report);
// Closes the tables of all work areas.
void CloseAllTables();

// Ends the process at once with exit code 0, without unwinding whatever is
// running: the tables of all work areas are closed (a failure to close is
// passed over), the C streams flushed, and no handler of any kind runs.
[[noreturn]] void EndProcess();

// Marks the stretch from a table's first converted field to its last rebuilt
// index file. Nestable; the outermost end runs a pending exit.
class TableInHand {
 public:
  TableInHand();
  ~TableInHand();
  TableInHand(const TableInHand&) = delete;
  TableInHand& operator=(const TableInHand&) = delete;
};

}  // namespace kv
