#include "engine/keyfuncs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "platform/base/coding.h"
#include "platform/codepage/codepage.h"
#include "platform/testing/temp_dir.h"
#include "platform/xbase/core/error.h"
#include "platform/xbase/core/function_registry.h"
#include "platform/xbase/expr/eval_context.h"
#include "platform/xbase/expr/expression.h"

namespace kv {
namespace {

using xb::Value;
using Fn = std::function<Value(const std::vector<Value>&)>;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Every test starts from the state start-up leaves and puts it back.
class KeyFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode_ = CKODSTRANA;
    saved_page_ = cp::Current();
  }
  void TearDown() override {
    CKODSTRANA = saved_mode_;
    cp::SetCurrent(saved_page_);
  }
  static void Mode(const char* ckodstrana, cp::CodePage page) {
    CKODSTRANA = ckodstrana;
    cp::SetCurrent(page);
  }
  static std::string Call(const Fn& fn, const std::string& text) { return fn({Value::Char(text)}).str(); }

 private:
  std::string saved_mode_;
  cp::CodePage saved_page_ = cp::CodePage::k437;
};

struct KeyCase {
  const char* name;
  std::string in;
  std::string key;
};

TEST_F(KeyFunctionsTest, AlIndexExamples) {
  const KeyCase cases[] = {
      {"čačak in 7-bit", "^a~ak", "\x43\x40\x43\x40\x4D"},
      {"zebra", "zebra", "\x5D\x47\x41\x54\x40"},
      {"Zebra", "Zebra", "\x5D\x47\x41\x54\x40"},
      {"S and an 852 š", "S\xE7", "\x55\xE7"},
      {"zero as third byte", std::string("ab\0cd", 5), "\x40\x41"},
      {"zero first", std::string("\0a", 2), ""},
      {"empty", "", ""},
      {"blanks digits punctuation pass", " 09?", " 09?"},
      {"low line, DEL and high bytes pass", "_\x7F\x80\xFF", "_\x7F\x80\xFF"},
      {"at sign and grave are Ž", "@`", "\x5E\x5E"},
      {"memo-like text with CR LF", "a\r\nb", "\x40\r\n\x41"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(Call(AL_INDEX, c.in)), Hex(c.key));
    EXPECT_EQ(Hex(AlIndexKey(c.in)), Hex(c.key));
  }
}

TEST_F(KeyFunctionsTest, AlIndexMapsEveryByteByItsTable) {
  const std::string row = "\x5E\x40\x41\x42\x45\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F\x50\x51"
                          "\x52\x53\x54\x55\x57\x58\x59\x5A\x5B\x5C\x5D\x56\x46\x44\x43";
  ASSERT_EQ(row.size(), 31u);
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    char want = static_cast<char>(b);
    if (b >= 0x40 && b <= 0x5E) want = row[b - 0x40];
    if (b >= 0x60 && b <= 0x7E) want = row[b - 0x60];
    EXPECT_EQ(AlIndexKey(std::string(1, static_cast<char>(b))), std::string(1, want));
  }
}

TEST_F(KeyFunctionsTest, AlIndexUsesTheLengthModulo151) {
  const struct {
    size_t length;
    size_t used;
  } cases[] = {{1, 1}, {150, 150}, {151, 0}, {152, 1}, {200, 49}, {301, 150}, {302, 0}, {303, 1}, {453, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('0' + i % 10);  // digits pass unchanged
    const std::string key = Call(AL_INDEX, text);
    EXPECT_EQ(key.size(), c.used);
    EXPECT_EQ(key, text.substr(0, c.used));
  }
}

TEST_F(KeyFunctionsTest, ElevenWordsSortInCroatianOrder) {
  // Car Čep Ćup Dan Đak Eva Sunce Šuma Tata Zub Žaba, in the 7-bit form.
  const std::vector<std::string> expected = {"Car", "^ep", "]up", "Dan", "\\ak", "Eva",
                                             "Sunce", "[uma", "Tata", "Zub", "@aba"};
  for (const auto& permute : std::vector<std::function<void(std::vector<std::string>&)>>{
           [](auto& w) { std::reverse(w.begin(), w.end()); },
           [](auto& w) { std::rotate(w.begin(), w.begin() + 5, w.end()); },
           [](auto& w) {  // in small letters
             for (auto& s : w) s[0] = static_cast<char>(s[0] | 0x20);
           }}) {
    std::vector<std::string> words = expected;
    permute(words);
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
      return AlIndexKey(a) < AlIndexKey(b);  // unsigned bytes: the 437 index order
    });
    for (size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(AlIndexKey(words[i]), AlIndexKey(expected[i])) << i;
    }
  }
}

