// The benchmark harness: subcommands, timing, peak memory, and the output format.
//
// Each figure goes on a line of its own, as "NAME ratio=R" or "NAME VALUE UNIT".
#pragma once

#include <functional>
#include <string>

namespace kv::bench {

using Command = std::function<int(int argc, char** argv)>;

// Registers a subcommand ("tables", "ntx", "search", "jobs"); use at namespace scope:
//   static const bool registered = kv::bench::Register("tables", RunTables);
bool Register(const std::string& name, Command command);

struct Measured {
  double seconds = 0;
  double peak_mib = 0;  // peak resident memory of the child that ran the work
};

// Runs `work` in a forked child and measures its wall time and peak memory, so
// that each case's peak is its own and not the harness's. Both this and
// RunCommand first write out every dirty file page (sync), so that a case
// never waits on the writeback of data an earlier step made.
Measured RunInChild(const std::function<void()>& work);

// Runs a shell command line (the baselines: cp, sort, find) and measures it the same way.
Measured RunCommand(const std::string& command_line);

// A scratch folder for generated data: $KORVALT_BENCH_DIR or the system's
// temporary folder; removed by the caller.
std::string MakeScratchDir(const std::string& tag);
void RemoveTree(const std::string& path);

// A scratch folder that goes, with everything in it, when the object does
// (also when a case throws). Forked children end with _exit and leave it alone.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag) : path_(MakeScratchDir(tag)) {}
  ~ScratchDir() { RemoveTree(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void PrintRatio(const std::string& name, double ratio);
void PrintValue(const std::string& name, double value, const std::string& unit);

}  // namespace kv::bench
