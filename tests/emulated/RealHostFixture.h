// A real-layout emulated host with a module loaded into it, in process: its
// game folder, the SimHost, and the module's view of the host's memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sim/emulated/EmulatedModule.h"
#include "sim/host/SimHost.h"
#include "tests/common/ScratchFolder.h"

namespace realhost {

namespace fs = std::filesystem;

// Folder of release modules under the build folder the `RADIO_SLIDER_RELEASE_BUILD` macro names;
// `ReleaseModule` picks a file in it by edition.
inline const fs::path kReleaseModules = RADIO_SLIDER_RELEASE_BUILD "/modules";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
inline std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class GameFolder : public ScratchFolder {
public:
    GameFolder() : ScratchFolder("radio-slider-real") { fs::create_directories(Path() / "quarnsby_mods" / "Tovrala"); }
};

inline fs::path ReleaseModule(Edition edition) {
    return kReleaseModules / (std::string("radio_slider_") + EditionName(edition) + ".asi");
}

// A SimHost with a module (the edition's release module by default) loaded
// into a real-layout host.
class RealHost {
public:
    // Takes `options` by value and forces the real layout on; an empty module path means the
    // edition's release module. Failures to create or load are recorded as test failures with the
    // reason, not thrown, and the module is loaded as if beside `game.exe` in the scratch game
    // folder.
    RealHost(Edition edition, std::int32_t build, HostLayoutOptions options = {}, fs::path module = {}) {
        if (module.empty()) module = ReleaseModule(edition);
        const std::string name = module.filename().string();
        options.realLayout = true;
        std::string why;
        module_ = CreateEmulatedModule(StationNameSite(edition, build), options, &why);
        EXPECT_NE(module_, nullptr) << why;
        host_ = std::make_unique<SimHost>(edition, build, "", module_->StationNameRoutine(), module_->OwnDisplayFlag());
        loaded_ = module_->Load(*host_, (game_.Path() / "game.exe").string(), ReadBytes(module), name, &why);
        EXPECT_TRUE(loaded_) << why;
    }
    ~RealHost() {
        // Tears down the host first, then the module, while the game folder outlives both.
        host_.reset();
        module_.reset();
    }
    SimHost& Host() { return *host_; }
    EmulatedModule& Module() { return *module_; }
    const GameFolder& Game() const { return game_; }
    // Gives 0xDEADBEEF when the read fails, along with a failure naming the address in hex.
    std::uint32_t U32(std::uint32_t address) const {
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(module_->ReadHostMemory(address, &value, 4)) << std::hex << address;
        return value;
    }
    // Copies the host image from `kHostImageBase` up to, not including, `end`, so byte `i` is
    // address `kHostImageBase + i`; `end` must not lie below the base.
    std::vector<std::uint8_t> Image(std::uint32_t end) const {
        std::vector<std::uint8_t> bytes(end - kHostImageBase);
        EXPECT_TRUE(module_->ReadHostMemory(kHostImageBase, bytes.data(), bytes.size()));
        return bytes;
    }

private:
    GameFolder game_;
    std::unique_ptr<EmulatedModule> module_;
    std::unique_ptr<SimHost> host_;
    bool loaded_ = false;
};

}  // namespace realhost