TEST_F(KeyFunctionsTest, NonTextGivesTheEmptyKeyWhereNothingFails) {
  const std::vector<std::vector<Value>> args = {
      {},
      {Value()},
      {Value::Num(12)},
      {Value::Dat(xb::Date::FromYmd(2024, 1, 31))},
      {Value::Log(true)},
      {Value::Arr({Value::Char("a")})},
  };
  Mode("437", cp::CodePage::k437);
  for (size_t i = 0; i < args.size(); ++i) {
    SCOPED_TRACE(i);
    const Value al = AL_INDEX(args[i]);
    ASSERT_EQ(al.type(), xb::Type::kCharacter);
    EXPECT_EQ(al.str(), "");
    const Value yu = YU_INDEX(args[i]);
    ASSERT_EQ(yu.type(), xb::Type::kCharacter);
    EXPECT_EQ(yu.str(), "");
  }
}

TEST_F(KeyFunctionsTest, MemoValuesAreTexts) {
  Mode("437", cp::CodePage::k437);
  EXPECT_EQ(AL_INDEX({Value::Memo("zebra")}).str(), "\x5D\x47\x41\x54\x40");
  EXPECT_EQ(C2C({Value::Memo("^a")}).str(), "Ca");
}

struct YuCase {
  const char* name;
  const char* mode;
  cp::CodePage page;
  std::string in;
  std::string key;
};

TEST_F(KeyFunctionsTest, YuIndexFollowsTheModeAndTheCurrentPage) {
  const YuCase cases[] = {
      {"852 čačak under 852", "852", cp::CodePage::k852, "\x9F" "a\x9F" "ak", "\xAC" "A\xAC" "AK"},
      {"852 čačak under 437", "852", cp::CodePage::k437, "\x9F" "a\x9F" "ak", "\x9F" "A\x9F" "AK"},
      {"852 ä under 852", "852", cp::CodePage::k852, "\x84", "\x84"},
      {"852 ä under 437", "852", cp::CodePage::k437, "\x84", "\x84"},
      {"852 all five small letters", "852", cp::CodePage::k852, "\x9F\x86\xD0\xE7\xA7", "\xAC\x8F\xD1\xE6\xA6"},
      {"852 7-bit text stays punctuation", "852", cp::CodePage::k852, "^a~ak", "^A~AK"},
      {"852 long text is not cut", "852", cp::CodePage::k852, std::string(151, 'a'), std::string(151, 'A')},
      {"437 is the AL_INDEX key", "437", cp::CodePage::k437, "^a~ak", "\x43\x40\x43\x40\x4D"},
      {"437 key of 852 bytes under 437", "437", cp::CodePage::k437, "S\xE7", "\x55\xE7"},
      {"437 key raised by 852 when 852 is current", "437", cp::CodePage::k852, "S\xE7", "\x55\xE6"},
      {"437 cuts at 151", "437", cp::CodePage::k437, std::string(151, 'a'), ""},
      {"only exactly 437 is 437 mode", "437 ", cp::CodePage::k437, "^a", "^A"},
      {"an empty mode is 852 mode", "", cp::CodePage::k852, "\x9F", "\xAC"},
  };
  for (const YuCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mode(c.mode, c.page);
    const std::string in = c.in;
    EXPECT_EQ(Hex(Call(YU_INDEX, in)), Hex(c.key));
    EXPECT_EQ(in, c.in);
  }
}

TEST_F(KeyFunctionsTest, FoldingExamples) {
  const struct {
    const char* name;
    Fn fn;
    std::string in, out;
  } cases[] = {
      {"C2C Čačak in 852", C2C, "\xAC" "a\x9F" "ak", "Cacak"},
      {"C2C Čačak in 7-bit", C2C, "^a~ak", "Cacak"},
      {"C2C all twenty", C2C, "\xE6\xD1\xAC\x8F\xA6\xE7\xD0\x9F\x86\xA7[\\^]@{|~}`", "SDCCZsdcczSDCCZsdccz"},
      {"C2C keeps other bytes", C2C, std::string("\x8E\x84_\0", 4), std::string("\x8E\x84_\0", 4)},
      {"C2W Čačak in 7-bit", C2W, "^a~ak", "\xC8" "a\xE8" "ak"},
      {"C2W keeps the 852 č", C2W, "\x9F", "\x9F"},
      {"C2W all ten", C2W, "[\\^]@{|~}`", "\x8A\xD0\xC8\xC6\x8E\x9A\xF0\xE8\xE6\x9E"},
      {"C2W keeps zero bytes", C2W, std::string("\0@\0", 3), std::string("\0\x8E\0", 3)},
      {"C2C empty", C2C, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(Call(c.fn, c.in)), Hex(c.out));
  }
  EXPECT_EQ(FoldToAscii("\xAC" "a"), "Ca");
  EXPECT_EQ(SevenBitToW1250("^a"), "\xC8" "a");
}

