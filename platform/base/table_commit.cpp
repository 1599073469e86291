#include "platform/base/table_commit.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <functional>
#include <set>

#include "platform/base/coding.h"
#include "platform/base/file_io.h"
#include "platform/base/kept_threads.h"
#include "platform/base/lock.h"
#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"
#include "platform/base/path.h"
#include "platform/base/read_at.h"

namespace kv::base {

namespace {

constexpr char kRecordMagic[] = "KVCOMMIT";  // 8 bytes
constexpr char kRecordSuffix[] = ".commit";
constexpr char kNewSuffix[] = ".new";

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool Exists(const std::string& path) {
  os::Info info;
  return os::InfoAt(path, info, false);
}

bool IsRefusal(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// A fresh name for a new file of `tag` in `folder`.
std::string FreshName(const std::string& folder, const std::string& tag) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}() ^ (uint64_t(os::ProcessId()) << 32)};
  std::string name = tag + ".";
  std::lock_guard<std::mutex> lock(mu);
  for (int i = 0; i < 8; ++i) name += kChars[gen() % (sizeof(kChars) - 1)];
  return Join(folder, name + kNewSuffix);
}

// Creates a new file of `tag` in `folder`: -1 and errno on failure.
int CreateFresh(const std::string& folder, const std::string& tag, std::string& path) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    path = FreshName(folder, tag);
    const int fd = CreateNew(path, 0600);
    if (fd >= 0) os::HideFile(path);  // Windows' listings pass over it as over a dot name elsewhere
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool ReadWhole(int fd, std::string& out) {
  os::Info info;
  if (!os::InfoOf(fd, info)) return false;
  out.resize(static_cast<size_t>(info.size));
  return ReadAt(fd, out.data(), out.size(), 0) == static_cast<int64_t>(out.size());
}

// Writes the bytes of the file open at `from_fd` over the file at `to`, which
// keeps its inode, owner, group and mode.
IoResult CopyOver(int from_fd, const std::string& from, const std::string& to) {
  constexpr size_t kPiece = 4 << 20;
  const int out = os::OpenExisting(to, os::Access::kReadWrite, os::Share::kAll);
  if (out < 0) return {errno, to};
  os::Info st;
  IoResult r;
  std::string buf;
  if (!os::InfoOf(from_fd, st)) r = {errno, from};
  for (uint64_t at = 0; r.ok() && at < st.size; at += buf.size()) {
    buf.resize(std::min<uint64_t>(kPiece, st.size - at));
    const int64_t got = ReadAt(from_fd, buf.data(), buf.size(), at);
    if (got != static_cast<int64_t>(buf.size())) {
      r = {got < 0 ? errno : EIO, from};
    } else if (!WriteAt(out, buf.data(), buf.size(), at)) {
      r = {errno, to};
    }
    if (buf.empty()) break;
  }
  if (r.ok() && !os::Truncate(out, st.size)) r = {errno, to};
  if (r.ok() && !SyncFile(out)) r = {errno, to};
  os::Close(out);
  return r;
}

// Runs the calls at once, as far as threads go, so that their waits for the
// disk overlap; what each returned.
std::vector<IoResult> RunEach(const std::vector<std::function<IoResult()>>& calls) {
  std::vector<IoResult> results(calls.size());
  RunParts(static_cast<unsigned>(calls.size()), [&](unsigned i) { results[i] = calls[i](); });
  return results;
}

struct Entry {
  bool copy_over = false;
  std::string from;
  std::string to;
};

void PutString(std::string& out, const std::string& s) {
  char len[4];
  EncodeLe32(len, static_cast<uint32_t>(s.size()));
  out.append(len, 4);
  out += s;
}

// Stored names are relative to the record's folder where they lie in it, so a
// folder moved or copied whole keeps a record that still completes.
std::string Stored(const std::string& path, const std::string& folder) {
  return FolderOf(path) == folder ? BaseName(path) : path;
}

std::string Resolved(const std::string& stored, const std::string& folder) {
  return stored.find('/') == std::string::npos ? Join(folder, stored) : stored;
}

