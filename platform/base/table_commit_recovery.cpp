#include "platform/base/table_commit_recovery.h"

#include "platform/base/os_errors.h"
#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"


#include <cerrno>
#include <mutex>
#include <optional>
#include <set>

#include "platform/base/file_io.h"
#include "platform/base/path.h"
#include "platform/base/read_at.h"
#include "platform/base/table_commit_batch.h"
#include "platform/base/table_commit_in_place.h"

namespace kv::base {

namespace {

std::mutex g_open_mu;
std::set<TableCommit*>& OpenCommits() {
  static std::set<TableCommit*> open;
  return open;
}

bool InUncommitted(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_open_mu);
  for (const TableCommit* c : OpenCommits()) {
    if (c->Holds(path)) return true;
  }
  return false;
}

// More than any record of a table, its memo and its indexes takes.
constexpr size_t kMaxRecord = 64 << 10;

IoResult Problem(CommitProblem problem, const std::string& path, std::string detail) {
  const int err = problem == CommitProblem::kDamaged ? EBADMSG : problem == CommitProblem::kNotOurs ? EPERM : os::kStale;
  return {err, path, problem, std::move(detail)};
}

// One entry of a record, as the files now stand.
struct Found {
  std::string target;    // the real path of the file it replaces
  std::string new_path;  // the new file
  enum State {
    kReady,     // the new file as written, the original as it was: to rename
    kPlaced,    // the new file already in the original's place
    kChanged,   // the new file or the original is no longer what the record says
  } state = kChanged;
  bool replaced = false;  // the new file took the original's place, whatever it now holds
  bool has_new = false;   // the new file is still under its own name
  std::string what;  // for kChanged: what differs (UTF-8)
};

bool SumIs(const std::string& path, const FileStamp& id, uint64_t sum) {
  const int fd = os::OpenNoLink(path);
  if (fd < 0) return false;
  uint64_t s = 0;
  FileStamp now;
  const bool ok = IdentityOf(fd, now) && now.SameFile(id) && now.size == id.size && ContentSum(fd, id.size, s) && s == sum;
  os::Close(fd);
  return ok;
}

Found Examine(const std::string& folder, const RecordEntry& e) {
  Found f;
  f.target = RealPath(Join(folder, e.target));
  f.new_path = Join(FolderOf(f.target), e.new_name);
  FileStamp target, fresh;
  const bool has_target = IdentityAt(f.target, target);
  os::Info st;
  if (os::InfoAt(f.new_path, st, false)) {
    f.has_new = true;
    if (!IdentityAt(f.new_path, fresh) || !SumIs(f.new_path, e.replacement, e.sum)) {
      f.what = "nova datoteka nije ona koja je zapisana";
    } else if (!has_target || !(target == e.original)) {
      f.what = "zamijenjena datoteka promijenjena je nakon prekida";
    } else {
      f.state = Found::kReady;
    }
    return f;
  }
  f.replaced = has_target && target.SameFile(e.replacement);
  if (f.replaced && SumIs(f.target, e.replacement, e.sum)) {
    f.state = Found::kPlaced;
  } else if (has_target && target == e.original) {
    f.what = "nova datoteka ne postoji";
  } else {
    f.what = "zamijenjena datoteka promijenjena je nakon prekida";
  }
  return f;
}

// The record at `record`, if it is one we may act on; otherwise why not.
IoResult ReadOurs(const std::string& record, const std::string& table, Record& r, bool& none) {
  none = false;
  const int fd = os::OpenNoLink(record);
  if (fd < 0) {
    if (errno == ENOENT) {
      none = true;
      return {};
    }
    if (errno == ELOOP) return Problem(CommitProblem::kNotOurs, record, "zapis je veza na drugu datoteku");
    return {errno, record};
  }
  os::Info st;
  IoResult out;
  std::string bytes;
  if (!os::InfoOf(fd, st)) {
    out = {errno, record};
  } else if (!(st.kind == os::Kind::kFile)) {
    out = Problem(CommitProblem::kNotOurs, record, "zapis nije obična datoteka");
  } else if (st.uid != os::EffectiveUser() && st.uid != 0) {
    out = Problem(CommitProblem::kNotOurs, record, "vlasnik zapisa je drugi korisnik");
  } else if ((st.mode & 022) != 0) {
    out = Problem(CommitProblem::kNotOurs, record, "zapis smiju mijenjati i drugi korisnici");
  } else if (st.size > static_cast<uint64_t>(kMaxRecord)) {
    out = Problem(CommitProblem::kDamaged, record, "zapis je prevelik");
  } else {
    bytes.resize(static_cast<size_t>(st.size));
    if (ReadAt(fd, bytes.data(), bytes.size(), 0) != static_cast<int64_t>(bytes.size())) out = {errno ? errno : EIO, record};
  }
  os::Close(fd);
  if (!out.ok()) return out;
  if (!DecodeRecord(bytes, r)) return Problem(CommitProblem::kDamaged, record, "zapis nije cijel");
  if (!SameName(r.table, table) || !IsTablesFile(table, r.table)) return Problem(CommitProblem::kNotOurs, record, "zapis je druge tablice");
  const std::string tag = OwnTag(table);
  for (const RecordEntry& e : r.entries) {
    if (!IsNewName(tag, e.new_name)) {
      return Problem(CommitProblem::kNotOurs, record, "zapis navodi datoteku koja nije njegova");
    }
    if (!IsTablesFile(table, e.target)) {
      return Problem(CommitProblem::kNotOurs, record, "zapis bi zamijenio datoteku koja nije datoteka tablice");
    }
  }
  return {};
}

}  // namespace

