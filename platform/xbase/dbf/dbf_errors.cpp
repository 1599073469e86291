#include "platform/xbase/dbf/dbf_errors.h"

#include <cerrno>

#include "platform/base/os_errors.h"

namespace kv::xb::dbf {

namespace {

struct FaultInfo {
  int gen;
  const char* text;  // UTF-8
};

FaultInfo Info(Fault fault) {
  switch (fault) {
    case Fault::kNotFound: return {kEgOpen, "Datoteka ne postoji"};
    case Fault::kInUse: return {kEgOpen, "Datoteka je zauzeta, koristi je drugi program"};
    case Fault::kReadOnly: return {kEgReadOnly, "Datoteka je samo za čitanje"};
    case Fault::kNotRegular: return {kEgOpen, "Nije obična datoteka"};
    case Fault::kOpenFailed: return {kEgOpen, "Datoteka se ne može otvoriti"};
    case Fault::kNotTable: return {kEgCorruption, "Nije DBF tablica ili joj je zaglavlje oštećeno"};
    case Fault::kTruncated: return {kEgCorruption, "Tablica je skraćena"};
    case Fault::kMemoMissing: return {kEgOpen, "Nedostaje memo datoteka"};
    case Fault::kMemoDamaged: return {kEgCorruption, "Memo blok je oštećen"};
    case Fault::kRead: return {kEgRead, "Greška čitanja datoteke"};
    case Fault::kWrite: return {kEgWrite, "Greška pisanja datoteke"};
    case Fault::kCreate: return {kEgCreate, "Datoteka se ne može stvoriti"};
    case Fault::kUncounted: return {kEgCorruption, "Zaglavlje broji manje zapisa nego što ih tablica ima"};
    case Fault::kTooLarge: return {kEgLimit, "Datoteka bi premašila najveću veličinu svog formata"};
    case Fault::kOutOfMemory: return {kEgMem, "Nema dovoljno memorije"};
    case Fault::kIndexDamaged: return {kEgCorruption, "Indeksna datoteka je oštećena"};
    case Fault::kDataType: return {kEgDataType, "Pogrešan tip podatka"};
    case Fault::kDataWidth: return {kEgDataWidth, "Broj ne stane u polje"};
    case Fault::kNoRecord: return {kEgWrite, "Nema tekućeg zapisa"};
    case Fault::kClosed: return {kEgNoTable, "Tablica je zatvorena"};
    case Fault::kCommitDamaged: return {kEgCorruption, "Zapis prekinute izmjene tablice je oštećen"};
    case Fault::kCommitNotOurs:
      return {kEgCorruption, "Zapis prekinute izmjene tablice nije pouzdan, ništa nije dirnuto"};
    case Fault::kCommitUndone:
      return {kEgCorruption, "Prekinuta izmjena tablice je poništena, datoteke su se u međuvremenu promijenile"};
    case Fault::kCommitStuck:
      return {kEgCorruption, "Prekinuta izmjena tablice ne može se ni dovršiti ni poništiti, ništa nije dirnuto"};
    case Fault::kKeyType: return {kEgDataType, "Pogrešan tip ključa indeksa"};
    case Fault::kNoField: return {kEgBound, "Polje ne postoji"};
    case Fault::kBadArea: return {kEgArg, "Pogrešan broj radnog područja"};
    case Fault::kAreaNotInUse: return {kEgNoTable, "Radno područje nije u upotrebi"};
  }
  return {kEgNone, ""};
}

bool SaysItsCause(Fault fault) { return fault == Fault::kRead || fault == Fault::kWrite || fault == Fault::kCreate; }

// The cause of a failed call, as the description's second part (UTF-8).
std::string CauseText(int os_code) {
  switch (os_code) {
    case ENOSPC: return "nema mjesta na disku";
    case base::os::kQuotaExceeded: return "prekoračena je kvota diska";
    case EIO: return "ulazno-izlazna greška uređaja";
    case EFBIG: return "datoteka je prevelika";
    case EROFS: return "disk je samo za čitanje";
    case EACCES:
    case EPERM: return "pristup nije dopušten";
    case ENOENT:
    case ENOTDIR: return "mapa ne postoji";
    case EMFILE:
    case ENFILE: return "previše otvorenih datoteka";
    case ENOMEM: return "nema dovoljno memorije";
    default: return "sistemska greška " + std::to_string(os_code);
  }
}

}  // namespace

int GenCode(Fault fault) { return Info(fault).gen; }
std::string Description(Fault fault) { return Msg852(Info(fault).text); }

Error MakeError(Fault fault, const std::string& path, int os_code) {
  std::string description = Description(fault);
  if (os_code != 0 && SaysItsCause(fault)) description += Msg852(": " + CauseText(os_code));
  Error e(kSubsystem, GenCode(fault), SubCode(fault), std::move(description), path);
  e.WithOsCode(os_code);
  return e;
}

void Raise(Fault fault, const std::string& path, int os_code) { throw MakeError(fault, path, os_code); }

}  // namespace kv::xb::dbf
