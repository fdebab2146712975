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
// The real layout's image covers those: its host data and records lie far above.
constexpr std::uint32_t kRealMemoryAddress = 0x30000000;
constexpr std::uint32_t kRealDataAddress = 0x30100000;
constexpr std::size_t kMaxCalleeOrder = 4096;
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

HostBridge::HostBridge(EmulatedProcess& process, std::uint32_t stationNameSite, const EmulatedHostOptions& options)
    : process_(process),
      site_(stationNameSite),
      options_(options),
      memoryAddress_(options.realLayout ? kRealMemoryAddress : kMemoryAddress),
      dataAddress_(options.realLayout ? kRealDataAddress : kDataAddress),
      data_(std::make_unique<HostData>()) {
    current_ = this;
}

HostBridge::~HostBridge() {
    if (current_ == this) current_ = nullptr;
}

std::uint32_t HostBridge::LinkAddress() const {
    return options_.realLayout ? 0 : kDataAddress + offsetof(HostData, link);
}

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

// The image of the build's executable, the host's values at their addresses
// and the bytes the command line changes.
bool HostBridge::LayOutReal(std::string* error) {
    real_ = FindRealBuild(host_->Edition(), host_->Link().build);
    RealImageLinks links;
    links.ownDisplayFlag = dataAddress_ + offsetof(HostData, ownDisplayRan);
    links.startupResult = dataAddress_ + offsetof(HostData, startupResult);
    links.controlsRecord = memoryAddress_ + static_cast<std::uint32_t>(offsetof(HostMemory, controls));
    std::uint32_t callees[kRealEvents] = {};
    if (real_ != nullptr) {
        for (int e = 0; e < kRealEvents; ++e) callees[e] = AddCallee(static_cast<RealEvent>(e));
        if (options_.foreignFrameHook)
            links.foreignStub = process_.AddStub("another module's hook", 0, [this](EmulatedProcess&) {
                Count(HostCallee::ForeignHook);
                return 0u;
            });
    }
    links.callee = [&callees](RealEvent event) { return callees[static_cast<int>(event)]; };
    links.routine = [this](RealRole role) { return AddRole(role, RoutineOf(*real_, role)); };
    if (!LayOutRealImage(process_, real_, host_->Edition(), site_, links, error)) return false;
    if (real_ != nullptr && real_->engineBlock != 0)
        process_.WriteU32(real_->engineBlock + kEngineSetter, real_->routines.setRenderState.address);
    for (const EmulatedHostOptions::Bytes& change : options_.hostBytes) {
        if (change.address < kRealImageBase || change.address + change.bytes.size() > kRealImageEnd ||
            !process_.Write(change.address, change.bytes.data(), change.bytes.size())) {
            *error = "the bytes at " + HexAddress(change.address) + " lie outside the host's image";
            return false;
        }
    }
    if (real_ == nullptr) return true;
    HostMemory& m = host_->Memory();
    const RealBuild& b = *real_;
    const Mirror mirrors[] = {
        {b.freezeFlagA, &m.freezeA, 1},
        {b.freezeFlagB, &m.freezeB, 1},
        {b.freezeObjectC, m.freezeObject, kObjectSize},
        {b.freezeFlagD, &m.freezeD, 1},
        {b.clock, &m.clock, 4},
        {b.timeStep, &m.timeStep, 4},
        {b.screenWidth, &m.screenWidth, 4},
        {b.screenHeight, &m.screenHeight, 4},
        {b.pendingSteps, &m.pendingSteps, 4},
        {b.radioOutputObject, m.radioOutputObject, b.radioOutputBytes},
        {b.radioTuner, m.tuner, kObjectSize},
    };
    for (const Mirror& mirror : mirrors)
        if (mirror.address != 0) mirrors_.push_back(mirror);
    process_.SetHostSync([this] { SyncToEmulated(); }, [this] { SyncToHost(); });
    SyncToEmulated();
    return true;
}

void HostBridge::SyncToEmulated() {
    for (const Mirror& mirror : mirrors_) process_.Write(mirror.address, mirror.native, mirror.size);
}

void HostBridge::SyncToHost() {
    for (const Mirror& mirror : mirrors_) process_.Read(mirror.address, mirror.native, mirror.size);
}

