// Mission 14's vehicles and props (written into the mission by
// scripts/make_mission14_level.py and scripts/mission14_props.py): the
// mission runs with them, the plane and the train answer watches, and the objects file names the death zone on the van.
#include <gtest/gtest.h>

#include <string>

#include "objects_play_support.h"

namespace mission14_vehicles_play {

class Mission14VehiclesPlayTest : public objplay::DataFolderTest {};

TEST_F(Mission14VehiclesPlayTest, TheMissionRunsWithTheTrainThePlaneAndTheProps) {
    const std::string level = tv::ReadWholeFile("missions/m14/objects.qsc");
    ASSERT_NE(level.find("TASKTYPE_DEATHZONE"), std::string::npos);
    ASSERT_NE(level.find("\"Plane\""), std::string::npos);
    const tv::ToolRun play = tv::RunTool(
        "play Level14 --steps 90 --every 30 --watch Train_70.vSpeed --watch Plane_91.gearDown");
    ASSERT_EQ(play.status, 0) << play.out;
    EXPECT_NE(play.out.find("end 90 running"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("90: watch Train_70.vSpeed"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("90: watch Plane_91.gearDown"), std::string::npos) << play.out;
}

}  // namespace mission14_vehicles_play
