// Tests of the HumanPlayer type and the player configuration: the script
// answers before any player, the one local player, creation in single
// player and in a network game, the hit tables, the weapon cycle and ammo
// limit lists, the visibility parameters, save requests, the health share,
// smoke, the area criterion, the parameter and saved lists, the
// configuration file's conversions and the player model check.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "human_test_support.h"
#include "humans/humanplayer.h"
#include "menus/config.h"
#include "objects/levelobjects.h"
#include "render/mesh.h"
#include "core/serialize.h"
#include "script/serialize_load.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontypeanim.h"

namespace {

using htest::HumanTest;

// The player configuration file the loader reads, in the game folder.
std::filesystem::path HumanPlayerTest_ConfigPath() { return htest::GameDir() / "humanplayer" / "humanplayer.qsc"; }

// The parameter declaration of an item: every value in list order.
const char* const humanplayertest_itemDeclaration =
    "Task_DeclareParameters(\"HumanPlayerConfigItem\", \"Movement speed scale\", \"Real32\", "
    "\"Forward jump speed (km/h)\", \"Real32\", \"Upward jump speed (km/h)\", \"Real32\", "
    "\"In air control speed (km/h)\", \"Real32\", \"Throwing base velocity (km/h)\", \"Real32\", "
    "\"Peek length right/left (m)\", \"Real32\", \"Peek length up from crouch (m)\", \"Real32\", "
    "\"Time to reach peek length (s)\", \"Real32\", \"Max damage scale\", \"Real32\", "
    "\"Electric fence damage scale\", \"Real32\", \"Head damage multiplier SINGLEPLAYER\", \"Real32\", "
    "\"Chest damage multiplier MULTIPLAYER\", \"Real32\", \"Define weapon cycle script\", \"VarString\", "
    "\"Define ammo limit script\", \"VarString\");\n";

// One item line with the given values (speeds km/h, lengths m, time s).
std::string HumanPlayerTest_Item(double speedScale, double forwardJump, double upJump, double airControl,
                                 double throwSpeed, double peekSide, double peekUp, double peekTime,
                                 double maxDamage, double fenceScale, double headSingle, double chestMulti,
                                 const std::string& cycleScript, const std::string& ammoScript) {
    // Each number takes at most 16 characters in this format (sign, nine digits, point, exponent),
    // so twelve of them with their separators stay under 220 characters and fit the buffer.
    char values[512];
    std::snprintf(values, sizeof(values), "%.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g, %.9g",
                  speedScale, forwardJump, upJump, airControl, throwSpeed, peekSide, peekUp, peekTime, maxDamage,
                  fenceScale, headSingle, chestMulti);
    // The item carries no trailing comma or line end: the caller adds ",\n" between two items and
    // "\n" after the last. The scripts are pasted between quotes without escaping, so a script
    // passed in must hold no double quote.
    return std::string("  Task_New(-1, \"HumanPlayerConfigItem\", \"\", ") + values + ", \"" + cycleScript +
           "\", \"" + ammoScript + "\")";
}

// Writes the declaration first and then one container task with the items nested as its last
// arguments. A second call replaces the whole file, so a test can load one configuration after
// another.
void HumanPlayerTest_WriteConfig(const std::string& items) {
    std::filesystem::create_directories(HumanPlayerTest_ConfigPath().parent_path());
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete before the caller loads it.
    std::ofstream(HumanPlayerTest_ConfigPath()) << humanplayertest_itemDeclaration
                                                << "Task_New(-1, \"HumanPlayerConfig\", \"\",\n"
                                                << items << ");\n";
}

// Serves calls and bare names alike: evaluating "WEAPON_ID_PISTOL" gives the id behind the name,
// which lets tests compare ids without writing their numbers down.
int32_t HumanPlayerTest_Eval(const char* text) { return Script_EvalIntText(text); }


// The text is cut to the 64-byte buffer, whose size is handed over. The buffer starts zeroed, so
// an evaluation that writes nothing gives an empty string.
std::string HumanPlayerTest_EvalText(const char* text) {
    char buffer[64] = {};
    Script_EvalStringText(text, buffer, sizeof(buffer));
    return buffer;
}

// The settings, the two script lists and the configuration file outlive a single player, so the
// fixture puts them back around each test. Players are made under the level, configurations under
// a root of their own.
class HumanPlayerTest : public HumanTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the later steps evaluate scripts and create tasks.
        HumanTest::SetUp();
        HumanPlayer_ResetSettings();
        // A call without arguments replaces the list by an empty one, so no entries of an earlier
        // test are left in either list.
        HumanPlayerTest_Eval("DefineHumanPlayerWeaponCycle()");
        HumanPlayerTest_Eval("DefineHumanPlayerAmmoLimit()");
        // The root has no parent and therefore does not go away with the level; TearDown deletes
        // it by hand.
        configRoot_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        // Cleared last, so that tests counting warnings see only their own and none from the
        // set-up.
        tv::CapturedReports().warnings.clear();
    }
    void TearDown() override {
        // The fixture's own things go before the base class's, in the reverse order of SetUp.
        Task_Delete(configRoot_);
        // Without this the next test would find this test's configuration file. Removing a folder
        // that was never made is not an error, so tests without a configuration pass through here
        // too.
        std::filesystem::remove_all(HumanPlayerTest_ConfigPath().parent_path());
        HumanPlayer_ResetSettings();
        HumanTest::TearDown();
    }
    // A player under the level with the player model, placed and set up as an object file does.
    HumanPlayer* MakePlayer(double x = 0.0) {
        // The cast holds because a player begins with its human, whose innermost base is the task
        // itself; PlayerTask goes the same way back. Model and position are written between
        // creation and the update event, because the event is what sets the player up from them.
        HumanPlayer* p = reinterpret_cast<HumanPlayer*>(Task_Create(HumanPlayer_GetTypeID(), level_, nullptr));
        std::snprintf(p->human.Model, sizeof(p->human.Model), "%s", "velko_1");
        p->human.Position = Vec3d{x, 0.0, 0.0};
        Task_SendEvent(PlayerTask(p), Param_GetUpdateInternalDataEvent(), nullptr);
        return p;
    }
    static QTask* PlayerTask(HumanPlayer* p) { return &p->human.bone.model.base.obj.task; }
    // Gives back the container task, also when the file does not exist; the container then has no
    // children.
    QTask* LoadConfig() { return HumanPlayerConfig_Load(configRoot_); }

    QTask* configRoot_ = nullptr;
};

