// The host's table of station-name sites: a build the host does not know
// takes the edition's default build's site, whatever order the rows are in.
#include <gtest/gtest.h>

#include "sim/host/HostRecords.h"

namespace {

TEST(StationNameSites, AnUnknownBuildTakesTheDefaultBuildsSite) {
    const struct {
        Edition edition;
        std::int32_t build;
    } unknown[] = {{Edition::III, 101}, {Edition::VC, 0}, {Edition::SA, 1002}, {Edition::SA, 100}};
    for (const auto& c : unknown) {
        const std::int32_t known = RecordsOf(c.edition).defaultBuild;
        EXPECT_EQ(StationNameSite(c.edition, c.build), StationNameSite(c.edition, known)) << c.build;
        EXPECT_EQ(StationNameSiteRowOf(c.edition, c.build).build, known) << c.build;
    }
}

TEST(StationNameSites, EachBuildHasItsOwnRowAndEverySiteIsDistinct) {
    for (const StationNameSiteRow& row : kStationNameSites) {
        EXPECT_EQ(&StationNameSiteRowOf(row.edition, row.build), &row) << row.build;
        for (const StationNameSiteRow& other : kStationNameSites) {
            if (&other != &row) {
                EXPECT_NE(other.site, row.site) << row.build << " " << other.build;
            }
        }
    }
}

}  // namespace
