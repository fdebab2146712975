// The files the module uses, as the stand-ins and the emulated system library
// report them: logged as file-use lines named by what they are (the
// settings file, the dictionary, another file), shown relative to the game
// folder. Uses reported before the log's first line wait for it. The host's
// own dictionary routines report the files they could not open, with why. A
// script can have a file appear at a use (file-write-after-use).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/host/HostRecords.h"
#include "sim/log/FrameLog.h"

class FileUseWatch {
public:
    // Watches the uses under the game folder (a host path) of the edition's module.
    FileUseWatch(const std::string& folder, Edition edition);
    ~FileUseWatch();
    FileUseWatch(const FileUseWatch&) = delete;
    FileUseWatch& operator=(const FileUseWatch&) = delete;

    // From here on uses go to the log, those kept so far first.
    void Start(FrameLog& log);
    // The log is closed: later uses are not logged.
    void Stop() { stopped_ = true; }

    // Runs action right after the count-th use from now that makes a line of
    // the log (a use repeated right after itself makes none). One action waits
    // at a time: a later one takes its place.
    void AfterUses(std::int64_t count, std::function<void()> action);

    // A use of the file at the host path, to the watch while one lives.
    static void Report(std::string path, bool writing, bool opened);
    // A file at the host path that the host's own file routines could not
    // open for reading, and why.
    static void ReportHostFailure(std::string path, const std::string& why);

private:
    struct Use {
        std::string path;
        bool writing;
        bool opened;
        std::string why;
    };
    static void Add(Use use);
    bool Log(const Use& use);

    static FileUseWatch* active_;
    std::string folder_;
    std::string settingsName_;
    std::string dictionaryName_;
    FrameLog* log_ = nullptr;
    bool stopped_ = false;
    std::vector<Use> waiting_;
    std::int64_t usesToAction_ = 0;
    std::function<void()> action_;
};

// A file the module looked for, opened or failed to open, by the path the
// module named it by (narrow, in the system's code page), as the Linux
// stand-ins, the emulated system library and the game process's watch of a
// module's imports report it (the Linux program exports this as
// RadioSliderFileUse): to the watch while one lives.
void ReportModuleFileUse(const char* path, int writing, int opened);
