#include "sim/emulated/HostBridge.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "kit/HostLink.h"
#include "sim/emulated/SystemLibrary.h"
#include "sim/emulated/Hex.h"

namespace emulated {
namespace {

// Every field of the native link has its twin in the 32-bit one.
static_assert(sizeof(void*) != 8 || sizeof(HostLink) == 16 + 38 * 8);

constexpr std::uint32_t kImageSize = 0x00200000;
constexpr std::uint32_t kDataAddress = 0x00700000;
constexpr std::uint32_t kMemoryAddress = 0x00800000;
// The host's own routines of the three moments: they do nothing.
constexpr std::uint32_t kOwnRendererStartup = 0x00401000;
constexpr std::uint32_t kOwnFrameProcess = 0x00401010;
constexpr std::uint32_t kOwnRendererShutdown = 0x00401020;
// Objects handed to the module by handle, 16 bytes apart.
constexpr std::uint32_t kHandles = 0xE0000000;
constexpr std::uint32_t kMaxHandles = 0x01000000;
// What a bool or 8-bit result leaves in the rest of EAX.
constexpr std::uint32_t kResultGarbage = 0x5A5A5A00;

std::uint32_t Low8(bool value) { return kResultGarbage | (value ? 1u : 0u); }

}  // namespace

HostBridge* HostBridge::current_ = nullptr;

HostBridge::HostBridge(EmulatedProcess& process, std::uint32_t stationNameSite)
    : process_(process), site_(stationNameSite), data_(std::make_unique<HostData>()) {
    current_ = this;
}

HostBridge::~HostBridge() {
    if (current_ == this) current_ = nullptr;
}

std::uint32_t HostBridge::LinkAddress() const { return kDataAddress + offsetof(HostData, link); }

bool HostBridge::SiteBytes(std::uint8_t* out, std::size_t size) const { return process_.Read(site_, out, size); }

// The image: int3 everywhere, the station-name routine at its site
// (mov dword [ownDisplayRan], 1; ret) and the three moments' own routines (ret).
bool HostBridge::LayOutImage(std::string* error) {
    if (site_ < kImageBase + 0x2000 || site_ > kImageBase + kImageSize - 16) {
        *error = "the station-name site " + HexAddress(site_) + " lies outside the emulated host's image";
        return false;
    }
    std::vector<std::uint8_t> image(kImageSize, 0xCC);
    const std::uint32_t flag = kDataAddress + offsetof(HostData, ownDisplayRan);
    const std::uint8_t routine[] = {0xC7, 0x05, static_cast<std::uint8_t>(flag), static_cast<std::uint8_t>(flag >> 8),
                                    static_cast<std::uint8_t>(flag >> 16), static_cast<std::uint8_t>(flag >> 24),
                                    0x01, 0x00, 0x00, 0x00, 0xC3};
    std::memcpy(image.data() + (site_ - kImageBase), routine, sizeof routine);
    for (std::uint32_t own : {kOwnRendererStartup, kOwnFrameProcess, kOwnRendererShutdown}) image[own - kImageBase] = 0xC3;
    if (!process_.Map(kImageBase, kImageSize, kRead | kWrite) || !process_.Write(kImageBase, image.data(), image.size()) ||
        !process_.Protect(kImageBase, kImageSize, kRead | kExecute)) {
        *error = "the emulated process cannot map the host's image";
        return false;
    }
    return true;
}

bool HostBridge::Install(SimHost& host, std::string* error) {
    host_ = &host;
    if (!LayOutImage(error)) return false;
    if (!process_.MapShared(kDataAddress, data_.get(), sizeof(HostData), kRead | kWrite) ||
        !process_.MapShared(kMemoryAddress, &host.Memory(), sizeof(HostMemory), kRead | kWrite)) {
        *error = "the emulated process cannot map the host's memory";
        return false;
    }
    const HostLink& native = host.Link();
    HostLink32& link = data_->link;
    link = HostLink32{};
    link.size = sizeof(HostLink32);
    link.edition = native.edition;
    link.build = native.build;
    link.mainModulePath = 0;  // the module asks GetModuleFileNameA, as in the game
    link.freezeFlagA = To32(native.freezeFlagA);
    link.freezeFlagB = To32(native.freezeFlagB);
    link.freezeObjectC = To32(native.freezeObjectC);
    link.freezeFlagD = To32(native.freezeFlagD);
    link.gameTimeMs = To32(native.gameTimeMs);
    link.frameTimeStep = To32(native.frameTimeStep);
    link.screenWidth = To32(native.screenWidth);
    link.screenHeight = To32(native.screenHeight);
    link.pendingStationSteps = To32(native.pendingStationSteps);
    link.radioOutputObject = To32(native.radioOutputObject);
    link.audioObject = To32(native.audioObject);
    link.radioTuner = To32(native.radioTuner);
    AddRoutines();
    link.rendererStartupCall = kOwnRendererStartup;
    link.frameProcessCall = kOwnFrameProcess;
    link.rendererShutdownCall = kOwnRendererShutdown;

    HostLink& calls = host.Link();
    calls.rendererStartupCall = &RendererStartup;
    calls.frameProcessCall = &FrameProcess;
    calls.rendererShutdownCall = &RendererShutdown;
    if (process_.Failed()) {
        *error = process_.Failure();
        return false;
    }
    return true;
}

// The host routines, cdecl like the native link's. Each reads its 32-bit
// arguments, calls the native routine with the SimHost's own pointers, and
// gives back a 32-bit result; bool and 8-bit results leave garbage above AL.
void HostBridge::AddRoutines() {
    HostLink32& link = data_->link;
    const HostLink& n = host_->Link();
    auto add = [this](const char* name, auto work) {
        return process_.AddStub(name, 0, [work](EmulatedProcess& p) { return work(p); });
    };
    auto arg = [](EmulatedProcess& p, int i) { return p.Argument(i); };
    auto object = [this](EmulatedProcess& p, int i, const char* routine) { return ToNative(p.Argument(i), routine); };

    link.playerCharacter = add("playerCharacter", [this, &n, arg](EmulatedProcess& p) {
        return To32(n.playerCharacter(static_cast<std::int32_t>(arg(p, 0))));
    });
    link.playerVehicle = add("playerVehicle", [this, &n, arg](EmulatedProcess& p) {
        return To32(n.playerVehicle(static_cast<std::int32_t>(arg(p, 0)), (arg(p, 1) & 0xFF) != 0));
    });
    link.playerControls = add("playerControls", [this, &n, arg](EmulatedProcess& p) {
        return To32(n.playerControls(static_cast<std::int32_t>(arg(p, 0))));
    });
    // The host's yes/no questions about one of its objects: the answer in AL only.
    auto question = [add, object](const char* name, bool (*ask)(void*)) {
        return add(name, [name, ask, object](EmulatedProcess& p) {
            void* host = object(p, 0, name);
            return p.Failed() ? 0 : Low8(ask(host));
        });
    };
    link.isHideInputActive = question("isHideInputActive", n.isHideInputActive);
    link.isRestoreInputActive = question("isRestoreInputActive", n.isRestoreInputActive);
    link.isRestoreInputActive2 = question("isRestoreInputActive2", n.isRestoreInputActive2);
    link.isUserTrackAvailable = question("isUserTrackAvailable", n.isUserTrackAvailable);
    link.currentRadioStation = add("currentRadioStation", [&n, object](EmulatedProcess& p) {
        void* audio = object(p, 0, "currentRadioStation");
        return p.Failed() ? 0 : kResultGarbage | static_cast<std::uint8_t>(n.currentRadioStation(audio));
    });
    link.setRadioOutputSetting = add("setRadioOutputSetting", [&n, object, arg](EmulatedProcess& p) {
        void* audio = object(p, 0, "setRadioOutputSetting");
        if (!p.Failed()) n.setRadioOutputSetting(audio, static_cast<std::uint8_t>(arg(p, 1)));
        return 0u;
    });
    link.switchRadioStation = add("switchRadioStation", [&n, object, arg](EmulatedProcess& p) {
        void* audio = object(p, 0, "switchRadioStation");
        if (!p.Failed()) n.switchRadioStation(audio, static_cast<std::int32_t>(arg(p, 1)));
        return 0u;
    });
    link.isRadioActive = question("isRadioActive", n.isRadioActive);
    link.setRenderState = add("setRenderState", [&n, arg](EmulatedProcess& p) {
        n.setRenderState(static_cast<std::int32_t>(arg(p, 0)), static_cast<std::int32_t>(arg(p, 1)));
        return 0u;
    });
    link.drawSprite = add("drawSprite", [this, &n, arg](EmulatedProcess& p) {
        std::uint32_t texture = 0;
        float rect[4] = {};
        std::uint8_t rgba[4] = {};
        if (!p.ReadU32(arg(p, 0), &texture) || !p.Read(arg(p, 1), rect, sizeof rect) ||
            !p.Read(arg(p, 2), rgba, sizeof rgba)) {
            p.Fail("drawSprite was given a sprite, rect or colour outside mapped memory");
            return 0u;
        }
        HostLinkSprite sprite{ToNative(texture, "drawSprite")};
        if (!p.Failed()) n.drawSprite(&sprite, rect, rgba);
        return 0u;
    });
    link.constructSprite = add("constructSprite", [this, &n, arg](EmulatedProcess& p) {
        HostLinkSprite sprite{};
        n.constructSprite(&sprite);
        if (!p.WriteU32(arg(p, 0), To32(sprite.texture))) p.Fail("constructSprite was given a sprite outside mapped memory");
        return 0u;
    });
    link.destroySprite = add("destroySprite", [this, &n, arg](EmulatedProcess& p) {
        std::uint32_t texture = 0;
        if (!p.ReadU32(arg(p, 0), &texture)) {
            p.Fail("destroySprite was given a sprite outside mapped memory");
            return 0u;
        }
        HostLinkSprite sprite{ToNative(texture, "destroySprite")};
        if (!p.Failed()) n.destroySprite(&sprite);
        return 0u;
    });

    auto path = [](EmulatedProcess& p, int i, std::string* text) {
        if (p.ReadText(p.Argument(i), 4096, text)) {
            *text = SystemLibrary::NativePath(*text);
            return true;
        }
        p.Fail("a dictionary path outside mapped memory");
        return false;
    };
    link.loadTextureDictionary = add("loadTextureDictionary", [this, &n, path](EmulatedProcess& p) {
        std::string file;
        return path(p, 0, &file) ? To32(n.loadTextureDictionary(file.c_str())) : 0u;
    });
    link.openStream = add("openStream", [this, &n, arg, path](EmulatedProcess& p) {
        std::string file;
        if (!path(p, 2, &file)) return 0u;
        return To32(n.openStream(static_cast<std::int32_t>(arg(p, 0)), static_cast<std::int32_t>(arg(p, 1)), file.c_str()));
    });
    link.findChunk = add("findChunk", [&n, object, arg](EmulatedProcess& p) {
        void* stream = object(p, 0, "findChunk");
        if (p.Failed()) return 0u;
        std::uint32_t length = 0, version = 0;
        const bool found = n.findChunk(stream, arg(p, 1), &length, &version);
        if ((arg(p, 2) != 0 && !p.WriteU32(arg(p, 2), length)) || (arg(p, 3) != 0 && !p.WriteU32(arg(p, 3), version)))
            p.Fail("findChunk was given a length or version outside mapped memory");
        return Low8(found);
    });
    link.readTextureDictionary = add("readTextureDictionary", [this, &n, object](EmulatedProcess& p) {
        void* stream = object(p, 0, "readTextureDictionary");
        return p.Failed() ? 0u : To32(n.readTextureDictionary(stream));
    });
    link.closeStream = add("closeStream", [this, &n, object, arg](EmulatedProcess& p) {
        void* stream = object(p, 0, "closeStream");
        void* data = object(p, 1, "closeStream");
        if (p.Failed()) return 0u;
        n.closeStream(stream, data);
        Forget(arg(p, 0));
        return 0u;
    });
    link.createTextureDictionary = add("createTextureDictionary", [this, &n](EmulatedProcess&) {
        return To32(n.createTextureDictionary());
    });
    link.findTexture = add("findTexture", [this, &n, object](EmulatedProcess& p) {
        void* dictionary = object(p, 0, "findTexture");
        std::string name;
        if (!p.Failed() && !p.ReadText(p.Argument(1), 4096, &name)) p.Fail("findTexture was given a name outside mapped memory");
        return p.Failed() ? 0u : To32(n.findTexture(dictionary, name.c_str()));
    });
}

std::uint32_t HostBridge::To32(const void* native) {
    if (native == nullptr) return 0;
    const auto* memory = reinterpret_cast<const std::uint8_t*>(&host_->Memory());
    const auto* at = static_cast<const std::uint8_t*>(native);
    if (at >= memory && at < memory + sizeof(HostMemory)) return kMemoryAddress + static_cast<std::uint32_t>(at - memory);
    const auto known = handleOf_.find(native);
    if (known != handleOf_.end()) return known->second;
    if (handles_.size() >= kMaxHandles) {
        process_.Fail("the emulated host ran out of object handles");
        return 0;
    }
    const std::uint32_t handle = kHandles + 16 * static_cast<std::uint32_t>(handles_.size());
    handles_.push_back(native);
    handleOf_[native] = handle;
    return handle;
}

void* HostBridge::ToNative(std::uint32_t address, const char* routine) {
    if (address == 0) return nullptr;
    if (address - kMemoryAddress < sizeof(HostMemory))
        return reinterpret_cast<std::uint8_t*>(&host_->Memory()) + (address - kMemoryAddress);
    const std::uint32_t index = (address - kHandles) / 16;
    if (address >= kHandles && (address - kHandles) % 16 == 0 && index < handles_.size() && handles_[index] != nullptr)
        return const_cast<void*>(handles_[index]);
    process_.Fail(std::string("the module passed ") + HexAddress(address) + " to " + routine +
                  ", where the host expects one of its own objects");
    return nullptr;
}

void HostBridge::Forget(std::uint32_t handle) {
    const std::uint32_t index = (handle - kHandles) / 16;
    if (handle < kHandles || index >= handles_.size() || handles_[index] == nullptr) return;
    handleOf_.erase(handles_[index]);
    handles_[index] = nullptr;
}

void HostBridge::CallSite(std::uint32_t HostLink32::*site, const char* what) {
    process_.Call(data_->link.*site, {}, 0, what);
}

void HostBridge::RendererStartup() { current_->CallSite(&HostLink32::rendererStartupCall, "the renderer start-up call"); }
void HostBridge::FrameProcess() { current_->CallSite(&HostLink32::frameProcessCall, "the frame-processing call"); }
void HostBridge::RendererShutdown() {
    current_->CallSite(&HostLink32::rendererShutdownCall, "the renderer shut-down call");
}
void HostBridge::StationNameRoutine() { current_->process_.Call(current_->site_, {}, 0, "the station-name routine"); }

}  // namespace emulated
