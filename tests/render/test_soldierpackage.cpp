// The sample "common" package's soldier bodies: every animation slot a soldier's
// kinds name is an animation of the human skeleton (for the rifle, pistol and
// grenade tables), the throws and the rifle-butt blow carry their triggers
// where the hand lets go and where the blow lands, the player's first-person
// throw holds and lets go, the deaths fall in 1 to 1.6 s, the soldiers have the
// hand their weapon hangs on, and the pickups' models have real sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "model_test.h"
#include "render/anim.h"
#include "render/mesh.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "world/modelobj.h"

namespace {

constexpr float kSoldierPackageTicks = 4800.0f;
constexpr float kSoldierPackageUnitsPerCm = 40.96f;

// The soldier's 153 kinds and the weapon animation slot each plays, by slot name.
struct SoldierPackageKind {
    int kind;
    const char* slot;
};
constexpr SoldierPackageKind soldierpackage_kinds[] = {
    {0, "stand"}, {1, "stand_turn_mp_shuffle"}, {2, "stand_lowerbody"}, {3, "stand_run_panick"},
    {4, "stand_run_fwd_full"}, {5, "stand_run_forward"}, {6, "stand_walk_forward"}, {7, "civilian_walk"},
    {8, "stand_roll_left_to_kneel"}, {9, "stand_roll_right_to_kneel"}, {10, "fire"}, {11, "reload"},
    {12, "stand_throw_grenade"}, {13, "stand_lowthrow_grenade"}, {14, "stand_close_combat"}, {15, "tense"},
    {16, "weaponraise"}, {17, "fire"}, {18, "fire"}, {19, "stand_to_kneel"}, {20, "kneel_to_stand"},
    {21, "stand_to_flat"}, {22, "lieflat_to_stand"}, {23, "stand_run_forward"}, {24, "stand_run_left"},
    {25, "stand_run_right"}, {26, "stand_run_backward"}, {27, "kneel"}, {28, "kneel_lowerbody"},
    {29, "kneel_run_backward"}, {30, "kneel_roll_left_to_kneel"}, {31, "kneel_roll_right_to_kneel"},
    {32, "kneel_fire"}, {33, "kneel_reload"}, {34, "kneel_fire"}, {35, "kneel_to_flat"}, {36, "lieflat"},
    {37, "lieflat_fire"}, {38, "lieflat_reload"}, {39, "stand"}, {40, "tba_silent_kill_guard"},
    {41, "tense_hit_stomach"}, {42, "lieflat_hit"}, {43, "lieflat_die_headshot"}, {44, "lieflat_die_headshot"},
    {45, "lieflat_die_normal"}, {46, "lieflat_die_normal"}, {47, "lieflat_die_front_explosion"},
    {48, "kneel_die_front_explosion"}, {49, "kneel_die_headshot"}, {50, "kneel_die_normal1"},
    {51, "kneel_die_normal2"}, {52, "kneel_die_normal3"}, {53, "kneel_die_normal4"}, {54, "kneel_die_normal1"},
    {55, "kneel_die_normal2"}, {56, "kneel_die_normal1"}, {57, "kneel_die_normal2"}, {58, "kneel_die_normal3"},
    {59, "kneel_die_normal4"}, {60, "kneel_die_normal1"}, {61, "kneel_die_normal2"},
    {62, "kneel_die_front_explosion"}, {63, "stand"}, {64, "stand_die_flying"}, {65, "stand_die_headshot"},
    {66, "stand_die_headshot1"}, {67, "stand_die_headshot2"}, {68, "stand_die_backshot"},
    {69, "stand_die_backshot1"}, {70, "stand_die_backshot2"}, {71, "stand_die_normal"}, {72, "stand_die_normal1"},
    {73, "stand_die_normal2"}, {74, "stand_die_normal3"}, {75, "stand_die_normal4"}, {76, "stand_die_normal5"},
    {77, "stand_die_normal7"}, {78, "stand_die_normal8"}, {79, "stand_die_normal6"},
    {80, "stand_die_front_explosion"}, {81, "stand_die_front_explosion"}, {82, "stand_die_back_explosion"},
    {83, "stand_die_back_explosion"}, {84, "stand"}, {85, "stand_fire_stationarygun"}, {86, "stand"},
    {87, "tense_hit_right_leg"}, {88, "tense_hit_right_arm"}, {89, "tense_hit_left_leg"}, {90, "tense_hit_left_arm"},
    {91, "tense_hit_stomach"}, {92, "running_jump"}, {93, "crouch_jump"}, {94, "tense_hit_stomach"},
    {95, "pick_lock"}, {96, "tba_filing_search"}, {97, "stand"}, {98, "none"}, {99, "hack_computer"},
    {100, "press_alarm"}, {101, "lieflat"}, {102, "tense"}, {103, "tense_lowerbody"}, {104, "stand_bugged_by_fly"},
    {105, "stand_clean_weapon"}, {106, "stand_sneze"}, {107, "stand_wipe_nose"}, {108, "stand_streatch_neck"},
    {109, "stand_scratch_ass"}, {110, "stand_clean_weapon"}, {111, "stand_brush_pants"}, {112, "stand_loose"},
    {113, "stand_inspect_weapon"}, {114, "stand_study_ground"}, {115, "tense_hit_torso"}, {116, "tense_hit_torso1"},
    {117, "tense_hit_torso2"}, {118, "tense_hit_left_leg1"}, {119, "tense_hit_left_leg2"},
    {120, "tense_hit_left_leg2"}, {121, "tense_hit_right_leg1"}, {122, "tense_hit_right_leg2"},
    {123, "tense_hit_right_leg3"}, {124, "tense_hit_left_arm1"}, {125, "tense_hit_left_arm2"},
    {126, "tense_hit_left_arm3"}, {127, "tense_hit_right_arm1"}, {128, "tense_hit_right_arm2"},
    {129, "tense_hit_right_arm3"}, {130, "tense_hit_torso"}, {131, "tense_hit_torso1"}, {132, "tense_hit_torso2"},
    {133, "tense_hit_left_leg1"}, {134, "tense_hit_left_leg2"}, {135, "tense_hit_left_leg2"},
    {136, "tense_hit_right_leg1"}, {137, "tense_hit_right_leg2"}, {138, "tense_hit_right_leg3"},
    {139, "tense_hit_left_arm1"}, {140, "tense_hit_left_arm2"}, {141, "tense_hit_left_arm3"},
    {142, "tense_hit_right_arm1"}, {143, "tense_hit_right_arm2"}, {144, "tense_hit_right_arm3"},
    {145, "kneel_hit_left_leg"}, {146, "kneel_hit_left_leg1"}, {147, "kneel_hit_left_leg2"},
    {148, "kneel_hit_left_leg3"}, {149, "kneel_hit_right_leg"}, {150, "kneel_hit_right_leg1"},
    {151, "kneel_hit_right_leg2"}, {152, "kneel_hit_right_leg3"},
};

class SoldierPackage : public ModelTest {
protected:
    std::filesystem::path oldDir;
    MTPFile* package = nullptr;
    const uint8_t* skeleton = nullptr;
    void SetUp() override {
        ModelTest::SetUp();
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(TV_SOURCE_DIR) / "data");
        MTP_SetPathPrefix("LOCAL:common/");
        package = MTP_Load("common");
        const Mesh* mesh = MeshOf("rsg1_1");
        skeleton = mesh != nullptr ? mesh->slots.skeleton : nullptr;
    }
    void TearDown() override {
        if (package != nullptr) {
            MTP_Free(package);
        }
        std::filesystem::current_path(oldDir);
        ModelTest::TearDown();
    }
    static const Mesh* MeshOf(const char* model) {
        VirModel* virModel = MTP_GetVirModel(model);
        EXPECT_NE(virModel, nullptr) << model;
        return virModel != nullptr ? VirModel_GetLevelMesh(virModel, 0) : nullptr;
    }
    // The animation a weapon's table takes for a slot: "<slot>_<weapon>", else the slot itself.
    const AnimRecord* SlotAnim(const std::string& slot, const char* weapon) const {
        const AnimRecord* anim = ModelRes_FindAnim(skeleton, (slot + "_" + weapon).c_str());
        return anim != nullptr ? anim : ModelRes_FindAnim(skeleton, slot.c_str());
    }
};

