// The host link as a 32-bit module sees it: HostLink with every pointer 32
// bits wide, field for field in the same order. The emulated host fills one in
// emulated memory; the module reads and hooks it exactly as it does natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kit/HostLink.h"

namespace real {

struct HostLink32 {
    std::uint32_t size;
    std::int32_t edition;
    std::int32_t build;
    std::uint32_t mainModulePath;

    std::uint32_t freezeFlagA;
    std::uint32_t freezeFlagB;
    std::uint32_t freezeObjectC;
    std::uint32_t freezeFlagD;
    std::uint32_t gameTimeMs;
    std::uint32_t frameTimeStep;
    std::uint32_t screenWidth;
    std::uint32_t screenHeight;
    std::uint32_t pendingStationSteps;
    std::uint32_t radioOutputObject;
    std::uint32_t audioObject;
    std::uint32_t radioTuner;

    std::uint32_t playerCharacter;
    std::uint32_t playerVehicle;
    std::uint32_t playerControls;
    std::uint32_t isHideInputActive;
    std::uint32_t isRestoreInputActive;
    std::uint32_t isRestoreInputActive2;
    std::uint32_t isUserTrackAvailable;
    std::uint32_t currentRadioStation;
    std::uint32_t setRadioOutputSetting;
    std::uint32_t switchRadioStation;
    std::uint32_t isRadioActive;
    std::uint32_t setRenderState;
    std::uint32_t drawSprite;
    std::uint32_t constructSprite;
    std::uint32_t destroySprite;

    std::uint32_t loadTextureDictionary;
    std::uint32_t openStream;
    std::uint32_t findChunk;
    std::uint32_t readTextureDictionary;
    std::uint32_t closeStream;
    std::uint32_t createTextureDictionary;
    std::uint32_t findTexture;

