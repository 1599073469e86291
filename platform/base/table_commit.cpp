#include "platform/base/table_commit.h"

#include <cerrno>
#include <cstdlib>

#include "platform/base/file_io.h"
#include "platform/base/lock.h"
#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"
#include "platform/base/path.h"

namespace kv::base {

namespace {

// Creates a new file of `tag` in `folder`: -1 and errno on failure.
int CreateFresh(const std::string& folder, const std::string& tag, std::string& path) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    path = Join(folder, FreshNewName(tag));
    const int fd = CreateNew(path, 0600);
    if (fd >= 0) os::HideFile(path);  // Windows' listings pass over it as over a dot name elsewhere
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The name in `folder` that reaches `target` (a real path): the target's own
// name when it lies there or a link of that name leads to it, else any link
// there that does; empty when none does.
std::string ReachedAs(const std::string& folder, const std::string& target) {
  const std::string name = BaseName(target);
  if (FolderOf(target) == folder || RealPath(Join(folder, name)) == target) return name;
  os::FolderReader d(folder);
  if (!d.ok()) return {};
  os::FolderEntry e;
  while (d.Next(e)) {
    const std::string& n = e.name;
    os::Info st;
    if (os::InfoAt(Join(folder, n), st, false) && st.kind == os::Kind::kLink && RealPath(Join(folder, n)) == target) {
      return n;
    }
  }
  return {};
}

}  // namespace

std::string RealPath(const std::string& path) { return os::RealPath(path); }

std::string TempFolder() {
  if (kWindowsPaths) return os::TempFolder();
  os::Info st;
  if (const char* t = std::getenv("TMPDIR");
      t != nullptr && *t == '/' && os::InfoAt(t, st) && st.kind == os::Kind::kFolder) {
    std::string s(t);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  if (os::InfoAt("/var/tmp", st) && st.kind == os::Kind::kFolder) return "/var/tmp";
  return "/tmp";
}

std::string TableHome(const std::string& table) { return Join(RealPath(FolderOf(table)), BaseName(table)); }

TableCommit::TableCommit(std::string table) : table_(TableHome(table)), tag_(OwnTag(table_)) {
  RegisterCommit(this);
}

TableCommit::~TableCommit() {
  Abandon();
  RemoveRecord();  // a failure leaves it to the next open, which completes it to nothing
  for (NewFile& f : files_) {
    if (f.fd >= 0) os::Close(f.fd);
  }
  UnregisterCommit(this);
}

void TableCommit::Abandon() {
  if (committed_) return;
  for (NewFile& f : files_) {
    if (!f.path.empty()) Remove(f.path);
    f.path.clear();
  }
}

IoResult TableCommit::Add(const std::string& target, int like, int& fd) {
  fd = -1;
  os::Info st;
  if (!os::InfoOf(like, st)) return {errno, target};
  NewFile f;
  f.target = target;
  f.original_fd = like;
  f.reached_as = ReachedAs(FolderOf(table_), target);
  if (f.reached_as.empty() || !IsTablesFile(BaseName(table_), f.reached_as)) {
    // The record could not name it from the table's folder.
    return {EXDEV, target};
  }
  f.fd = CreateFresh(FolderOf(target), tag_, f.path);
  if (f.fd < 0) return {errno, f.path};
  // Our own new file starts as ours; it must end as the original's. Where it
  // cannot, the rewrite is refused: writing over the original instead would
  // leave no old contents to go back to.
  int err = 0;
  os::Info now;
  if (!os::InfoOf(f.fd, now)) {
    err = errno;
  } else if ((now.uid != st.uid || now.gid != st.gid) && !os::ChangeOwner(f.fd, st.uid, st.gid)) {
    err = errno;
  } else if (!os::ChangeMode(f.fd, st.mode & 07777)) {
    err = errno;
  } else {
    err = LockExclusive(f.fd);
  }
  if (err != 0) {
    os::Close(f.fd);
    Remove(f.path);
    return {err, f.path};
  }
  fd = f.fd;
  files_.push_back(std::move(f));
  return {};
}

IoResult TableCommit::PrepareRecord(int& fd, std::string& tmp) {
  Record record;
  record.table = BaseName(table_);
  for (const NewFile& f : files_) {
    RecordEntry e;
    e.target = f.reached_as;
    e.new_name = BaseName(f.path);
    if (!IdentityAt(f.target, e.original)) return {errno != 0 ? errno : ENOENT, f.target};
    if (!IdentityOf(f.fd, e.replacement) || !ContentSum(f.fd, e.replacement.size, e.sum)) {
      return {errno != 0 ? errno : EIO, f.path};
    }
    record.entries.push_back(std::move(e));
  }
  const std::string bytes = EncodeRecord(record);
  fd = CreateFresh(FolderOf(table_), tag_, tmp);
  if (fd < 0) return {errno, tmp};
  if (!WriteAt(fd, bytes.data(), bytes.size(), 0)) {
    const IoResult r{errno, tmp};
    os::Close(fd);
    Remove(tmp);
    fd = -1;
    return r;
  }
  return {};
}

IoResult TableCommit::Commit() {
  TableCommit* const one[] = {this};
  return CommitTogether(one);
}

IoResult TableCommit::CommitTogether(std::span<TableCommit* const> commits, RecordRemoval removal) {
  CommitBatch batch(commits);
  return batch.Finish(removal);
}

IoResult TableCommit::RemoveRecord() {
  if (done_record_.empty()) return {};
  const std::string record = std::move(done_record_);
  done_record_.clear();
  // Whether the removal reaches the disk does not matter: a record whose new
  // files are all in place completes to nothing.
  if (!Remove(record)) return {errno, record};
  return {};
}

int TableCommit::TakeFd(size_t i) {
  NewFile& f = files_.at(i);
  if (!committed_) return -1;
  const int fd = f.fd;
  f.fd = -1;
  return fd;
}

bool TableCommit::Holds(const std::string& path) const {
  for (const NewFile& f : files_) {
    if (f.path == path) return true;
  }
  return false;
}

}  // namespace kv::base