TEST_F(KeyFunctionsTest, FoldingsChangeExactlyTheirBytes) {
  const std::map<int, int> c2c = {{0xE6, 'S'}, {0xD1, 'D'}, {0xAC, 'C'}, {0x8F, 'C'}, {0xA6, 'Z'},
                                  {0xE7, 's'}, {0xD0, 'd'}, {0x9F, 'c'}, {0x86, 'c'}, {0xA7, 'z'},
                                  {0x5B, 'S'}, {0x5C, 'D'}, {0x5E, 'C'}, {0x5D, 'C'}, {0x40, 'Z'},
                                  {0x7B, 's'}, {0x7C, 'd'}, {0x7E, 'c'}, {0x7D, 'c'}, {0x60, 'z'}};
  const std::map<int, int> c2w = {{0x5B, 0x8A}, {0x5C, 0xD0}, {0x5E, 0xC8}, {0x5D, 0xC6}, {0x40, 0x8E},
                                  {0x7B, 0x9A}, {0x7C, 0xF0}, {0x7E, 0xE8}, {0x7D, 0xE6}, {0x60, 0x9E}};
  std::string all(256, '\0');
  for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
  const struct {
    const char* name;
    Fn fn;
    const std::map<int, int>& table;
  } cases[] = {{"C2C", C2C, c2c}, {"C2W", C2W, c2w}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Call(c.fn, all);
    ASSERT_EQ(out.size(), 256u);
    for (int b = 0; b < 256; ++b) {
      const auto it = c.table.find(b);
      EXPECT_EQ(static_cast<unsigned char>(out[b]), it == c.table.end() ? b : it->second) << "byte " << b;
    }
  }
}

struct ErrorCase {
  const char* name;
  Fn fn;
  std::vector<Value> args;
  const char* operation;
  int sub_code;
  std::vector<Value> error_args;
};

