#include "platform/testing/temp_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kv::testing {

namespace stdfs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (stdfs::temp_directory_path() / "korvalt-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make files read-only; give the owner write access back so removal works.
  for (auto it = stdfs::recursive_directory_iterator(path_, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  stdfs::remove_all(path_, ec);
}

std::string GoldenDir(const std::string& set) { return std::string(KORVALT_GOLDEN_DIR) + "/" + set; }

void CopyGolden(const std::string& set, const std::string& dest) {
  MakeDirs(dest);
  for (const auto& entry : stdfs::directory_iterator(GoldenDir(set))) {
    if (!entry.is_regular_file()) continue;
    const stdfs::path to = stdfs::path(dest) / entry.path().filename();
    stdfs::copy_file(entry.path(), to, stdfs::copy_options::overwrite_existing);
    chmod(to.c_str(), 0644);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void MakeDirs(const std::string& path) { stdfs::create_directories(path); }

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = stdfs::directory_iterator(folder, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
    out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> OurFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& n : FolderNames(folder)) {
    if (n.rfind(".kvTMP", 0) == 0) out.push_back(n);
  }
  return out;
}

namespace {

bool TakeLock(int fd, LockKind kind) {
  if (kind == LockKind::kFlock) return flock(fd, LOCK_EX | LOCK_NB) == 0;
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 1000000000;
  range.l_len = 1;
  return fcntl(fd, F_SETLK, &range) == 0;
}

}  // namespace

LockHolder::LockHolder(const std::string& path, LockKind kind) {
  int ready[2];
  int release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(ready[0]);
    close(release[1]);
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY);
    char ok = (fd >= 0 && TakeLock(fd, kind)) ? '1' : '0';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    char c;
    while (read(release[0], &c, 1) < 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_fd_ = release[1];
  char ok = '0';
  if (read(ready[0], &ok, 1) != 1) ok = '0';
  close(ready[0]);
  held_ = ok == '1';
}

void LockHolder::Release() {
  if (pid_ <= 0) return;
  close(release_fd_);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  held_ = false;
}

LockHolder::~LockHolder() { Release(); }

}  // namespace kv::testing
