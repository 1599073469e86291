#include "platform/base/table_commit_in_place.h"

#include "platform/base/os_errors.h"
#include "platform/base/os_file.h"
#include "platform/base/os_folder.h"
#include "platform/base/os_process.h"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>
#include <vector>

#include "platform/base/file_io.h"
#include "platform/base/lock.h"
#include "platform/base/path.h"
#include "platform/base/read_at.h"
#include "platform/base/table_commit_record.h"

namespace kv::base {

namespace {

std::atomic<std::string (*)()> g_keep_source{nullptr};

constexpr size_t kMaxRecord = 64 << 10;

bool ReadSmall(int fd, std::string& bytes) {
  os::Info st;
  if (!os::InfoOf(fd, st) || !(st.kind == os::Kind::kFile) || st.size > static_cast<uint64_t>(kMaxRecord)) return false;
  bytes.resize(static_cast<size_t>(st.size));
  return ReadAt(fd, bytes.data(), bytes.size(), 0) == static_cast<int64_t>(bytes.size());
}

// Whether the file at `path` has `size` bytes with check sum `sum`.
bool Holds(const std::string& path, uint64_t size, uint64_t sum) {
  const int fd = os::OpenNoLink(path);
  if (fd < 0) return false;
  FileStamp id;
  uint64_t s = 0;
  const bool ok = IdentityOf(fd, id) && id.size == size && ContentSum(fd, size, s) && s == sum;
  os::Close(fd);
  return ok;
}

IoResult Problem(CommitProblem problem, const std::string& path, std::string detail) {
  return {problem == CommitProblem::kNotOurs ? EPERM : os::kStale, path, problem, std::move(detail)};
}

// Writes the file at `from` over `to`.
IoResult WriteOverFrom(const std::string& from, uint64_t size, const std::string& to) {
  const int fd = os::OpenNoLink(from);
  if (fd < 0) return {errno, from};
  const IoResult r = WriteOver(fd, size, from, to);
  os::Close(fd);
  return r;
}

// Whether every sector of the file at `target` holds what the same sector of
// `fresh` or of `old` holds (a missing file holds nothing): what writing one
// over the other leaves when it stops anywhere, even where a power cut kept
// only some of the sectors written.
bool MadeOf(const std::string& target, const std::string& fresh, const std::string& old) {
  constexpr size_t kSector = 512;
  constexpr size_t kPiece = 64 * kSector;
  const int t = os::OpenNoLink(target);
  if (t < 0) return false;
  const int n = os::OpenNoLink(fresh);
  const int o = os::OpenNoLink(old);
  std::string tb(kPiece, '\0'), nb(kPiece, '\0'), ob(kPiece, '\0');
  bool made = true;
  for (uint64_t at = 0; made;) {
    const int64_t tg = ReadAt(t, tb.data(), kPiece, at);
    if (tg <= 0) {
      made = tg == 0;
      break;
    }
    const int64_t ng = n >= 0 ? ReadAt(n, nb.data(), kPiece, at) : 0;
    const int64_t og = o >= 0 ? ReadAt(o, ob.data(), kPiece, at) : 0;
    // Past the new contents' end, until the final truncation, lie the old.
    const size_t have_new = ng > 0 ? static_cast<size_t>(ng) : 0;
    const size_t have_old = og > 0 ? static_cast<size_t>(og) : 0;
    auto same = [&](const std::string& b, size_t have, size_t from, size_t to) {
      return to <= have && std::string_view(tb.data() + from, to - from) == std::string_view(b.data() + from, to - from);
    };
    for (size_t i = 0; made && i < static_cast<size_t>(tg); i += kSector) {
      const size_t end = std::min(i + kSector, static_cast<size_t>(tg));
      const size_t split = std::clamp(have_new, i, end);
      const bool as_new = same(nb, have_new, i, split) && (split == end || same(ob, have_old, split, end));
      made = as_new || same(ob, have_old, i, end);
    }
    at += static_cast<uint64_t>(tg);
  }
  os::Close(t);
  if (n >= 0) os::Close(n);
  if (o >= 0) os::Close(o);
  return made;
}

struct Found {
  std::string path;  // the record
  InPlaceRecord record;
};

}  // namespace

void SetKeepFolderSource(std::string (*source)()) { g_keep_source = source; }

std::string KeepFolder() {
  std::string (*source)() = g_keep_source.load();
  return source != nullptr ? source() : std::string();
}

int CreateFresh(const std::string& folder, const std::string& tag, std::string& path, const std::string& suffix) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    path = Join(folder, FreshNewName(tag, suffix));
    const int fd = CreateNew(path, 0600);
    if (fd >= 0) {
      os::HideFile(path);  // Windows' listings pass over it as over a dot name elsewhere
      if (const int err = LockExclusive(fd); err != 0) {
        os::Close(fd);
        Remove(path);
        errno = err;
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  return -1;
}

IoResult WriteOver(int from, uint64_t size, const std::string& from_path, const std::string& to) {
  constexpr size_t kPiece = 4 << 20;
  const int out = os::OpenExisting(to, os::Access::kReadWrite, os::Share::kAll);
  if (out < 0) return {errno, to};
  IoResult r;
  std::string buf;
  for (uint64_t at = 0; r.ok() && at < size; at += buf.size()) {
    buf.resize(static_cast<size_t>(std::min<uint64_t>(kPiece, size - at)));
    const int64_t got = ReadAt(from, buf.data(), buf.size(), at);
    if (got != static_cast<int64_t>(buf.size())) {
      r = {got < 0 ? errno : EIO, from_path};
    } else if (!WriteAt(out, buf.data(), buf.size(), at)) {
      r = {errno, to};
    }
  }
  if (r.ok() && !Truncate(out, size)) r = {errno, to};
  if (r.ok() && !SyncFile(out)) r = {errno, to};
  os::Close(out);
  return r;
}

IoResult RecoverInPlace(const std::string& home, bool& changed) {
  const std::string keep = KeepFolder();
  if (keep.empty()) return {};
  const std::string folder = FolderOf(home);
  const std::string table = BaseName(home);
  const std::string tag = OwnTag(home);
  const std::string keep_tag = KeepTag(home);
  FileStamp table_id;
  const bool have_table = IdentityAt(RealPath(home), table_id);

  // Every record of the tag: this table's are acted on; all of them keep
  // the files they name.
  std::vector<Found> ours;
  std::set<std::string> named;
  std::vector<std::string> candidates;
  {
    os::FolderReader d(keep);
    if (!d.ok()) return {};
    os::FolderEntry e;
    while (d.Next(e)) {
      const std::string& n = e.name;
      if (n.compare(0, keep_tag.size(), keep_tag) == 0) candidates.push_back(n);
    }
  }
  for (const std::string& n : candidates) {
    if (!IsKeepName(keep_tag, n, ".commit")) continue;
    const std::string path = Join(keep, n);
    const int fd = os::OpenNoLink(path);
    if (fd < 0) continue;
    os::Info st;
    std::string bytes;
    InPlaceRecord r;
    const bool read = os::InfoOf(fd, st) && ReadSmall(fd, bytes) && DecodeInPlace(bytes, r);
    os::Close(fd);
    if (!read) continue;  // no whole record: nobody's to act on, nothing to remove for
    named.insert(n);
    for (const InPlaceEntry& e : r.entries) {
      named.insert(e.old_name);
      if (!e.new_beside) named.insert(e.new_name);
    }
    if (!have_table || !SameName(r.table, table) || r.table_id.device != table_id.device ||
        r.table_id.inode != table_id.inode) {
      continue;
    }
    if (st.uid != os::EffectiveUser() && st.uid != 0) {
      return Problem(CommitProblem::kNotOurs, path, "vlasnik zapisa je drugi korisnik");
    }
    if ((st.mode & 022) != 0) return Problem(CommitProblem::kNotOurs, path, "zapis smiju mijenjati i drugi korisnici");
    for (const InPlaceEntry& e : r.entries) {
      const bool names_ok = IsTablesFile(table, e.target) && IsKeepName(keep_tag, e.old_name, ".new") &&
                            (e.new_beside ? IsNewName(tag, e.new_name) : IsKeepName(keep_tag, e.new_name, ".new"));
      if (!names_ok) return Problem(CommitProblem::kNotOurs, path, "zapis navodi datoteku koja nije njegova");
    }
    ours.push_back({path, std::move(r)});
  }

  for (const Found& f : ours) {
    struct Place {
      std::string target, new_path, old_path;
      bool is_new = false, is_old = false, foreign = false;
    };
    std::vector<Place> places;
    bool forward = true, backward = true;
    bool foreign = false;  // some original worked on since
    bool written = false;  // some original written over, whole or in part
    for (const InPlaceEntry& e : f.record.entries) {
      Place p;
      p.target = RealPath(Join(folder, e.target));
      FileStamp now;
      if (!IdentityAt(p.target, now) || !now.SameFile(e.original)) {
        return Problem(CommitProblem::kStuck, f.path, "zamijenjena datoteka nije više ista datoteka");
      }
      p.new_path = Join(e.new_beside ? FolderOf(p.target) : keep, e.new_name);
      p.old_path = Join(keep, e.old_name);
      p.is_new = Holds(p.target, e.new_size, e.new_sum);
      p.is_old = !p.is_new && Holds(p.target, e.old_size, e.old_sum);
      // Not what an interrupted write of ours leaves: the file was worked on
      // since, and that work is not ours to overwrite.
      p.foreign = !p.is_new && !p.is_old && !MadeOf(p.target, p.new_path, p.old_path);
      foreign = foreign || p.foreign;
      written = written || (!p.is_old && !p.foreign);
      forward = forward && (p.is_new || Holds(p.new_path, e.new_size, e.new_sum));
      backward = backward && (p.is_old || Holds(p.old_path, e.old_size, e.old_sum));
      places.push_back(std::move(p));
    }
    if (foreign && written) {
      return Problem(CommitProblem::kStuck, f.path, "zamijenjena datoteka promijenjena je nakon prekida");
    }
    if (foreign) {
      // Nothing of ours written over any original yet: the commit is
      // dropped, and the files stay as they were worked on since.
      if (!Remove(f.path) || !SyncFolder(keep)) return {errno, f.path};
      for (const Place& p : places) {
        Remove(p.old_path);
        Remove(p.new_path);
      }
      return Problem(CommitProblem::kUndone, f.path, "zamijenjena datoteka promijenjena je nakon prekida");
    }
    if (!forward && !backward) {
      return Problem(CommitProblem::kStuck, f.path, "ni nove ni stare datoteke nisu cijele");
    }
    for (size_t i = 0; i < places.size(); ++i) {
      const Place& p = places[i];
      const InPlaceEntry& e = f.record.entries[i];
      if (forward && !p.is_new) {
        if (IoResult r = WriteOverFrom(p.new_path, e.new_size, p.target); !r.ok()) return r;
      } else if (!forward && !p.is_old) {
        if (IoResult r = WriteOverFrom(p.old_path, e.old_size, p.target); !r.ok()) return r;
      }
    }
    // The record goes for good before its copies do.
    if (!Remove(f.path) || !SyncFolder(keep)) return {errno, f.path};
    for (const Place& p : places) {
      Remove(p.old_path);
      Remove(p.new_path);
    }
    changed = true;
    if (!forward) return Problem(CommitProblem::kUndone, f.path, "nova sadržina nije cijela, vraćena je stara");
  }

  // What no record names and nobody holds: an unfinished rewrite's.
  for (const std::string& n : candidates) {
    if (named.count(n) != 0 || IsKeepName(keep_tag, n, ".commit")) continue;
    const std::string path = Join(keep, n);
    // Writable, for the lock that tells whether another run holds it.
    const int fd = os::OpenNoLink(path, os::Access::kReadWrite);
    if (fd < 0) continue;
    os::Info st;
    const bool mine = os::InfoOf(fd, st) && (st.kind == os::Kind::kFile) && (st.uid == os::EffectiveUser() || os::EffectiveUser() == 0);
    if (mine && LockExclusive(fd) == 0) Remove(path);
    os::Close(fd);
  }
  return {};
}

}  // namespace kv::base
