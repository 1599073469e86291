#include "platform/xbase/dbf/dbf_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/base/os_errors.h"

namespace kv::xb::dbf {
namespace {

// A failed read, write or create says its cause; the other faults keep their
// one description whatever errno came with them.
TEST(FaultCatalogue, ReadsWritesAndCreatesSayTheirCause) {
  const struct {
    Fault fault;
    int os_code;
    const char* description;  // UTF-8
  } cases[] = {
      {Fault::kWrite, ENOSPC, "Greška pisanja datoteke: nema mjesta na disku"},
      {Fault::kWrite, EIO, "Greška pisanja datoteke: ulazno-izlazna greška uređaja"},
      {Fault::kWrite, base::os::kQuotaExceeded, "Greška pisanja datoteke: prekoračena je kvota diska"},
      {Fault::kRead, EIO, "Greška čitanja datoteke: ulazno-izlazna greška uređaja"},
      {Fault::kCreate, EACCES, "Datoteka se ne može stvoriti: pristup nije dopušten"},
      {Fault::kCreate, EROFS, "Datoteka se ne može stvoriti: disk je samo za čitanje"},
      {Fault::kWrite, 4242, "Greška pisanja datoteke: sistemska greška 4242"},
      {Fault::kWrite, 0, "Greška pisanja datoteke"},
      {Fault::kOpenFailed, EACCES, "Datoteka se ne može otvoriti"},
      {Fault::kInUse, EWOULDBLOCK, "Datoteka je zauzeta, koristi je drugi program"},
  };
  for (const auto& c : cases) {
    const Error e = MakeError(c.fault, "/d/T.DBF", c.os_code);
    EXPECT_EQ(e.description, Msg852(c.description)) << c.description;
    EXPECT_EQ(e.sub_code, SubCode(c.fault));
    EXPECT_EQ(e.gen_code, GenCode(c.fault));
    EXPECT_EQ(e.os_code, c.os_code);
    EXPECT_EQ(e.filename, "/d/T.DBF");
    EXPECT_EQ(e.subsystem, "DBFNTX");
  }
}

}  // namespace
}  // namespace kv::xb::dbf