// --- Before any player, one local player ---------------------------------------------------
TEST_F(HumanPlayerTest, BeforeAnyPlayerTheScriptsSeeADeadPlayerNotInPlay) {
    // The answers below are meant for the time without a player, so the test is pointless if one
    // is still registered.
    ASSERT_EQ(HumanPlayer_GetLocal(), nullptr);
    EXPECT_EQ(HumanPlayerTest_Eval("HumanPlayer_isDead()"), 1);
    EXPECT_EQ(HumanPlayerTest_Eval("HumanPlayer_isInPlay()"), 0);
    EXPECT_EQ(htest::Constant("TASKTYPE_HUMANPLAYER"), HumanPlayer_GetTypeID());
}

// The first player takes the local place and level slot 0. A later one is refused in two stages:
// it is marked for deletion while being set up and disappears in the next step, so its memory can
// still be read in between.
TEST_F(HumanPlayerTest, TheFirstPlayerIsLocalAndASecondDeletesItself) {
    HumanPlayer* first = MakePlayer();
    EXPECT_EQ(HumanPlayer_GetLocal(), first);
    EXPECT_EQ(LevelQTaskID_GetTask(0), PlayerTask(first));
    EXPECT_EQ(HumanPlayerTest_Eval("HumanPlayer_isDead()"), 0);
    EXPECT_EQ(HumanPlayerTest_Eval("HumanPlayer_isInPlay()"), 1);

    HumanPlayer* second = MakePlayer(4096.0);
    // Only the mark is set by now; the task itself goes in the RunStep below.
    EXPECT_EQ(second->human.isDelete, 1);
    EXPECT_EQ(HumanPlayer_GetLocal(), first);
    RunStep();
    EXPECT_FALSE(Alive(PlayerTask(second)));
    EXPECT_TRUE(Alive(PlayerTask(first)));
    EXPECT_EQ(HumanPlayer_GetLocal(), first);

    first->human.isDead = 1;
    EXPECT_EQ(HumanPlayerTest_Eval("HumanPlayer_isDead()"), 1);
    // Deleting the local player must also clear the local pointer, otherwise the scripts would go
    // on asking a deleted task and no new player could take the place.
    Task_Delete(PlayerTask(first));
    EXPECT_EQ(HumanPlayer_GetLocal(), nullptr);
    EXPECT_EQ(HumanPlayerTest_Eval("HumanPlayer_isInPlay()"), 0);
}

TEST_F(HumanPlayerTest, SinglePlayerCreationStandsInPlayWithTheSinglePlayerTable) {
    HumanPlayer* p = MakePlayer();
    const Human& h = p->human;
    EXPECT_EQ(h.State.nStateState, 0);
    EXPECT_EQ(h.State.nStatePreviousState, -1);
    EXPECT_EQ(h.State.nStateSequence, 2) << "the fire and next-weapon double taps";
    EXPECT_EQ(h.State.nStateCompletedSequence, -1);
    EXPECT_EQ(p->Action.nStateState, 1);
    EXPECT_EQ(p->Action.nStateSequence, 0);
    EXPECT_EQ(p->isDisplayPlayer, 1);
    EXPECT_EQ(h.isDead, 0);
    // The table is compared by address: a player points at the shared table instead of holding a
    // copy, so a change to the table's multipliers reaches players that already exist.
    EXPECT_EQ(h.damage.hitTable, HumanPlayer_GetSinglePlayerHitTable());
    EXPECT_EQ(h.damage.lastHitBodyPart, -1);
    EXPECT_EQ(p->nChangeWeaponID, -1);
    EXPECT_EQ(p->nWeaponCategory, -1);
    EXPECT_EQ(p->nWeaponCycle, 0);
    EXPECT_FLOAT_EQ(p->vCrossHairDamping, 1.0f);
    EXPECT_FLOAT_EQ(p->visibilityGamma, 0.5f);
    EXPECT_FLOAT_EQ(p->visibilityMinimum, 0.01f);
    EXPECT_FLOAT_EQ(p->visibilityMaximum, 1.0f);
    // Slots are kept plus one, so 0 is free to mean that there is none.
    EXPECT_EQ(p->newestSaveSlot, 0) << "no saved game exists";
    // The four flags are summed: 4 means that each of them is 1, and a single cleared flag would
    // give 3.
    EXPECT_EQ(h.isGroundCollision + h.isObjectCollision + h.isRoofCollision + h.isHumanCollision, 4);
}

TEST_F(HumanPlayerTest, NetworkCreationWaitsDeadAndHiddenWithTheMultiplayerTable) {
    // The mode has to be set before the player is made, because creation picks the start state,
    // the visibility and the hit table by it. It outlives the player, so the test sets it back at
    // the end; the checks in between are EXPECTs, which do not leave the test early.
    Game_SetMode(1);
    HumanPlayer* p = MakePlayer();
    EXPECT_EQ(p->human.State.nStateState, 56);
    EXPECT_EQ(p->Action.nStateState, 1);
    EXPECT_EQ(p->isDisplayPlayer, 0);
    EXPECT_EQ(p->human.isDead, 1);
    EXPECT_EQ(p->human.damage.hitTable, HumanPlayer_GetMultiplayerHitTable());
    EXPECT_EQ(p->netSend.lastSendTime, -1);
    EXPECT_EQ(HumanPlayerTest_Eval("HumanPlayer_isInPlay()"), 0);
    EXPECT_EQ(HumanPlayerTest_Eval("HumanPlayer_isDead()"), 1);
    Game_SetMode(0);
}