bool HostBridge::ChainForeignFrameHook(std::string* error) {
    if (real_ == nullptr) {
        *error = "only the real layout of a known build has a frame call to hook";
        return false;
    }
    const std::uint32_t site = real_->frameProcess.site;
    std::uint8_t call[5] = {};
    std::uint32_t distance = 0;
    if (!process_.Read(site, call, sizeof call) || call[0] != 0xE8) {
        *error = "no relative call stands at the frame call " + HexAddress(site);
        return false;
    }
    std::memcpy(&distance, call + 1, 4);
    const std::uint32_t target = site + 5 + distance;
    const std::uint32_t stub = process_.AddStub("another module's hook", 0, [this](EmulatedProcess&) {
        Count(HostCallee::ForeignHook);
        return 0u;
    });
    // call stub; call target; ret
    std::uint8_t hook[11] = {0xE8, 0, 0, 0, 0, 0xE8, 0, 0, 0, 0, 0xC3};
    const std::uint32_t toStub = stub - (kLateForeignHook + 5), toTarget = target - (kLateForeignHook + 10);
    std::memcpy(hook + 1, &toStub, 4);
    std::memcpy(hook + 6, &toTarget, 4);
    const std::uint32_t toHook = kLateForeignHook - (site + 5);
    std::memcpy(call + 1, &toHook, 4);
    if (!process_.WriteCode(kLateForeignHook, hook, sizeof hook) || !process_.WriteCode(site, call, sizeof call)) {
        *error = "the host's image cannot be written";
        return false;
    }
    return true;
}

void HostBridge::Count(HostCallee callee) {
    ++calleeCalls_[static_cast<int>(callee)];
    if (calleeOrder_.size() < kMaxCalleeOrder) calleeOrder_.push_back(callee);
}

// The host's own routines of the three events: counted; the start-up one
// answers in AL and (SA) makes the engine block reachable, the shut-down one
// takes it away again.
std::uint32_t HostBridge::AddCallee(RealEvent event) {
    static const char* const kNames[kRealEvents] = {"the host's renderer start-up routine", "the host's frame routine",
                                                    "the host's renderer shut-down routine"};
    return process_.AddStub(kNames[static_cast<int>(event)], 0, [this, event](EmulatedProcess& p) {
        Count(static_cast<HostCallee>(event));
        if (real_->enginePointer != 0) {
            if (event == RealEvent::RendererStartup) p.WriteU32(real_->enginePointer, real_->engineBlock);
            if (event == RealEvent::RendererShutdown) p.WriteU32(real_->enginePointer, 0);
        }
        return event == RealEvent::RendererStartup ? kResultGarbage | options_.startupAnswer : 0u;
    });
}

bool HostBridge::Install(SimHost& host, std::string* error) {
    host_ = &host;
    const bool laidOut = options_.realLayout ? LayOutReal(error) : LayOutImage(error);
    if (!laidOut) return false;
    if (!process_.MapShared(dataAddress_, data_.get(), sizeof(HostData), kRead | kWrite) ||
        !process_.MapShared(memoryAddress_, &host.Memory(), sizeof(HostMemory), kRead | kWrite)) {
        *error = "the emulated process cannot map the host's memory";
        return false;
    }
    HostLink& calls = host.Link();
    if (!options_.realLayout) {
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
    }
    calls.rendererStartupCall = &RendererStartup;
    calls.frameProcessCall = &FrameProcess;
    calls.rendererShutdownCall = &RendererShutdown;
    if (process_.Failed()) {
        *error = process_.Failure();
        return false;
    }
    return true;
}

// The host's object a routine was given: in the link layout the module's
// pointer as it is; in the real layout ECX, which must be that object's
// fixed address (the controls record: the one playerControls gives).
void* HostBridge::Object(const Inputs& in, ObjectKind kind, const char* routine) {
    HostMemory& m = host_->Memory();
    if (!options_.realLayout) return ToNative(in.self, routine);
    struct Expected {
        std::uint32_t address;
        void* native;
        const char* name;
    };
    const Expected expected[] = {
        {memoryAddress_ + static_cast<std::uint32_t>(offsetof(HostMemory, controls)), &m.controls, "player 0's controls record"},
        {real_->audioObject, &m.audioObject, "audio object"},
        {real_->radioTuner, m.tuner, "radio tuner"},
    };
    const Expected& want = expected[static_cast<int>(kind)];
    if (in.self != want.address || want.address == 0) {
        in.process.Fail(std::string(routine) + " was called with ECX " + HexAddress(in.self) + ", where the host expects its " +
                        want.name + " at " + HexAddress(want.address));
        return nullptr;
    }
    return want.native;
}

