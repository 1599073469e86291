// The order rule seen through the conversion job: a failure of row 2 in its
// rewrite, its commit's preparation or its commit's finish, with the row
// after it worked on ahead, done in hand (a large table) or skipped, with and
// without a close of the window in row 2's turn. Whatever the case, the rows
// shown "OK" and those named in "Izlaz.log" are exactly the rows committed,
// nothing after row 2 is committed, shown or logged, and the error names row 2.
#include "engine/committer.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/convert_job.h"
#include "engine/exit_control.h"
#include "engine/log_text.h"
#include "engine/testing/job_files.h"
#include "engine/testing/job_fixture.h"
#include "platform/base/table_commit.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/workarea.h"

namespace kv {
namespace {

using kv::testing::ReadFile;
using kv::testing::RecordShape;
using kv::testing::W;

enum class FailIn { kRewrite, kPreparation, kFinish };
enum class Next { kAhead, kInHand, kSkipped };

struct Case {
  const char* label;
  FailIn fail;
  Next next;
  bool close;
};

class CommitOrderTest : public kv::testing::JobTest, public ::testing::WithParamInterface<Case> {
 protected:
  // Rows 1 to 4: T1, T2 (the one that fails), the next row, T4; each with a
  // memo and one index file.
  void Arrange() {
    const Case& c = GetParam();
    for (const char* name : {"T1", "T2", "T3", "T4", "XPRINTER"}) {
      const std::string path = data_ / (std::string(name) + ".DBF");
      kv::testing::MakeTable(path, {{"NAZIV", 'C', 10}, {"OPIS", 'M', 10}},
                             {RecordShape{{"[uma", "memo {"}}, RecordShape{{"~ep", "memo }"}, true}});
      kv::testing::MakeEmptyIndex(data_ / (std::string(name) + ".NTX"), "NAZIV", 10);
    }
    next_ = data_ / (c.next == Next::kSkipped ? "XPRINTER.DBF" : "T3.DBF");
    if (c.next == Next::kInHand) {
      // Too large to be worked on ahead; never reached.
      std::filesystem::resize_file(next_, 17 << 20);
    }
    if (c.fail == FailIn::kRewrite) {
      // Its memo file cut short: the rewrite cannot read the memos.
      const std::string memo = data_ / "T2.DBT";
      std::filesystem::resize_file(memo, 512);
    }
    paths_ = {data_ / "T1.DBF", data_ / "T2.DBF", next_, data_ / "T4.DBF"};
    for (const std::string& p : paths_) before_.push_back(ReadFile(p));
    w_.SetPaths(paths_);
    w_.hidden = true;
    w_.options = {true, true, false};
    const std::string t2 = paths_[1];
    w_.on_process_messages = [this, t2, c](int) {
      if (w_.label1 != t2 || acted_) return;
      acted_ = true;
      // Row 2's work is done by now; its commit is to fail.
      if (c.fail == FailIn::kPreparation) {
        const std::string tag = base::OwnTag(base::RealPath(t2));
        for (const auto& e : std::filesystem::directory_iterator(data_.path())) {
          if (e.path().filename().string().rfind(tag, 0) == 0) std::filesystem::remove(e.path());
        }
      } else if (c.fail == FailIn::kFinish) {
        const std::string index = data_ / "T2.NTX";
        std::filesystem::remove(index);
        std::filesystem::create_directory(index);
      }
      if (c.close) RequestExit();
    };
  }

  // Each row's table after the job: old or new.
  std::vector<char> States() {
    rmdir((data_ / "T2.NTX").c_str());
    xb::CloseAll();
    std::vector<char> out;
    for (size_t i = 0; i < paths_.size(); ++i) {
      const std::string now = ReadFile(paths_[i]);
      out.push_back(now == before_[i] ? 'o' : 'n');
    }
    return out;
  }

  // The tables "Izlaz.log" names.
  std::vector<std::string> Named() const {
    std::vector<std::string> out;
    for (const std::string& line : OutLog()) {
      const std::string baza = W("Baza  :");
      if (line.rfind(baza, 0) == 0) out.push_back(line.substr(baza.size(), line.size() - baza.size() - 1));
    }
    return out;
  }

  std::vector<std::string> paths_;
  std::vector<std::string> before_;
  std::string next_;
  bool acted_ = false;
};

TEST_P(CommitOrderTest, OnlyTheRowsBeforeTheFailingOneAreCommittedShownAndLogged) {
  const Case& c = GetParam();
  Arrange();
  if (c.close) {
    // The close after a failure ends through the error report, never as a
    // plain close; a failure thrown out of the job would reach it too.
    EXPECT_EXIT(
        {
          SetExitHandler([] { _exit(3); });
          SetFinishFailureReport([](std::exception_ptr) { _exit(4); });
          try {
            RADI(w_, cp::CodePage::k852);
          } catch (const xb::Error& e) {
            _exit(e.filename.substr(0, e.filename.size() - 4) == paths_[1].substr(0, paths_[1].size() - 4) ? 5 : 6);
          }
          _exit(1);
        },
        ::testing::ExitedWithCode(c.fail == FailIn::kRewrite ? 5 : 4), "");
  } else {
    std::string failed;
    try {
      RADI(w_, cp::CodePage::k852);
    } catch (const xb::Error& e) {
      failed = e.filename;
    }
    // The table's own file (its memo, where the rewrite met its memo).
    EXPECT_EQ(failed.substr(0, failed.size() - 4), paths_[1].substr(0, paths_[1].size() - 4)) << failed;
    EXPECT_EQ(w_.RowTexts(), (std::vector<std::string>{"1|" + paths_[0] + "|OK", "2|" + paths_[1] + "|Radim",
                                                        "3|" + paths_[2] + "|", "4|" + paths_[3] + "|"}));
    EXPECT_EQ(w_.label1, paths_[1]);
  }
  EXPECT_EQ(Named(), std::vector<std::string>{LogPath(paths_[0])});
  EXPECT_TRUE(ErrLog().empty());
  const std::vector<char> states = States();
  EXPECT_EQ(states[0], 'n');
  EXPECT_EQ(states[2], 'o');
  EXPECT_EQ(states[3], 'o');
  // Nothing of ours is left but what the failing row's commit left for its
  // next open.
  const std::string t2_tag = base::OwnTag(base::RealPath(paths_[1]));
  for (const std::string& f : kv::testing::OurFiles(data_.path())) {
    EXPECT_EQ(f.rfind(t2_tag, 0), 0u) << f;
  }
}

std::vector<Case> Cases() {
  std::vector<Case> out;
  const std::pair<FailIn, const char*> fails[] = {
      {FailIn::kRewrite, "Rewrite"}, {FailIn::kPreparation, "Preparation"}, {FailIn::kFinish, "Finish"}};
  const std::pair<Next, const char*> nexts[] = {
      {Next::kAhead, "NextAhead"}, {Next::kInHand, "NextInHand"}, {Next::kSkipped, "NextSkipped"}};
  static std::vector<std::string> labels;
  labels.reserve(18);
  for (const auto& [f, fl] : fails) {
    for (const auto& [n, nl] : nexts) {
      for (bool close : {false, true}) {
        labels.push_back(std::string(fl) + nl + (close ? "Closed" : ""));
        out.push_back({labels.back().c_str(), f, n, close});
      }
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, CommitOrderTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kv
