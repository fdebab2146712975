// The check's report: for players as text (the verdict first and last), and
// as one JSON object for tools and bug reports.
#pragma once

#include <string>

#include "tools/check/GameFolderCheck.h"

namespace check {

// evidence: whether the text lists the evidence for the facts (the JSON always does).
std::string ReportText(const FolderReport& report, bool evidence);
std::string ReportJson(const FolderReport& report);

// The report file for a bug report: the check's version, each executable's
// size and SHA-256, then the text report with the evidence, with CR LF line
// ends as every text file the project ships.
std::string ReportFile(const FolderReport& report, const std::string& version);

}  // namespace check
