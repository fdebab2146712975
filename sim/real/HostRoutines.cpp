// The host routines, one row each (HostRoutines.h): the one place a
// routine's work is written, for the emulator's stubs and the game process's thunks.
#include "sim/real/HostRoutines.h"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace real {
namespace {

// Every field of the native link has its twin in the 32-bit one.
static_assert(sizeof(void*) != 8 || sizeof(HostLink) == 16 + 38 * 8);

// A bool in AL with kResultGarbage above it, so a caller that reads more than AL sees the garbage:
// true gives 0x5A5A5A01 and false gives 0x5A5A5A00.
std::uint32_t Low8(bool value) { return kResultGarbage | (value ? 1u : 0u); }

using In = const RoutineInputs&;

// A yes-or-no question about one of the host's objects.
template <bool (*HostLink::*ask)(void*), HostObject kind>
std::uint32_t Question(RoutineHost& b, In in, const char* name) {
    // Object gives null once it has failed the run, so Failed is checked before the native
    // question is asked; a failed run answers 0 rather than a garbage-topped false.
    void* host = b.Object(in, kind, name);
    return in.process.Failed() ? 0 : Low8((b.Link().*ask)(host));
}

// A dictionary path the module passed, as a path of this system.
bool Path(const RoutineHost& host, In in, int i, std::string* text) {
    // The text is read at most 4096 characters long and then turned into a path of this system by
    // HostPath.
    if (in.process.ReadText(in.Arg(i), 4096, text)) {
        *text = host.HostPath(*text);
        return true;
    }
    // When the text is unmapped, the run fails and false comes back, so each caller returns 0
    // without reaching the native routine.
    in.process.Fail("a dictionary path outside mapped memory");
    return false;
}

// The host routines, one row each: its link name, whether the link passes it
// an object first, its link field, its routine in a bound build's table and
// its work, which calls the native routine with the SimHost's own pointers
// and gives back a 32-bit result (bool and 8-bit results leave garbage above AL).
constexpr HostRoutine kRoutines[] = {
    {"playerCharacter", false, &HostLink32::playerCharacter, &RealRoutines::playerCharacter,
     [](RoutineHost& b, In in) { return b.To32(b.Link().playerCharacter(static_cast<std::int32_t>(in.Arg(0)))); }},
    {"playerVehicle", false, &HostLink32::playerVehicle, &RealRoutines::playerVehicle,
     [](RoutineHost& b, In in) {
         // The flag arrives in a whole 32-bit stack slot, but only its low byte counts: 0x12345600
         // is false and 0x00000001 is true.
         return b.To32(b.Link().playerVehicle(static_cast<std::int32_t>(in.Arg(0)), (in.Arg(1) & 0xFF) != 0));
     }},
    {"playerControls", false, &HostLink32::playerControls, &RealRoutines::playerControls,
     [](RoutineHost& b, In in) { return b.To32(b.Link().playerControls(static_cast<std::int32_t>(in.Arg(0)))); }},
    {"isHideInputActive", true, &HostLink32::isHideInputActive, &RealRoutines::isHideInputActive,
     [](RoutineHost& b, In in) {
         // The object comes from in.self or the first stack argument, as in.shift sets, and
         // HostObject::Controls names the check Object makes on it.
         return Question<&HostLink::isHideInputActive, HostObject::Controls>(b, in, "isHideInputActive");
     }},
    {"isRestoreInputActive", true, &HostLink32::isRestoreInputActive, &RealRoutines::isRestoreInputActive,
     [](RoutineHost& b, In in) {
         return Question<&HostLink::isRestoreInputActive, HostObject::Controls>(b, in, "isRestoreInputActive");
     }},
    {"isRestoreInputActive2", true, &HostLink32::isRestoreInputActive2, &RealRoutines::isRestoreInputActive2,
     [](RoutineHost& b, In in) {
         return Question<&HostLink::isRestoreInputActive2, HostObject::Controls>(b, in, "isRestoreInputActive2");
     }},
    {"isUserTrackAvailable", true, &HostLink32::isUserTrackAvailable, &RealRoutines::isUserTrackAvailable,
     [](RoutineHost& b, In in) {
         // This question checks its object as the audio object, not as controls.
         return Question<&HostLink::isUserTrackAvailable, HostObject::Audio>(b, in, "isUserTrackAvailable");
     }},
    {"currentRadioStation", true, &HostLink32::currentRadioStation, &RealRoutines::currentRadioStation,
     [](RoutineHost& b, In in) {
         void* audio = b.Object(in, HostObject::Audio, "currentRadioStation");
         // The station is cut to its low 8 bits below the garbage: station 3 comes back as
         // 0x5A5A5A03.
         return in.process.Failed() ? 0
                                    : kResultGarbage | static_cast<std::uint8_t>(b.Link().currentRadioStation(audio));
     }},
    {"setRadioOutputSetting", true, &HostLink32::setRadioOutputSetting, &RealRoutines::setRadioOutputSetting,
     [](RoutineHost& b, In in) {
         void* audio = b.Object(in, HostObject::Audio, "setRadioOutputSetting");
         // Only the low byte of the first argument is the setting, and nothing is set once Object
         // has failed the run.
         if (!in.process.Failed()) b.Link().setRadioOutputSetting(audio, static_cast<std::uint8_t>(in.Arg(0)));
         return 0u;
     }},
    {"switchRadioStation", true, &HostLink32::switchRadioStation, &RealRoutines::switchRadioStation,
     [](RoutineHost& b, In in) {
         void* audio = b.Object(in, HostObject::Audio, "switchRadioStation");
         // The station argument is passed on as a signed 32-bit value, so 0xFFFFFFFF arrives as
         // -1.
         if (!in.process.Failed()) b.Link().switchRadioStation(audio, static_cast<std::int32_t>(in.Arg(0)));
         return 0u;
     }},
    {"isRadioActive", true, &HostLink32::isRadioActive, &RealRoutines::isRadioActive,
     [](RoutineHost& b, In in) { return Question<&HostLink::isRadioActive, HostObject::Tuner>(b, in, "isRadioActive"); }},
    {"setRenderState", false, &HostLink32::setRenderState, &RealRoutines::setRenderState,
     [](RoutineHost& b, In in) {
         // Both stack slots are reinterpreted as signed 32-bit values, and the routine gives no
         // result, so EAX is 0.
         b.Link().setRenderState(static_cast<std::int32_t>(in.Arg(0)), static_cast<std::int32_t>(in.Arg(1)));
         return 0u;
     }},
    {"drawSprite", true, &HostLink32::drawSprite, &RealRoutines::drawSprite,
     [](RoutineHost& b, In in) {
         CallerMemory& p = in.process;
         // The slot is checked before anything is read from it; SpriteSlot has already failed the
         // run when it answers false.
         if (!b.SpriteSlot(in, "drawSprite")) return 0u;
         std::uint32_t texture = 0;
         float rect[4] = {};
         std::uint8_t rgba[4] = {};
         // The sprite at self holds the texture's 32-bit address, the first argument points at
         // four floats and the second at four colour bytes; a failure in any of the three reads
         // fails the run before drawing.
         if (!p.ReadU32(in.self, &texture) || !p.Read(in.Arg(0), rect, sizeof rect) ||
             !p.Read(in.Arg(1), rgba, sizeof rgba)) {
             p.Fail("drawSprite was given a sprite, rect or colour outside mapped memory");
             return 0u;
         }
         // The native sprite lives on this stack only for the call, holding the texture as a
         // native pointer; ToNative may fail the run, hence the check before drawing.
         HostLinkSprite sprite{b.ToNative(texture, "drawSprite")};
         if (!p.Failed()) b.Link().drawSprite(&sprite, rect, rgba);
         return 0u;
     }},
    {"constructSprite", true, &HostLink32::constructSprite, &RealRoutines::constructSprite,
     [](RoutineHost& b, In in) {
         if (!b.SpriteSlot(in, "constructSprite")) return 0u;
         HostLinkSprite sprite{};
         b.Link().constructSprite(&sprite);
         // The native routine fills a fresh sprite, and its texture is written back into the
         // module's slot as a 32-bit address.
         if (!in.process.WriteU32(in.self, b.To32(sprite.texture)))
             in.process.Fail("constructSprite was given a sprite outside mapped memory");
         return 0u;
     }},
    {"destroySprite", true, &HostLink32::destroySprite, &RealRoutines::destroySprite,
     [](RoutineHost& b, In in) {
         if (!b.SpriteSlot(in, "destroySprite")) return 0u;
         std::uint32_t texture = 0;
         // The texture address is read from the module's slot and mapped back to a native pointer
         // before the native destroy.
         if (!in.process.ReadU32(in.self, &texture)) {
             in.process.Fail("destroySprite was given a sprite outside mapped memory");
             return 0u;
         }
         HostLinkSprite sprite{b.ToNative(texture, "destroySprite")};
         if (!in.process.Failed()) b.Link().destroySprite(&sprite);
         return 0u;
     }},
    {"loadTextureDictionary", false, &HostLink32::loadTextureDictionary, &RealRoutines::loadTextureDictionary,
     [](RoutineHost& b, In in) {
         std::string file;
         // The dictionary path is the first argument; when Path fails, the module gets a null
         // dictionary.
         return Path(b, in, 0, &file) ? b.To32(b.Link().loadTextureDictionary(file.c_str())) : 0u;
     }},
    {"openStream", false, &HostLink32::openStream, &RealRoutines::openStream,
     [](RoutineHost& b, In in) {
         std::string file;
         // The path is the third argument, after two integers that are passed on as signed values.
         if (!Path(b, in, 2, &file)) return 0u;
         return b.To32(b.Link().openStream(static_cast<std::int32_t>(in.Arg(0)), static_cast<std::int32_t>(in.Arg(1)),
                                           file.c_str()));
     }},
    {"findChunk", false, &HostLink32::findChunk, &RealRoutines::findChunk,
     [](RoutineHost& b, In in) {
         // The stream is a 32-bit handle that ToNative maps back, failing the run for an unknown
         // address.
         void* stream = b.ToNative(in.Arg(0), "findChunk");
         if (in.process.Failed()) return 0u;
         std::uint32_t length = 0, version = 0;
         const bool found = b.Link().findChunk(stream, in.Arg(1), &length, &version);
         // Either out-pointer may be 0, and then it is skipped; both start at 0, so any value the
         // native call leaves unset reaches the module as 0.
         if ((in.Arg(2) != 0 && !in.process.WriteU32(in.Arg(2), length)) ||
             (in.Arg(3) != 0 && !in.process.WriteU32(in.Arg(3), version)))
             in.process.Fail("findChunk was given a length or version outside mapped memory");
         return Low8(found);
     }},
    {"readTextureDictionary", false, &HostLink32::readTextureDictionary, &RealRoutines::readTextureDictionary,
     [](RoutineHost& b, In in) {
         void* stream = b.ToNative(in.Arg(0), "readTextureDictionary");
         return in.process.Failed() ? 0u : b.To32(b.Link().readTextureDictionary(stream));
     }},
    {"closeStream", false, &HostLink32::closeStream, &RealRoutines::closeStream,
     [](RoutineHost& b, In in) {
         // Both handles are mapped before the single Failed check, so a bad handle in either
         // argument stops the close.
         void* stream = b.ToNative(in.Arg(0), "closeStream");
         void* data = b.ToNative(in.Arg(1), "closeStream");
         if (in.process.Failed()) return 0u;
         b.Link().closeStream(stream, data);
         // Only the stream's handle is forgotten after the native close; the data handle stays
         // known.
         b.Forget(in.Arg(0));
         return 0u;
     }},
    {"createTextureDictionary", false, &HostLink32::createTextureDictionary, &RealRoutines::createTextureDictionary,
     [](RoutineHost& b, In) { return b.To32(b.Link().createTextureDictionary()); }},
    {"findTexture", false, &HostLink32::findTexture, &RealRoutines::findTexture,
     [](RoutineHost& b, In in) {
         void* dictionary = b.ToNative(in.Arg(0), "findTexture");
         std::string name;
         // The name is read only when the dictionary mapped, at most 4096 characters long.
         if (!in.process.Failed() && !in.process.ReadText(in.Arg(1), 4096, &name))
             in.process.Fail("findTexture was given a name outside mapped memory");
         return in.process.Failed() ? 0u : b.To32(b.Link().findTexture(dictionary, name.c_str()));
     }},
};

// A row for every routine field of the 32-bit link and of a build's table,
// each field named by one row only.
constexpr std::size_t kLinkRoutineFields =
    (offsetof(HostLink32, rendererStartupCall) - offsetof(HostLink32, playerCharacter)) / sizeof(std::uint32_t);
// The routine fields run from playerCharacter at 0x40 up to rendererStartupCall at 0x98: (0x98 -
// 0x40) / 4 = 22 fields, one row each.
static_assert(std::size(kRoutines) == kLinkRoutineFields, "a routine field of HostLink32 has no row");
// kHostRoutineCount counts the RealRoutine slots of RealRoutines, so the table must also match a
// bound build's table.
static_assert(std::size(kRoutines) == kHostRoutineCount, "a field of RealRoutines has no row");
// Every pair of rows is compared at compile time; with the counts equal and no field shared, each
// field is named by exactly one row.
constexpr bool FieldsDistinct() {
    for (std::size_t i = 0; i < std::size(kRoutines); ++i)
        for (std::size_t j = i + 1; j < std::size(kRoutines); ++j)
            if (kRoutines[i].linkField == kRoutines[j].linkField || kRoutines[i].realRoutine == kRoutines[j].realRoutine)
                return false;
    return true;
}
// A row copied without changing both of its fields fails here rather than leaving a field
// unhooked.
static_assert(FieldsDistinct(), "two rows name the same field");

}  // namespace

// A range-for over kHostRoutineRows walks kRoutines in table order.
const HostRoutine* HostRoutineRows::begin() const { return std::begin(kRoutines); }
const HostRoutine* HostRoutineRows::end() const { return std::end(kRoutines); }

}  // namespace real
