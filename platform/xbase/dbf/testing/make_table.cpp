#include "platform/xbase/dbf/testing/make_table.h"

#include "platform/base/coding.h"
#include "platform/testing/temp_dir.h"

namespace kv::xb::testing {

dbf::FieldDesc Fd(const char* name, char type, uint32_t len, uint8_t dec) {
  dbf::FieldDesc f;
  f.name = name;
  f.type = type;
  f.len = len;
  f.dec = dec;
  return f;
}

void MakeTable(const std::string& path, uint8_t version, const std::vector<dbf::FieldDesc>& fields,
               const std::vector<std::string>& records, const std::vector<bool>& deleted, uint32_t fpt_block) {
  std::string bytes =
      dbf::BuildHeader(version, fields, static_cast<uint32_t>(records.size()), 2026, 12, 15);
  for (size_t i = 0; i < records.size(); ++i) {
    bytes += i < deleted.size() && deleted[i] ? dbf::kDeletedMark : dbf::kLive;
    bytes += records[i];
  }
  bytes += dbf::kEndOfFile;
  kv::testing::WriteFile(path, bytes);
  bool memo = false;
  for (const auto& f : fields) memo = memo || f.type == 'M';
  if (!memo) return;
  const std::string stem = path.substr(0, path.rfind('.'));
  if (version == dbf::kVersionFpt) {
    std::string m(1024, '\0');
    const uint32_t next = (1024 + fpt_block - 1) / fpt_block;
    base::EncodeBe32(m, 0, next);
    base::EncodeBe16(m, 6, static_cast<uint16_t>(fpt_block));
    m.resize(next * fpt_block, '\0');
    kv::testing::WriteFile(stem + ".FPT", m);
  } else {
    std::string m(512, '\0');
    m[0] = 1;
    m[5] = 2;
    kv::testing::WriteFile(stem + ".DBT", m);
  }
}

}  // namespace kv::xb::testing
