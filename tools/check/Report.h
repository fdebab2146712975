// The check's report: for players as text (the verdict first and last), and
// as one JSON object for tools and bug reports.
#pragma once

#include <string>

#include "tools/check/GameFolderCheck.h"

namespace check {

// evidence: whether the text lists the evidence for the facts (the JSON always does).
std::string ReportText(const FolderReport& report, bool evidence);
std::string ReportJson(const FolderReport& report);

}  // namespace check
