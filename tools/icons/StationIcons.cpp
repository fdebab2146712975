/*
 * Holds each edition's fixed table of station icon names and the label each badge shows, and looks
 * a table up by the edition's name. kEditions ties each array to its edition name and its entry
 * count, so the count stays right when an entry is added or removed.
 */
#include "StationIcons.h"

namespace {

constexpr StationIcon kIconsIII[] = {
    {"chatterbox", "CHAT"}, {"doublecleff", "CLEF"}, {"flashback", "FLASH"}, {"gameradio", "GAME"},
    {"headradio", "HEAD"},  {"kjah", "KJAH"},        {"lips", "LIPS"},       {"mp3player", "MP3"},
    {"msx", "MSX"},         {"off_button", "OFF"},   {"rise", "RISE"},
};

constexpr StationIcon kIconsVC[] = {
    {"810vcn", "810"},      {"emotion", "EMO"}, {"espantoso", "ESP"}, {"fever", "FEVER"},
    {"flash", "FLASH"},     {"kchat", "KCHAT"}, {"mp3", "MP3"},       {"off_button", "OFF"},
    {"vcpr", "VCPR"},       {"vrock", "VROCK"}, {"wave103", "WAVE"},  {"wildstyle", "WILD"},
};

// SA names keep their mixed letter case, as in radio_KDST; a label need not repeat its name, as
// radio_TPLAYER shows TRAX.
constexpr StationIcon kIconsSA[] = {
    {"off_button", "OFF"},        {"radio_bounce", "BOUNCE"}, {"radio_csr", "CSR"},
    {"radio_KDST", "KDST"},       {"radio_kjah", "KJAH"},     {"radio_krose", "KROSE"},
    {"radio_mastersounds", "MS"}, {"radio_playback", "PLAY"}, {"radio_RADIOX", "X"},
    {"radio_RLS", "RLS"},         {"radio_SFUR", "SFUR"},     {"radio_TPLAYER", "TRAX"},
    {"radio_WCTR", "WCTR"},
};

// sizeof of the array over sizeof of one entry gives its count: 11, 12 and 13 here.
constexpr EditionIcons kEditions[] = {
    {"iii", kIconsIII, sizeof kIconsIII / sizeof kIconsIII[0]},
    {"vc", kIconsVC, sizeof kIconsVC / sizeof kIconsVC[0]},
    {"sa", kIconsSA, sizeof kIconsSA / sizeof kIconsSA[0]},
};

}  // namespace

// The match is exact and case-sensitive, so "III" finds nothing; the pointer refers to static
// storage and stays valid.
const EditionIcons* FindEditionIcons(std::string_view edition) {
    for (const EditionIcons& entry : kEditions) {
        if (edition == entry.edition) return &entry;
    }
    return nullptr;
}
