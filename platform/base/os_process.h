// The process and its surroundings as the system gives them: the program's own
// path, the current and the temporary folder, the local time, the end of the
// process and large memory. Backends: os_process_posix.cpp, os_process_win32.cpp.
#pragma once

#include <cstddef>
#include <ctime>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::base::os {

// The running program's full path; "" when the system cannot say.
std::string ProgramPath();
// The current folder, absolute, without a trailing separator but in a root
// ("/", "C:\"); "" when it is gone.
std::string CurrentFolder();
bool ChangeCurrentFolder(const std::string& path);
// The folder for temporary files: TMPDIR, else /tmp; GetTempPathW on Windows.
// Without a trailing separator but in a root.
std::string TempFolder();

int ProcessId();
// How many files the process may hold open (capped at a few million when
// unlimited). Raise: the soft limit set to the hard one first (POSIX); the C
// runtime's table of descriptors is fixed on Windows.
int OpenFileLimit();
int RaiseOpenFileLimit();
// The effective user (POSIX); 0 on Windows, whose files carry no owner here.
uint32_t EffectiveUser();
// Ends the process at once, as a kill or a power cut would: no handler, no
// flush, no destructor.
[[noreturn]] void KillNow();
// Ends the process at once with `code`, without unwinding or exit handlers.
[[noreturn]] void ExitNow(int code);

// This program started again with `args` (after its own name), its standard
// input and output on pipes of ours: `to` writes to its input (closing it is
// the child's end of input), `from` reads its output. For the tests' helper
// processes: another program holding a file, a run killed at a file call.
struct Child {
  intptr_t id = -1;  // POSIX: the process id; Windows: the process handle
  int to = -1;
  int from = -1;
};
bool StartThisProgram(const std::vector<std::string>& args, Child& child);
// Waits for the child to end; its exit code (128 + the signal of a POSIX
// child killed by one). Closes our ends of its pipes.
int WaitForChild(Child& child);

// POSIX: runs `body` in a forked child, which then ends with 0; the child's
// wait status. Windows has no fork: -1.
int RunForked(const std::function<void()>& body);

// Local broken-down time of `t`, whatever thread asks.
std::tm LocalTime(std::time_t t);

// Zeroed memory of `bytes`, in whole pages from the system; nullptr (errno
// set) when it has none.
void* MapPages(size_t bytes);
void UnmapPages(void* p, size_t bytes);
// Pages of MapPages grown to `new_bytes`, the contents kept: in place or moved
// by the system where it can (POSIX), copied where it cannot (Windows);
// nullptr (errno set, `p` untouched) when there is no memory.
void* GrowPages(void* p, size_t old_bytes, size_t new_bytes);
// Asks for huge pages behind [p, p + bytes) where the system has them.
void PreferHugePages(void* p, size_t bytes);
// Lets the system take back the pages of [p, p + bytes), which read as zero
// afterwards.
void DropPages(void* p, size_t bytes);

}  // namespace kv::base::os