std::mutex& CommitNamesLock() { return g_open_mu; }

void RegisterCommit(TableCommit* c) {
  std::lock_guard<std::mutex> lock(g_open_mu);
  OpenCommits().insert(c);
}

void UnregisterCommit(TableCommit* c) {
  std::lock_guard<std::mutex> lock(g_open_mu);
  OpenCommits().erase(c);
}

void RemoveLeftovers(const std::string& folder, const std::string& tag) {
  os::FolderReader d(folder);
  if (!d.ok()) return;
  const std::string prefix = tag + ".";
  const std::string record = RecordName(tag);
  std::vector<std::string> doomed;
  os::FolderEntry e;
  while (d.Next(e)) {
    const std::string_view name(e.name);
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name != record) {
      doomed.emplace_back(name);
    }
  }
  for (const std::string& name : doomed) {
    const std::string path = Join(folder, name);
    if (InUncommitted(path)) continue;  // a rewrite of this process in hand
    os::Info st;
    if (os::InfoAt(path, st, false) && (st.kind == os::Kind::kFile)) Remove(path);
  }
}

namespace {

// The caller's table file, parked while its record is dealt with (Windows:
// the renames over it, and the reads of it, need its handle closed).
class Parked {
 public:
  Parked(int fd, const std::string& path) : fd_(fd), path_(path) {
    if (os::kRenamesOpenFiles || fd_ < 0 || !os::Park(fd_)) fd_ = -1;
  }
  ~Parked() {
    if (fd_ >= 0) os::ReopenAs(fd_, path_, os::Access::kReadWrite, os::Share::kNone);
  }
  Parked(const Parked&) = delete;
  Parked& operator=(const Parked&) = delete;
  bool parked() const { return fd_ >= 0; }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

IoResult RecoverTable(const std::string& table_real, const std::vector<std::string>& other_folders,
                      bool& changed, int held_fd) {
  changed = false;
  const std::string home = TableHome(table_real);
  const std::string folder = FolderOf(home);
  const std::string table = BaseName(home);
  const std::string tag = OwnTag(home);
  const std::string record_path = Join(folder, RecordName(tag));
  Record record;
  bool none = false;
  if (IoResult r = ReadOurs(record_path, table, record, none); !r.ok()) return r;

  std::optional<Parked> parked;
  if (!none) parked.emplace(held_fd, table_real);
  if (parked && parked->parked()) changed = true;
  if (!none) {
    std::vector<Found> found;
    bool placed = false, ready = true;
    std::string what;
    for (const RecordEntry& e : record.entries) {
      found.push_back(Examine(folder, e));
      placed = placed || found.back().replaced;
      if (found.back().state == Found::kChanged) {
        ready = false;
        if (what.empty()) what = found.back().what;
      }
    }
    bool any_new = false;
    for (const Found& f : found) any_new = any_new || f.has_new;
    std::set<std::string> folders{folder};
    for (const Found& f : found) folders.insert(FolderOf(f.target));
    if (!any_new) {
      // Every rename made (new names are durable before the record is):
      // only the record is left, and whatever became of the files since is
      // the application's.
      ready = true;
    }
    if (ready) {
      for (const Found& f : found) {
        if (f.state == Found::kReady && !RenameOver(f.new_path, f.target)) return {errno, f.target};
      }
      // Every target, also those found in place, durable before the record goes.
      if (IoResult r = SyncFoldersAtOnce(folders); !r.ok()) return r;
      if (!Remove(record_path) || !SyncFolder(folder)) return {errno, record_path};
      changed = changed || any_new;
    } else if (!placed) {
      // Nothing replaced yet, and the originals or the new files are no
      // longer what the commit left: the originals stay, the rest goes.
      for (const Found& f : found) {
        os::Info st;
        if (os::InfoAt(f.new_path, st, false) && (st.kind == os::Kind::kFile)) Remove(f.new_path);
      }
      if (!Remove(record_path) || !SyncFolder(folder)) return {errno, record_path};
      RemoveLeftovers(folder, tag);
      return Problem(CommitProblem::kUndone, record_path, what);
    } else {
      return Problem(CommitProblem::kStuck, record_path, what);
    }
  }
  if (IoResult r = RecoverInPlace(home, changed); !r.ok()) return r;
  RemoveLeftovers(folder, tag);
  std::set<std::string> others(other_folders.begin(), other_folders.end());
  others.insert(FolderOf(RealPath(home)));  // a table reached through a link
  for (const std::string& f : others) {
    if (f != folder) RemoveLeftovers(f, tag);
  }
  return {};
}

void DiscardUncommitted() {
  std::vector<std::string> doomed;
  {
    std::lock_guard<std::mutex> lock(g_open_mu);
    for (TableCommit* c : OpenCommits()) {
      for (std::string& path : c->AbandonLocked()) doomed.push_back(std::move(path));
    }
  }
  for (const std::string& path : doomed) Remove(path);
}

}  // namespace kv::base
