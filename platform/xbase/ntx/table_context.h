// An open table as the expression evaluator sees it.
#pragma once

#include "platform/xbase/dbf/table.h"
#include "platform/xbase/expr/eval_context.h"

namespace kv::xb::ntx {

class TableContext : public EvalContext {
 public:
  explicit TableContext(Table& table) : table_(&table) {}
  int FieldPos(std::string_view upper_name) const override { return table_->FieldPos(upper_name); }
  int FieldCount() const override { return table_->FieldCount(); }
  Value FieldGet(int pos) const override { return table_->GetField(pos); }
  uint32_t RecNo() const override { return table_->RecNo(); }
  uint32_t RecCount() const override { return table_->RecCount(); }
  bool Deleted() const override { return table_->Deleted(); }
  std::string_view Alias() const override { return table_->alias(); }

 private:
  Table* table_;
};

}  // namespace kv::xb::ntx
