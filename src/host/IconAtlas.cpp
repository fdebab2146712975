#include "host/IconAtlas.h"

constinit IconAtlas theIconAtlas;

void IconAtlas::Clear() {
    if (dictionary == nullptr) return;
    dictionary = nullptr;
    for (HostGame::Sprite& slot : slots) slot.texture = nullptr;
}
