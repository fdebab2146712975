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

void FileUseWatch::AfterUses(std::int64_t count, std::function<void()> action) {
    usesToAction_ = count;
    action_ = std::move(action);
}

void FileUseWatch::Report(std::string path, bool writing, bool opened) { Add({std::move(path), writing, opened, {}}); }

void FileUseWatch::ReportHostFailure(std::string path, const std::string& why) {
    Add({std::move(path), false, false, why});
}

void FileUseWatch::Add(Use use) {
    if (active_ == nullptr || active_->stopped_) return;
    use.path = WithSlashes(std::move(use.path));
    const std::string prefix = active_->folder_ + "/";
    if (use.path.compare(0, prefix.size(), prefix) == 0) use.path.erase(0, prefix.size());
    if (active_->log_ == nullptr) {
        active_->waiting_.push_back(std::move(use));
        return;
    }
    if (!active_->Log(use) || active_->usesToAction_ == 0 || --active_->usesToAction_ != 0) return;
    // The action may use files itself (as the module's do, on Linux through
    // the same stand-ins): it runs once, and reports nothing of its own.
    const std::function<void()> action = std::move(active_->action_);
    active_->action_ = nullptr;
    FileUseWatch* const watch = active_;
    active_ = nullptr;
    action();
    active_ = watch;
}

bool FileUseWatch::Log(const Use& use) {
    const std::string name = LowerFileName(use.path);
    const char* kind = name == settingsName_ ? "settings" : name == dictionaryName_ ? "dictionary" : "file";
    return log_->FileUse(kind, use.path, use.writing, use.opened, use.why);
}

void ReportModuleFileUse(const char* path, int writing, int opened) {
    if (path == nullptr) return;
    FileUseWatch::Report(SimProcess::HostFilePath(SimProcess::FromNarrowPath(path).c_str()), writing != 0, opened != 0);
}
