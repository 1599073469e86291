#include "platform/xbase/dbf/dbf_errors.h"

namespace kv::xb::dbf {

namespace {

struct FaultInfo {
  int gen;
  int sub;
  const char* text;  // UTF-8
};

FaultInfo Info(Fault fault) {
  switch (fault) {
    case Fault::kNotFound: return {kEgOpen, 1001, "Datoteka ne postoji"};
    case Fault::kInUse: return {kEgOpen, 1002, "Datoteka je zauzeta, koristi je drugi program"};
    case Fault::kReadOnly: return {kEgReadOnly, 1003, "Datoteka je samo za čitanje"};
    case Fault::kNotRegular: return {kEgOpen, 1004, "Nije obična datoteka"};
    case Fault::kOpenFailed: return {kEgOpen, 1005, "Datoteka se ne može otvoriti"};
    case Fault::kNotTable: return {kEgCorruption, 1006, "Nije DBF tablica ili joj je zaglavlje oštećeno"};
    case Fault::kTruncated: return {kEgCorruption, 1007, "Tablica je skraćena"};
    case Fault::kUncounted: return {kEgCorruption, 1013, "Zaglavlje broji manje zapisa nego što ih tablica ima"};
    case Fault::kMemoMissing: return {kEgOpen, 1008, "Nedostaje memo datoteka"};
    case Fault::kMemoDamaged: return {kEgCorruption, 1009, "Memo blok je oštećen"};
    case Fault::kRead: return {kEgRead, 1010, "Greška čitanja datoteke"};
    case Fault::kWrite: return {kEgWrite, 1011, "Greška pisanja datoteke"};
    case Fault::kCreate: return {kEgCreate, 1012, "Datoteka se ne može stvoriti"};
    case Fault::kTooLarge: return {kEgLimit, 1014, "Datoteka bi premašila najveću veličinu svog formata"};
    case Fault::kDataType: return {kEgDataType, 1020, "Pogrešan tip podatka"};
    case Fault::kDataWidth: return {kEgDataWidth, 1021, "Broj ne stane u polje"};
    case Fault::kNoRecord: return {kEgWrite, 1022, "Nema tekućeg zapisa"};
    case Fault::kClosed: return {kEgNoTable, 1023, "Tablica je zatvorena"};
    case Fault::kCommitDamaged:
      return {kEgCorruption, 1024, "Zapis prekinute izmjene tablice je oštećen"};
  }
  return {kEgNone, 0, ""};
}

}  // namespace

int SubCode(Fault fault) { return Info(fault).sub; }
int GenCode(Fault fault) { return Info(fault).gen; }
std::string Description(Fault fault) { return Msg852(Info(fault).text); }

Error MakeError(Fault fault, const std::string& path, int os_code) {
  const FaultInfo info = Info(fault);
  Error e(kSubsystem, info.gen, info.sub, Msg852(info.text), path);
  e.WithOsCode(os_code);
  return e;
}

void Raise(Fault fault, const std::string& path, int os_code) { throw MakeError(fault, path, os_code); }

}  // namespace kv::xb::dbf
