/*
 * Holds each edition's icon texture names and default-picture labels, checked at build time
 * against the traits' icon count. IconTableOf hands out an edition's lists, StationRing::Wrap
 * folds an index onto a ring, and DictionaryFileName cuts the dictionary path to its file name.
 */
#include "host/StationTables.h"

namespace {

// Each list puts a colour name at 2k and its grey name at 2k + 1, in the order the labels below
// follow; the station rings name icons by these positions.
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

// The label of each station's default picture, per icon pair.
constexpr const char* kLabelsIII[] = {"CHAT", "CLEF", "FLASH", "GAME", "HEAD", "KJAH", "LIPS", "MP3", "MSX", "OFF", "RISE"};
constexpr const char* kLabelsVC[] = {"810",  "EMO",  "ESP",  "FEVER", "FLASH", "KCHAT",
                                     "MP3",  "OFF",  "VCPR", "VROCK", "WAVE",  "WILD"};
constexpr const char* kLabelsSA[] = {"OFF", "BOUNCE", "CSR", "KDST", "KJAH", "KROSE", "MS",
                                     "PLAY", "X", "RLS", "SFUR", "TRAX", "WCTR"};

// A list whose length disagrees with the traits' iconCount stops the build, so IconTable.count and
// the atlas's slot count always match the names given.
static_assert(2 * (sizeof kLabelsIII / sizeof *kLabelsIII) == TraitsOf(Edition::III).iconCount);
static_assert(2 * (sizeof kLabelsVC / sizeof *kLabelsVC) == TraitsOf(Edition::VC).iconCount);
static_assert(2 * (sizeof kLabelsSA / sizeof *kLabelsSA) == TraitsOf(Edition::SA).iconCount);
static_assert(sizeof kIconsIII / sizeof *kIconsIII == TraitsOf(Edition::III).iconCount);
static_assert(sizeof kIconsVC / sizeof *kIconsVC == TraitsOf(Edition::VC).iconCount);
static_assert(sizeof kIconsSA / sizeof *kIconsSA == TraitsOf(Edition::SA).iconCount);

}  // namespace

std::int32_t StationRing::Wrap(std::int64_t index) const {
    // The remainder keeps the sign of index, so a negative one is lifted by count: with count 10,
    // index -3 gives -3 and then 7, and index 23 gives 3.
    std::int64_t wrapped = index % count;
    if (wrapped < 0) wrapped += count;
    return static_cast<std::int32_t>(wrapped);
}

IconTable IconTableOf(Edition edition) {
    switch (edition) {
        case Edition::III: return {kIconsIII, TraitsOf(Edition::III).iconCount, kLabelsIII};
        case Edition::VC: return {kIconsVC, TraitsOf(Edition::VC).iconCount, kLabelsVC};
        // SA breaks to the return after the switch, so any value other than III or VC gets SA's
        // lists.
        case Edition::SA: break;
    }
    return {kIconsSA, TraitsOf(Edition::SA).iconCount, kLabelsSA};
}

const char* DictionaryFileName(Edition edition) {
    // The name is what follows the last backslash or slash, pointing into the traits' own string:
    // "a\b/c.txd" gives "c.txd", and a path with neither is returned whole.
    const char* path = TraitsOf(edition).dictionaryFile;
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at)
        if (*at == '\\' || *at == '/') name = at + 1;
    return name;
}