TEST_F(KeyFunctionsTest, NonTextArgumentErrors) {
  const Value num = Value::Num(7);
  const Value date = Value::Dat(xb::Date::FromYmd(2013, 12, 30));
  const Value yes = Value::Log(true);
  const ErrorCase cases[] = {
      {"YU_INDEX number", YU_INDEX, {num}, "UPPER", 1102, {num}},
      {"YU_INDEX date", YU_INDEX, {date}, "UPPER", 1102, {date}},
      {"YU_INDEX logical", YU_INDEX, {yes}, "UPPER", 1102, {yes}},
      {"YU_INDEX NIL", YU_INDEX, {Value()}, "UPPER", 1102, {Value()}},
      {"YU_INDEX no argument", YU_INDEX, {}, "UPPER", 1102, {Value()}},
      {"C2C number", C2C, {num}, "STRTRAN", 1126, {num, Value::Char("\x9F"), Value::Char("c")}},
      {"C2C no argument", C2C, {}, "STRTRAN", 1126, {Value(), Value::Char("\x9F"), Value::Char("c")}},
      {"C2W date", C2W, {date}, "STRTRAN", 1126, {date, Value::Char("~"), Value::Char("\xE8")}},
      {"C2W logical", C2W, {yes}, "STRTRAN", 1126, {yes, Value::Char("~"), Value::Char("\xE8")}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // C2C and C2W fail in either mode; YU_INDEX only in 852 mode.
    for (cp::CodePage page : {cp::CodePage::k852, cp::CodePage::k437}) {
      Mode("852", page);
      try {
        c.fn(c.args);
        ADD_FAILURE() << "no error";
      } catch (const xb::Error& e) {
        EXPECT_EQ(e.subsystem, "BASE");
        EXPECT_EQ(e.gen_code, xb::kEgArg);
        EXPECT_EQ(e.sub_code, c.sub_code);
        EXPECT_EQ(e.operation, c.operation);
        EXPECT_EQ(e.description, "Gre\xE7ka argumenta");  // code page 852
        EXPECT_EQ(e.filename, "");
        EXPECT_TRUE(e.has_args);
        EXPECT_EQ(e.args, c.error_args);
      }
    }
  }
  Mode("437", cp::CodePage::k437);
  EXPECT_THROW(C2C({num}), xb::Error);
  EXPECT_THROW(C2W({num}), xb::Error);
  EXPECT_NO_THROW(YU_INDEX({num}));
}

TEST_F(KeyFunctionsTest, ExtraArgumentsAreIgnored) {
  Mode("852", cp::CodePage::k852);
  EXPECT_EQ(YU_INDEX({Value::Char("a"), Value::Num(1)}).str(), "A");
  EXPECT_EQ(AL_INDEX({Value::Char("a"), Value::Num(1)}).str(), "\x40");
  EXPECT_EQ(C2C({Value::Char("^"), Value::Num(1)}).str(), "C");
}

TEST_F(KeyFunctionsTest, ExpressionsReachExactlyTheFourByNameInAnyCase) {
  RegisterPublicFunctions();
  Mode("852", cp::CodePage::k852);
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"YU_INDEX", "\x9F" "a", "\xAC" "A"}, {"yu_index", "a", "A"},  {"Al_Index", "^a", "\x43\x40"},
      {"al_index", "z", "\x5D"},            {"C2C", "\xAC", "C"},    {"c2c", "^", "C"},
      {"C2W", "^", "\xC8"},                 {"c2W", "\x9F", "\x9F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const xb::PublicFunction* fn = xb::FindFunction(c.name);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(Hex((*fn)({Value::Char(c.in)}).str()), Hex(c.out));
  }
  // Errors pass through the registry unchanged.
  EXPECT_THROW((*xb::FindFunction("c2c"))({Value::Num(1)}), xb::Error);
  for (const char* private_name : {"KORVALT", "YUSK2LATIN", "YUSK2W", "W2YUSK", "korvalt"}) {
    EXPECT_EQ(xb::FindFunction(private_name), nullptr) << private_name;
  }
}

// The reference engine's indexes over the golden tables: every key it stored
// is the key these functions compute for that record's NAZIV.

// NAZIV of every record of a golden DBF, by record number from 1.
std::vector<std::string> ReadNaziv(const std::string& dbf_path) {
  const std::string dbf = kv::testing::ReadFile(dbf_path);
  const size_t records = base::DecodeLe32(dbf, 4);
  const size_t header = base::DecodeLe16(dbf, 8);
  const size_t record = base::DecodeLe16(dbf, 10);
  size_t offset = 1;  // after the deletion flag
  size_t width = 0;
  for (size_t at = 32; at + 32 <= header && dbf[at] != '\r'; at += 32) {
    const std::string name = dbf.substr(at, 11).c_str();
    const size_t len = static_cast<unsigned char>(dbf[at + 16]);
    if (name == "NAZIV") {
      width = len;
      break;
    }
    offset += len;
  }
  std::vector<std::string> out;
  if (width == 0) return out;
  for (size_t r = 0; r < records; ++r) out.push_back(dbf.substr(header + r * record + offset, width));
  return out;
}