struct SoldierPackageTrigger {
    int32_t time;
    int32_t key;
};

// The trigger records (kind 6) of an animation's event stream.
std::vector<SoldierPackageTrigger> SoldierPackage_Triggers(const AnimRecord* anim) {
    std::vector<SoldierPackageTrigger> out;
    uint32_t at = 0;
    while (at + ANIM_EVENT_HEADER <= anim->eventsSize) {
        const uint8_t* record = anim->events + at;
        const uint32_t words = Byte_ReadU16LE(record + ANIM_EVENT_LENGTH);
        if (record[0] == 255 || words == 0) {
            break;
        }
        if (record[0] == 6) {
            out.push_back({static_cast<int32_t>(Byte_ReadU32LE(record + 4)), static_cast<int16_t>(Byte_ReadU16LE(record + 16))});
        }
        at += 4 * words;
    }
    return out;
}

float SoldierPackage_Seconds(const AnimRecord* anim) {
    return static_cast<float>(Byte_ReadU32LE(anim->header + 12)) / kSoldierPackageTicks;
}

bool SoldierPackage_Loops(const AnimRecord* anim) { return Byte_ReadU32LE(anim->header + 8) == 1u; }

// Every slot a kind names (but the "none" slot, which plays nothing) is an animation of its own
// name, whichever of the rifle, pistol and grenade a soldier holds: none falls back to the
// standing legs.
TEST_F(SoldierPackage, EveryKindsSlotIsAnAnimationForEachWeapon) {
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(std::size(soldierpackage_kinds), size_t(153));
    for (const SoldierPackageKind& k : soldierpackage_kinds) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " slot " << k.slot);
        if (std::string(k.slot) == "none") {
            continue;
        }
        for (const char* weapon : {"rifle", "pistol", "grenade"}) {
            const AnimRecord* anim = SlotAnim(k.slot, weapon);
            ASSERT_NE(anim, nullptr) << weapon;
            EXPECT_GT(SoldierPackage_Seconds(anim), 0.0f);
        }
    }
}

