#include "host/IconAtlas.h"

#include "slider/StationRing.h"

constinit IconAtlas theIconAtlas;

namespace {

constexpr const EditionTraits& kTraits = ModuleTraits();
constexpr std::uint32_t kDictionaryChunk = 0x16;
constexpr std::int32_t kStreamKind = 2;
constexpr std::int32_t kStreamMode = 1;

// VC reads the dictionary from a host stream; a file that cannot be opened or
// read gives an empty dictionary.
void* ReadFromStream(const char* path) {
    void* stream = HostGame::OpenStream(kStreamKind, kStreamMode, path);
    if (stream == nullptr) return HostGame::CreateTextureDictionary();
    if (HostGame::FindChunk(stream, kDictionaryChunk, nullptr, nullptr)) {
        if (void* read = HostGame::ReadTextureDictionary(stream); read != nullptr) {
            HostGame::CloseStream(stream, nullptr);
            return read;
        }
    }
    HostGame::CloseStream(stream, nullptr);
    return HostGame::CreateTextureDictionary();
}

}  // namespace

void IconAtlas::Load() {
    // A game directory too long for the path gives an empty dictionary: a cut
    // path could name another file.
    const char* path = HostGame::GameDirectoryPath(kTraits.dictionaryFile);
    if (path == nullptr) dictionary = HostGame::CreateTextureDictionary();
    else if constexpr (kTraits.readsDictionaryFromStream) dictionary = ReadFromStream(path);
    else dictionary = HostGame::LoadTextureDictionary(path);

    const IconTable icons = IconTableOf(kModuleEdition);
    for (int i = 0; i < kSlotCount; ++i) slots[i].texture = HostGame::FindTexture(dictionary, icons.names[i]);
}

void IconAtlas::Clear() {
    if (dictionary == nullptr) return;
    dictionary = nullptr;
    for (HostGame::Sprite& slot : slots) slot.texture = nullptr;
}

void IconAtlas::ConstructSlots() {
    if constexpr (kTraits.constructsIconSlots)
        for (HostGame::Sprite& slot : slots) HostGame::ConstructSprite(slot);
}

void IconAtlas::DestroySlots() {
    if constexpr (kTraits.destroysIconSlots)
        for (int i = kSlotCount - 1; i >= 0; --i) HostGame::DestroySprite(slots[i]);
}
