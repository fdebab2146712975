/*
 * Carries out each script command on the simulated host, the loaded module and the game files,
 * logging what happens. Frames stop as soon as the module reports a failure or the log cannot be
 * written. A write armed for a later file use keeps its failure in armedWriteFailure_ until the
 * caller takes it after the command.
 */
#include "sim/program/ScriptRun.h"

#include <cstdint>

#include "sim/program/SimPictures.h"

void ScriptRun::StartRenderer() {
    RealHostView* real = module_.RealLayout();
    // Counting the start-up routine's calls before and after tells whether the real layout's
    // routine ran during this start.
    const std::uint32_t calls = real != nullptr ? real->CalleeCalls(HostCallee::RendererStartup) : 0;
    // Discards the lookups made before, so the log gets only those of this start.
    host_.TakeTextureLookups();  // only the names looked up while the renderer starts
    host_.StartRenderer();
    // The real layout's start-up routine keeps what its call gave back.
    const bool answered = real != nullptr && real->CalleeCalls(HostCallee::RendererStartup) != calls;
    const std::int64_t startupResult = answered ? real->LastStartupResult() : 0;
    // Without the real layout, or when its routine did not run, the log gets no start-up result.
    log_.RendererStart(answered ? &startupResult : nullptr, host_.TakeTextureLookups());
}

void ScriptRun::StopRenderer() {
    host_.StopRenderer();
    log_.Event("renderer-stop");
}

void ScriptRun::RunFrames(std::int64_t count) {
    for (std::int64_t i = 0; i < count && !ModuleFailed() && !log_.Failed(); ++i) {
        host_.RunFrame();
        // A frame in which the module failed is not logged.
        if (ModuleFailed()) break;
        log_.Frame(host_);
    }
}

void ScriptRun::FreeModule() { log_.Event("free-module", "stayedLoaded", module_.FreeWhileRunning()); }

bool ScriptRun::WriteGameFile(const ScriptCommand& command, std::string* why) {
    return files_.Write(command.path, command.text, command.line, why);
}

bool ScriptRun::WriteGameFileAfterUses(const ScriptCommand& command, std::string*) {
    // The callback copies path, text and line, so the write does not depend on the command when
    // the use comes.
    watch_.AfterUses(command.value, [this, path = command.path, text = command.text, line = command.line] {
        std::string why;
        // A later failure replaces one not yet taken.
        if (!files_.Write(path, text, line, &why)) armedWriteFailure_ = std::to_string(line) + ": " + why;
    });
    return true;
}

bool ScriptRun::DeleteGameFile(const ScriptCommand& command, std::string* why) {
    return files_.Delete(command.path, command.line, why);
}

bool ScriptRun::WriteSnapshot(const std::string& file, std::string* why) {
    return ::WriteSnapshot(host_, background_, file, why);
}
