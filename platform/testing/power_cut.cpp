/*
 * Records every mutating file call in a stash folder so that CutPower can later roll files back to
 * what a power cut might leave. Each wrapped call holds one mutex. It keeps a hard link to the
 * affected file, named by device and file id, saves any bytes a write or truncation would lose,
 * and appends a tab-separated line to the journal. CutPower reads the journal and marks what later
 * syncs made durable. It then undoes the rest newest first and empties the stash.
 */
#include "platform/testing/power_cut.h"

#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"
#include "platform/base/path.h"


#include <cerrno>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace kv::testing {

namespace os = base::os;

namespace {

std::string Journal(const std::string& stash) { return stash + "/journal"; }

// Device plus file id names a file whatever its current path, so journal lines stay valid across
// renames.
std::string IdOf(const os::Info& st) { return std::to_string(st.device) + "-" + std::to_string(st.file_id); }

std::string IdAt(const std::string& path) {
  os::Info st;
  return os::InfoAt(path, st, false) ? IdOf(st) : std::string();
}

// The real folder a path's name lies in.
std::string FolderOf(const std::string& path) { return os::RealPath(base::FolderOf(path)); }

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    // Fields are split at every tab and empty ones are kept, so a rename line ending in a tab
    // still has its seventh, empty victim field.
    out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return out;
    at = tab + 1;
  }
}

}  // namespace

PowerCutFileSystem::PowerCutFileSystem(std::string stash) : stash_(std::move(stash)) { MakeDirs(stash_); }

void PowerCutFileSystem::Note(const std::string& line) {
  int fd = os::OpenExisting(Journal(stash_), os::Access::kAppend, os::Share::kAll);
  if (fd < 0) {
    fd = os::CreateExclusive(Journal(stash_), 0600, os::Share::kAll);
    if (fd >= 0) {
      os::Close(fd);
      fd = os::OpenExisting(Journal(stash_), os::Access::kAppend, os::Share::kAll);
    }
  }
  // If the journal cannot be opened, the line is dropped and the caller is not told.
  if (fd < 0) return;
  const std::string l = line + "\n";
  (void)!os::WriteOnce(fd, l.data(), l.size());
  os::Close(fd);
}

std::string PowerCutFileSystem::Keep(const std::string& path) {
  const std::string id = IdAt(path);
  if (id.empty()) return id;
  const std::string kept = stash_ + "/i-" + id;
  // A file kept once keeps its first link. A failed link gives an empty id, which the undo steps
  // treat as nothing to restore.
  if (!Exists(kept) && !os::HardLink(path, kept)) return {};
  return id;
}

std::string PowerCutFileSystem::KeepFd(int fd) {
  // The path is found from the descriptor, so the file can be linked whatever name it was opened
  // by.
  const std::string name = os::PathOf(fd);
  if (name.empty()) return {};
  os::Info st;
  if (!os::InfoOf(fd, st)) return {};
  const std::string id = IdOf(st);
  const std::string kept = stash_ + "/i-" + id;
  if (Exists(kept)) return id;
  // A file without a name any more is nothing a cut could bring back.
  if (!os::HardLink(name, kept)) return {};
  return id;
}

void PowerCutFileSystem::KeepOld(int fd, uint64_t offset, uint64_t n) {
  const std::string id = KeepFd(fd);
  os::Info st;
  if (id.empty() || !os::InfoOf(fd, st)) return;
  const uint64_t size = static_cast<uint64_t>(st.size);
  std::string old;
  if (offset < size) {
    // Through the kept link: `fd` may be open for writing only.
    const int r = os::OpenExisting((stash_ + "/i-" + id), os::Access::kRead, os::Share::kAll);
    // Only bytes the write overlaps are saved. A 10-byte file written with 4 bytes at offset 8
    // saves 2 bytes, and the record holds the old size 10. The undo therefore writes 2 bytes back
    // at 8 and truncates to 10.
    old.resize(static_cast<size_t>(std::min(n, size - offset)));
    const int64_t got = r >= 0 ? os::ReadOnceAt(r, old.data(), old.size(), static_cast<uint64_t>(offset)) : -1;
    old.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (r >= 0) os::Close(r);
  }
  // The sequence number and process id keep undo file names apart between processes sharing the
  // stash.
  const std::string undo = "u-" + std::to_string(++seq_) + "-" + std::to_string(os::ProcessId());
  WriteFile(stash_ + "/" + undo, old);
  Note("D\t" + id + "\t" + std::to_string(offset) + "\t" + std::to_string(size) + "\t" + undo);
}

int PowerCutFileSystem::CreateNew(const std::string& path, uint32_t mode) {
  std::lock_guard<std::mutex> lock(mu_);
  const int fd = base::SystemFileSystem().CreateNew(path, mode);
  if (fd < 0) return fd;
  const int err = errno;
  const std::string id = KeepFd(fd);
  Note("C\t" + FolderOf(path) + "\t" + path + "\t" + id);
  // errno is restored so the bookkeeping calls do not change what the caller reads after a
  // successful create.
  errno = err;
  return fd;
}

int64_t PowerCutFileSystem::Write(int fd, const char* data, size_t n, uint64_t offset) {
  std::lock_guard<std::mutex> lock(mu_);
  // A write at the current position is recorded at that position, while the underlying call still
  // gets the original offset.
  const uint64_t at = offset == kAtPosition ? os::Position(fd) : offset;
  KeepOld(fd, at, n);
  return base::SystemFileSystem().Write(fd, data, n, offset);
}

