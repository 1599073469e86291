// The program's fixed words, as UTF-8. They go to the window as they are and to
// a file through kv::cp::W1250().
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kv::texts {

// A fixed word followed by what it introduces, as one text.
inline std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out += piece;
  return out;
}

// Logs and the error log.
inline constexpr std::string_view kOutputLog = "Izlaz.log";
inline constexpr std::string_view kErrorLog = "kvterr.log";
inline constexpr std::string_view kBaza = "Baza  :";
inline constexpr std::string_view kIndeks = "Indeks:";
inline constexpr std::string_view kGotovoVrijeme = "Gotovo. Vrijeme:";
inline constexpr std::string_view kProvjeraPodataka = "Provjera podataka";
inline constexpr std::string_view kOpenFailure = "Greška otvaranja baze:";
inline constexpr std::string_view kTableFailure = "Greška na bazi:";
inline constexpr std::string_view kOperacija = "Operacija: ";
inline constexpr std::string_view kOpis = "Opis: ";

// Row statuses.
inline constexpr std::string_view kRadim = "Radim";
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kPreskoceno = "Preskočeno";

// Status label 2.
inline constexpr std::string_view kPregledavam = "Pregledavam bazu ...";
inline constexpr std::string_view kPakiram = "Pakiram:";

// Titles.
inline constexpr std::string_view kTitleIdle = "Tresk: 16bit -> 32bit ";
inline constexpr std::string_view kTitleTo437 = "Prebacivanje 852->437";
inline constexpr std::string_view kTitleTo852 = "Prebacivanje 437->852";
inline constexpr std::string_view kTitleCheck = "Provjera ispravnosti baza";
inline constexpr std::string_view kTitleReindexOpen = "Reindeksiranje (";

// Questions and notices.
inline constexpr std::string_view kAskStartAtSelection = "Želiš li započeti od označenog podatka?\n\nRedni broj : ";
inline constexpr std::string_view kAskStartAtFirst = "Želiš li započeti od početka?";
inline constexpr std::string_view kConvertDone = "Gotovo ...\r\n\r\nVrijeme : ";
inline constexpr std::string_view kReindexDone = "Gotovo\r\n\r\nPoruka će se zatvoriti za 10 sekundi.";
inline constexpr std::string_view kCheckClean = "Provjera baza je završila bez grešaka.";
inline constexpr std::string_view kCheckErrors =
    "Postoje greške u bazama.\nGreške su zapisane u kvterr.log.\n"
    "Prilikom idućeg starta provjere datoteka kvterr.log će biti obrisana.";
inline constexpr std::string_view kSearchStart =
    "Korvalt verzija 2.3\nProgram će sada tražiti datoteke što može potrajati...\r\n"
    "Poruka će se zatvoriti za 10 sekundi";
inline constexpr std::string_view kDataFolder =
    "Nalaziš se u DATA direktoriju.\r\nPregledat će se samo taj direktorij (tražio Tolen)";

// The program that shows the error log.
inline constexpr std::string_view kNotepad = "Notepad";

}  // namespace kv::texts
