#include "engine/tablelist.h"

#include "engine/notices.h"
#include "engine/texts.h"
#include "platform/base/ascii.h"
#include "platform/base/path.h"
#include "platform/fs/files.h"
#include "platform/fs/listing.h"

namespace kv {

std::vector<FileRow> AROWS;

namespace {

// Folders of levels 0 to 9 are searched; the eleventh nested call returns at once.
constexpr int kMaxCallDepth = 10;

void Recurse(const std::string& folder, const std::string& pattern, std::vector<SearchHit>& hits, int depth) {
  if (depth > kMaxCallDepth) return;
  // Listed before the files, as the search has always done; only its folders are used.
  const auto folders = fs::ListFolder(fs::Join(folder, "*.*"), fs::ListKind::kFilesAndFolders, fs::Detail::kNames);
  for (const auto& e : fs::ListFolder(fs::Join(folder, pattern), fs::ListKind::kFiles)) {
    if (e.name.find("TMP") != std::string::npos) continue;
    if (e.name.find('.') == std::string::npos) continue;
    hits.push_back({fs::Join(folder, e.name), e.size, e.year, e.month, e.day, e.time, e.attrs});
  }
  for (const auto& e : folders) {
    if (e.attrs.find('D') == std::string::npos || e.name == "." || e.name == "..") continue;
    Recurse(fs::Join(folder, e.name), pattern, hits, depth + 1);
  }
}

}  // namespace

std::vector<SearchHit> DIRECTORYRECURSE(const std::string& folder, const std::string& pattern,
                                        std::vector<SearchHit>* hits) {
  std::vector<SearchHit> local;
  std::vector<SearchHit>& out = hits != nullptr ? *hits : local;
  Recurse(folder, pattern, out, 1);
  return out;
}

bool IsDataFolder(const std::string& folder_text) {
  const std::string tail = folder_text.size() > 4 ? folder_text.substr(folder_text.size() - 4) : folder_text;
  return base::AsciiUpper(tail) == "DATA";
}

void PUNI(bool lhide) {
  if (!lhide) MSGT(10, texts::kSearchStart);

  // The folder from the root of its drive (or share), without the root itself.
  std::string current = fs::CurrentFolder();
  current.erase(0, base::RootLength(current));
  while (!current.empty() && base::IsSep(current.front())) current.erase(0, 1);
  while (!current.empty() && base::IsSep(current.back())) current.pop_back();

  std::vector<std::string> paths;
  if (IsDataFolder(current)) {
    GetNotices().ShowInfo(texts::kDataFolder);
    const std::string folder = std::string(1, fs::kSep) + current + fs::kSep;
    for (const auto& e : fs::ListFolder(folder + "*.DBF", fs::ListKind::kFiles, fs::Detail::kNames)) {
      paths.push_back(folder + e.name);
    }
  } else {
    for (auto& hit : DIRECTORYRECURSE(fs::ProgramFolder(), "*.DBF")) paths.push_back(std::move(hit.path));
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    AROWS.push_back({std::to_string(AROWS.size() + 1), std::move(paths[i]), ""});
  }
}

}  // namespace kv