// The high and the low throw let the grenade go once (trigger 11) and the blow lands once
// (trigger 12), between the wind-up and the end; no other slot of the soldier's carries either.
TEST_F(SoldierPackage, ThrowsAndTheBlowCarryTheirTriggers) {
    ASSERT_NE(skeleton, nullptr);
    struct Case {
        const char* slot;
        int32_t key;
    } cases[] = {{"stand_throw_grenade", 11}, {"stand_lowthrow_grenade", 11}, {"stand_close_combat", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const AnimRecord* anim = ModelRes_FindAnim(skeleton, c.slot);
        ASSERT_NE(anim, nullptr);
        EXPECT_FALSE(SoldierPackage_Loops(anim));
        const float seconds = SoldierPackage_Seconds(anim);
        EXPECT_GE(seconds, 0.9f);
        EXPECT_LE(seconds, 1.4f);
        const std::vector<SoldierPackageTrigger> triggers = SoldierPackage_Triggers(anim);
        ASSERT_EQ(triggers.size(), 1u);
        EXPECT_EQ(triggers[0].key, c.key);
        EXPECT_GT(triggers[0].time / kSoldierPackageTicks, 0.25f * seconds) << "after the wind-up";
        EXPECT_LT(triggers[0].time / kSoldierPackageTicks, 0.75f * seconds) << "before the follow-through";
    }
    for (const SoldierPackageKind& k : soldierpackage_kinds) {
        const std::string slot = k.slot;
        if (slot == "none" || slot == "stand_throw_grenade" || slot == "stand_lowthrow_grenade" ||
            slot == "stand_close_combat") {
            continue;
        }
        const AnimRecord* anim = ModelRes_FindAnim(skeleton, k.slot);
        ASSERT_NE(anim, nullptr) << slot;
        for (const SoldierPackageTrigger& t : SoldierPackage_Triggers(anim)) {
            EXPECT_NE(t.key, 11) << slot;
            EXPECT_NE(t.key, 12) << slot;
        }
    }
}

// The player's throw: the arms reach the hold point (trigger 8) before the grenade leaves the
// hand (trigger 3), both within the animation; the body's throw carries neither.
TEST_F(SoldierPackage, ThePlayersThrowHoldsThenLetsGo) {
    const Mesh* arms = MeshOf("000_01_1");
    ASSERT_NE(arms, nullptr);
    const AnimRecord* first = ModelRes_FindAnim(arms->slots.skeleton, "fire_grenade_1st");
    ASSERT_NE(first, nullptr);
    const int32_t length = static_cast<int32_t>(Byte_ReadU32LE(first->header + 12));
    int32_t hold = -1, release = -1;
    for (const SoldierPackageTrigger& t : SoldierPackage_Triggers(first)) {
        if (t.key == 8) hold = t.time;
        if (t.key == 3) release = t.time;
    }
    EXPECT_GT(hold, 0);
    EXPECT_GT(release, hold);
    EXPECT_LT(release, length);
    // Longer than the 1.33 s after which a thrower with none left changes weapon.
    EXPECT_GT(SoldierPackage_Seconds(first), 1.34f);
    const AnimRecord* body = ModelRes_FindAnim(skeleton, "fire_grenade");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(SoldierPackage_Triggers(body).empty());
}

// Plausible timing: the run a cycle of about 0.7 s, deaths (kinds 43 to 83) from 1 to 1.6 s,
// never looping, with the body's fall (trigger 13) once.
TEST_F(SoldierPackage, RunCycleAndDeathsTakeRealTimes) {
    ASSERT_NE(skeleton, nullptr);
    const AnimRecord* run = ModelRes_FindAnim(skeleton, "stand_run_forward");
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(SoldierPackage_Loops(run));
    EXPECT_NEAR(SoldierPackage_Seconds(run), 0.7f, 0.1f);
    for (const SoldierPackageKind& k : soldierpackage_kinds) {
        if (k.kind < 43 || k.kind > 83 || std::string(k.slot) == "stand") {
            continue;
        }
        SCOPED_TRACE(k.slot);
        const AnimRecord* anim = ModelRes_FindAnim(skeleton, k.slot);
        ASSERT_NE(anim, nullptr);
        EXPECT_FALSE(SoldierPackage_Loops(anim));
        EXPECT_GE(SoldierPackage_Seconds(anim), 1.0f);
        EXPECT_LE(SoldierPackage_Seconds(anim), 1.6f);
        int falls = 0;
        for (const SoldierPackageTrigger& t : SoldierPackage_Triggers(anim)) falls += t.key == 13 ? 1 : 0;
        EXPECT_EQ(falls, 1);
    }
}

// Each soldier variant's skeleton has the right hand a held weapon hangs on.
TEST_F(SoldierPackage, SoldiersHaveTheRightHand) {
    for (const char* model : {"rsg1_1", "rsg2_1", "rsg3_1"}) {
        const Mesh* mesh = MeshOf(model);
        ASSERT_NE(mesh, nullptr);
        EXPECT_GE(ModelRes_FindBone(mesh->slots.skeleton, "right hand"), 0) << model;
    }
}

// The pickups' models exist with real sizes: half the diagonal of each box (its bounding
// sphere's radius) from its sides in centimetres.
TEST_F(SoldierPackage, PickupModelsHaveRealSizes) {
    struct Case {
        const char* model;
        float x, y, z;  // centimetres
    } cases[] = {{"c4_world", 5.5f, 28.0f, 8.0f},     {"c4_pickup", 5.5f, 28.0f, 8.0f},
                 {"ammobox_556", 10.0f, 30.0f, 18.0f}, {"ammobox_9mm", 7.0f, 11.0f, 4.0f},
                 {"ammobox_12ga", 6.0f, 11.0f, 7.0f},  {"grenade_pickup", 6.0f, 9.0f, 6.0f},
                 {"flash_pickup", 4.5f, 12.0f, 4.5f},  {"smoke_pickup", 6.0f, 14.5f, 6.0f},
                 {"pistol_world", 3.0f, 20.0f, 14.0f}, {"shotgun_world", 6.0f, 105.0f, 18.0f},
                 {"ammobox_40mm", 10.0f, 28.0f, 18.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const Mesh* mesh = MeshOf(c.model);
        ASSERT_NE(mesh, nullptr);
        const float half = 0.5f * std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        EXPECT_NEAR(mesh->header.sphereRadius / kSoldierPackageUnitsPerCm, half, 0.05f * half);
    }
}

// Every ammunition type of the sample weapons names a pickup model the common
// package holds (a name past the package's model-name length finds nothing and
// the pickup would draw nothing): the fifth quoted text of each AmmoType row
// (type, name, id, casing model, pickup model).
TEST_F(SoldierPackage, AmmoPickupModelsExist) {
    std::ifstream in("weapons/ammo.qsc", std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int rows = 0;
    for (size_t at = text.find("\"AmmoType\""); at != std::string::npos; at = text.find("\"AmmoType\"", at + 1)) {
        if (at < 13 || text.compare(at - 13, 13, "Task_New(-1, ") != 0) continue;
        std::vector<std::string> quoted;
        size_t p = at;
        while (quoted.size() < 5) {
            const size_t open = text.find('"', p);
            const size_t close = text.find('"', open + 1);
            ASSERT_NE(close, std::string::npos);
            quoted.push_back(text.substr(open + 1, close - open - 1));
            p = close + 1;
        }
        ++rows;
        if (quoted[4].empty()) continue;
        SCOPED_TRACE(quoted[2]);
        EXPECT_NE(MeshOf(quoted[4].c_str()), nullptr);
    }
    EXPECT_GE(rows, 8);
}

}  // namespace
