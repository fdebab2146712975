// The files the module uses, as the stand-ins and the emulated system library
// report them: logged as file-use lines named by what they are (the
// settings file, the dictionary, another file), shown relative to the game
// folder. Uses reported before the log's first line wait for it.
#pragma once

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

    // A use of the file at the host path, to the watch while one lives.
    static void Report(std::string path, bool writing, bool opened);

private:
    struct Use {
        std::string path;
        bool writing;
        bool opened;
    };
    void Log(const Use& use);

    static FileUseWatch* active_;
    std::string folder_;
    std::string settingsName_;
    std::string dictionaryName_;
    FrameLog* log_ = nullptr;
    bool stopped_ = false;
    std::vector<Use> waiting_;
};

// A file the module looked for, opened or failed to open, by the path the
// module named it by, as the Linux stand-ins, the emulated system library and
// the game process's watch of a module's imports report it (the Linux program
// exports this as RadioSliderFileUse): to the watch while one lives.
void ReportModuleFileUse(const char* path, int writing, int opened);