// --- Hit tables ----------------------------------------------------------------------------
TEST_F(HumanPlayerTest, HitTablesHoldTheirInitialMultipliersAndReactionWords) {
    // A row needs only one reaction value, because words 1-4 and 8-14 of a body part are alike and
    // words 5-7 are 59 for every part. Part 3, for example, expects 61 four times, 59 three times
    // and 61 seven times.
    struct Row {
        int part;
        float single, multi;
        int32_t hitKind;   // words 1-4 and 8-14
    };
    const Row rows[] = {
        {0, 0.5f, 0.8f, 58},   {1, 0.75f, 0.6f, 58},  {2, 1.0f, 1.5f, 58},   {3, 0.5f, 0.8f, 61},
        {4, 0.75f, 0.6f, 61},  {5, 1.0f, 0.6f, 61},   {6, 0.5f, 0.8f, 62},   {7, 0.75f, 0.6f, 62},
        {8, 1.0f, 1.5f, 62},   {9, 0.5f, 0.8f, 63},   {10, 0.75f, 0.6f, 63}, {11, 1.0f, 0.6f, 63},
        {12, 1.0f, 2.0f, 64},  {13, 1.0f, 4.0f, 64},  {14, 1.0f, 2.0f, 64},  {15, 1.0f, 4.0f, 64},
        {16, 100.0f, 100.0f, 64},
    };
    const HumanHitTable* single = HumanPlayer_GetSinglePlayerHitTable();
    const HumanHitTable* multi = HumanPlayer_GetMultiplayerHitTable();
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(single->rows[r.part].multiplier, r.single) << "part " << r.part;
        EXPECT_FLOAT_EQ(multi->rows[r.part].multiplier, r.multi) << "part " << r.part;
        // Words are counted from 1 and the array from 0, hence the index word - 1. Both tables
        // must hold the same words; they differ in their multipliers alone.
        for (int word = 1; word <= 14; word++) {
            const int32_t expected = (word >= 5 && word <= 7) ? 59 : r.hitKind;
            EXPECT_EQ(single->rows[r.part].reactions[word - 1], expected) << "part " << r.part << " word " << word;
            EXPECT_EQ(multi->rows[r.part].reactions[word - 1], expected) << "part " << r.part << " word " << word;
        }
    }
}

// --- Script lists ----------------------------------------------------------------------------
TEST_F(HumanPlayerTest, WeaponCycleAndAmmoLimitScriptsReplaceTheirLists) {
    // Each call replaces the whole list instead of adding to it: after three entries, the call
    // with a single 5 leaves one entry, and the call without arguments leaves none.
    EXPECT_EQ(HumanPlayerTest_Eval("DefineHumanPlayerWeaponCycle(3, 1, 2)"), 1);
    ASSERT_EQ(HumanPlayer_GetWeaponCycleCount(), 3);
    EXPECT_EQ(HumanPlayer_GetWeaponCycle(0), 3);
    EXPECT_EQ(HumanPlayer_GetWeaponCycle(2), 2);
    // An index just past the last entry answers -1 instead of reading on.
    EXPECT_EQ(HumanPlayer_GetWeaponCycle(3), -1);
    EXPECT_EQ(HumanPlayerTest_Eval("DefineHumanPlayerWeaponCycle(5)"), 1);
    ASSERT_EQ(HumanPlayer_GetWeaponCycleCount(), 1);
    EXPECT_EQ(HumanPlayer_GetWeaponCycle(0), 5);
    EXPECT_EQ(HumanPlayerTest_Eval("DefineHumanPlayerWeaponCycle()"), 1);
    EXPECT_EQ(HumanPlayer_GetWeaponCycleCount(), 0);

    // The values are read in pairs of ammo and limit, so four values make two entries: ammo 1 with
    // limit 90 and ammo 0 with limit 300. Ammo 0 is an ordinary id here and does not end the list.
    EXPECT_EQ(HumanPlayerTest_Eval("DefineHumanPlayerAmmoLimit(1, 90, 0, 300)"), 1);
    ASSERT_EQ(HumanPlayer_GetAmmoLimitCount(), 2);
    EXPECT_EQ(HumanPlayer_GetAmmoLimitAmmo(0), 1);
    EXPECT_EQ(HumanPlayer_GetAmmoLimit(0), 90);
    EXPECT_EQ(HumanPlayer_GetAmmoLimitAmmo(1), 0);
    EXPECT_EQ(HumanPlayer_GetAmmoLimit(1), 300);
    EXPECT_EQ(HumanPlayer_GetAmmoLimit(2), -1);
    EXPECT_EQ(HumanPlayerTest_Eval("DefineHumanPlayerAmmoLimit()"), 1);
    EXPECT_EQ(HumanPlayer_GetAmmoLimitCount(), 0);
    // Emptying a list is a normal use and must not be reported.
    EXPECT_TRUE(tv::CapturedReports().warnings.empty());
}

// Runs both lists at the limit and beyond it. The limit counts entries, not values: 64 ammo limits
// take 128 arguments and must all fit without a warning.
TEST_F(HumanPlayerTest, ListsStopAtSixtyFourEntriesWithAWarning) {
    struct Case {
        const char* native;
        int valuesPerEntry;
        int32_t (*count)();
    };
    const Case cases[] = {
        {"DefineHumanPlayerWeaponCycle", 1, HumanPlayer_GetWeaponCycleCount},
        {"DefineHumanPlayerAmmoLimit", 2, HumanPlayer_GetAmmoLimitCount},
    };
    for (const Case& c : cases) {
        for (int entries : {64, 70}) {
            std::string call = std::string(c.native) + "(";
            for (int i = 0; i < entries * c.valuesPerEntry; i++) {
                // The values themselves do not matter here, only how many there are; i % 7 keeps
                // them small.
                call += (i > 0 ? ", " : "") + std::to_string(i % 7);
            }
            call += ")";
            tv::CapturedReports().warnings.clear();
            // A call with too many entries still succeeds and keeps the first 64.
            EXPECT_EQ(HumanPlayerTest_Eval(call.c_str()), 1) << c.native;
            EXPECT_EQ(c.count(), 64) << c.native << " with " << entries;
            // One warning covers the whole call: with 70 entries six are dropped, yet a single
            // warning is expected.
            EXPECT_EQ(tv::CapturedReports().warnings.size(), entries > 64 ? 1u : 0u) << c.native << " " << entries;
        }
    }
    // The 64th entry is kept: the last cycle id given within the limit.
    HumanPlayerTest_Eval("DefineHumanPlayerWeaponCycle()");
    EXPECT_EQ(HumanPlayer_GetWeaponCycleCount(), 0);
}