std::vector<std::pair<size_t, std::string>> ReadWalk(const std::string& path) {
  std::vector<std::pair<size_t, std::string>> walk;
  std::istringstream in(kv::testing::ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string key;
    for (size_t i = tab + 1; i + 1 < line.size(); i += 2) {
      key += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
    walk.emplace_back(std::stoul(line.substr(0, tab)), key);
  }
  return walk;
}

struct GoldenCase {
  const char* set;
  const char* table;
  const char* index;
  const char* function;
  const char* mode;
  cp::CodePage page;
};

class GoldenKeysTest : public KeyFunctionsTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenKeysTest, KeysMatchTheReferenceIndex) {
  const GoldenCase& c = GetParam();
  RegisterPublicFunctions();
  Mode(c.mode, c.page);
  const std::string dir = kv::testing::GoldenDir(c.set) + "/";
  const std::vector<std::string> naziv = ReadNaziv(dir + c.table);
  const auto walk = ReadWalk(dir + c.index);
  ASSERT_FALSE(naziv.empty());
  ASSERT_EQ(walk.size(), naziv.size());
  const xb::PublicFunction* fn = xb::FindFunction(c.function);
  ASSERT_NE(fn, nullptr);
  for (const auto& [recno, stored] : walk) {
    ASSERT_LE(recno, naziv.size());
    std::string key = (*fn)({Value::Char(naziv[recno - 1])}).str();
    key.resize(stored.size(), ' ');  // the index pads short keys with blanks
    ASSERT_EQ(Hex(key), Hex(stored)) << "record " << recno;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, GoldenKeysTest,
    ::testing::Values(GoldenCase{"cp437", "KUPCI.DBF", "KUPCI_AL.walk", "AL_INDEX", "437", cp::CodePage::k437},
                      GoldenCase{"cp437", "KUPCI.DBF", "KUPCI_YU.walk", "YU_INDEX", "437", cp::CodePage::k437},
                      GoldenCase{"cp437", "KUPCI.DBF", "KUPCI_CC.walk", "C2C", "437", cp::CodePage::k437},
                      GoldenCase{"cp437", "KUPCI.DBF", "KUPCI_CW.walk", "C2W", "437", cp::CodePage::k437},
                      GoldenCase{"cp852", "KUPCI.DBF", "KUPCI_YU.walk", "YU_INDEX", "852", cp::CodePage::k852},
                      GoldenCase{"cp852", "KUPCI.DBF", "KUPCI_AL.walk", "AL_INDEX", "852", cp::CodePage::k852},
                      GoldenCase{"cp852", "KUPCI.DBF", "KUPCI_CC.walk", "C2C", "852", cp::CodePage::k852},
                      GoldenCase{"fpt", "KUPCI.DBF", "KUPCI_YU.walk", "YU_INDEX", "437", cp::CodePage::k437},
                      GoldenCase{"big", "VELIKA.DBF", "VELIKA_YU.walk", "YU_INDEX", "437", cp::CodePage::k437},
                      GoldenCase{"big852", "VELIKA.DBF", "VELIKA_YU.walk", "YU_INDEX", "852", cp::CodePage::k852}),
    [](const auto& info) { return std::string(info.param.set) + "_" + info.param.function; });

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// One text field NAZIV, enough to bind a key.
class OneFieldContext : public xb::EvalContext {
 public:
  int FieldPos(std::string_view name) const override { return name == "NAZIV" ? 1 : 0; }
  int FieldCount() const override { return 1; }
  Value FieldGet(int) const override { return Value::Char("Car"); }
  uint32_t RecNo() const override { return 1; }
  uint32_t RecCount() const override { return 1; }
  bool Deleted() const override { return false; }
  std::string_view Alias() const override { return "KUPCI"; }
};

// A rebuild takes a key straight from the record bytes only where the function
// really is a byte map in the state of the moment; the map must then be the
// function's own result for every byte.
TEST_F(KeyFunctionsTest, ByteMapKeysAreExactlyTheFunctionsOwn) {
  RegisterPublicFunctions();
  struct Case {
    const char* key;
    const char* mode;
    cp::CodePage page;
    bool direct;
  } cases[] = {
      {"YU_INDEX(NAZIV)", "852", cp::CodePage::k852, true},
      {"YU_INDEX(NAZIV)", "852", cp::CodePage::k437, true},
      {"YU_INDEX(NAZIV)", "437", cp::CodePage::k437, false},
      {"AL_INDEX(NAZIV)", "852", cp::CodePage::k852, false},
      {"c2c(naziv)", "437", cp::CodePage::k437, true},
      {"C2W(NAZIV)", "852", cp::CodePage::k852, true},
      {"YU_INDEX(NAZIV+'')", "852", cp::CodePage::k852, false},
  };
  OneFieldContext ctx;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " in " + c.mode);
    Mode(c.mode, c.page);
    xb::Expression key = xb::Expression::Compile(c.key);
    key.Bind(ctx);
    const xb::Expression::FieldMap map = key.AsFieldMap();
    EXPECT_EQ(map.field_pos > 0, c.direct);
    if (map.field_pos == 0) continue;
    const std::string name = std::string(c.key).substr(0, std::string(c.key).find('('));
    const xb::PublicFunction* fn = xb::FindFunction(name);
    ASSERT_NE(fn, nullptr);
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, char(b));
      ASSERT_EQ(std::string(1, char(map.map[size_t(b)])), (*fn)({Value::Char(one)}).str()) << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace kv
