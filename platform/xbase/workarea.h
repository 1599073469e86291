// Work areas: the xBase-style surface over the table engine that the jobs call.
//
// One table per area, with the index files opened on it. Everything acts on the
// selected area. Every failure is an xb::Error; after a failed Use() the area is
// empty.
#pragma once

#include <optional>
#include <string>

#include "platform/codepage/codepage.h"

namespace kv::xb {

class Table;

inline constexpr int kMaxAreas = 16;

void Select(int area);  // 1 .. kMaxAreas
int Selected();

// Opens the table at `path` in the selected area: exclusive, reading and
// writing, with its memo file when it has memo fields, no index. What was open
// in the area is closed first. Without a code page the table takes the current
// one; field bytes are never translated either way.
void Use(const std::string& path, std::optional<cp::CodePage> page = std::nullopt);
bool Used();
Table& CurrentTable();  // throws xb::Error (no table) when the area is empty

// Opens an NTX index file on the area's table (exclusive, read and write):
// checks its header, compiles its key and condition, evaluates the key once on
// the current record, makes it the controlling order and goes to its first key.
void SetIndex(const std::string& ntx_path);
// Rebuilds every index open in the area from its stored key and condition,
// ordering keys by the code page current now.
void Reindex();
// Removes deleted records and compacts the memo file.
void Pack();

void CloseArea();  // the selected area
void CloseAll();  // also drops every table rewrite not yet committed

}  // namespace kv::xb
