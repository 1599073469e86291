#include "platform/testing/power_cut.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace kv::testing {

namespace {

std::string Journal(const std::string& stash) { return stash + "/journal"; }

std::string IdOf(const struct stat& st) {
  return std::to_string(static_cast<uint64_t>(st.st_dev)) + "-" + std::to_string(static_cast<uint64_t>(st.st_ino));
}

std::string IdAt(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? IdOf(st) : std::string();
}

// The real folder a path's name lies in.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  char buf[PATH_MAX];
  return realpath(folder.c_str(), buf) != nullptr ? std::string(buf) : folder;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return out;
    at = tab + 1;
  }
}

}  // namespace

PowerCutFileSystem::PowerCutFileSystem(std::string stash) : stash_(std::move(stash)) { MakeDirs(stash_); }

void PowerCutFileSystem::Note(const std::string& line) {
  const int fd = open(Journal(stash_).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string l = line + "\n";
  (void)!write(fd, l.data(), l.size());
  close(fd);
}

std::string PowerCutFileSystem::Keep(const std::string& path) {
  const std::string id = IdAt(path);
  if (id.empty()) return id;
  const std::string kept = stash_ + "/i-" + id;
  if (access(kept.c_str(), F_OK) != 0 && link(path.c_str(), kept.c_str()) != 0) return {};
  return id;
}

std::string PowerCutFileSystem::KeepFd(int fd) {
  char buf[PATH_MAX];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(proc.c_str(), buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  struct stat st {};
  if (fstat(fd, &st) != 0) return {};
  const std::string id = IdOf(st);
  const std::string kept = stash_ + "/i-" + id;
  if (access(kept.c_str(), F_OK) == 0) return id;
  // A file without a name any more is nothing a cut could bring back.
  if (link(std::string(buf, static_cast<size_t>(n)).c_str(), kept.c_str()) != 0) return {};
  return id;
}

void PowerCutFileSystem::KeepOld(int fd, uint64_t offset, uint64_t n) {
  const std::string id = KeepFd(fd);
  struct stat st {};
  if (id.empty() || fstat(fd, &st) != 0) return;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  std::string old;
  if (offset < size) {
    // Through the kept link: `fd` may be open for writing only.
    const int r = open((stash_ + "/i-" + id).c_str(), O_RDONLY | O_CLOEXEC);
    old.resize(static_cast<size_t>(std::min(n, size - offset)));
    const ssize_t got = r >= 0 ? pread(r, old.data(), old.size(), static_cast<off_t>(offset)) : -1;
    old.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (r >= 0) close(r);
  }
  const std::string undo = "u-" + std::to_string(++seq_) + "-" + std::to_string(getpid());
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
  errno = err;
  return fd;
}

int64_t PowerCutFileSystem::Write(int fd, const char* data, size_t n, uint64_t offset) {
  std::lock_guard<std::mutex> lock(mu_);
  const uint64_t at = offset == kAtPosition ? static_cast<uint64_t>(lseek(fd, 0, SEEK_CUR)) : offset;
  KeepOld(fd, at, n);
  return base::SystemFileSystem().Write(fd, data, n, offset);
}

bool PowerCutFileSystem::Truncate(int fd, uint64_t size) {
  std::lock_guard<std::mutex> lock(mu_);
  struct stat st {};
  if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > size) {
    KeepOld(fd, size, static_cast<uint64_t>(st.st_size) - size);
  } else {
    KeepOld(fd, size, 0);
  }
  return base::SystemFileSystem().Truncate(fd, size);
}

bool PowerCutFileSystem::SyncFile(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  if (!base::SystemFileSystem().SyncFile(fd)) return false;
  Note("S\t" + IdOf(st));
  return true;
}

bool PowerCutFileSystem::SyncFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!base::SystemFileSystem().SyncFolder(folder)) return false;
  char buf[PATH_MAX];
  Note("F\t" + std::string(realpath(folder.c_str(), buf) != nullptr ? buf : folder.c_str()));
  return true;
}

bool PowerCutFileSystem::RenameOver(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string id = Keep(from);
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
  std::istringstream in(access(Journal(stash).c_str(), F_OK) == 0 ? ReadFile(Journal(stash)) : std::string());
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = Split(line);
    if (f[0] == "S") {
      for (Op& op : ops) {
        if (op.f[0] == "D" && op.f[1] == f[1]) op.durable = true;
      }
    } else if (f[0] == "F") {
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
    if (model == CutModel::kAnyOf && !op.durable && draw() % 2 == 0) op.durable = true;  // reached the disk
  }
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
    if (it->durable) continue;
    const std::vector<std::string>& f = it->f;
    const bool names_too = model != CutModel::kNewNamesLost;
    if (f[0] == "D") {
      const int fd = open(kept(f[1]).c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) continue;
      const std::string old = ReadFile(stash + "/" + f[4]);
      (void)!pwrite(fd, old.data(), old.size(), static_cast<off_t>(std::stoull(f[2])));
      (void)!ftruncate(fd, static_cast<off_t>(std::stoull(f[3])));
      close(fd);
    } else if (f[0] == "C") {
      if (!f[3].empty() && IdAt(f[2]) == f[3]) unlink(f[2].c_str());
    } else if (f[0] == "R" && names_too) {
      if (IdAt(f[4]) == f[5] && rename(f[4].c_str(), f[2].c_str()) == 0 && !f[6].empty()) {
        (void)!link(kept(f[6]).c_str(), f[4].c_str());
      }
    } else if (f[0] == "X" && names_too) {
      if (!f[3].empty() && IdAt(f[2]).empty()) (void)!link(kept(f[3]).c_str(), f[2].c_str());
    }
  }
  ForgetJournal(stash);
}

void ForgetJournal(const std::string& stash) {
  for (const std::string& name : FolderNames(stash)) unlink((stash + "/" + name).c_str());
}

}  // namespace kv::testing
