// The station icons of the module's edition as host textures: the loaded
// texture dictionary and one host sprite slot per icon index. The atlas only
// holds references; the dictionary and textures belong to the host.
#pragma once

#include "host/HostGame.h"
#include "host/ModuleEdition.h"

struct IconAtlas {
    static constexpr int kSlotCount = ModuleTraits().iconCount;

    void* dictionary = nullptr;
    HostGame::Sprite slots[kSlotCount] = {};

    // Loads the edition's dictionary and looks every icon up by name, once. A
    // file that fails the structure check (DictionaryCheck.h) is never handed
    // to the host: the atlas then gets an empty dictionary.
    void Load();

    // Forgets the dictionary and empties every slot, releasing nothing.
    void Clear();

    // VC, SA: the host's sprite constructor on every slot, from the first; VC:
    // its destructor on every slot, from the last, each emptied first. Other
    // editions do nothing.
    void ConstructSlots();
    void DestroySlots();
};

extern IconAtlas theIconAtlas;
