#include "tests/support/ScenesLaser.h"

#include <gtest/gtest.h>

#include <vector>

namespace scenes_laser_test {

// Each rail type's walls: the highest channel's at the type's first wall, one per pitch to
// channel 1's, and the highest channel's right-hand wall; an unknown type has none.
TEST(ScenesLaser, PlateauWallsPerRailType)
{
    const struct {
        const char* type;
        std::size_t murs;
        double premier, dernier;
    } cas[] = {
        {"R21", 22, 36, 981}, {"R18", 19, 17, 1007}, {"R15", 16, 22, 997}, {"R13", 14, 17, 992},
        {"r11", 12, 15, 1005}, {"R08", 9, 19, 1003}, {"R99", 0, 0, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.type);
        const scenes::Plateau p = scenes::PlateauRail(c.type, 1500, 800);
        ASSERT_EQ(p.murs.size(), c.murs);
        if (c.murs == 0)
            continue;
        EXPECT_EQ(p.murs.front().p, c.premier);
        EXPECT_EQ(p.murs.back().p, c.dernier);
    }
}

// Walls seen by both faces are bands of their thickness, walls seen by one face flip the
// signal (on from the highest channel's right-hand wall to its left one); the right end is at the larger X on face 1, the smaller on face 2; the walls are seen
// from the plateau's top up to their height, along a slanted plateau too.
TEST(ScenesLaser, WhatTheLaserSeesAlongAPlateau)
{
    scenes::Plateau deux = scenes::PlateauRail("R21", 1500, 800);
    deux.zGauche = 830;
    const scenes::Plateau une = scenes::PlateauRail("R21", 1500, 800, 1, false);
    const scenes::Plateau face2 = scenes::PlateauRail("R21", 500, 800, 2);
    EXPECT_EQ(deux.xGauche(), 465);
    EXPECT_EQ(face2.xGauche(), 1535);
    EXPECT_EQ(deux.zDessusGauche(), 1010);

    const struct {
        double p; // from the right end
        int deuxFaces, uneFace, face2;
    } cas[] = {
        {33, 700, 700, 700},  {36, 210, 210, 210},   {37.9, 210, 210, 210}, {38, 700, 210, 700},
        {78.9, 700, 210, 700}, {79, 210, 210, 210},  {81, 210, 700, 210},   {82.9, 210, 700, 210},
        {83, 700, 700, 700},  {124, 210, 700, 210},  {126, 210, 210, 210},  {128, 700, 210, 700},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(deux.distance(1500 - c.p, 807 + 30 * c.p / 1035), c.deuxFaces);
        EXPECT_EQ(une.distance(1500 - c.p, 807), c.uneFace);
        EXPECT_EQ(face2.distance(500 + c.p, 807), c.face2);
    }
    EXPECT_EQ(deux.distance(1500 - 81, 799), scenes::Rien);
    EXPECT_EQ(deux.distance(1500 - 81, 833), scenes::Rien);
}

// A shelf: the nearest box of the lane the beam meets, else the back, from the laser.
TEST(ScenesLaser, WhatTheLaserSeesOnAShelf)
{
    const scenes::Etagere e{600, 150, {{1000, 900, 60, 30, {200, 100}}, {1100, 900, 40, 30, {}}}};
    const struct {
        double x, z;
        int distance;
    } cas[] = {
        {1000, 910, 250}, {970, 900, 250}, {1030, 930, 250}, // the front box of the first lane
        {1031, 910, 750}, {1000, 899, 750}, {1000, 931, 750}, // beside it, below, above: the back
        {1100, 910, 750},                                     // a lane whose boxes are all gone
    };
    for (const auto& c : cas)
        EXPECT_EQ(e.distance(c.x, c.z), c.distance) << c.x << "/" << c.z;
}

} // namespace scenes_laser_test