std::string Encode(const std::vector<Entry>& entries, const std::string& folder) {
  std::string out(kRecordMagic, 8);
  char n[4];
  EncodeLe32(n, static_cast<uint32_t>(entries.size()));
  out.append(n, 4);
  for (const Entry& e : entries) {
    out += e.copy_over ? 'W' : 'R';
    PutString(out, Stored(e.from, folder));
    PutString(out, Stored(e.to, folder));
  }
  char sum[8];
  EncodeLe64(sum, Fnv1a(out));
  out.append(sum, 8);
  return out;
}

bool Decode(const std::string& bytes, const std::string& folder, std::vector<Entry>& entries) {
  if (bytes.size() < 20 || bytes.compare(0, 8, kRecordMagic) != 0) return false;
  const std::string_view body(bytes.data(), bytes.size() - 8);
  if (DecodeLe64(bytes.data() + body.size()) != Fnv1a(body)) return false;
  size_t at = 8;
  auto get32 = [&](uint32_t& v) {
    if (body.size() - at < 4) return false;
    v = DecodeLe32(body.data() + at);
    at += 4;
    return true;
  };
  auto get_string = [&](std::string& s) {
    uint32_t len = 0;
    if (!get32(len) || body.size() - at < len) return false;
    s.assign(body.data() + at, len);
    at += len;
    return !s.empty();
  };
  uint32_t n = 0;
  if (!get32(n)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    if (at >= body.size()) return false;
    Entry e;
    const char kind = body[at++];
    if (kind != 'R' && kind != 'W') return false;
    e.copy_over = kind == 'W';
    if (!get_string(e.from) || !get_string(e.to)) return false;
    e.from = Resolved(e.from, folder);
    e.to = Resolved(e.to, folder);
    entries.push_back(std::move(e));
  }
  return at == body.size();
}

// Whether the file open at `fd` is this user's and nobody else may write it:
// what a shared temporary folder holds must be, before we act on it.
bool OursAlone(int fd) {
  os::Info info;
  return os::InfoOf(fd, info) && os::OursAlone(info);
}

// The renames and copies of a record, each done once: a new file no longer
// found under its own name was put in place already. The folders renamed in
// go into `folders`, to be synced.
IoResult Rename(const std::vector<Entry>& entries, std::set<std::string>& folders) {
  for (const Entry& e : entries) {
    if (!Exists(e.from)) continue;
    if (e.copy_over) {
      const int fd = os::OpenNoLink(e.from);
      if (fd < 0) return {errno, e.from};
      if (!OursAlone(fd)) {
        os::Close(fd);
        return {EPERM, e.from};
      }
      const IoResult r = CopyOver(fd, e.from, e.to);
      os::Close(fd);
      if (!r.ok()) return r;
    } else {
      if (!RenameOver(e.from, e.to)) return {errno, e.to};
      folders.insert(FolderOf(e.to));
    }
  }
  return {};
}

IoResult SyncFolders(const std::set<std::string>& folders) {
  // At once: each waits for the disk.
  std::vector<std::function<IoResult()>> syncs;
  for (const std::string& f : folders) {
    syncs.push_back([&f]() -> IoResult { return SyncFolder(f) ? IoResult{} : IoResult{errno, f}; });
  }
  for (const IoResult& r : RunEach(syncs)) {
    if (!r.ok()) return r;
  }
  return {};
}

IoResult Apply(const std::vector<Entry>& entries) {
  std::set<std::string> folders;
  if (IoResult r = Rename(entries, folders); !r.ok()) return r;
  return SyncFolders(folders);
}

// The copies made over their originals are not needed once the record is gone.
void RemoveCopies(const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (e.copy_over) os::Remove(e.from);
  }
}

}  // namespace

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

}  // namespace

std::string RealPath(const std::string& path) { return os::RealPath(path); }

std::string OwnTag(const std::string& table_real) {
  static const char kHex[] = "0123456789abcdef";
  const uint64_t h = Fnv1a(table_real);
  std::string tag = ".kvTMP";
  for (int i = 15; i >= 0; --i) tag += kHex[(h >> (4 * i)) & 0xF];
  return tag;
}

