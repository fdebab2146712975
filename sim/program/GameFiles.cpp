#include "sim/program/GameFiles.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <system_error>
#include <utility>
#include <vector>

#include "os/FileWriting.h"
#include "os/SimProcess.h"
#include "os/SystemPath.h"

namespace {

// A path as text for messages (UTF-8 on every platform).
std::string Shown(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool SameNameAnyCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The other entries of the file's folder whose names differ from its own only
// in letter case, in byte order.
std::vector<std::string> CaseTwins(const std::filesystem::path& file) {
    std::vector<std::string> twins;
    const std::string name = Shown(file.filename());
    std::error_code code;
    for (std::filesystem::directory_iterator entry(file.parent_path(), code), end; !code && entry != end;
         entry.increment(code)) {
        const std::string other = Shown(entry->path().filename());
        if (other != name && SameNameAnyCase(other, name)) twins.push_back(other);
    }
    std::sort(twins.begin(), twins.end());
    return twins;
}

}  // namespace

void GuardModuleFiles(const std::filesystem::path& folder, fileio::InputGuard* inputs) {
    inputs->AddFoundInAnyCase("the module's settings file",
                              SimProcess::HostFilePath((Shown(folder) + "\\" + kSimSettingsFile.text).c_str()));
    for (Edition edition : kEditions)
        inputs->AddFoundInAnyCase(
            std::string("the ") + EditionName(edition) + " module's icon dictionary",
            SimProcess::HostFilePath((Shown(folder) + "\\" + RecordsOf(edition).dictionaryFile).c_str()));
}

GameFiles::GameFiles(std::filesystem::path folder, std::string scriptName, Edition edition)
    : folder_(std::move(folder)), scriptName_(std::move(scriptName)), edition_(edition) {}

// A game file's path as the host's reads find it: each part that names an
// existing file or folder in another letter case takes that entry's spelling,
// as Windows finds files, so that a write edits the file the module reads.
// One of the module's own files (its settings file, its dictionary), named in
// any letter case, is looked up as the module spells it: where two files
// differ only in letter case (on Linux), that is the one the module reads.
std::filesystem::path GameFiles::File(const std::string& relative) const {
    std::string spelt = relative;
    for (const char* ownFile : {kSimSettingsFile.text, RecordsOf(edition_).dictionaryFile}) {
        std::string own = ownFile;
        std::replace(own.begin(), own.end(), '\\', '/');
        if (SameNameAnyCase(own, relative)) spelt = own;
    }
    return fileio::PathOf(SimProcess::HostFilePath((Shown(folder_) + "/" + spelt).c_str()));
}

// Warns of files that differ from the one a command edits only in letter
// case: Windows would hold one of them, and the module reads only this one.
void GameFiles::WarnOfCaseTwins(const std::filesystem::path& file, int line) const {
    const std::vector<std::string> twins = CaseTwins(file);
    if (twins.empty()) return;
    std::string others;
    for (const std::string& twin : twins) others += (others.empty() ? "" : ", ") + twin;
    std::cerr << "radio-slider-sim: warning: " << scriptName_ << ":" << line << ": " << Shown(file.parent_path())
              << " holds " << others << " beside " << Shown(file.filename())
              << ", differing only in letter case; this command uses " << Shown(file.filename())
              << ", the one the module's reads find\n";
}

bool GameFiles::Write(const std::string& relative, const std::string& text, int line, std::string* why) const {
    const std::filesystem::path file = File(relative);
    WarnOfCaseTwins(file, line);
    std::string reason;
    if (WriteWholeFile(file, text, &reason)) return true;
    *why = "cannot write " + Shown(file) + ": " + reason;
    return false;
}

bool GameFiles::Delete(const std::string& relative, int line, std::string* why) const {
    const std::filesystem::path file = File(relative);
    WarnOfCaseTwins(file, line);
    std::error_code code;
    if (std::filesystem::is_directory(file, code)) {
        *why = Shown(file) + " is a folder";
        return false;
    }
    std::filesystem::remove(file, code);  // deleting a missing file is no error
    if (!code) return true;
    *why = "cannot delete " + Shown(file) + ": " + code.message();
    return false;
}