// The sprite slot a sprite routine was given: in the real layout ECX, which
// must be writable memory of the module's own (not null, not the host's image).
bool HostBridge::SpriteSlot(const Inputs& in, const char* routine) {
    if (!options_.realLayout) return true;
    std::uint32_t protection = 0;
    const bool inImage = in.self >= kRealImageBase && in.self < kRealImageEnd;
    if (in.self == 0 || inImage || !in.process.ProtectionAt(in.self, &protection) || (protection & kWrite) == 0) {
        in.process.Fail(std::string(routine) + " was called with ECX " + HexAddress(in.self) +
                        ", where the host expects a sprite slot in writable memory");
        return false;
    }
    return true;
}

// The host routines' work on 32-bit inputs: each calls the native routine with
// the SimHost's own pointers and gives back a 32-bit result; bool and 8-bit
// results leave garbage above AL.
HostBridge::RoleWork HostBridge::Work(RealRole role) {
    const HostLink& n = host_->Link();
    auto object = [this](const Inputs& in, int i, const char* routine) { return ToNative(in.Arg(i), routine); };
    auto question = [this](const char* name, ObjectKind kind, bool (*ask)(void*)) -> RoleWork {
        return [this, name, kind, ask](const Inputs& in) {
            void* host = Object(in, kind, name);
            return in.process.Failed() ? 0 : Low8(ask(host));
        };
    };
    auto path = [](const Inputs& in, int i, std::string* text) {
        if (in.process.ReadText(in.Arg(i), 4096, text)) {
            *text = SystemLibrary::NativePath(*text);
            return true;
        }
        in.process.Fail("a dictionary path outside mapped memory");
        return false;
    };
    switch (role) {
        case RealRole::PlayerCharacter:
            return [this, &n](const Inputs& in) {
                return To32(n.playerCharacter(static_cast<std::int32_t>(in.Arg(0))));
            };
        case RealRole::PlayerVehicle:
            return [this, &n](const Inputs& in) {
                return To32(n.playerVehicle(static_cast<std::int32_t>(in.Arg(0)), (in.Arg(1) & 0xFF) != 0));
            };
        case RealRole::PlayerControls:
            return [this, &n](const Inputs& in) { return To32(n.playerControls(static_cast<std::int32_t>(in.Arg(0)))); };
        case RealRole::IsHideInputActive: return question("isHideInputActive", ObjectKind::Controls, n.isHideInputActive);
        case RealRole::IsRestoreInputActive:
            return question("isRestoreInputActive", ObjectKind::Controls, n.isRestoreInputActive);
        case RealRole::IsRestoreInputActive2:
            return question("isRestoreInputActive2", ObjectKind::Controls, n.isRestoreInputActive2);
        case RealRole::IsUserTrackAvailable:
            return question("isUserTrackAvailable", ObjectKind::Audio, n.isUserTrackAvailable);
        case RealRole::CurrentRadioStation:
            return [this, &n](const Inputs& in) {
                void* audio = Object(in, ObjectKind::Audio, "currentRadioStation");
                return in.process.Failed() ? 0 : kResultGarbage | static_cast<std::uint8_t>(n.currentRadioStation(audio));
            };
        case RealRole::SetRadioOutputSetting:
            return [this, &n](const Inputs& in) {
                void* audio = Object(in, ObjectKind::Audio, "setRadioOutputSetting");
                if (!in.process.Failed()) n.setRadioOutputSetting(audio, static_cast<std::uint8_t>(in.Arg(0)));
                return 0u;
            };
        case RealRole::SwitchRadioStation:
            return [this, &n](const Inputs& in) {
                void* audio = Object(in, ObjectKind::Audio, "switchRadioStation");
                if (!in.process.Failed()) n.switchRadioStation(audio, static_cast<std::int32_t>(in.Arg(0)));
                return 0u;
            };
        case RealRole::IsRadioActive: return question("isRadioActive", ObjectKind::Tuner, n.isRadioActive);
        case RealRole::SetRenderState:
            return [&n](const Inputs& in) {
                n.setRenderState(static_cast<std::int32_t>(in.Arg(0)), static_cast<std::int32_t>(in.Arg(1)));
                return 0u;
            };
        case RealRole::DrawSprite:
            return [this, &n](const Inputs& in) {
                EmulatedProcess& p = in.process;
                if (!SpriteSlot(in, "drawSprite")) return 0u;
                std::uint32_t texture = 0;
                float rect[4] = {};
                std::uint8_t rgba[4] = {};
                if (!p.ReadU32(in.self, &texture) || !p.Read(in.Arg(0), rect, sizeof rect) ||
                    !p.Read(in.Arg(1), rgba, sizeof rgba)) {
                    p.Fail("drawSprite was given a sprite, rect or colour outside mapped memory");
                    return 0u;
                }
                HostLinkSprite sprite{ToNative(texture, "drawSprite")};
                if (!p.Failed()) n.drawSprite(&sprite, rect, rgba);
                return 0u;
            };
        case RealRole::ConstructSprite:
            return [this, &n](const Inputs& in) {
                if (!SpriteSlot(in, "constructSprite")) return 0u;
                HostLinkSprite sprite{};
                n.constructSprite(&sprite);
                if (!in.process.WriteU32(in.self, To32(sprite.texture)))
                    in.process.Fail("constructSprite was given a sprite outside mapped memory");
                return 0u;
            };
        case RealRole::DestroySprite:
            return [this, &n](const Inputs& in) {
                if (!SpriteSlot(in, "destroySprite")) return 0u;
                std::uint32_t texture = 0;
                if (!in.process.ReadU32(in.self, &texture)) {
                    in.process.Fail("destroySprite was given a sprite outside mapped memory");
                    return 0u;
                }
                HostLinkSprite sprite{ToNative(texture, "destroySprite")};
                if (!in.process.Failed()) n.destroySprite(&sprite);
                return 0u;
            };
        case RealRole::LoadTextureDictionary:
            return [this, &n, path](const Inputs& in) {
                std::string file;
                return path(in, 0, &file) ? To32(n.loadTextureDictionary(file.c_str())) : 0u;
            };
        case RealRole::OpenStream:
            return [this, &n, path](const Inputs& in) {
                std::string file;
                if (!path(in, 2, &file)) return 0u;
                return To32(n.openStream(static_cast<std::int32_t>(in.Arg(0)), static_cast<std::int32_t>(in.Arg(1)),
                                         file.c_str()));
            };
        case RealRole::FindChunk:
            return [&n, object](const Inputs& in) {
                void* stream = object(in, 0, "findChunk");
                if (in.process.Failed()) return 0u;
                std::uint32_t length = 0, version = 0;
                const bool found = n.findChunk(stream, in.Arg(1), &length, &version);
                if ((in.Arg(2) != 0 && !in.process.WriteU32(in.Arg(2), length)) ||
                    (in.Arg(3) != 0 && !in.process.WriteU32(in.Arg(3), version)))
                    in.process.Fail("findChunk was given a length or version outside mapped memory");
                return Low8(found);
            };
        case RealRole::ReadTextureDictionary:
            return [this, &n, object](const Inputs& in) {
                void* stream = object(in, 0, "readTextureDictionary");
                return in.process.Failed() ? 0u : To32(n.readTextureDictionary(stream));
            };
        case RealRole::CloseStream:
            return [this, &n, object](const Inputs& in) {
                void* stream = object(in, 0, "closeStream");
                void* data = object(in, 1, "closeStream");
                if (in.process.Failed()) return 0u;
                n.closeStream(stream, data);
                Forget(in.Arg(0));
                return 0u;
            };
        case RealRole::CreateTextureDictionary:
            return [this, &n](const Inputs&) { return To32(n.createTextureDictionary()); };
        case RealRole::FindTexture:
            return [this, &n, object](const Inputs& in) {
                void* dictionary = object(in, 0, "findTexture");
                std::string name;
                if (!in.process.Failed() && !in.process.ReadText(in.Arg(1), 4096, &name))
                    in.process.Fail("findTexture was given a name outside mapped memory");
                return in.process.Failed() ? 0u : To32(n.findTexture(dictionary, name.c_str()));
            };
    }
    return [](const Inputs&) { return 0u; };
}

