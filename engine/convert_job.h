// The conversion job: walks the grid from a start row and converts the Croatian
// letters of every table's character and memo fields to the target form.
#pragma once

#include <string>
#include <string_view>

#include "engine/job_window.h"
#include "platform/codepage/codepage.h"

namespace kv {

// The field names that are never converted, each between bars.
inline constexpr std::string_view kSkipFields =
    "|D_UPIS|D_PROM|O_PROM|D_VALUTA|DATUM|DAT_R|DAT_U|DATUM_O|ROK_PLAC|RBR|R_DATUM|P_DATUM|U_DATUM|"
    "UL_DATUM|OD_DATUM|RBR|RBR_UL|RBR_IZ|RBA|DAT_OD|DAT_DO|DAT_DVO|DAT_IZR|DAT_PPL|DAT_OTP|DNEVNIK|"
    "VALUTA|ZAD_UPL|ZAD_DAT|NAJ_DAT|SAT|SAT_O|SAT_R|ZPR_DAT|V_DATUM|UL_RBR|SMJER|AKTIVAN_D|RATA|JEDINICA|";

// True for the tables the job never opens: paths ending in KL__STAT.DBF,
// GL__STAT.DBF, PRINTER.DBF or PROGRAM.DBF, compared byte for byte.
bool IsSkippedTable(const std::string& path);

// target 852: 7-bit text becomes code page 852 text; 437: the reverse.
// A close of the window while a converted table is in hand takes effect once
// that table is packed and reindexed (see engine/exit_control.h).
void RADI(JobWindow& window, cp::CodePage target);
// The same with only some parts of the pipeline behind the window (for the
// measurements of what each is worth).
struct PipelineStages;
void RADI(JobWindow& window, cp::CodePage target, const PipelineStages& stages);

}  // namespace kv
