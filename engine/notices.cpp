#include "engine/notices.h"

#include <stdexcept>

namespace kv {

namespace {

Notices* g_notices = nullptr;

}  // namespace

void SetNotices(Notices* notices) { g_notices = notices; }

Notices& GetNotices() {
  // A box nobody installed could only pretend to have been answered.
  if (g_notices == nullptr) throw std::logic_error("no notices installed");
  return *g_notices;
}

}  // namespace kv
