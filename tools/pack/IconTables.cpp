/*
 * Builds each edition's icon names from a fixed list of colour names, adding name + "_gray" after
 * each, and returns the same static vector on every call.
 */
#include "tools/pack/IconTables.h"

namespace pack {
namespace {

// Colour name k lands at index 2k and its grey name at 2k + 1.
std::vector<std::string> WithGrey(const std::vector<std::string>& colour) {
    std::vector<std::string> names;
    for (const std::string& name : colour) {
        names.push_back(name);
        names.push_back(name + "_gray");
    }
    return names;
}

}  // namespace

const std::vector<std::string>& IconNames(txd::Edition edition) {
    // Each static is built once on the first call, and C++ makes that initialisation thread-safe.
    static const std::vector<std::string> iii = WithGrey({"chatterbox", "doublecleff", "flashback", "gameradio",
                                                          "headradio", "kjah", "lips", "mp3player", "msx",
                                                          "off_button", "rise"});
    static const std::vector<std::string> vc = WithGrey({"810vcn", "emotion", "espantoso", "fever", "flash",
                                                         "kchat", "mp3", "off_button", "vcpr", "vrock", "wave103",
                                                         "wildstyle"});
    static const std::vector<std::string> sa = WithGrey(
        {"off_button", "radio_bounce", "radio_csr", "radio_KDST", "radio_kjah", "radio_krose",
         "radio_mastersounds", "radio_playback", "radio_RADIOX", "radio_RLS", "radio_SFUR", "radio_TPLAYER",
         "radio_WCTR"});
    switch (edition) {
        case txd::Edition::III: return iii;
        case txd::Edition::VC: return vc;
        case txd::Edition::SA: break;
    }
    // SA and any other edition value get the SA names.
    return sa;
}

}  // namespace pack
