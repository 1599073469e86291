// The command line: which words are arguments, the switch rules, the texts of
// an unrecognised switch, and the rotation of the output log.
#include <QtTest>

#include <string>
#include <vector>

#include "engine/notices.h"
#include "engine/testing/null_window.h"
#include "platform/codepage/codepage.h"
#include "platform/codepage/unicode.h"
#include "platform/fs/files.h"
#include "platform/testing/temp_dir.h"
#include "shell/command_line.h"
#include "shell/startup.h"

using kv::StartMode;

Q_DECLARE_METATYPE(StartMode)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

StartMode Mode(const char* flags) {
  StartMode m;
  for (const char* f = flags; *f; ++f) {
    switch (*f) {
      case 'u': m.unrecognised = true; break;
      case 'q': m.q437 = true; break;
      case 'Q': m.q852 = true; break;
      case 'r': m.r437 = true; break;
      case 'R': m.r852 = true; break;
      case 'h': m.hide = true; break;
    }
  }
  return m;
}

// What the program does with its argv, up to the mode.
StartMode Decide(const std::vector<std::string>& argv, std::string* first_upper = nullptr) {
  kv::cp::SetCurrent(kv::cp::CodePage::k852);
  const std::vector<std::string> words = kv::CommandWords(argv);
  const std::string a1 = kv::cp::Upper(kv::ArgumentBytes(words[0]));
  const std::string a2 = kv::cp::Upper(kv::ArgumentBytes(words[1]));
  if (first_upper) *first_upper = a1;
  return kv::DecideMode(a1, a2);
}

QString Show(const StartMode& m) {
  return QString("u%1 q437 %2 q852 %3 r437 %4 r852 %5 hide %6")
      .arg(m.unrecognised).arg(m.q437).arg(m.q852).arg(m.r437).arg(m.r852).arg(m.hide);
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT
 private slots:
  void Modes_data();
  void Modes();
  void ArgumentWords();
  void NonAsciiArgumentBecomes852();
  void UnrecognisedTexts();
  void Rotation_data();
  void Rotation();
  void ErrorHandlerNobodyInstalls();
};

void CommandLineTest::Modes_data() {
  QTest::addColumn<std::vector<std::string>>("args");
  QTest::addColumn<StartMode>("expected");
  QTest::addColumn<QByteArray>("logged_first");  // the first argument as logged, when unrecognised

  using V = std::vector<std::string>;
  auto row = [](const char* name, V args, const char* flags, QByteArray first = {}) {
    args.insert(args.begin(), "korvalt");
    QTest::newRow(name) << args << Mode(flags) << first;
  };
  row("no argument", {}, "");
  row("/Q437", {"/Q437"}, "q");
  row("Q437 bare", {"Q437"}, "q");
  row("/q852 lower case", {"/q852"}, "Q");
  row("q852 bare lower", {"q852"}, "Q");
  row("/R437", {"/R437"}, "r");
  row("/r852", {"/r852"}, "R");
  row("minus instead of slash", {"-Q852"}, "u", "-Q852");
  row("trailing character", {"/Q852X"}, "u", "/Q852X");
  row("two slashes", {"//Q852"}, "");
  row("double slash word then switch", {"//opt", "/R852"}, "R");
  row("/HIDE alone", {"/HIDE"}, "u", "/HIDE");
  row("hide alone bare", {"hide"}, "u", "HIDE");
  row("/? alone", {"/?"}, "u", "/?");
  row("R852 then Q852", {"/R852", "/Q852"}, "Q");
  row("Q852 then R852", {"/Q852", "/R852"}, "Q");
  row("Q852 then Q437", {"/Q852", "/Q437"}, "q");
  row("Q437 then Q852", {"/Q437", "/Q852"}, "q");
  row("R437 then R852", {"/R437", "/R852"}, "r");
  row("HIDE then R437", {"/HIDE", "/R437"}, "rh");
  row("R437 then HIDE", {"/R437", "/HIDE"}, "rh");
  row("Q437 and a word", {"/Q437", "word"}, "q");
  row("word and Q437", {"word", "/Q437"}, "q");
  row("third word ignored", {"/Q437", "/HIDE", "/R852"}, "qh");
  row("switch as third word ignored", {"a", "b", "/Q437"}, "u", "A");
  row("empty first, word second", {"", "word"}, "u", "");
  row("empty first, switch second", {"", "/Q852"}, "Q");
  row("quoted blank alone", {" "}, "");
  row("blanks, tabs, CR and LF", {" \t", "\r\n"}, "");
  row("blank first, word second", {" ", "x"}, "u", " ");
  row("leading blank is no switch", {" /Q852"}, "u", " /Q852");
  row("unknown second names the first", {"/Q85", "/Q437x"}, "u", "/Q85");
  row("hide twice", {"/HIDE", "HIDE"}, "u", "/HIDE");
  row("hide with slash and bare Q852", {"hide", "q852"}, "Qh");
  row("Croatian lower letter raised", {"/q852", "č"}, "Q");
  row("Croatian word logged in 852", {"čžš"}, "u", QByteArray("\xAC\xA6\xE6"));
}

void CommandLineTest::Modes() {
  QFETCH(std::vector<std::string>, args);
  QFETCH(StartMode, expected);
  QFETCH(QByteArray, logged_first);
  std::string first;
  const StartMode got = Decide(args, &first);
  QCOMPARE(Show(got), Show(expected));
  QCOMPARE(got.interactive(),
           !expected.unrecognised && !expected.q437 && !expected.q852 && !expected.r437 && !expected.r852);
  if (expected.unrecognised) {
    QCOMPARE(QByteArray::fromStdString(first), logged_first);
    const std::string item = kv::UnrecognisedSwitchLogItem(first);
    const std::string head = "Parametar " + logged_first.toStdString() + " je nepoznat.\r\n";
    QCOMPARE(QByteArray::fromStdString(item.substr(0, head.size())), QByteArray::fromStdString(head));
  }
}