namespace {

// The link's name of each role, for messages.
constexpr const char* kRoleNames[kRealRoles] = {
    "playerCharacter", "playerVehicle", "playerControls", "isHideInputActive", "isRestoreInputActive",
    "isRestoreInputActive2", "isUserTrackAvailable", "currentRadioStation", "setRadioOutputSetting",
    "switchRadioStation", "isRadioActive", "setRenderState", "drawSprite", "constructSprite", "destroySprite",
    "loadTextureDictionary", "openStream", "findChunk", "readTextureDictionary", "closeStream",
    "createTextureDictionary", "findTexture",
};

// The roles the link passes an object to as its first argument.
constexpr bool TakesObject(RealRole role) {
    switch (role) {
        case RealRole::IsHideInputActive:
        case RealRole::IsRestoreInputActive:
        case RealRole::IsRestoreInputActive2:
        case RealRole::IsUserTrackAvailable:
        case RealRole::CurrentRadioStation:
        case RealRole::SetRadioOutputSetting:
        case RealRole::SwitchRadioStation:
        case RealRole::IsRadioActive:
        case RealRole::DrawSprite:
        case RealRole::ConstructSprite:
        case RealRole::DestroySprite: return true;
        default: return false;
    }
}

}  // namespace

// A role's stub in the real layout, with the build's convention: a thiscall
// routine takes its object in ECX and pops its stack arguments; a cdecl one
// that takes none ignores what the caller pushed.
std::uint32_t HostBridge::AddRole(RealRole role, const RealRoutine& routine) {
    const bool thiscall = routine.convention != RealConvention::Cdecl;
    const std::uint16_t pop = thiscall ? static_cast<std::uint16_t>(4 * routine.stackArguments) : 0;
    RoleWork work = Work(role);
    return process_.AddStub(kRoleNames[static_cast<int>(role)], pop, [work, thiscall](EmulatedProcess& p) {
        return work(Inputs{p, thiscall ? p.ThisArgument() : 0, 0});
    });
}

