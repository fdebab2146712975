#include "sim/log/FileUseWatch.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "os/SimProcess.h"

namespace {

// A path as the uses are compared: with '/' between its parts (Windows paths have '\\').
std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The file name at the end of a Windows or native path, in lower case.
std::string LowerFileName(const std::string& path) {
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

FileUseWatch* FileUseWatch::active_ = nullptr;

FileUseWatch::FileUseWatch(const std::string& folder, Edition edition)
    : folder_(WithSlashes(folder)),
      settingsName_(LowerFileName(kSimSettingsFile.text)),
      dictionaryName_(LowerFileName(RecordsOf(edition).dictionaryFile)) {
    active_ = this;
}

FileUseWatch::~FileUseWatch() { active_ = nullptr; }

void FileUseWatch::Start(FrameLog& log) {
    log_ = &log;
    for (const Use& use : waiting_) Log(use);
    waiting_.clear();
}

void FileUseWatch::Report(std::string path, bool writing, bool opened) {
    if (active_ == nullptr || active_->stopped_) return;
    Use use{WithSlashes(std::move(path)), writing, opened};
    const std::string prefix = active_->folder_ + "/";
    if (use.path.compare(0, prefix.size(), prefix) == 0) use.path.erase(0, prefix.size());
    if (active_->log_ != nullptr) active_->Log(use);
    else active_->waiting_.push_back(std::move(use));
}

void FileUseWatch::Log(const Use& use) {
    const std::string name = LowerFileName(use.path);
    const char* kind = name == settingsName_ ? "settings" : name == dictionaryName_ ? "dictionary" : "file";
    log_->FileUse(kind, use.path, use.writing, use.opened);
}

void ReportModuleFileUse(const char* path, int writing, int opened) {
    if (path == nullptr) return;
    FileUseWatch::Report(SimProcess::HostFilePath(path), writing != 0, opened != 0);
}