std::string TempFolder() {
  if (kWindowsPaths) return os::TempFolder();
  os::Info info;
  if (const char* t = std::getenv("TMPDIR");
      t != nullptr && *t == '/' && os::InfoAt(t, info) && info.kind == os::Kind::kFolder) {
    std::string s(t);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  if (os::InfoAt("/var/tmp", info) && info.kind == os::Kind::kFolder) return "/var/tmp";
  return "/tmp";
}

TableCommit::TableCommit(std::string table_real) : table_(std::move(table_real)), tag_(OwnTag(table_)) {
  std::lock_guard<std::mutex> lock(g_open_mu);
  OpenCommits().insert(this);
}

TableCommit::~TableCommit() {
  Abandon();
  RemoveRecord();  // a failure leaves it to the next open, which completes it to nothing
  for (NewFile& f : files_) {
    if (f.fd >= 0) os::Close(f.fd);
  }
  std::lock_guard<std::mutex> lock(g_open_mu);
  OpenCommits().erase(this);
}

void TableCommit::Abandon() {
  if (committed_) return;
  for (NewFile& f : files_) {
    if (!f.path.empty()) os::Remove(f.path);
    f.path.clear();
  }
}

IoResult TableCommit::Add(const std::string& target, int like, int& fd) {
  fd = -1;
  os::Info st;
  if (!os::InfoOf(like, st)) return {errno, target};
  NewFile f;
  f.target = target;
  f.fd = CreateFresh(FolderOf(target), tag_, f.path);
  bool owned = f.fd >= 0;
  if (owned) {
    // Our own new file starts as ours; it must end as the original's.
    os::Info now;
    if (!os::InfoOf(f.fd, now)) return {errno, f.path};
    if ((now.uid != st.uid || now.gid != st.gid) && !os::ChangeOwner(f.fd, st.uid, st.gid)) {
      const int err = errno;
      os::Close(f.fd);
      os::Remove(f.path);
      f.fd = -1;
      if (!IsRefusal(err)) return {err, f.path};
      owned = false;
    }
  } else if (!IsRefusal(errno)) {
    return {errno, f.path};
  }
  if (!owned) {
    // The original stays and takes the new contents at the commit.
    f.copy_over = true;
    f.fd = CreateFresh(TempFolder(), tag_, f.path);
    if (f.fd < 0) return {errno, f.path};
  } else if (!os::ChangeMode(f.fd, st.mode & 07777)) {
    const int err = errno;
    os::Close(f.fd);
    os::Remove(f.path);
    return {err, f.path};
  }
  if (const int err = LockExclusive(f.fd); err != 0) {
    os::Close(f.fd);
    os::Remove(f.path);
    return {err, f.path};
  }
  fd = f.fd;
  files_.push_back(std::move(f));
  return {};
}

IoResult TableCommit::PrepareRecord(const std::string& folder, int& fd, std::string& tmp) {
  std::vector<Entry> entries;
  for (const NewFile& f : files_) entries.push_back({f.copy_over, f.path, f.target});
  const std::string bytes = Encode(entries, folder);
  fd = CreateFresh(folder, tag_, tmp);
  if (fd < 0) return {errno, tmp};
  if (!WriteAt(fd, bytes.data(), bytes.size(), 0)) {
    const IoResult r{errno, tmp};
    os::Close(fd);
    os::Remove(tmp);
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

void CommitBatch::DropFrom(size_t from) {
  for (size_t j = from; j < live_.size(); ++j) {
    if (live_[j].record_fd >= 0) os::Close(live_[j].record_fd);
    live_[j].record_fd = -1;
    if (!live_[j].tmp.empty()) os::Remove(live_[j].tmp);
    live_[j].c->Abandon();
  }
  live_.resize(std::min(from, live_.size()));
}

CommitBatch::CommitBatch(std::span<TableCommit* const> commits) {
  for (size_t i = 0; i < commits.size(); ++i) {
    TableCommit& c = *commits[i];
    IoResult r;
    for (const TableCommit::NewFile& f : c.files_) {
      // Each new file still under its own name, or the record would name nothing.
      if (r.ok() && !StillNamedBy(f.fd, f.path)) r = {ENOENT, f.path};
    }
    // The record beside the table; where that folder takes no new files, in
    // the temporary folder.
    Pending p;
    p.c = &c;
    p.folder = FolderOf(c.table_);
    if (r.ok()) {
      r = c.PrepareRecord(p.folder, p.record_fd, p.tmp);
      if (!r.ok() && IsRefusal(r.err)) {
        p.folder = TempFolder();
        r = c.PrepareRecord(p.folder, p.record_fd, p.tmp);
      }
    }
    if (!r.ok()) {
      // This one and every later one are dropped.
      failure_ = r;
      for (size_t j = i; j < commits.size(); ++j) commits[j]->Abandon();
      break;
    }
    p.record = Join(p.folder, c.tag_ + kRecordSuffix);
    live_.push_back(std::move(p));
  }

  // Every new file and record on disk, and the names of new files that the
  // record folder's sync does not cover: the waits overlap.
  std::vector<std::function<IoResult()>> syncs;
  std::vector<size_t> owner;
  std::vector<std::set<std::string>> folders(live_.size());
  for (size_t i = 0; i < live_.size(); ++i) {
    const Pending& p = live_[i];
    for (const TableCommit::NewFile& f : p.c->files_) {
      if (FolderOf(f.path) != p.folder) folders[i].insert(FolderOf(f.path));
      syncs.push_back([&f]() -> IoResult { return SyncFile(f.fd) ? IoResult{} : IoResult{errno, f.path}; });
      owner.push_back(i);
    }
    syncs.push_back([&p]() -> IoResult { return SyncFile(p.record_fd) ? IoResult{} : IoResult{errno, p.tmp}; });
    owner.push_back(i);
    for (const std::string& f : folders[i]) {
      syncs.push_back([&f]() -> IoResult { return SyncFolder(f) ? IoResult{} : IoResult{errno, f}; });
      owner.push_back(i);
    }
  }
  const std::vector<IoResult> synced = RunEach(syncs);
  for (size_t k = 0; k < synced.size(); ++k) {
    // The calls stand in the commits' order: the first failure is the
    // earliest commit's.
    if (synced[k].ok()) continue;
    failure_ = synced[k];
    DropFrom(owner[k]);
    break;
  }
  for (Pending& p : live_) {
    os::Close(p.record_fd);
    p.record_fd = -1;
  }
}

CommitBatch::~CommitBatch() {
  if (!finished_) Drop();
}

void CommitBatch::Drop() { DropFrom(0); }

IoResult CommitBatch::PlaceRecords(std::set<std::string>& folders) {
  finished_ = true;
  for (size_t i = 0; i < live_.size(); ++i) {
    if (!RenameNoReplace(live_[i].tmp, live_[i].record)) {
      failure_ = {errno, live_[i].record};
      DropFrom(i);
      break;
    }
    live_[i].tmp.clear();
    // From here the record decides: a failure leaves it for the next open.
    live_[i].c->committed_ = true;
  }
  for (const Pending& p : live_) folders.insert(p.folder);
  return failure_;
}

IoResult CommitBatch::PlaceFiles(std::set<std::string>& folders) {
  for (const Pending& p : live_) {
    std::vector<Entry> entries;
    for (const TableCommit::NewFile& f : p.c->files_) {
      if (!f.copy_over) {
        entries.push_back({false, f.path, f.target});
        continue;
      }
      const IoResult c = CopyOver(f.fd, f.path, f.target);
      if (!c.ok()) return c;
    }
    if (IoResult a = Rename(entries, folders); !a.ok()) return a;
  }
  return {};
}

IoResult CommitBatch::Done(TableCommit::RecordRemoval removal) {
  for (const Pending& p : live_) {
    p.c->done_record_ = p.record;
    if (removal == TableCommit::RecordRemoval::kNow) {
      if (IoResult r = p.c->RemoveRecord(); !r.ok()) return r;
    }
  }
  return failure_;
}

IoResult CommitBatch::Finish(TableCommit::RecordRemoval removal) {
  std::set<std::string> record_folders;
  const IoResult placed = PlaceRecords(record_folders);
  if (IoResult r = SyncFolders(record_folders); !r.ok()) return r;
  std::set<std::string> renamed;
  if (IoResult r = PlaceFiles(renamed); !r.ok()) return r;
  if (IoResult r = SyncFolders(renamed); !r.ok()) return r;
  const IoResult done = Done(removal);
  return placed.ok() ? done : placed;
}

CommitBatch::Step CommitBatch::FinishAndPlace(CommitBatch* placed, CommitBatch* next,
                                              TableCommit::RecordRemoval removal) {
  Step step;
  std::set<std::string> folders;
  const IoResult files = placed != nullptr ? placed->PlaceFiles(folders) : IoResult{};
  step.failure = files;
  bool next_placing = false;
  if (next != nullptr) {
    if (files.ok()) {
      // A failure here still leaves the records placed before it to finish.
      step.failure = next->PlaceRecords(folders);
      next_placing = !next->live_.empty();
    } else {
      next->Drop();
    }
  }
  if (IoResult r = SyncFolders(folders); !r.ok()) {
    // Nothing placed in this step is known to be on disk: what has a record
    // there is left to the next open.
    if (step.failure.ok()) step.failure = r;
    return step;
  }
  step.next_placed = next_placing;
  if (placed != nullptr && files.ok()) {
    if (IoResult r = placed->Done(removal); !r.ok() && step.failure.ok()) step.failure = r;
  }
  return step;
}

IoResult TableCommit::RemoveRecord() {
  if (done_record_.empty()) return {};
  const std::string record = std::move(done_record_);
  done_record_.clear();
  // Whether the removal reaches the disk does not matter: a record whose new
  // files are all gone completes to nothing.
  if (!os::Remove(record)) return {errno, record};
  for (NewFile& f : files_) {
    if (f.copy_over) os::Remove(f.path);
  }
  return {};
}

int TableCommit::TakeFd(size_t i) {
  NewFile& f = files_.at(i);
  if (!committed_ || f.copy_over) return -1;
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

void RemoveLeftovers(const std::string& folder, const std::string& tag) {
  os::FolderReader d(folder);
  if (!d.ok()) return;
  const std::string prefix = tag + ".";
  const std::string record = tag + kRecordSuffix;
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
    os::Info info;
    if (os::InfoAt(path, info, false) && info.kind == os::Kind::kFile) os::Remove(path);
  }
}

IoResult RecoverTable(const std::string& table_real, const std::vector<std::string>& other_folders,
                      bool& changed) {
  changed = false;
  const std::string tag = OwnTag(table_real);
  const std::string folders[] = {FolderOf(table_real), TempFolder()};
  for (const std::string& folder : folders) {
    const std::string record = Join(folder, tag + kRecordSuffix);
    const int fd = os::OpenNoLink(record);
    if (fd < 0) continue;
    if (folder != folders[0] && !OursAlone(fd)) {
      // Not made by us, in a folder everyone may write: nothing to act on,
      // and the table is not worked on while it may stand half written.
      os::Close(fd);
      return {EPERM, record};
    }
    std::string bytes;
    const bool read = ReadWhole(fd, bytes);
    os::Close(fd);
    std::vector<Entry> entries;
    if (!read || !Decode(bytes, folder, entries)) return {EBADMSG, record};
    if (IoResult r = Apply(entries); !r.ok()) return r;
    if (!os::Remove(record) || !SyncFolder(folder)) return {errno, record};
    RemoveCopies(entries);
    changed = true;
  }
  for (const std::string& folder : folders) RemoveLeftovers(folder, tag);
  for (const std::string& folder : other_folders) {
    if (folder != folders[0]) RemoveLeftovers(folder, tag);
  }
  return {};
}

void DiscardUncommitted() {
  std::lock_guard<std::mutex> lock(g_open_mu);
  for (TableCommit* c : OpenCommits()) c->Abandon();
}

}  // namespace kv::base
