// Portal walk: a room reached again through a door whose rectangle lies in
// the gap between the rectangles it was already seen through still leads on to
// what only that door shows.
#include <string>

#include "sector_test.h"

class PortalGapTest : public SectorTest {};

// A hall behind three doors of the house, left, right and middle (walked in
// that order, so the middle one comes last and lies inside the bounding box of
// the other two but inside neither of them). A closet door at the back of the
// hall, straight behind the middle door, is seen through that door only.
TEST_F(PortalGapTest, RoomSeenOnlyThroughTheMiddleDoorIsDrawn) {
    SectorFixtureModel* hall = Model("gaphall");
    SectorFixtureModel* house = Model("gaphouse");
    const float doorX[3] = {-500, 300, -50};  // left, right, middle: 200, 200 and 100 units wide
    const float doorWidth[3] = {200, 200, 100};
    for (int id = 0; id < 3; id++) {
        const auto door = SectorTest_Quad(doorX[id], -50, doorX[id] + doorWidth[id], 50, 1000);
        hall->AddPortal(id, door);
        house->AddPortal(id, door);
    }
    hall->AddPortal(3, SectorTest_Quad(-40, -40, 40, 40, 2000));
    Model("gapcloset")->AddPortal(3, SectorTest_Quad(-40, -40, 40, 40, 2000));
    AddRoom(house, "gaphall");
    AddRoom(house, "gapcloset");
    SectorObject* building = NewBuilding("gaphouse");
    Sector* hallRoom = Rooms(building)[0];
    Sector* closet = Rooms(building)[1];
    Walk(building);

    EXPECT_EQ(Draws("gaphall"), 1);
    EXPECT_EQ(SeenCount(hallRoom), 3);  // each door adds its rectangle
    ASSERT_EQ(Draws("gapcloset"), 1);
    EXPECT_EQ(closet->drawn, 1);
    // The closet is seen through its own door, which lies inside the middle door:
    // x from -40 / 2000 to 40 / 2000 at 320 pixels a unit about the centre 320.
    ASSERT_EQ(SeenCount(closet), 1);
    const SectorRect r = Seen(closet, 0);
    EXPECT_NEAR(r.x0, 313.6, 1e-3);
    EXPECT_NEAR(r.x1, 326.4, 1e-3);
    EXPECT_NEAR(r.y0, 233.6, 1e-3);
    EXPECT_NEAR(r.y1, 246.4, 1e-3);
}

// The same hall reached a second time through a door inside one it was
// already walked from adds its rectangle once and leads nowhere new: the
// closet is still reached once, through the wide door only.
TEST_F(PortalGapTest, DoorInsideAnEarlierOneIsNotWalkedAgain) {
    SectorFixtureModel* hall = Model("innerhall");
    SectorFixtureModel* house = Model("innerhouse");
    const auto wide = SectorTest_Quad(-200, -200, 200, 200, 1000);
    const auto narrow = SectorTest_Quad(-100, -100, 100, 100, 1000);
    hall->AddPortal(0, wide);
    house->AddPortal(0, wide);
    hall->AddPortal(1, narrow);
    house->AddPortal(1, narrow);
    hall->AddPortal(3, SectorTest_Quad(-40, -40, 40, 40, 2000));
    Model("innercloset")->AddPortal(3, SectorTest_Quad(-40, -40, 40, 40, 2000));
    AddRoom(house, "innerhall");
    AddRoom(house, "innercloset");
    SectorObject* building = NewBuilding("innerhouse");
    Sector* hallRoom = Rooms(building)[0];
    Sector* closet = Rooms(building)[1];
    Walk(building);

    EXPECT_EQ(Draws("innerhall"), 1);
    EXPECT_EQ(SeenCount(hallRoom), 1);  // the narrow door's rectangle lies inside the wide one's
    EXPECT_EQ(Draws("innercloset"), 1);
    EXPECT_EQ(SeenCount(closet), 1);
}