// --- Visibility parameters, save requests, health ------------------------------------------------
TEST_F(HumanPlayerTest, ResetVisibilityRestoresTheDefaultsAndTheMaximumFollowsTheMinimum) {
    // The update event handles the visibility values in two ways: with resetVisibility set it puts
    // back the defaults, without it the event keeps the given values but lifts a maximum that lies
    // below the minimum.
    HumanPlayer* p = MakePlayer();
    p->visibilityGamma = 1.7f;
    p->visibilityMinimum = 0.3f;
    p->visibilityMaximum = 0.4f;
    // The request wins over the three values set just before it.
    p->resetVisibility = 1;
    Task_SendEvent(PlayerTask(p), Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_FLOAT_EQ(p->visibilityGamma, 0.5f);
    EXPECT_FLOAT_EQ(p->visibilityMinimum, 0.01f);
    EXPECT_FLOAT_EQ(p->visibilityMaximum, 1.0f);
    // The event takes the request back once it is done; otherwise the next update would wipe out
    // whatever was set in the meantime.
    EXPECT_EQ(p->resetVisibility, 0);

    // The minimum wins the conflict: with 0.6 and 0.2 the maximum is raised to 0.6. That 0.6
    // survives at all also shows that the reset does not run a second time.
    p->visibilityMinimum = 0.6f;
    p->visibilityMaximum = 0.2f;
    Task_SendEvent(PlayerTask(p), Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_FLOAT_EQ(p->visibilityMinimum, 0.6f);
    EXPECT_FLOAT_EQ(p->visibilityMaximum, 0.6f);
}

TEST_F(HumanPlayerTest, SaveRequestsKeepSlotPlusOneAndTheNewestSlot) {
    HumanPlayer* p = MakePlayer();
    int32_t slot = -7;
    // With no slot noted the function answers false, so a caller must check the result before
    // using the slot.
    EXPECT_FALSE(HumanPlayer_GetNewestSaveSlot(p, &slot));
    HumanPlayer_NoteSave(p, 0);
    // Noting a save keeps only the latest slot but counts each call: after slots 0 and 4,
    // savePending is 4 + 1 = 5 and nSavesUsed is 2.
    HumanPlayer_NoteSave(p, 4);
    EXPECT_EQ(p->savePending, 5);
    EXPECT_EQ(p->nSavesUsed, 2);
    HumanPlayer_RequestSave(p, 2);
    EXPECT_EQ(p->saveRequest, 3);
    // The request alone makes slot 2 the newest; no step runs here that could carry the save out.
    ASSERT_TRUE(HumanPlayer_GetNewestSaveSlot(p, &slot));
    EXPECT_EQ(slot, 2);
    // Loading moves the newest slot as well, here back to 0. Stored plus one, slot 0 becomes the
    // request value 1 and stays distinct from no request.
    HumanPlayer_RequestLoad(p, 0);
    EXPECT_EQ(p->loadRequest, 1);
    ASSERT_TRUE(HumanPlayer_GetNewestSaveSlot(p, &slot));
    EXPECT_EQ(slot, 0);
    Game_SetMode(1);
    // A network game still takes the request, but the question for the newest slot is refused
    // there although slots have been used.
    HumanPlayer_RequestSave(p, 5);
    EXPECT_EQ(p->saveRequest, 6);
    EXPECT_FALSE(HumanPlayer_GetNewestSaveSlot(p, &slot)) << "no newest slot in a network game";
    Game_SetMode(0);
    HumanPlayer_QuitComputer(p);
    EXPECT_EQ(p->isQuitComputer, 1);
}

TEST_F(HumanPlayerTest, HealthIsTheShareOfTheMaximumLeftInPercent) {
    struct Case {
        float damage, maximum;
        int32_t health;
    };
    // The share is rounded to the nearest whole percent and held within 0 to 100: damage 0.4 of
    // 100 leaves 99.6, shown as 100, while 0.6 leaves 99.4, shown as 99. 30 of 40 leaves 10 / 40 =
    // 25. A maximum of 0 answers 0 and must not be divided by, and negative damage does not lift
    // the health above 100.
    const Case cases[] = {
        {0.0f, 100.0f, 100}, {150.0f, 100.0f, 0}, {100.0f, 100.0f, 0}, {50.0f, 100.0f, 50},
        {0.4f, 100.0f, 100}, {0.6f, 100.0f, 99},  {30.0f, 40.0f, 25},  {5.0f, 0.0f, 0},
        {-10.0f, 100.0f, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HumanPlayer_ComputeHealth(c.damage, c.maximum), c.health) << c.damage << " of " << c.maximum;
    }
}

TEST_F(HumanPlayerTest, SmokeHurtsTheHeadWithinItsRadiusOnly) {
    HumanPlayer* p = MakePlayer();
    // Set by hand because no configuration is loaded here, and the initial settings have a maximum
    // damage of 0.
    p->human.damage.maxDamage = 100.0f;
    // The player stands at the origin. This cloud's centre is 8192 away, twice its radius of 4096,
    // so it must do nothing; the second one at 2048 is well inside.
    HumanPlayerSmokeDamage far{Vec3d{8192.0, 0.0, 0.0}, 5.0f, 4096.0f};
    Task_SendEvent(PlayerTask(p), HumanPlayer_GetSmokeDamageEvent(), &far);
    EXPECT_FLOAT_EQ(p->human.damage.damage, 0.0f);
    HumanPlayerSmokeDamage near{Vec3d{2048.0, 0.0, 0.0}, 5.0f, 4096.0f};
    Task_SendEvent(PlayerTask(p), HumanPlayer_GetSmokeDamageEvent(), &near);
    const float head = HumanPlayer_GetSinglePlayerHitTable()->rows[HUMANBODYPART_HEAD].multiplier;
    // Inside the radius the full 5 counts, not weakened by distance, and is multiplied as a hit on
    // the head. The factor is read from the table so that the test follows the table; with the
    // initial 100 the damage is 500, which also shows that it is not cut at maxDamage.
    EXPECT_FLOAT_EQ(p->human.damage.damage, 5.0f * head);
    EXPECT_EQ(p->human.damage.lastHitBodyPart, HUMANBODYPART_HEAD);
}

// --- Natives on the player -------------------------------------------------------------------
TEST_F(HumanPlayerTest, PlayerNativesActOnThePlayerInLevelSlotZero) {
    HumanPlayer* p = MakePlayer();
    HumanPlayerTest_Eval("HumanPlayer_LockActivate(1)");
    EXPECT_EQ(p->isPlayerActivateLocked, 1);
    HumanPlayerTest_Eval("HumanPlayer_LockActivate(0)");
    EXPECT_EQ(p->isPlayerActivateLocked, 0);

    // Without a primary weapon the knife answers.
    EXPECT_EQ(HumanPlayer_GetPrimaryWeapon(), WeaponType_GetFromIDText("WEAPON_ID_KNIFE"));
    EXPECT_EQ(HumanPlayerTest_EvalText("HumanPlayer_GetPrimaryWeaponID()"), "WEAPON_ID_KNIFE");
    // Enabling gives the weapon and also makes it the primary one, so the next question is no
    // longer answered with the knife.
    HumanPlayerTest_Eval("HumanPlayer_EnableWeapon(\"WEAPON_ID_RIFLE\")");
    EXPECT_TRUE(WeaponHandler_IsCarried(p->human.pWeaponHandler, "WEAPON_ID_RIFLE"));
    EXPECT_EQ(HumanPlayerTest_EvalText("HumanPlayer_GetPrimaryWeaponID()"), "WEAPON_ID_RIFLE");

    HumanPlayerTest_Eval("HumanPlayer_DisableAllWeapons()");
    EXPECT_FALSE(WeaponHandler_IsCarried(p->human.pWeaponHandler, "WEAPON_ID_RIFLE"));
    // The knife is the exception to "all": it stays carried, which leaves an answer for
    // GetPrimaryWeapon when nothing else is there.
    EXPECT_TRUE(WeaponHandler_IsCarried(p->human.pWeaponHandler, "WEAPON_ID_KNIFE"));
    EXPECT_EQ(p->eCurrentUpperBody, 0);
}

TEST_F(HumanPlayerTest, TheAreaCriterionCountsThePlayerInsideTheBox) {
    HumanPlayer* p = MakePlayer(10000.0);
    // The point tested against the box is the position plus the root offset, not the position at
    // the feet, so the box is built around that sum.
    const Vec3& c = p->human.bone.rootOffset;
    const Vec3d centre{10000.0 + c.x, c.y, c.z};
    AreaActivateCount inside{};
    inside.boxMin = Vec3d{centre.x - 100.0, centre.y - 100.0, centre.z - 100.0};
    inside.boxMax = Vec3d{centre.x + 100.0, centre.y + 100.0, centre.z + 100.0};
    EXPECT_EQ(HumanPlayer_CriteriaTest(nullptr, &inside), 1);
    AreaActivateCount outside = inside;
    // The test function counts into the record it is given. The copy was taken after the first
    // call, so its count is set back to 0.
    outside.count = 0;
    // Moved by 1000 with a half width of 100, the box begins 900 away from the player's point.
    outside.boxMin.x += 1000.0;
    outside.boxMax.x += 1000.0;
    EXPECT_EQ(HumanPlayer_CriteriaTest(nullptr, &outside), 0);
    // A network client leaves the count to the server.
    Game_SetMode(1);
    AreaActivateCount client = inside;
    client.count = 0;
    EXPECT_EQ(HumanPlayer_CriteriaTest(nullptr, &client), 0);
    // The count stays 0 although the player is inside; this flag tells the caller that the 0 is no
    // verdict.
    EXPECT_EQ(client.serverDecides, 1);
    Game_SetMode(0);
    const uint32_t bit = uint32_t(htest::Constant("CRITERIA_HUMANPLAYER"));
    EXPECT_EQ(bit, HumanPlayer_GetCriteriaBit());
    // Clearing the lowest set bit must leave nothing, so the criterion uses no more than one bit
    // and can be combined with others: 8 & 7 is 0, while 12 & 11 would leave 8.
    EXPECT_EQ(bit & (bit - 1), 0u);
}

// --- Lists ------------------------------------------------------------------------------------------
TEST_F(HumanPlayerTest, ObjectAndSavedListsExtendTheHumans) {
    ParamList* objects = HumanPlayer_GetParameterList();
    ASSERT_NE(objects, nullptr);
    // The seven added entries are those listed below; an entry added to the player's list needs
    // this number and the table changed together.
    EXPECT_EQ(objects->count, Human_GetParameterList()->count + 7);
    struct Entry {
        const char* name;
        uint8_t flags;
    };
    const Entry entries[] = {
        {"1st Person Model", 7},   {"Visibility Gamma", 7},
        {"Visibility Minimum", 7}, {"Visibility Maximum", 7},
        {"Reset Visibility Parameters", 6}, {"Carry over weapons from previous mission", 7},
        {"DisableSpottedIncrease", 7},
    };
    for (const Entry& e : entries) {
        const ParamListEntry* found = ParamList_FindEntry(objects, e.name);
        ASSERT_NE(found, nullptr) << e.name;
        EXPECT_EQ(found->flags, e.flags) << e.name;
    }
    ParamList* saved = HumanPlayer_GetSerializeParameterList();
    ASSERT_NE(saved, nullptr);
    // Looks only for the presence of these names, so further saved entries do not break the test,
    // but renaming or dropping one of these does.
    for (const char* name : {"Action", "isLockAction", "nWeaponCycle", "vActualWeaponPrecision", "nCabinetAnim",
                             "isLadderActivateTop", "tSlideWireDirection", "avDamageFlash3", "isDisplayPlayer",
                             "vMovementSpeedScale", "tStateContext", "nSpeedHack", "isUnlimitedAmmo",
                             "nJumpWaitTimer", "vCrossHairDamping", "nTBATimeout"}) {
        EXPECT_NE(ParamList_FindEntry(saved, name), nullptr) << name;
    }
    // The reset is a one-time request that the update event clears, not a state worth saving; its
    // flags also differ from those of its neighbours above.
    EXPECT_EQ(ParamList_FindEntry(saved, "Reset Visibility Parameters"), nullptr);
}

// --- Saved state -------------------------------------------------------------------------------
TEST_F(HumanPlayerTest, ASavedStateRestartsBothMachinesInTheSavedPoseAndRedrawsThePrimaryForBinoculars) {
    struct Case {
        int32_t pose;
        int32_t state;
    };
    // Pairs each pose with the movement state it must restart in: pose 0 with state 0, pose 1 with
    // 23, pose 2 with 75.
    const Case cases[] = {{0, 0}, {1, 23}, {2, 75}};
    for (const Case& c : cases) {
        HumanPlayer* p = MakePlayer();
        WeaponHandler* handler = p->human.pWeaponHandler;
        WeaponHandler_GiveWeapon(handler, "WEAPON_ID_RIFLE", 1);
        WeaponHandler_GiveWeapon(handler, "WEAPON_ID_BINOCULARS", 1);
        // The binoculars are in hand when the state is saved; after loading the rifle, as the
        // primary weapon, is expected instead.
        WeaponHandler_Activate(handler, "WEAPON_ID_BINOCULARS", 1);
        ASSERT_EQ(WeaponHandler_GetActiveWeaponType(handler), WeaponType_GetFromIDText("WEAPON_ID_BINOCULARS"));
        p->human.ePose = c.pose;
        p->isWalk = 1;
        p->nSavesUsed = 3;
        // A value none of the expectations below accepts, so passing means that loading worked it
        // out anew and did not merely restore it.
        p->eCurrentUpperBody = 9;
        const std::string file = (htest::GameDir() / "player_state.qsc").string();
        ASSERT_EQ(Serialize_Serialize(file.c_str(), level_), 1);
        // From here on everything checked later is changed, so that a right value can come only
        // from loading and not from what was still in memory.
        p->isWalk = 0;
        p->nSavesUsed = 0;
        // States 4 and 3 differ from each expected restart state, so both machines really have to
        // be moved.
        StateRecord_SetState(&p->Action, PlayerTask(p), 4);
        StateRecord_SetState(&p->human.State, PlayerTask(p), 3);
        p->steeredVelocity = Vec3{10.0f, 20.0f, 0.0f};
        Serialize_DeSerialize(file.c_str(), level_);
        EXPECT_EQ(p->isWalk, 1) << c.pose;
        EXPECT_EQ(p->nSavesUsed, 3) << c.pose;
        EXPECT_EQ(p->Action.nStateState, 1) << c.pose;
        // The pose's state was entered: it is current, or, for a state whose
        // entry is not built yet and goes back to standing, the one before.
        const StateRecord& moved = p->human.State;
        EXPECT_TRUE(moved.nStateState == c.state || moved.nStatePreviousState == c.state) << c.pose;
        // The weapon-ready state's entry raises the weapon again; the movement
        // machine starts after it, and lying down lowers it once more.
        EXPECT_EQ(p->eCurrentUpperBody, c.pose == 2 ? 0 : 1) << c.pose;
        // The steering speed set just before loading must not live on, or the restored player
        // would start with a leftover movement.
        EXPECT_EQ(p->steeredVelocity.x, 0.0f) << c.pose;
        EXPECT_EQ(WeaponHandler_GetActiveWeaponType(handler), WeaponType_GetFromIDText("WEAPON_ID_RIFLE"))
            << c.pose;
        // With this player still there, the next round's player would be a second one and delete
        // itself.
        Task_Delete(PlayerTask(p));
    }
}

// --- Configuration ------------------------------------------------------------------------------
TEST_F(HumanPlayerTest, ConfigurationConvertsSpeedsLengthsAndTimes) {
    // Speeds become world units per step, with 4096 units a metre and 30 steps a second: 18 km/h
    // is 5 m/s, and 5 * 4096 / 30 = 682.67. Lengths are multiplied by 4096, so 0.5 m gives 2048.
    // The time 0.25 s is 7.5 steps and is cut to 7.
    HumanPlayerTest_WriteConfig(HumanPlayerTest_Item(1.0, 18.0, 10.8, 3.6, 54.0, 0.5, 0.25, 0.25, 120.0, 2.0, 6.0,
                                                      3.5, "", "") + "\n");
    LoadConfig();
    const HumanPlayerSettings* s = HumanPlayer_GetSettings();
    EXPECT_FLOAT_EQ(s->movementSpeedScale, 1.0f);
    EXPECT_NEAR(s->forwardJumpSpeed, 682.67, 0.005);
    EXPECT_NEAR(s->upwardJumpSpeed, 409.6, 0.005);     // 3 m/s
    EXPECT_NEAR(s->inAirControlSpeed, 136.533, 0.005); // 1 m/s
    EXPECT_FLOAT_EQ(s->peekLengthSideways, 2048.0f);
    EXPECT_FLOAT_EQ(s->peekLengthUp, 1024.0f);
    EXPECT_EQ(s->peekTime, 7);
    EXPECT_FLOAT_EQ(s->maxDamage, 120.0f);
    EXPECT_FLOAT_EQ(s->electricFenceDamageScale, 2.0f);
    // The throwing speed is the exception among the speeds: it is kept in km/h as written, so
    // whoever uses it has to convert it.
    EXPECT_FLOAT_EQ(s->throwingBaseVelocity, 54.0f);
    // The file sets one multiplier in each table: the head in the single player table and the
    // chest in the multiplayer table.
    EXPECT_FLOAT_EQ(HumanPlayer_GetSinglePlayerHitTable()->rows[HUMANBODYPART_HEAD].multiplier, 6.0f);
    EXPECT_FLOAT_EQ(HumanPlayer_GetMultiplayerHitTable()->rows[HUMANBODYPART_CHEST].multiplier, 3.5f);
    // The parts the file leaves out are 0, as an item is created; the words stay.
    EXPECT_FLOAT_EQ(HumanPlayer_GetSinglePlayerHitTable()->rows[HUMANBODYPART_CHEST].multiplier, 0.0f);
    EXPECT_EQ(HumanPlayer_GetSinglePlayerHitTable()->rows[HUMANBODYPART_CHEST].reactions[0], 64);
}

// Toward zero; a time beyond the step counter stops at its limit, NaN is none.
TEST_F(HumanPlayerTest, ConfigurationTimesTruncateToWholeSteps) {
    struct Case {
        float seconds;
        int32_t steps;
    };
    // The seconds are multiplied by 30 and the fraction dropped: 0.99 s is 29.7 and gives 29.
    // Toward zero means that -7.5 becomes -7, where rounding down would give -8. The limits must
    // be tested before the conversion, because C++ leaves turning an out-of-range or NaN float
    // into an integer undefined.
    const Case cases[] = {{0.25f, 7}, {0.0f, 0}, {1.0f, 30}, {0.1f, 3}, {0.99f, 29}, {-0.25f, -7},
                          {NAN, 0},   {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}};
    for (const Case& c : cases) {
        EXPECT_EQ(HumanPlayer_SecondsToSteps(c.seconds), c.steps) << c.seconds;
    }
}

TEST_F(HumanPlayerTest, ConfigurationScriptsFillTheListsAndEmptyScriptsChangeNothing) {
    HumanPlayerTest_WriteConfig(
        HumanPlayerTest_Item(1, 18, 11, 3.6, 54, 0.4, 0.35, 0.25, 100, 1, 100, 4,
                             "DefineHumanPlayerWeaponCycle(WEAPON_ID_PISTOL, WEAPON_ID_KNIFE)",
                             "DefineHumanPlayerAmmoLimit(AMMO_ID_9X19, 90)") +
        "\n");
    LoadConfig();
    ASSERT_EQ(HumanPlayer_GetWeaponCycleCount(), 2);
    // The expected ids are evaluated from the same names, so the test holds whatever numbers the
    // names stand for.
    EXPECT_EQ(HumanPlayer_GetWeaponCycle(0), HumanPlayerTest_Eval("WEAPON_ID_PISTOL"));
    EXPECT_EQ(HumanPlayer_GetWeaponCycle(1), HumanPlayerTest_Eval("WEAPON_ID_KNIFE"));
    ASSERT_EQ(HumanPlayer_GetAmmoLimitCount(), 1);
    EXPECT_EQ(HumanPlayer_GetAmmoLimitAmmo(0), HumanPlayerTest_Eval("AMMO_ID_9X19"));
    EXPECT_EQ(HumanPlayer_GetAmmoLimit(0), 90);

    // A second file whose item has empty scripts: the lists stay, the figures change.
    HumanPlayerTest_WriteConfig(HumanPlayerTest_Item(0.8, 9, 11, 3.6, 54, 0.4, 0.35, 0.5, 80, 1, 100, 4, "", "") +
                                "\n");
    // The changed speed scale and the peek time of 0.5 * 30 = 15 prove that this second file was
    // read, so the lists did not stay merely because the load failed.
    LoadConfig();
    EXPECT_EQ(HumanPlayer_GetWeaponCycleCount(), 2);
    EXPECT_EQ(HumanPlayer_GetAmmoLimitCount(), 1);
    EXPECT_FLOAT_EQ(HumanPlayer_GetSettings()->movementSpeedScale, 0.8f);
    EXPECT_EQ(HumanPlayer_GetSettings()->peekTime, 15);
}

TEST_F(HumanPlayerTest, WithSeveralItemsTheLastLoadedIsInForce) {
    // The two items differ in speed scale, forward jump and maximum damage; 0.5 and 60 can come
    // only from the second, 1 and 100 only from the first.
    HumanPlayerTest_WriteConfig(HumanPlayerTest_Item(1, 18, 11, 3.6, 54, 0.4, 0.35, 0.25, 100, 1, 100, 4, "", "") +
                                ",\n" +
                                HumanPlayerTest_Item(0.5, 9, 11, 3.6, 54, 0.4, 0.35, 0.25, 60, 1, 100, 4, "", "") +
                                "\n");
    QTask* container = LoadConfig();
    EXPECT_EQ(HumanPlayerConfig_GetCurrent(), container);
    EXPECT_FLOAT_EQ(HumanPlayer_GetSettings()->movementSpeedScale, 0.5f);
    EXPECT_FLOAT_EQ(HumanPlayer_GetSettings()->maxDamage, 60.0f);
}

TEST_F(HumanPlayerTest, AMissingConfigurationKeepsTheInitialSettings) {
    // Makes sure that no file is there, whatever ran before.
    std::filesystem::remove_all(HumanPlayerTest_ConfigPath().parent_path());
    QTask* container = LoadConfig();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Task_GetFirstChild(container), nullptr);
    const HumanPlayerSettings* s = HumanPlayer_GetSettings();
    EXPECT_EQ(s->movementSpeedScale, 0.0f);
    EXPECT_EQ(s->forwardJumpSpeed, 0.0f);
    EXPECT_EQ(s->peekTime, 0);
    EXPECT_EQ(s->maxDamage, 0.0f);
    // The multipliers keep their initial 100 and 4 here, unlike after loading an item, which sets
    // the parts it does not name to 0.
    EXPECT_FLOAT_EQ(HumanPlayer_GetSinglePlayerHitTable()->rows[HUMANBODYPART_HEAD].multiplier, 100.0f);
    EXPECT_FLOAT_EQ(HumanPlayer_GetMultiplayerHitTable()->rows[HUMANBODYPART_CHEST].multiplier, 4.0f);
}

TEST_F(HumanPlayerTest, TheProfileDifficultySetsTheSinglePlayerShareOfTheMaximumDamage) {
    HumanPlayerTest_WriteConfig(HumanPlayerTest_Item(1, 18, 11, 3.6, 54, 0.4, 0.35, 0.25, 250, 1, 100, 4, "", "") +
                                "\n");
    // Has to come before the players are made: the maximum damage is read from the settings when a
    // player is set up.
    LoadConfig();
    struct Case {
        int difficulty;
        float share;
    };
    const Case cases[] = {{0, 1.0f}, {1, 0.7f}, {2, 0.4f}};
    // Profiles outlive the test, so their number and the active one are remembered to be put back
    // at the end.
    const int profilesBefore = Config_GetProfileCount();
    const int activeBefore = Config_GetActiveProfile();
    for (const Case& c : cases) {
        const std::string name = "Difficulty " + std::to_string(c.difficulty);
        ASSERT_EQ(Config_CreateNewPlayerProfile(name.c_str(), c.difficulty), 1) << name;
        // A new profile is added at the end, so its index is the count less one.
        ASSERT_EQ(Config_SetActiveProfile(Config_GetProfileCount() - 1), 1) << name;
        ASSERT_EQ(Config_GetActivePlayerProfile()->difficulty, c.difficulty);
        HumanPlayer* p = MakePlayer();
        // With the configured 250, the shares give 250, 175 and 100 for difficulties 0, 1 and 2.
        EXPECT_FLOAT_EQ(p->human.damage.maxDamage, 250.0f * c.share) << name;
        Task_Delete(PlayerTask(p));
    }
    // A network game takes the configured maximum whatever the difficulty.
    Game_SetMode(1);
    // The profile with difficulty 2 is still active, so 250 instead of 100 shows that the
    // difficulty is passed over.
    HumanPlayer* p = MakePlayer();
    EXPECT_FLOAT_EQ(p->human.damage.maxDamage, 250.0f);
    Task_Delete(PlayerTask(p));
    Game_SetMode(0);
    // Deleting from the end keeps the indices of the older profiles, so activeBefore still names
    // the right one afterwards.
    while (Config_GetProfileCount() > profilesBefore) {
        Config_DeletePlayerProfile(Config_GetProfileCount() - 1);
    }
    Config_SetActiveProfile(activeBefore);
}

// --- Player model check -------------------------------------------------------------------------
struct HumanPlayerTestTables {
    int weapons = 0;
    int firstPersonFor = 0;    // first-person tables built for `firstPerson`
    int thirdPersonFor = 0;    // third-person tables built for `player`
    int firstPersonBuilt = 0;  // first-person tables built for any model
    const uint8_t* firstPerson = nullptr;
    const uint8_t* player = nullptr;
};

// Called by WeaponType_EnumTypes for each weapon type. Table 0 is the first-person one and table 1
// the third-person one; a table remembers the skeleton it was built for, and comparing that
// pointer tells which model it belongs to.
void HumanPlayerTest_CountTables(QTask* definition, void* user) {
    HumanPlayerTestTables* t = static_cast<HumanPlayerTestTables*>(user);
    WeaponType* weapon = reinterpret_cast<WeaponType*>(definition);
    t->weapons++;
    const uint8_t* first = WeaponTypeAnim_GetModel(weapon->animTables[0]);
    t->firstPersonBuilt += first != nullptr ? 1 : 0;
    // The null check matters when no first-person skeleton was given: a table that was never built
    // would otherwise equal the null pointer and count as a match.
    t->firstPersonFor += first != nullptr && first == t->firstPerson ? 1 : 0;
    t->thirdPersonFor += WeaponTypeAnim_GetModel(weapon->animTables[1]) == t->player ? 1 : 0;
}

// Forgets which model every weapon's tables were built for.
void HumanPlayerTest_ForgetTables(QTask* definition, void*) {
    // Clearing the remembered skeleton makes a table look unbuilt, so a later count shows only
    // what the model check did after this call.
    WeaponType* weapon = reinterpret_cast<WeaponType*>(definition);
    for (QTask* table : weapon->animTables) {
        if (table != nullptr) reinterpret_cast<WeaponTypeAnim*>(table)->model = nullptr;
    }
}

// Gives the skeleton of the model's level 0 mesh, the pointer the weapon tables are compared with,
// or null when no such model is loaded.
const uint8_t* HumanPlayerTest_Skeleton(const char* name) {
    VirModel* model = MTP_GetVirModel(name);
    return model != nullptr ? VirModel_GetLevelMesh(model, 0)->slots.skeleton : nullptr;
}

TEST_F(HumanPlayerTest, ModelCheckBuildsBothTablesOfEveryWeaponForThePlayerModels) {
    HumanPlayerTestTables tables;
    tables.firstPerson = HumanPlayerTest_Skeleton("000_01_1");
    tables.player = HumanPlayerTest_Skeleton("velko_1");
    ASSERT_NE(tables.firstPerson, nullptr);
    ASSERT_NE(tables.player, nullptr);
    // The skeletons are looked up and asserted first, since a null one would make the counts below
    // meaningless; then the tables are forgotten, so full counts can come only from the check
    // itself.
    WeaponType_EnumTypes(HumanPlayerTest_ForgetTables, nullptr);
    HumanPlayer_CheckModels();
    WeaponType_EnumTypes(HumanPlayerTest_CountTables, &tables);
    // Guards against an empty enumeration, for which the two equalities below would hold as 0
    // equals 0.
    EXPECT_GT(tables.weapons, 0);
    EXPECT_EQ(tables.firstPersonFor, tables.weapons);
    EXPECT_EQ(tables.thirdPersonFor, tables.weapons);
}

TEST_F(HumanPlayerTest, ModelCheckWithoutTheFirstPersonModelBuildsOnlyTheBodyTables) {
    // The test rests on this name being unknown. tables.firstPerson then stays null, and the count
    // of tables built for any model is used instead.
    ASSERT_EQ(MTP_GetVirModel("no_arms_1"), nullptr);
    HumanPlayerTestTables tables;
    tables.player = HumanPlayerTest_Skeleton("velko_1");
    WeaponType_EnumTypes(HumanPlayerTest_ForgetTables, nullptr);
    HumanPlayer_CheckModelsFor("no_arms_1", "velko_1");
    WeaponType_EnumTypes(HumanPlayerTest_CountTables, &tables);
    // A missing first-person model is put up with: its tables are left unbuilt while the body
    // tables are still made. A missing player model, in the next test, is fatal.
    EXPECT_EQ(tables.firstPersonBuilt, 0);
    EXPECT_EQ(tables.thirdPersonFor, tables.weapons);
}

TEST_F(HumanPlayerTest, ModelCheckWithoutThePlayerModelIsFatal) {
    // Freeing the shared package is what takes the player model away. The pointer is cleared at
    // once so that nothing uses or frees the old package again.
    MTP_Free(htest::CommonPackage());
    htest::CommonPackage() = nullptr;
    ASSERT_EQ(MTP_GetVirModel("velko_1"), nullptr);
    EXPECT_FATAL(HumanPlayer_CheckModels(), "No velko_1 model found");
    // The prefix has to be set before the load, which finds the package by it. The package is
    // shared beyond this test, so it must be back before the test ends.
    MTP_SetPathPrefix("LOCAL:common/");
    htest::CommonPackage() = MTP_Load("common");
    ASSERT_NE(MTP_GetVirModel("velko_1"), nullptr);
    // The weapons' animation tables still point into the package freed above: built again from the new one.
    WeaponType_EnumTypes(HumanPlayerTest_ForgetTables, nullptr);
    HumanPlayer_CheckModels();
}

}  // namespace