bool PowerCutFileSystem::Truncate(int fd, uint64_t size) {
  std::lock_guard<std::mutex> lock(mu_);
  os::Info st;
  // Shrinking saves the bytes cut off: 10 bytes truncated to 4 save 6 bytes from offset 4.
  // Otherwise only the old size is recorded, so the undo cuts the file back.
  if (os::InfoOf(fd, st) && static_cast<uint64_t>(st.size) > size) {
    KeepOld(fd, size, static_cast<uint64_t>(st.size) - size);
  } else {
    KeepOld(fd, size, 0);
  }
  return base::SystemFileSystem().Truncate(fd, size);
}

bool PowerCutFileSystem::SyncFile(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  os::Info st;
  // The id is read before syncing, and S is journaled only when the sync succeeds.
  if (!os::InfoOf(fd, st)) return false;
  if (!base::SystemFileSystem().SyncFile(fd)) return false;
  Note("S\t" + IdOf(st));
  return true;
}

bool PowerCutFileSystem::SyncFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!base::SystemFileSystem().SyncFolder(folder)) return false;
  // RealPath puts the folder in the same form FolderOf uses in C, R and X lines.
  Note("F\t" + os::RealPath(folder));
  return true;
}

bool PowerCutFileSystem::RenameOver(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string id = Keep(from);
  // An existing target is kept as the victim so an undone rename can link it back.
  const std::string victim = IdAt(to).empty() ? std::string() : Keep(to);
  if (!base::SystemFileSystem().RenameOver(from, to)) return false;
  Note("R\t" + FolderOf(from) + "\t" + from + "\t" + FolderOf(to) + "\t" + to + "\t" + id + "\t" + victim);
  return true;
}

bool PowerCutFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string id = Keep(from);
  if (!base::SystemFileSystem().RenameNoReplace(from, to)) return false;
  Note("R\t" + FolderOf(from) + "\t" + from + "\t" + FolderOf(to) + "\t" + to + "\t" + id + "\t");
  return true;
}

bool PowerCutFileSystem::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string id = Keep(path);
  // The link kept first holds the file after removal, for an undo to link back.
  if (!base::SystemFileSystem().Remove(path)) return false;
  Note("X\t" + FolderOf(path) + "\t" + path + "\t" + id);
  return true;
}

void CutPower(const std::string& stash, CutModel model, unsigned seed) {
  struct Op {
    std::vector<std::string> f;
    std::set<std::string> folders;  // whose sync it still waits for
    bool durable = false;
  };
  std::vector<Op> ops;
  std::istringstream in(Exists(Journal(stash)) ? ReadFile(Journal(stash)) : std::string());
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = Split(line);
    // A file sync makes every earlier data record of that file durable.
    if (f[0] == "S") {
      for (Op& op : ops) {
        if (op.f[0] == "D" && op.f[1] == f[1]) op.durable = true;
      }
    } else if (f[0] == "F") {
      // A folder sync settles that folder for each earlier name record. A record is durable once
      // all its folders are synced: one folder for C and X, two for R.
      for (Op& op : ops) {
        if (op.f[0] == "D") continue;
        op.folders.erase(f[1]);
        if (op.folders.empty()) op.durable = true;
      }
    } else {
      Op op;
      if (f[0] == "C" || f[0] == "X") op.folders = {f[1]};
      if (f[0] == "R") op.folders = {f[1], f[3]};
      op.f = std::move(f);
      ops.push_back(std::move(op));
    }
  }
  auto kept = [&](const std::string& id) { return stash + "/i-" + id; };
  std::mt19937 draw(seed);
  for (Op& op : ops) {
    // kAnyOf also lets each unsynced record survive on a seeded coin toss, so the same seed
    // reproduces the same cut.
    if (model == CutModel::kAnyOf && !op.durable && draw() % 2 == 0) op.durable = true;  // reached the disk
  }
  // Records are undone newest first, so each undo meets the state its record left. A create
  // followed by a rename is renamed back before the create is removed.
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    if (it->durable) continue;
    const std::vector<std::string>& f = it->f;
    // Under kNewNamesLost, renames and removals stand and only data records and creates are
    // undone.
    const bool names_too = model != CutModel::kNewNamesLost;
    if (f[0] == "D") {
      // The file is reached through its kept link, so renames or removals of its names do not
      // matter.
      const int fd = os::OpenExisting(kept(f[1]), os::Access::kReadWrite, os::Share::kAll);
      if (fd < 0) continue;
      const std::string old = ReadFile(stash + "/" + f[4]);
      (void)!os::WriteOnceAt(fd, old.data(), old.size(), static_cast<uint64_t>(std::stoull(f[2])));
      (void)!os::Truncate(fd, static_cast<uint64_t>(std::stoull(f[3])));
      os::Close(fd);
    } else if (f[0] == "C") {
      // The name is removed only while it still holds the created file.
      if (!f[3].empty() && IdAt(f[2]) == f[3]) os::Remove(f[2]);
    } else if (f[0] == "R" && names_too) {
      // The rename is undone only if the target name still holds the moved file; then any
      // overwritten victim is linked back at that name.
      if (IdAt(f[4]) == f[5] && os::RenameReplace(f[4], f[2]) && !f[6].empty()) {
        (void)!os::HardLink(kept(f[6]), f[4]);
      }
    } else if (f[0] == "X" && names_too) {
      // A removed file is linked back only where the name is still free.
      if (!f[3].empty() && IdAt(f[2]).empty()) (void)!os::HardLink(kept(f[3]), f[2]);
    }
  }
  // The journal, the kept links and the undo data are all removed, so the next run starts from an
  // empty stash.
  ForgetJournal(stash);
}

void ForgetJournal(const std::string& stash) {
  for (const std::string& name : FolderNames(stash)) os::Remove((stash + "/" + name));
}

}  // namespace kv::testing
