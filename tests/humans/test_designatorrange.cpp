// The designator screen and the local player's designator: a designation
// of something the screen measures beyond the designator's "Range" ends;
// within it, on a miss, or without a designator in the player's hands'
// reach, it stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "human_test_support.h"
#include "weapons/firetype.h"
#include "weapons/laserdesignator.h"
#include "weapons/laserdesignatoroverlay.h"
#include "weapons/weaponinventory.h"

namespace {

constexpr double kDesignatorMetre = 4096.0;
constexpr double kDesignatorEyeZ = 6000.0;

class DesignatorRangeTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        ASSERT_EQ(HumanPlayer_GetLocal(), player_) << "the fixture's player is the local one";
        target_ = MakeHuman("velko_1", 50.0 * kDesignatorMetre, 20.0 * kDesignatorMetre, 0.0);  // off the view
        overlay_ = reinterpret_cast<LaserDesignatorOverlay*>(
            Task_Create(LaserDesignatorOverlay_Type, level_, nullptr));
        ASSERT_NE(overlay_, nullptr);
        overlay_->eyePosition = Vec3d{0.0, 0.0, kDesignatorEyeZ};
        overlay_->viewDirection[0] = 1.0f;
        overlay_->viewDirection[1] = 0.0f;
        overlay_->viewDirection[2] = 0.0f;
        LaserDesignator_ClearDesignation();
    }
    void TearDown() override {
        if (slot_ != nullptr) slot_->range = savedRange_;
        LaserDesignator_ClearDesignation();
        htest::PlayerTest::TearDown();
    }
    // The player carries the sample designator, whose slot-0 designator reaches `metres`.
    void CarryDesignator(float metres) {
        WeaponHandler* handler = H()->pWeaponHandler;
        ASSERT_NE(handler, nullptr);
        ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_LASERDESIGNATOR", 0));
        WeaponItem* item = WeaponHandler_FindItemByCategory(handler, WEAPONCATEGORY_LASERDESIGNATOR);
        ASSERT_NE(item, nullptr);
        QTask* object = WeaponType_GetSlotObject(item->weapon, 0);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(TaskType_IsA(object->type, LaserDesignator_Type));
        slot_ = reinterpret_cast<LaserDesignator*>(object);
        savedRange_ = slot_->range;
        slot_->range = metres;
    }
    // A wall across the view, facing the eye, `metres` ahead of it.
    void WallAt(double metres) {
        surfaces_.push_back(htest::TestPlane{Vec3{-1.0f, 0.0f, 0.0f}, Vec3{-1.0f, 0.0f, 0.0f},
                                             -metres * kDesignatorMetre});
    }
    // The designated target, then the screen's measurement; whether it still stands.
    bool DesignationAfterTheScreen() {
        LaserDesignator_Designate(TaskOf(target_), 1);
        EXPECT_TRUE(LaserDesignator_IsDesignating());
        LaserDesignatorOverlay_Update(overlay_);
        return LaserDesignator_IsDesignating() != 0;
    }

    Human* target_ = nullptr;
    LaserDesignatorOverlay* overlay_ = nullptr;
    LaserDesignator* slot_ = nullptr;
    float savedRange_ = 0.0f;
};

// The distance is rounded up to whole metres before it is weighed against
// the range: 9.5 m (read 10) on a 10 m designator keeps, 10.1 m (read 11)
// does not, nor does 10.2 m on a 10.5 m one.
TEST_F(DesignatorRangeTest, DesignationBeyondThePlayersRangeEnds) {
    struct Case {
        float range;
        double wall;  // metres ahead, 0 for no wall
        bool kept;
    } const cases[] = {
        {10.0f, 8.0, true},   {10.0f, 9.5, true},   {10.0f, 10.1, false},
        {10.5f, 10.2, false}, {10.0f, 12.0, false},
        {100.0f, 60.0, true}, {10.0f, 0.0, true},  // nothing measured: the designation is not touched
    };
    CarryDesignator(10.0f);
    const std::vector<htest::TestPlane> floor = surfaces_;
    for (const Case& c : cases) {
        surfaces_ = floor;
        if (c.wall > 0.0) WallAt(c.wall);
        slot_->range = c.range;
        EXPECT_EQ(DesignationAfterTheScreen(), c.kept) << "range " << c.range << " wall " << c.wall;
        LaserDesignator_ClearDesignation();
    }
}

// Without a designator among the local player's weapons the screen leaves
// the designation alone, however far the wall.
TEST_F(DesignatorRangeTest, WithoutADesignatorTheDesignationStays) {
    WallAt(900.0);
    EXPECT_TRUE(DesignationAfterTheScreen());
    EXPECT_NE(std::string(overlay_->shownRange).find("900"), std::string::npos) << overlay_->shownRange;
}

}  // namespace