    std::uint32_t rendererStartupCall;
    std::uint32_t frameProcessCall;
    std::uint32_t rendererShutdownCall;
};

// The checks that HostLink32 is HostLink field for field, so that two fields
// swapped, added or left out on either side do not compile.

// The type a 32-bit module sees for a field of HostLink: a pointer, to data or
// to a routine, is a 32-bit address; an integer keeps its type.
template <typename Field>
struct Field32 {
    using Type = Field;
};
template <typename Pointee>
struct Field32<Pointee*> {
    using Type = std::uint32_t;
};

// An offset rounded up to a field's alignment: where the next field begins.
constexpr std::size_t RoundUp(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// The number of fields of an aggregate of scalars: the most initializers it takes.
struct AnyScalar {
    template <typename Scalar>
    operator Scalar() const;
};
template <typename Aggregate, typename... Initializers>
constexpr std::size_t FieldCount() {
    if constexpr (requires { Aggregate{Initializers{}..., AnyScalar{}}; })
        return FieldCount<Aggregate, Initializers..., AnyScalar>();
    else
        return sizeof...(Initializers);
}

// One field: where it lies in the 32-bit layout, that its type is what a
// 32-bit module sees of HostLink's field of that name, and that HostLink's
// field follows HostLink's previous field directly (the same order on both sides).
#define HOST_LINK32_FIELD(field, offset, previous)                                                       \
    static_assert(offsetof(HostLink32, field) == (offset), "HostLink32::" #field " is out of place");  \
    static_assert(std::is_same_v<decltype(HostLink32::field), Field32<decltype(::HostLink::field)>::Type>, \
                  "HostLink32::" #field " is not the 32-bit type of HostLink::" #field);                 \
    static_assert(offsetof(::HostLink, field) ==                                                         \
                      RoundUp(offsetof(::HostLink, previous) + sizeof(::HostLink::previous),             \
                              alignof(decltype(::HostLink::field))),                                     \
                  "HostLink::" #field " does not follow HostLink::" #previous)

static_assert(offsetof(HostLink32, size) == 0x00 && offsetof(::HostLink, size) == 0);
static_assert(std::is_same_v<decltype(HostLink32::size), Field32<decltype(::HostLink::size)>::Type>);
HOST_LINK32_FIELD(edition, 0x04, size);
HOST_LINK32_FIELD(build, 0x08, edition);
HOST_LINK32_FIELD(mainModulePath, 0x0C, build);
HOST_LINK32_FIELD(freezeFlagA, 0x10, mainModulePath);
HOST_LINK32_FIELD(freezeFlagB, 0x14, freezeFlagA);
HOST_LINK32_FIELD(freezeObjectC, 0x18, freezeFlagB);
HOST_LINK32_FIELD(freezeFlagD, 0x1C, freezeObjectC);
HOST_LINK32_FIELD(gameTimeMs, 0x20, freezeFlagD);
HOST_LINK32_FIELD(frameTimeStep, 0x24, gameTimeMs);
HOST_LINK32_FIELD(screenWidth, 0x28, frameTimeStep);
HOST_LINK32_FIELD(screenHeight, 0x2C, screenWidth);
HOST_LINK32_FIELD(pendingStationSteps, 0x30, screenHeight);
HOST_LINK32_FIELD(radioOutputObject, 0x34, pendingStationSteps);
HOST_LINK32_FIELD(audioObject, 0x38, radioOutputObject);
HOST_LINK32_FIELD(radioTuner, 0x3C, audioObject);
HOST_LINK32_FIELD(playerCharacter, 0x40, radioTuner);
HOST_LINK32_FIELD(playerVehicle, 0x44, playerCharacter);
HOST_LINK32_FIELD(playerControls, 0x48, playerVehicle);
HOST_LINK32_FIELD(isHideInputActive, 0x4C, playerControls);
HOST_LINK32_FIELD(isRestoreInputActive, 0x50, isHideInputActive);
HOST_LINK32_FIELD(isRestoreInputActive2, 0x54, isRestoreInputActive);
HOST_LINK32_FIELD(isUserTrackAvailable, 0x58, isRestoreInputActive2);
HOST_LINK32_FIELD(currentRadioStation, 0x5C, isUserTrackAvailable);
HOST_LINK32_FIELD(setRadioOutputSetting, 0x60, currentRadioStation);
HOST_LINK32_FIELD(switchRadioStation, 0x64, setRadioOutputSetting);
HOST_LINK32_FIELD(isRadioActive, 0x68, switchRadioStation);
HOST_LINK32_FIELD(setRenderState, 0x6C, isRadioActive);
HOST_LINK32_FIELD(drawSprite, 0x70, setRenderState);
HOST_LINK32_FIELD(constructSprite, 0x74, drawSprite);
HOST_LINK32_FIELD(destroySprite, 0x78, constructSprite);
HOST_LINK32_FIELD(loadTextureDictionary, 0x7C, destroySprite);
HOST_LINK32_FIELD(openStream, 0x80, loadTextureDictionary);
HOST_LINK32_FIELD(findChunk, 0x84, openStream);
HOST_LINK32_FIELD(readTextureDictionary, 0x88, findChunk);
HOST_LINK32_FIELD(closeStream, 0x8C, readTextureDictionary);
HOST_LINK32_FIELD(createTextureDictionary, 0x90, closeStream);
HOST_LINK32_FIELD(findTexture, 0x94, createTextureDictionary);
HOST_LINK32_FIELD(rendererStartupCall, 0x98, findTexture);
HOST_LINK32_FIELD(frameProcessCall, 0x9C, rendererStartupCall);
HOST_LINK32_FIELD(rendererShutdownCall, 0xA0, frameProcessCall);

#undef HOST_LINK32_FIELD

// Nothing after the last field on either side, and no field of HostLink
// missed here (one in padding, too).
static_assert(sizeof(HostLink32) == offsetof(HostLink32, rendererShutdownCall) + 4);
static_assert(sizeof(::HostLink) == RoundUp(offsetof(::HostLink, rendererShutdownCall) +
                                                sizeof(::HostLink::rendererShutdownCall),
                                            alignof(::HostLink)));
static_assert(FieldCount<::HostLink>() == FieldCount<HostLink32>());

}  // namespace real
