// The editions' rings and icon tables, lookups with the fallback entry, and
// wrap-around for every integer.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "host/StationTables.h"

namespace {

// Name of the entry's colour icon, found by its colorIcon index in the edition's icon table.
std::string ColourName(Edition edition, const StationEntry& entry) {
    return IconTableOf(edition).names[entry.colorIcon];
}

TEST(StationRing, RingsInStripOrder) {
    struct Case {
        Edition edition;
        bool userTracks;
        std::vector<int> ids;
        std::vector<std::string> icons;
    };
    // III and VC put the off button last, with the id after the user-track station when there is
    // one (III: 10 without, 11 with). SA puts it first with id 13 and has no id 0.
    const Case cases[] = {
        {Edition::III, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10},
         {"headradio", "doublecleff", "kjah", "rise", "lips", "gameradio", "msx", "flashback", "chatterbox", "off_button"}},
        {Edition::III, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11},
         {"headradio", "doublecleff", "kjah", "rise", "lips", "gameradio", "msx", "flashback", "chatterbox", "mp3player",
          "off_button"}},
        {Edition::VC, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {"wildstyle", "flash", "kchat", "fever", "vrock", "vcpr", "espantoso", "emotion", "wave103", "off_button"}},
        {Edition::VC, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {"wildstyle", "flash", "kchat", "fever", "vrock", "vcpr", "espantoso", "emotion", "wave103", "mp3", "off_button"}},
        {Edition::SA, false, {13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {"off_button", "radio_playback", "radio_krose", "radio_KDST", "radio_bounce", "radio_SFUR", "radio_RLS",
          "radio_RADIOX", "radio_csr", "radio_kjah", "radio_mastersounds", "radio_WCTR", "radio_TPLAYER"}},
    };
    for (const Case& c : cases) {
        const StationRing& ring = StationRing::Of(c.edition, c.userTracks);
        // Asserted, so the loop below never indexes past the expected lists.
        ASSERT_EQ(ring.count, static_cast<int>(c.ids.size()));
        for (int i = 0; i < ring.count; ++i) {
            EXPECT_EQ(ring.entries[i].stationId, c.ids[i]) << "entry " << i;
            EXPECT_EQ(ColourName(c.edition, ring.entries[i]), c.icons[i]) << "entry " << i;
            // Each station's grey icon is the next one in the table, named with "_gray".
            EXPECT_EQ(ring.entries[i].grayIcon, ring.entries[i].colorIcon + 1);
            EXPECT_EQ(std::string(IconTableOf(c.edition).names[ring.entries[i].grayIcon]), c.icons[i] + "_gray");
        }
    }
    // SA has one ring whatever the user-track answer.
    EXPECT_EQ(StationRing::Of(Edition::SA, true).count, 13);
}

// Tables alternate colour and grey names from index 0, so the loop reads pairs k and k + 1 and
// expects an even count equal to the traits' iconCount. The two fixed names pin where the tables
// start.
TEST(StationRing, IconTablesPairColourAndGrey) {
    for (Edition edition : kEditions) {
        const IconTable table = IconTableOf(edition);
        EXPECT_EQ(table.count, TraitsOf(edition).iconCount);
        for (int k = 0; k < table.count; k += 2) EXPECT_EQ(std::string(table.names[k]) + "_gray", table.names[k + 1]);
    }
    EXPECT_STREQ(IconTableOf(Edition::VC).names[0], "810vcn");
    EXPECT_STREQ(IconTableOf(Edition::SA).names[6], "radio_KDST");
}

TEST(StationRing, IndexOfFallsBackToTheLastEntry) {
    struct Case {
        Edition edition;
        bool userTracks;
        int id;
        int index;
    };
    // An id not in the ring gives count - 1. Id 10 in III with user tracks maps to 10, the same
    // slot as id 11. SA's ids 0 and -1 land on 12, its last station, not its off button at 0.
    const Case cases[] = {
        {Edition::III, true, 10, 10}, {Edition::III, true, 11, 10}, {Edition::III, false, 10, 9},
        {Edition::III, false, 200, 9}, {Edition::VC, false, 9, 9},   {Edition::VC, true, 9, 9},
        {Edition::VC, true, -5, 10},  {Edition::SA, false, 13, 0},  {Edition::SA, false, -1, 12},
        {Edition::SA, false, 0, 12},  {Edition::SA, false, 12, 12}, {Edition::SA, false, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StationRing::Of(c.edition, c.userTracks).IndexOf(c.id), c.index) << "id " << c.id;
}

TEST(StationRing, WrapBringsEveryIntegerOntoTheRing) {
    // Copies of the rings; the cases point at these locals.
    const StationRing ten = StationRing::Of(Edition::III, false);
    const StationRing thirteen = StationRing::Of(Edition::SA, false);
    struct Case {
        const StationRing* ring;
        std::int64_t index;
        int wrapped;
    };
    // Wrap takes 64-bit indices. INT_MAX gives 7. INT_MIN = -2147483648 has remainder -8 and gives
    // 2. Both doubled sums, which are outside int, give 4. For 13, 2^31 mod 13 is 11, so INT_MIN
    // wraps to 13 - 11 = 2.
    const Case cases[] = {
        {&ten, -1, 9}, {&ten, 10, 0}, {&ten, -25, 5}, {&ten, 23, 3}, {&ten, 0, 0}, {&ten, 9, 9},
        {&ten, INT_MAX, 7}, {&ten, INT_MIN, 2},
        {&ten, std::int64_t{INT_MAX} + INT_MAX, 4}, {&ten, std::int64_t{INT_MIN} + INT_MIN, 4},
        {&thirteen, -1, 12}, {&thirteen, 2147483647, 2147483647 % 13}, {&thirteen, -2147483648LL, 13 - 2147483648LL % 13},
    };
    for (const Case& c : cases) EXPECT_EQ(c.ring->Wrap(c.index), c.wrapped) << c.index;
}

}  // namespace
