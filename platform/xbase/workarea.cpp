// The table half of the work areas: selecting, opening, packing and closing.
// (Index files are opened and rebuilt in workarea_index.cpp.)
#include "platform/xbase/workarea.h"

#include <array>
#include <exception>

#include "platform/base/table_commit.h"
#include "platform/xbase/dbf/dbf_errors.h"
#include "platform/xbase/workarea_internal.h"

namespace kv::xb {

namespace {

std::array<Area, kMaxAreas>& Areas() {
  static std::array<Area, kMaxAreas> areas;
  return areas;
}

int selected = 1;

}  // namespace

Area& SelectedArea() { return Areas()[static_cast<size_t>(selected - 1)]; }

void Select(int area) {
  if (area < 1 || area > kMaxAreas) {
    dbf::Raise(dbf::Fault::kBadArea, "");
  }
  selected = area;
}

int Selected() { return selected; }

void Use(const std::string& path, std::optional<cp::CodePage> page) {
  CloseArea();
  SelectedArea().table = Table::Open(path, page);
}

bool Used() { return SelectedArea().table != nullptr; }

Table& CurrentTable() {
  Area& area = SelectedArea();
  if (!area.table) dbf::Raise(dbf::Fault::kAreaNotInUse, "");
  return *area.table;
}

void Pack() {
  CurrentTable().Pack();
  // The record numbers changed: the open indexes are built again over the packed table.
  for (auto& order : SelectedArea().orders) order->Rebuild();
}

void CloseArea() {
  Area& area = SelectedArea();
  // The indexes go first: they may still need their table while closing.
  area.orders.clear();
  std::unique_ptr<Table> table = std::move(area.table);
  if (table) table->Close();
}

void CloseAll() {
  // The end of the table work: a rewrite not yet committed is dropped.
  base::DiscardUncommitted();
  const int was = selected;
  std::exception_ptr first;
  for (int i = 1; i <= kMaxAreas; ++i) {
    selected = i;
    try {
      CloseArea();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  selected = was;
  if (first) std::rethrow_exception(first);
}

}  // namespace kv::xb
