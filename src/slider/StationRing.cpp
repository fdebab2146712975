/*
 * Holds the fixed station rings and icon name lists of each edition and answers lookups on them.
 * Of picks a ring by edition and by whether user tracks are available. The slider maps the current
 * station id to a ring index with IndexOf, then moves that index by the pending steps with Wrap.
 * IconTableOf gives an edition's icon names, each followed by its grey form. The static asserts
 * tie each list's length to the edition's icon count.
 */
#include "slider/StationRing.h"

namespace {

// Per edition: the ring without and with the user-track station. SA has one ring.
constexpr StationRing kRingIII[2] = {
    {{{0, 8, 9}, {1, 2, 3}, {2, 10, 11}, {3, 20, 21}, {4, 12, 13}, {5, 6, 7}, {6, 16, 17}, {7, 4, 5},
      {8, 0, 1}, {10, 18, 19}},
     10},
    {{{0, 8, 9}, {1, 2, 3}, {2, 10, 11}, {3, 20, 21}, {4, 12, 13}, {5, 6, 7}, {6, 16, 17}, {7, 4, 5},
      {8, 0, 1}, {9, 14, 15}, {11, 18, 19}},
     11},
};
constexpr StationRing kRingVC[2] = {
    {{{0, 22, 23}, {1, 8, 9}, {2, 10, 11}, {3, 6, 7}, {4, 18, 19}, {5, 16, 17}, {6, 4, 5}, {7, 2, 3},
      {8, 20, 21}, {9, 14, 15}},
     10},
    {{{0, 22, 23}, {1, 8, 9}, {2, 10, 11}, {3, 6, 7}, {4, 18, 19}, {5, 16, 17}, {6, 4, 5}, {7, 2, 3},
      {8, 20, 21}, {9, 12, 13}, {10, 14, 15}},
     11},
};
// SA has a single ring, so Of returns it whatever userTracks is.
constexpr StationRing kRingSA = {
    {{13, 0, 1}, {1, 14, 15}, {2, 10, 11}, {3, 6, 7}, {4, 2, 3}, {5, 20, 21}, {6, 18, 19}, {7, 16, 17},
     {8, 4, 5}, {9, 8, 9}, {10, 12, 13}, {11, 24, 25}, {12, 22, 23}},
    13};

constexpr const char* kIconsIII[] = {
    "chatterbox", "chatterbox_gray", "doublecleff", "doublecleff_gray", "flashback", "flashback_gray",
    "gameradio",  "gameradio_gray",  "headradio",   "headradio_gray",   "kjah",      "kjah_gray",
    "lips",       "lips_gray",       "mp3player",   "mp3player_gray",   "msx",       "msx_gray",
    "off_button", "off_button_gray", "rise",        "rise_gray",
};
constexpr const char* kIconsVC[] = {
    "810vcn",     "810vcn_gray",     "emotion", "emotion_gray", "espantoso", "espantoso_gray",
    "fever",      "fever_gray",      "flash",   "flash_gray",   "kchat",     "kchat_gray",
    "mp3",        "mp3_gray",        "off_button", "off_button_gray", "vcpr", "vcpr_gray",
    "vrock",      "vrock_gray",      "wave103", "wave103_gray", "wildstyle", "wildstyle_gray",
};
constexpr const char* kIconsSA[] = {
    "off_button",         "off_button_gray",         "radio_bounce",   "radio_bounce_gray",
    "radio_csr",          "radio_csr_gray",          "radio_KDST",     "radio_KDST_gray",
    "radio_kjah",         "radio_kjah_gray",         "radio_krose",    "radio_krose_gray",
    "radio_mastersounds", "radio_mastersounds_gray", "radio_playback", "radio_playback_gray",
    "radio_RADIOX",       "radio_RADIOX_gray",       "radio_RLS",      "radio_RLS_gray",
    "radio_SFUR",         "radio_SFUR_gray",         "radio_TPLAYER",  "radio_TPLAYER_gray",
    "radio_WCTR",         "radio_WCTR_gray",
};

// Adding or dropping a name without changing the edition's iconCount stops the build.
static_assert(sizeof kIconsIII / sizeof *kIconsIII == TraitsOf(Edition::III).iconCount);
static_assert(sizeof kIconsVC / sizeof *kIconsVC == TraitsOf(Edition::VC).iconCount);
static_assert(sizeof kIconsSA / sizeof *kIconsSA == TraitsOf(Edition::SA).iconCount);

}  // namespace

// An edition value outside III and VC falls through to the SA ring, like SA itself.
const StationRing& StationRing::Of(Edition edition, bool userTracks) {
    switch (edition) {
        case Edition::III: return kRingIII[userTracks ? 1 : 0];
        case Edition::VC: return kRingVC[userTracks ? 1 : 0];
        case Edition::SA: break;
    }
    return kRingSA;
}

// A linear search in ring order. An id the ring lacks gives the last index, count - 1, so the
// strip always has an entry to show.
std::int32_t StationRing::IndexOf(std::int32_t stationId) const {
    for (std::int32_t i = 0; i < count; ++i)
        if (entries[i].stationId == stationId) return i;
    return count - 1;
}

// C++ % keeps the dividend's sign, so a negative remainder is lifted by count: -1 on a ring of 10
// gives -1, then 9. The 64-bit index lets current + steps add without overflow.
std::int32_t StationRing::Wrap(std::int64_t index) const {
    std::int64_t wrapped = index % count;
    if (wrapped < 0) wrapped += count;
    return static_cast<std::int32_t>(wrapped);
}

// Returns the names and their count by the same edition rule as Of, with SA as the fallback.
IconTable IconTableOf(Edition edition) {
    switch (edition) {
        case Edition::III: return {kIconsIII, TraitsOf(Edition::III).iconCount};
        case Edition::VC: return {kIconsVC, TraitsOf(Edition::VC).iconCount};
        case Edition::SA: break;
    }
    return {kIconsSA, TraitsOf(Edition::SA).iconCount};
}
