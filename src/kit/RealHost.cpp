// The kit's adapters of the real host's routines (32-bit Windows only). The
// host's object routines are thiscall: the object in ECX, and the routine
// pops its own stack arguments. Its yes/no answers define AL only, and its
// station answer is a signed byte, so every answer is read as the whole of
// EAX and cut here rather than trusted to the compiler.
#include "kit/RealHost.h"

#include <cstdint>

#include "platform/Platform.h"

// Makes the compiler pass an adapter's first argument in ECX and leave the popping of stack
// arguments to the called routine, so the pointer types below match the host's object routines.
#define KIT_THISCALL __attribute__((thiscall))

namespace Kit {
namespace {

// The build table the plan chose, set only once AttachToRealHost has a plan with a table; every
// adapter reads its routine address from it, so no adapter may run before a successful attach.
constinit const HostBuildTable* table = nullptr;
// Derived at attach. Example: an image at 0xA00000 gives 0x600000, and the table's 0x82457C is
// called at 0xE2457C; an image below its preferred base wraps, so 0x300000 gives 0xFFF00000 and
// the sum still lands 0x100000 lower.
constinit std::uint32_t rebase = 0;  // actual image base − preferred base, modulo 2^32
// What the plugin reads for the pending station steps where the host shows
// no counter of them: no steps.
constinit std::int32_t noPendingSteps = 0;

// Turns a preferred-base address from the table into a routine pointer where the image actually
// lies; the sum is taken in 32 bits before widening, so a wrapped rebase still yields the right
// address.
template <typename Routine>
Routine At(std::uint32_t address) {
    return reinterpret_cast<Routine>(static_cast<std::uintptr_t>(address + rebase));
}

using ObjectAnswer = std::uint32_t(KIT_THISCALL*)(void* object);
using ObjectCommand = void(KIT_THISCALL*)(void* object, std::uint32_t value);
using ObjectAction = void(KIT_THISCALL*)(void* object);
using RenderStateSetter = std::int32_t (*)(std::int32_t state, std::uintptr_t value);

// Keeps AL only: EAX 0x12345600 reads as false, 0x00000001 as true.
bool Low8(std::uint32_t eax) { return (eax & 0xFF) != 0; }

// For builds whose player queries take no index: the index is dropped, so both shapes fit the one
// link signature chosen by playerQueriesTakeIndex.
void* PlayerCharacterOfNone(std::int32_t) { return At<void* (*)()>(table->playerCharacter)(); }
void* PlayerCharacterOfIndex(std::int32_t index) {
    return At<void* (*)(std::int32_t)>(table->playerCharacter)(index);
}
void* PlayerVehicleOfNone(std::int32_t, bool) { return At<void* (*)()>(table->playerVehicle)(); }
// The flag is passed as a full 32-bit word, 1 or 0.
void* PlayerVehicleOfIndex(std::int32_t index, bool includeRemote) {
    return At<void* (*)(std::int32_t, std::uint32_t)>(table->playerVehicle)(index, includeRemote ? 1 : 0);
}
void* PlayerControls(std::int32_t index) { return At<void* (*)(std::int32_t)>(table->playerControls)(index); }

// The controls object goes in ECX; the answer goes through Low8.
bool IsHideInputActive(void* controls) { return Low8(At<ObjectAnswer>(table->isHideInputActive)(controls)); }
bool IsRestoreInputActive(void* controls) { return Low8(At<ObjectAnswer>(table->isRestoreInputActive)(controls)); }
bool IsRestoreInputActive2(void* controls) {
    return Low8(At<ObjectAnswer>(table->isRestoreInputActive2)(controls));
}
bool IsUserTrackAvailable(void* audio) { return Low8(At<ObjectAnswer>(table->isUserTrackAvailable)(audio)); }
// Only the low byte is the answer, read as signed: low byte 0xFF gives -1.
std::int8_t CurrentRadioStation(void* audio) {
    return static_cast<std::int8_t>(At<ObjectAnswer>(table->currentRadioStation)(audio) & 0xFF);
}
// The byte setting is widened to the 32-bit stack argument the command pops.
void SetRadioOutputSetting(void* audio, std::uint8_t value) {
    At<ObjectCommand>(table->setRadioOutputSetting)(audio, value);
}
void SwitchRadioStation(void* audio, std::int32_t station) {
    At<ObjectCommand>(table->switchRadioStation)(audio, static_cast<std::uint32_t>(station));
}
bool IsRadioActive(void* tuner) { return Low8(At<ObjectAnswer>(table->isRadioActive)(tuner)); }

// Used when the build's table names no engine block: the table's setter is called as a plain
// routine.
void SetRenderStateDirect(std::int32_t state, std::int32_t value) {
    At<RenderStateSetter>(table->setRenderState)(state, static_cast<std::uintptr_t>(value));
}
// The setter kept in the engine block, fetched afresh: the engine pointer is
// null until the host's renderer has started, and the call is skipped then.
void SetRenderStateThroughEngine(std::int32_t state, std::int32_t value) {
    // Read through volatile on every call, so an engine that starts after attach is seen; the
    // setter is then loaded from its fixed offset in the block, and a null setter is skipped as
    // well.
    const std::uintptr_t engine = *At<const volatile std::uintptr_t*>(table->renderEngine);
    if (engine == 0) return;
    const auto setter = *reinterpret_cast<const volatile RenderStateSetter*>(engine + kRenderEngineSetter);
    if (setter != nullptr) setter(state, static_cast<std::uintptr_t>(value));
}

// Bound for every build, unlike sprite construction and destruction; the sprite is the thiscall
// object.
void DrawSprite(HostLinkSprite* sprite, const float* rect, const std::uint8_t* rgba) {
    At<void(KIT_THISCALL*)(void*, const float*, const std::uint8_t*)>(table->drawSprite)(sprite, rect, rgba);
}
void ConstructSprite(HostLinkSprite* sprite) { At<ObjectAction>(table->constructSprite)(sprite); }
void DestroySprite(HostLinkSprite* sprite) { At<ObjectAction>(table->destroySprite)(sprite); }

void* LoadTextureDictionary(const char* path) { return At<void* (*)(const char*)>(table->loadTextureDictionary)(path); }
void* OpenStream(std::int32_t kind, std::int32_t mode, const char* path) {
    return At<void* (*)(std::int32_t, std::int32_t, const char*)>(table->openStream)(kind, mode, path);
}
// Nonzero from the host means found; length and version are filled by the host routine.
bool FindChunk(void* stream, std::uint32_t type, std::uint32_t* length, std::uint32_t* version) {
    return At<std::int32_t (*)(void*, std::uint32_t, std::uint32_t*, std::uint32_t*)>(table->findChunk)(
               stream, type, length, version) != 0;
}
void* ReadTextureDictionary(void* stream) { return At<void* (*)(void*)>(table->readTextureDictionary)(stream); }
// The routine's integer result is not used.
void CloseStream(void* stream, void* data) { At<std::int32_t (*)(void*, void*)>(table->closeStream)(stream, data); }
void* CreateTextureDictionary() { return At<void* (*)()>(table->createTextureDictionary)(); }
void* FindTexture(void* dictionary, const char* name) {
    return At<void* (*)(void*, const char*)>(table->findTexture)(dictionary, name);
}

// The adapter where the build has the routine, else null.
template <typename Adapter>
Adapter Bound(std::uint32_t address, Adapter adapter) {
    // A table address of 0 means the build lacks the routine, and the link member stays null so
    // callers can test for it.
    return address != 0 ? adapter : nullptr;
}

template <typename T>
T* Variable(const HostImage& image, std::uint32_t address) {
    // Address 0 means the build has no such variable; any other address is moved to where the
    // image lies.
    return address != 0 ? reinterpret_cast<T*>(image.Actual(address)) : nullptr;
}

}  // namespace

// Reads the main module's image, plans its binding, and on a refusal returns before any state or
// output is touched; on success it sets the file's table and rebase first, since the adapters
// stored in the link depend on them.
bool AttachToRealHost(Edition edition, HostLink* link, BindingPlan* plan, HostImage* image) {
    const HostImage found = HostImage::OfModule(reinterpret_cast<const void*>(Platform::MainModuleBase()));
    const BindingPlan planned = PlanBinding(edition, found);
    if (planned.table == nullptr) return false;
    const HostBuildTable& t = *planned.table;
    table = &t;
    // The image's actual base minus its preferred one, kept modulo 2^32 for At.
    rebase = static_cast<std::uint32_t>(found.Actual(kPreferredImageBase) - kPreferredImageBase);

    // Zero-initialized, so any member not assigned below stays null; size lets the reader of the
    // link tell its layout.
    HostLink filled{};
    filled.size = sizeof(HostLink);
    filled.edition = EditionIndex(t.edition);
    filled.build = t.build;
    filled.mainModulePath = nullptr;
    filled.freezeFlagA = Variable<std::uint8_t>(found, t.freezeFlagA);
    filled.freezeFlagB = Variable<std::uint8_t>(found, t.freezeFlagB);
    filled.freezeObjectC = Variable<std::uint8_t>(found, t.freezeObjectC);
    filled.freezeFlagD = Variable<std::uint8_t>(found, t.freezeFlagD);
    filled.gameTimeMs = Variable<std::uint32_t>(found, t.gameTimeMs);
    filled.frameTimeStep = Variable<float>(found, t.frameTimeStep);
    filled.screenWidth = Variable<std::int32_t>(found, t.screenWidth);
    filled.screenHeight = Variable<std::int32_t>(found, t.screenHeight);
    // Three cases: a build with a radio tuner gets no counter (null); otherwise the counter the
    // plan located, if any; otherwise the kit's own zero, so the plugin reads zero pending steps
    // rather than a null pointer.
    filled.pendingStationSteps = t.radioTuner != 0                 ? nullptr
                                 : planned.pendingStationSteps != 0 ? Variable<std::int32_t>(found, planned.pendingStationSteps)
                                                                    : &noPendingSteps;
    filled.radioOutputObject = Variable<std::uint8_t>(found, t.radioOutputObject);
    filled.audioObject = Variable<void>(found, t.audioObject);
    filled.radioTuner = Variable<std::uint8_t>(found, t.radioTuner);

    // The table says whether this build's player queries take an index; the matching adapter shape
    // is chosen once here.
    filled.playerCharacter = t.playerQueriesTakeIndex ? &PlayerCharacterOfIndex : &PlayerCharacterOfNone;
    filled.playerVehicle = t.playerQueriesTakeIndex ? &PlayerVehicleOfIndex : &PlayerVehicleOfNone;
    filled.playerControls = &PlayerControls;
    filled.isHideInputActive = Bound(t.isHideInputActive, &IsHideInputActive);
    filled.isRestoreInputActive = Bound(t.isRestoreInputActive, &IsRestoreInputActive);
    filled.isRestoreInputActive2 = Bound(t.isRestoreInputActive2, &IsRestoreInputActive2);
    filled.isUserTrackAvailable = Bound(t.isUserTrackAvailable, &IsUserTrackAvailable);
    filled.currentRadioStation = Bound(t.currentRadioStation, &CurrentRadioStation);
    filled.setRadioOutputSetting = Bound(t.setRadioOutputSetting, &SetRadioOutputSetting);
    filled.switchRadioStation = Bound(t.switchRadioStation, &SwitchRadioStation);
    filled.isRadioActive = Bound(t.isRadioActive, &IsRadioActive);
    // Builds with an engine block go through its setter, which is fetched on each call; the others
    // call the table's setter directly.
    filled.setRenderState = t.renderEngine != 0 ? &SetRenderStateThroughEngine : &SetRenderStateDirect;
    filled.drawSprite = &DrawSprite;
    filled.constructSprite = Bound(t.constructSprite, &ConstructSprite);
    filled.destroySprite = Bound(t.destroySprite, &DestroySprite);
    filled.loadTextureDictionary = Bound(t.loadTextureDictionary, &LoadTextureDictionary);
    filled.openStream = Bound(t.openStream, &OpenStream);
    filled.findChunk = Bound(t.findChunk, &FindChunk);
    filled.readTextureDictionary = Bound(t.readTextureDictionary, &ReadTextureDictionary);
    filled.closeStream = Bound(t.closeStream, &CloseStream);
    filled.createTextureDictionary = Bound(t.createTextureDictionary, &CreateTextureDictionary);
    filled.findTexture = Bound(t.findTexture, &FindTexture);
    // The host calls its moments through instructions, not through the link:
    // the kit hooks those calls (see the binding plan).
    *link = filled;
    *plan = planned;
    *image = found;
    return true;
}

}  // namespace Kit