// The link's routines, cdecl, the object first where there is one.
void HostBridge::AddRoutines() {
    HostLink32& link = data_->link;
    std::uint32_t* fields[kRealRoles] = {
        &link.playerCharacter, &link.playerVehicle, &link.playerControls, &link.isHideInputActive,
        &link.isRestoreInputActive, &link.isRestoreInputActive2, &link.isUserTrackAvailable,
        &link.currentRadioStation, &link.setRadioOutputSetting, &link.switchRadioStation, &link.isRadioActive,
        &link.setRenderState, &link.drawSprite, &link.constructSprite, &link.destroySprite,
        &link.loadTextureDictionary, &link.openStream, &link.findChunk, &link.readTextureDictionary,
        &link.closeStream, &link.createTextureDictionary, &link.findTexture,
    };
    for (int r = 0; r < kRealRoles; ++r) {
        const RealRole role = static_cast<RealRole>(r);
        RoleWork work = Work(role);
        const bool takesObject = TakesObject(role);
        *fields[r] = process_.AddStub(kRoleNames[r], 0, [work, takesObject](EmulatedProcess& p) {
            return work(Inputs{p, takesObject ? p.Argument(0) : 0, takesObject ? 1 : 0});
        });
    }
}

std::uint32_t HostBridge::To32(const void* native) {
    if (native == nullptr) return 0;
    const auto* memory = reinterpret_cast<const std::uint8_t*>(&host_->Memory());
    const auto* at = static_cast<const std::uint8_t*>(native);
    if (at >= memory && at < memory + sizeof(HostMemory)) return memoryAddress_ + static_cast<std::uint32_t>(at - memory);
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
    if (address - memoryAddress_ < sizeof(HostMemory))
        return reinterpret_cast<std::uint8_t*>(&host_->Memory()) + (address - memoryAddress_);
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

// The routine holding the event's call, given the event as its argument (VC's
// start-up and shut-down calls share one routine, which it picks between).
void HostBridge::CallEvent(RealEvent event, const char* what) {
    if (real_ == nullptr) return;  // an executable the table does not know: none of its calls is known
    const std::uint32_t routine = EventOf(*real_, event).routine;
    if (event == RealEvent::RendererStartup) data_->startupResult = 0;
    process_.Call(routine, {static_cast<std::uint32_t>(event)}, 0, what);
    if (event == RealEvent::RendererStartup) lastStartupResult_ = data_->startupResult;
}

void HostBridge::RendererStartup() {
    if (current_->options_.realLayout) current_->CallEvent(RealEvent::RendererStartup, "the renderer start-up call");
    else current_->CallSite(&HostLink32::rendererStartupCall, "the renderer start-up call");
}
void HostBridge::FrameProcess() {
    if (current_->options_.realLayout) current_->CallEvent(RealEvent::FrameProcess, "the frame-processing call");
    else current_->CallSite(&HostLink32::frameProcessCall, "the frame-processing call");
}
void HostBridge::RendererShutdown() {
    if (current_->options_.realLayout) current_->CallEvent(RealEvent::RendererShutdown, "the renderer shut-down call");
    else current_->CallSite(&HostLink32::rendererShutdownCall, "the renderer shut-down call");
}
// The real layout's 2D pass: the routine that calls the station-name routine.
void HostBridge::StationNameRoutine() {
    const RealBuild* real = current_->real_;
    const std::uint32_t routine = real != nullptr ? real->twoDimensionalPass : current_->site_;
    current_->process_.Call(routine, {}, 0, "the station-name routine");
}

}  // namespace emulated