void CommandLineTest::ArgumentWords() {
  using V = std::vector<std::string>;
  QCOMPARE(kv::CommandWords(V{"korvalt"}), (V{"", ""}));
  QCOMPARE(kv::CommandWords(V{}), (V{"", ""}));
  QCOMPARE(kv::CommandWords(V{"korvalt", "//a", "x", "//b", "y", "z"}), (V{"x", "y"}));
  // The program name is never an argument, even when it looks like a switch.
  QCOMPARE(kv::CommandWords(V{"/Q852", "a"}), (V{"a", ""}));
  // A backslash and quotes inside an already split word are ordinary characters.
  QCOMPARE(kv::CommandWords(V{"k", "a\\b", "\"q\""}), (V{"a\\b", "\"q\""}));
}

void CommandLineTest::NonAsciiArgumentBecomes852() {
  struct Case {
    const char* utf8;
    const char* bytes;
  };
  const Case cases[] = {
      {"abc", "abc"},                      // ASCII unchanged
      {"Šđ", "\xE6\xD0"},                  // letters of 852
      {"ä€", "\x84?"},                     // ä is in 852, the euro sign is not
      {"a\xFF" "b", "a?b"},                // no UTF-8 at all
  };
  for (const Case& c : cases) {
    QCOMPARE(QByteArray::fromStdString(kv::ArgumentBytes(c.utf8)), QByteArray(c.bytes));
  }
}

void CommandLineTest::UnrecognisedTexts() {
  const std::string item = kv::UnrecognisedSwitchLogItem("/X");
  QCOMPARE(QByteArray::fromStdString(item),
           QByteArray("Parametar /X je nepoznat."
                      "\r\nKorvalt mogu\xE6i parametri"
                      "\r\n/Q437 - konverzija 852 u 437"
                      "\r\n/Q852 - konverzija 437 u 852"
                      "\r\n/R437 - reindeksiranje 437"
                      "\r\n/R852 - reindeksiranje 852"
                      "\r\n/HIDE - program nije vidljiv"));
  QCOMPARE(QByteArray::fromStdString(kv::SwitchNoticeText()),
           QByteArray("Korvalt mogu\xC4\x87i parametri"
                      "\r\n\r\n/Q852 - konverzija 437 -> 852"
                      "\r\n/Q437 - konverzija 852 -> 437"
                      "\r\n/R437 - reindeksiranje 437"
                      "\r\n/R852 - reindeksiranje 852"
                      "\r\n/HIDE - program nije vidljiv"
                      "\r\n\r\nProzor \xC4\x87" "e se zatvoriti za 10 sekundi"));
}

void CommandLineTest::Rotation_data() {
  QTest::addColumn<bool>("had_log");
  QTest::addColumn<bool>("had_old");
  QTest::addColumn<QByteArray>("log_after");  // "" when there is no Izlaz.log afterwards
  QTest::addColumn<QByteArray>("old_after");
  QTest::newRow("log only: becomes the old log") << true << false << QByteArray() << QByteArray("new");
  QTest::newRow("both: nothing changes") << true << true << QByteArray("new") << QByteArray("old");
  QTest::newRow("old only: nothing changes") << false << true << QByteArray() << QByteArray("old");
  QTest::newRow("neither") << false << false << QByteArray() << QByteArray();
}

void CommandLineTest::Rotation() {
  QFETCH(bool, had_log);
  QFETCH(bool, had_old);
  QFETCH(QByteArray, log_after);
  QFETCH(QByteArray, old_after);
  kv::testing::TempDir dir;
  if (had_log) kv::testing::WriteFile(dir / "Izlaz.log", "new");
  if (had_old) kv::testing::WriteFile(dir / "Izlaz.old", "old");
  kv::RotateOutputLog(dir.path());
  auto content = [](const std::string& p) {
    return kv::fs::FileExists(p) ? QByteArray::fromStdString(kv::testing::ReadFile(p)) : QByteArray();
  };
  QCOMPARE(content(dir / "Izlaz.log"), log_after);
  QCOMPARE(content(dir / "Izlaz.old"), old_after);
}

void CommandLineTest::ErrorHandlerNobodyInstalls() {
  struct Case {
    int gen, sub;
    const char* notice;
    bool passed_on;
  };
  const Case cases[] = {
      {1, 1012, "BASE Greška 1:1012 Greška argumenta SUBSTR", false},
      {21, 3, "BASE Greška21:   3 Greška argumenta SUBSTR", true},
  };
  kv::testing::NullWindow nobody;  // the notice goes to no screen
  kv::SetNotices(&nobody);
  for (const Case& c : cases) {
    kv::xb::Error e("BASE", c.gen, c.sub, kv::xb::Msg852("Greška argumenta"), "", "SUBSTR");
    QCOMPARE(QString::fromStdString(kv::ErrorHandlerNotice(e)), QString::fromUtf8(c.notice));
    kv::LGRESKA = false;
    bool passed_on = false;
    try {
      kv::MYERRORHANDLER(e);
    } catch (const kv::xb::Error& again) {
      passed_on = again.sub_code == c.sub;
    }
    QCOMPARE(passed_on, c.passed_on);
    QCOMPARE(kv::LGRESKA, !c.passed_on);
  }
  kv::SetNotices(nullptr);
  kv::LGRESKA = false;
  kv::GRESKA();
  QVERIFY(!kv::LGRESKA);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
