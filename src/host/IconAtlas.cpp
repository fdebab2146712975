#include "host/IconAtlas.h"

#include "host/DictionaryCheck.h"
#include "platform/Platform.h"
#include "host/StationTables.h"

constinit IconAtlas theIconAtlas;

namespace {

constexpr const EditionTraits& kTraits = ModuleTraits();
constexpr std::uint32_t kDictionaryChunk = 0x16;
constexpr std::int32_t kStreamKind = 2;
constexpr std::int32_t kStreamMode = 1;

// The dictionary file as the structure check reads it: through the plugin's
// own file services, never the host's.
struct FileSource {
    Platform::BinaryFile* file;
    bool Read(std::uint64_t offset, void* out, std::size_t size) {
        return Platform::ReadBlock(file, offset, out, size);
    }
};

// Whether the file may be handed to the host's dictionary reader, which
// trusts the sizes in it. A missing or unreadable file fails too.
bool PassesCheck(const char* path) {
    Platform::BinaryFile* file = Platform::OpenBinaryFile(path);
    if (file == nullptr) return false;
    FileSource source{file};
    const bool sound = DictionaryCheck::IsSound(source, Platform::BinaryFileSize(file));
    Platform::CloseBinaryFile(file);
    return sound;
}

// VC and SA read the dictionary from a host stream, closed exactly once (SA's
// by-path loader closes it twice when the read fails); a file that cannot be
// opened or read gives an empty dictionary.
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
    // path could name another file. So does a file that fails the structure
    // check: the host never sees it. The check reads the file by its full
    // path; the host's own file calls take a narrow one (Kit::NarrowGamePath).
    const char* path = HostGame::GameDirectoryPath(kTraits.dictionaryFile);
    const char* hostPath =
        path != nullptr && PassesCheck(path) ? HostGame::NarrowGamePath(kTraits.dictionaryFile) : nullptr;
    if (hostPath == nullptr) dictionary = HostGame::CreateTextureDictionary();
    else if constexpr (kTraits.readsDictionaryFromStream) dictionary = ReadFromStream(hostPath);
    else dictionary = HostGame::LoadTextureDictionary(hostPath);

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
    if constexpr (kTraits.destroysIconSlots) {
        for (int i = kSlotCount - 1; i >= 0; --i) {
            // The host's destructor releases the sprite's texture, which the
            // dictionary owns: it gets the slot empty.
            slots[i].texture = nullptr;
            HostGame::DestroySprite(slots[i]);
        }
    }
}
