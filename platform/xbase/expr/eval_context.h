// What an expression sees of the table it runs over: its fields by position,
// the current record's number and deleted mark, the record count and the
// table's alias. The index layer adapts an open table to it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/xbase/core/value.h"

namespace kv::xb {

class EvalContext {
 public:
  virtual ~EvalContext() = default;
  // 1-based position of the field named `upper_name` (ASCII capitals); 0 when
  // the table has no such field.
  virtual int FieldPos(std::string_view upper_name) const = 0;
  // How many fields the table has: the positions are 1 to this.
  virtual int FieldCount() const = 0;
  // The field's value on the current record, as the table gives it (numbers
  // carry their field width and decimals).
  virtual Value FieldGet(int pos) const = 0;
  virtual uint32_t RecNo() const = 0;
  virtual uint32_t RecCount() const = 0;
  virtual bool Deleted() const = 0;
  virtual std::string_view Alias() const = 0;
};

}  // namespace kv::xb
