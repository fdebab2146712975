// The stage a script's commands run on in the program: the simulated host,
// the frame log, the loaded module and the game folder's files.
#pragma once

#include <string>
#include <utility>

#include "sim/host/SimHost.h"
#include "sim/log/FileUseWatch.h"
#include "sim/log/FrameLog.h"
#include "sim/program/GameFiles.h"
#include "sim/program/LoadedModule.h"
#include "sim/script/Script.h"

class ScriptRun final : public ScriptStage {
public:
    ScriptRun(SimHost& host, FrameLog& log, FileUseWatch& watch, LoadedModule& module, const GameFiles& files,
              std::string background)
        : host_(host), log_(log), watch_(watch), module_(module), files_(files), background_(std::move(background)) {}

    // Whether the module has stopped the run.
    bool ModuleFailed() const { return !module_.Failure().empty(); }
    // Why a write armed by file-write-after-use failed when its use came
    // ("LINE: message", the line of its command), once; else empty.
    std::string TakeArmedWriteFailure() { return std::exchange(armedWriteFailure_, {}); }

    SimHost& Host() override { return host_; }
    void StartRenderer() override;
    void StopRenderer() override;
    void RunFrames(std::int64_t count) override;
    void FreeModule() override;
    bool WriteGameFile(const ScriptCommand& command, std::string* why) override;
    bool WriteGameFileAfterUses(const ScriptCommand& command, std::string* why) override;
    bool DeleteGameFile(const ScriptCommand& command, std::string* why) override;
    bool WriteSnapshot(const std::string& file, std::string* why) override;

private:
    SimHost& host_;
    FrameLog& log_;
    FileUseWatch& watch_;
    LoadedModule& module_;
    const GameFiles& files_;
    std::string background_;
    std::string armedWriteFailure_;
};
