// The reindex job: rebuilds the index files of every table of the grid.
#pragma once

#include <string>

#include "engine/job_window.h"
#include "platform/codepage/codepage.h"

namespace kv {

// Rebuilds in the mode of `page` (CKODSTRANA set to its name).
void SVEREINDEKSIRAJ(JobWindow& window, cp::CodePage page);

}  // namespace kv
