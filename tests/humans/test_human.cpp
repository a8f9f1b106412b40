// Tests of the Human type: registration and symbols, the object file and the
// carry-over, creation in a network game, the saved state, damage by body
// part, explosions, death zones, death and drops, the hit-sound throttle,
// lag compensation and the limits of the humans list.
#include <cmath>
#include <string>
#include <vector>

#include "human_test_support.h"
#include "humans/humannatives.h"
#include "objects/levelobjects.h"
#include "weapons/gunpickup.h"
#include "weapons/weaponinventory.h"
#include "world/objmessages.h"
#include "core/mem.h"

namespace {

::testing::Environment* const humantest_env = ::testing::AddGlobalTestEnvironment(new htest::HumanEnvironment);

using htest::HumanTest;

// --- Registration -------------------------------------------------------------------------

TEST_F(HumanTest, RegistrationBindsTheTeamAndTriggerConstants) {
    struct Case {
        const char* name;
        int32_t value;
    };
    // The constants as the type's description lists them; none has the value 7.
    const Case cases[] = {
        {"HUMAN_TEAM_GOOD", 0},
        {"HUMAN_TEAM_BAD", 1},
        {"HUMANANIM_TRIGGER_OPENDRAWER", 0},
        {"HUMANANIM_TRIGGER_CLOSEDRAWER", 1},
        {"HUMANANIM_TRIGGER_DROPWEAPON", 2},
        {"HUMANANIM_TRIGGER_THROWGRENADE", 3},
        {"HUMANANIM_TRIGGER_TIMEGRENADE", 4},
        {"HUMANANIM_TRIGGER_EMPTYBARREL", 5},
        {"HUMANANIM_TRIGGER_LOADBARREL", 6},
        {"HUMANANIM_TRIGGER_STOPANIMATION", 8},
        {"HUMANANIM_TRIGGER_THROWGRENADE_CREATE", 9},
        {"HUMANANIM_TRIGGER_THROWGRENADE_ACTIVATE", 10},
        {"HUMANANIM_TRIGGER_THROWGRENADE_RELEASE", 11},
        {"HUMANANIM_TRIGGER_CLOSECOMBAT_DEALDAMAGE", 12},
        {"HUMANANIM_TRIGGER_DEADBODY_SOUND", 13},
        {"HUMANANIM_TRIGGER_FEETSOUND", 1010},
    };
    // The expected values are written as plain numbers, not taken from the C++ enumerators, so a
    // renumbering in the code fails here instead of passing along with the table.
    for (const Case& c : cases) {
        EXPECT_EQ(htest::Constant(c.name), c.value) << c.name;
    }
    // The two type numbers have no fixed value to list: they are compared with what the type
    // getters return in this run.
    EXPECT_EQ(htest::Constant("TASKTYPE_HUMAN"), Human_GetTypeID());
    EXPECT_EQ(htest::Constant("TASKTYPE_HUMANSHADOW"), HumanShadow_GetTypeID());
    // The nine area criteria are distinct single bits.
    uint32_t seen = 0;
    for (const char* name : {"CRITERIA_HUMAN", "CRITERIA_HUMAN0", "CRITERIA_HUMAN1", "CRITERIA_HUMAN2",
                             "CRITERIA_HUMAN3", "CRITERIA_HUMAN4", "CRITERIA_HUMAN5", "CRITERIA_HUMAN6",
                             "CRITERIA_HUMAN7"}) {
        // The cast to unsigned keeps the bit tricks below well defined even for the top bit of the
        // word.
        const uint32_t bit = uint32_t(htest::Constant(name));
        EXPECT_NE(bit, 0u) << name;
        // Subtracting one flips the lowest set bit and those under it, so the result is zero just
        // for a single bit: 8 & 7 is 0, while 6 & 5 leaves 4.
        EXPECT_EQ(bit & (bit - 1), 0u) << name;
        // The bits met so far gather in seen, so an overlap with an earlier name shows up at the
        // later one.
        EXPECT_EQ(seen & bit, 0u) << name;
        seen |= bit;
    }
    EXPECT_NE(Human_GetDetectionBit(), 0u);
}

TEST_F(HumanTest, ObjectFileListHasTheFiveParametersInOrder) {
    ParamList* list = Human_GetParameterList();
    ASSERT_NE(list, nullptr);
    const char* names[] = {"Position", "Gamma", "Model", "Team", "Weapon"};
    for (int i = 0; i < 5; i++) {
        ParamListEntry* e = ParamList_FindEntry(list, names[i]);
        // Entries are looked up by name; a missing one stops the test here, before its flags are
        // read through a null pointer.
        ASSERT_NE(e, nullptr) << names[i];
        EXPECT_EQ(e->flags, 7) << names[i];
    }
    // Lazily made events exist once asked for, and keep their number.
    const uint16_t fire = Human_GetWeaponFireEvent();
    EXPECT_NE(fire, QTASK_EVENT_UNDEFINED);
    // Asking twice must give one number: a second number would leave receivers comparing against
    // an event that senders no longer send.
    EXPECT_EQ(Human_GetWeaponFireEvent(), fire);
}

// --- Creation, the object file and the carry-over ----------------------------------------------
TEST_F(HumanTest, CreationSetsTheInitialValues) {
    Human* h = htest::HumanTest::MakeHuman();
    // No part hit is -1 and not 0, because 0 is the right foot.
    EXPECT_EQ(h->damage.lastHitBodyPart, -1);
    EXPECT_EQ(h->isDead, 0);
    EXPECT_EQ(h->isInWorld, 1);
    EXPECT_STREQ(h->ViewModel, "005_01_1");
    EXPECT_EQ(h->isWeaponReady, 1);
    EXPECT_FLOAT_EQ(h->vWeaponHitProbability, 1.0f);
    EXPECT_EQ(h->eHumanCameraMode, 1);
    EXPECT_EQ(h->isRotateUpperBody, 1);
    EXPECT_EQ(h->isGroundCollision, 1);
    // Both distances start at 2 to the power 30 world units, about 262 km at 4096 units to the
    // metre. A double holds that value exactly, so the exact comparison is sound.
    EXPECT_DOUBLE_EQ(h->vDistanceToGround, 1073741824.0);
    EXPECT_DOUBLE_EQ(h->vDistanceToRoof, 1073741824.0);
    EXPECT_EQ(h->nLastDrawTick, -1);
    // With the next hit tick before step 0, the first hit sound of a new human is not held back by
    // the throttle.
    EXPECT_EQ(h->nNextHitTick, -1);
    // 819.2 world units is a fifth of a metre (4096 / 5).
    EXPECT_FLOAT_EQ(h->stepHeight, 819.2f);
    EXPECT_EQ(h->poseRoomMask, 15);
    EXPECT_EQ(h->waterBody, -1);
    EXPECT_NE(h->pWeaponHandler, nullptr);
    EXPECT_NE(h->pHumanView, nullptr);
    EXPECT_NE(h->bone.model.model, nullptr) << "velko_1 is a skinned model";
    // The history starts filled with the creation position, so a lag lookup made before the ring
    // has gone round once finds the human where it was made and not at the origin.
    for (const Vec3d& slot : h->atPositionHistory) {
        EXPECT_DOUBLE_EQ(slot.x, h->Position.x);
    }
}

/*
Every kind of human uses its own weapons from the moment it is made: its
weapon handler names the human as its user (the user whose player a weapon
message names, the source of its shots' events, whose shots the accuracy
counts). Deleting the human lets go of that reference with the handler:
no live reference is left behind (a first human of each type is made and
deleted beforehand, since a module may keep a lasting one of its own the
first time).
*/
TEST_F(HumanTest, EveryHumansWeaponHandlerIsBoundToItsHumanUntilBothAreGone) {
    for (const char* typeName : {"Human", "HumanPlayer", "HumanSoldier", "HumanRemote"}) {
        SCOPED_TRACE(typeName);
        const uint16_t type = TaskType_Find(typeName);
        ASSERT_NE(type, QTASK_TYPE_UNDEFINED);
        Task_Delete(Task_Create(type, level_, nullptr));
        const int refsBefore = QTaskRef_GetLiveCount();
        QTask* task = Task_Create(type, level_, nullptr);
        ASSERT_NE(task, nullptr);
        // One cast serves the four types because each begins with its Human part, which in turn
        // begins with the task; a member placed before it in one of them would break this.
        Human* h = reinterpret_cast<Human*>(task);
        ASSERT_NE(h->pWeaponHandler, nullptr);
        EXPECT_EQ(WeaponHandler_GetUser(h->pWeaponHandler), task);
        EXPECT_EQ(WeaponHandler_GetHolder(h->pWeaponHandler), task);
        Task_Delete(task);
        EXPECT_EQ(QTaskRef_GetLiveCount(), refsBefore) << "a reference outlived the human";
    }
}

TEST_F(HumanTest, ObjectFileHumanCarriesItsWeaponAfterTheCarryoverAndPublishesItsSymbols) {
    const std::string file = (htest::GameDir() / "humans_objects.qsc").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file. In each Task_New the id, type and name come first, then the
    // declared parameters in order: three numbers for Position, one for Gamma, then Model, Team
    // and Weapon.
    std::ofstream(file) << "Task_DeclareParameters(\"Human\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\", "
                           "\"Model\", \"String16\", \"Team\", \"Int32\", \"Weapon\", \"VarString\");\n"
                           "Task_New(21, \"Human\", \"guard\", 4096.0, 0.0, 0.0, 0.0, \"velko_1\", 1, "
                           "\"Human_AddWeapon(WEAPON_ID_KNIFE)\");\n"
                           "Task_New(22, \"Human\", \"bare\", 8192.0, 0.0, 0.0, 0.0, \"velko_1\", 0, \"\");\n";
    Task_LoadObjectFile(file.c_str(), level_, 0);
    // The ids 21 and 22 are the first arguments of the Task_New lines above.
    Human* guard = reinterpret_cast<Human*>(LevelQTaskID_GetTask(21));
    Human* bare = reinterpret_cast<Human*>(LevelQTaskID_GetTask(22));
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(bare, nullptr);
    // Loading only stores the Weapon text. It runs when the after-carryover event arrives, which
    // is why the same question gets another answer after the broadcast below.
    EXPECT_FALSE(WeaponHandler_IsCarried(guard->pWeaponHandler, "WEAPON_ID_KNIFE"));
    Task_BroadcastEventNoArg(level_, Human_GetUpdateAfterCarryoverEvent());
    EXPECT_TRUE(WeaponHandler_IsCarried(guard->pWeaponHandler, "WEAPON_ID_KNIFE"));
    EXPECT_FALSE(WeaponHandler_IsCarried(bare->pWeaponHandler, "WEAPON_ID_KNIFE"));

    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(TaskOf(guard), unique, sizeof(unique));
    // The name is kept as a string of its own because it is still needed to look for the symbol
    // once the human has been deleted.
    const std::string name = unique;
    // This is written after the symbols were published, and the script still reads 3: a symbol
    // reads the human's live field, not a copy made at load. The switch of isDead from 0 to 1
    // below shows the same.
    guard->nSpotted = 3;
    EXPECT_EQ(Script_EvalIntText((name + ".eTeam").c_str()), 1);
    EXPECT_EQ(Script_EvalIntText((name + ".nSpotted").c_str()), 3);
    EXPECT_EQ(Script_EvalIntText((name + ".isDead").c_str()), 0);
    guard->isDead = 1;
    EXPECT_EQ(Script_EvalIntText((name + ".isDead").c_str()), 1);
    Task_Delete(TaskOf(guard));
    // Since the symbols read the human's own fields, one that stayed behind after the deletion
    // would refer to memory that is no longer the human's.
    ScriptSymbol* symbol = nullptr;
    EXPECT_FALSE(Script_FindSymbol((name + ".eTeam").c_str(), &symbol)) << "deleting the human removes its symbols";
}

// The error handler is a plain function and captures nothing, so its count lives at namespace
// scope and has to be set to zero before use.
int humantest_scriptErrors;
void HumanTest_CountScriptError(const char*, void*) { humantest_scriptErrors++; }

TEST_F(HumanTest, WeaponTextWithErrorsIsReportedAndKeepsWhatItGave) {
    Human* h = MakeHuman();
    // The text is put in place after the human was made, so nothing has run it yet; the event sent
    // below does.
    h->Weapon = static_cast<char*>(Mem_Alloc(1, 64));
    std::snprintf(h->Weapon, 64, "%s", "Human_AddWeapon(WEAPON_ID_KNIFE) + (");
    humantest_scriptErrors = 0;
    // The handler is installed just around the event and taken out again after it, so script
    // errors from the set-up are not counted and later tests do not report here.
    Script_SetErrorHandler(HumanTest_CountScriptError, nullptr);
    Task_SendEventNoArg(TaskOf(h), Human_GetUpdateAfterCarryoverEvent());
    Script_SetErrorHandler(nullptr, nullptr);
    // One broken text may raise more than one report, so the count is only required to be above
    // zero.
    EXPECT_GT(humantest_scriptErrors, 0) << "the script error is reported";
    EXPECT_TRUE(Alive(TaskOf(h)));
}

std::vector<std::string> humantest_scriptWarnings;
// The text is copied into a string, so it can be examined after the handler has returned.
void HumanTest_RecordScriptWarning(const char* text, void*) { humantest_scriptWarnings.emplace_back(text); }

/*
The Weapon text is one expression: written as statements, it ends at the
first ";" and the calls after it never run. That is reported, naming the
text, and what the first expression gave stays; a text that only ends in
";" or joins its calls with "+" says nothing.
*/
TEST_F(HumanTest, WeaponTextCutAtASemicolonIsReportedAndKeepsItsFirstCall) {
    // The knife comes first in each text and must be carried in each case; rifle tells whether the
    // second call ran. A surplus ")" cuts the expression just as ";" does, while trailing
    // semicolons and blanks cut off nothing and so give no warning.
    struct Case {
        const char* text;
        bool warned;
        bool rifle;
    } cases[] = {
        {"Human_AddWeapon(WEAPON_ID_KNIFE); Human_AddWeapon(WEAPON_ID_RIFLE)", true, false},
        {"Human_AddWeapon(WEAPON_ID_KNIFE)) + Human_AddWeapon(WEAPON_ID_RIFLE)", true, false},
        {"Human_AddWeapon(WEAPON_ID_KNIFE) + Human_AddWeapon(WEAPON_ID_RIFLE);", false, true},
        {"Human_AddWeapon(WEAPON_ID_KNIFE);;  ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new human for each text, since a rifle given by one case would otherwise still be
        // carried in the next.
        Human* h = MakeHuman();
        // The longest of these texts has 68 characters; the 64 bytes used in the case before would
        // cut it and change what is parsed.
        h->Weapon = static_cast<char*>(Mem_Alloc(1, 128));
        std::snprintf(h->Weapon, 128, "%s", c.text);
        humantest_scriptWarnings.clear();
        Script_SetWarningHandler(HumanTest_RecordScriptWarning, nullptr);
        Task_SendEventNoArg(TaskOf(h), Human_GetUpdateAfterCarryoverEvent());
        Script_SetWarningHandler(nullptr, nullptr);
        EXPECT_TRUE(WeaponHandler_IsCarried(h->pWeaponHandler, "WEAPON_ID_KNIFE"));
        EXPECT_EQ(WeaponHandler_IsCarried(h->pWeaponHandler, "WEAPON_ID_RIFLE") != 0, c.rifle);
        // The exact count catches a repeated warning too, and it guards the access to the first
        // element below.
        ASSERT_EQ(humantest_scriptWarnings.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            // The warning must quote the whole text between double quotes, not just the part that
            // was cut off, so the level's author can find it.
            EXPECT_NE(humantest_scriptWarnings[0].find(std::string("\"") + c.text + "\""), std::string::npos)
                << humantest_scriptWarnings[0];
        }
        Task_Delete(TaskOf(h));
    }
}

TEST_F(HumanTest, NetworkGameDeletesObjectFileHumansAndKeepsNetworkMadeOnesDead) {
    Game_SetMode(1);
    Human* fromFile = MakeHuman();
    // This human is made by hand because it needs creation data, the third argument, which is null
    // where the other cases call Task_Create. Having it is what spares this human the deletion
    // below.
    int32_t creationData = 1;
    Human* fromNetwork = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level_, &creationData));
    std::snprintf(fromNetwork->Model, sizeof(fromNetwork->Model), "%s", "velko_1");
    // The model name is written before this event, the same order in which a parameter load fills
    // the fields and then announces them.
    Task_SendEvent(TaskOf(fromNetwork), Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(fromNetwork->isDead, 1);
    EXPECT_EQ(fromNetwork->isInWorld, 0);
    // The task pointer is taken while the human exists: after the step fromFile must not be read
    // any more, and Alive is asked about the pointer alone.
    QTask* fileTask = TaskOf(fromFile);
    // The deletion happens in the human's run and not while it is being made, so whoever creates
    // one still gets a valid task back.
    RunStep();
    EXPECT_FALSE(Alive(fileTask));
    EXPECT_TRUE(Alive(TaskOf(fromNetwork)));
    EXPECT_EQ(fromNetwork->isDead, 1);
}

TEST_F(HumanTest, HumanWithoutSkinnedModelIsGoneAfterItsNextRun) {
    struct Case {
        const char* model;
        bool stays;
    };
    // Between them the rows cover a skinned model, a model that is not skinned and names that give
    // no usable model.
    const Case cases[] = {{"velko_1", true}, {"box0", false}, {"no_such_model", false}, {"", false}};
    for (const Case& c : cases) {
        Human* h = MakeHuman(c.model);
        QTask* task = TaskOf(h);
        EXPECT_TRUE(Alive(task)) << c.model << ": still there before its run";
        RunStep();
        EXPECT_EQ(Alive(task), c.stays) << c.model;
        // Only a human that stayed may be deleted here; the others went during the step, and a
        // second deletion would act on a dead task.
        if (c.stays) Task_Delete(task);
    }
}

TEST_F(HumanTest, SavedStateHoldsDamageButNotThePartTableOrLimit) {
    ParamList* saved = Human_GetSerializeParameterList();
    ASSERT_NE(saved, nullptr);
    ParamListEntry* damage = ParamList_FindEntry(saved, "Damage");
    ASSERT_NE(damage, nullptr);
    // The saved entry is the running total inside the damage block, not the block as a whole.
    EXPECT_EQ(damage->offset, int32_t(offsetof(Human, damage.damage)));
    for (const char* name : {"nKills", "nHits", "nSpotted", "isDead", "State", "tDeadOrientation"}) {
        EXPECT_NE(ParamList_FindEntry(saved, name), nullptr) << name;
    }
    // No saved field lies over the limit, the table pointer or the part table.
    const int32_t from = int32_t(offsetof(Human, damage.maxDamage));
    // The range relies on the member order of the damage block: the limit, the table pointer and
    // the part table lie from maxDamage up to lastHitBodyPart. The end is exclusive, so the last
    // hit part itself may be saved. A pointer written to a save would mean nothing in the next
    // run, so a member moved across these ends needs a fresh look at this test.
    const int32_t to = int32_t(offsetof(Human, damage.lastHitBodyPart));
    for (int i = 0; i < saved->count; i++) {
        const ParamListEntry& e = saved->entries[i];
        EXPECT_FALSE(e.offset >= from && e.offset < to) << e.name;
    }
}

// --- Damage --------------------------------------------------------------------------------------
TEST(HumanBodyParts, NumbersFollowThePartTable) {
    // These numbers index both the rows of a hit table and the parts of the damage block, so a
    // renumbering would silently give one part the multiplier of another.
    struct Case {
        int32_t value;
        HumanBodyPart part;
    };
    // right foot, right lower leg, right upper leg, right hand, right lower arm,
    // right upper arm, the same on the left, upper body, chest, back, groin, head.
    const Case cases[] = {
        {0, HUMANBODYPART_RIGHT_FOOT},      {1, HUMANBODYPART_RIGHT_LOWER_LEG}, {2, HUMANBODYPART_RIGHT_UPPER_LEG},
        {3, HUMANBODYPART_RIGHT_HAND},      {4, HUMANBODYPART_RIGHT_LOWER_ARM}, {5, HUMANBODYPART_RIGHT_UPPER_ARM},
        {6, HUMANBODYPART_LEFT_FOOT},       {7, HUMANBODYPART_LEFT_LOWER_LEG},  {8, HUMANBODYPART_LEFT_UPPER_LEG},
        {9, HUMANBODYPART_LEFT_HAND},       {10, HUMANBODYPART_LEFT_LOWER_ARM}, {11, HUMANBODYPART_LEFT_UPPER_ARM},
        {12, HUMANBODYPART_UPPER_BODY},     {13, HUMANBODYPART_CHEST},          {14, HUMANBODYPART_BACK},
        {15, HUMANBODYPART_GROIN},          {16, HUMANBODYPART_HEAD},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int32_t(c.part), c.value);
    }
    EXPECT_EQ(int32_t(HUMANBODYPART_COUNT), 17);
}

TEST_F(HumanTest, BodyPartDamageAppliesThePartMultiplier) {
    Human* h = MakeHuman();
    // The limit is raised far above what the hits add up to: the seventeen multipliers run from 1
    // to 5 and sum to 51, which makes 408 at 8 points each.
    h->damage.maxDamage = 1.0e9f;
    float total = 0.0f;
    for (int p = 0; p < HUMANBODYPART_COUNT; p++) {
        const float multiplier = 1.0f + float(p) / 4.0f;  // the test table's row p
        EXPECT_FLOAT_EQ(h->damage.parts[p].multiplier, multiplier) << "reset takes word 0 of row " << p;
        // One call multiplies the points, adds the product to the part and to the total, and
        // records the part as the last hit. For the head, row 16, the multiplier is 1 + 16 / 4 =
        // 5, so 8 points become 40.
        Human_AddBodyPartDamage(h, p, 8.0f);
        total += 8.0f * multiplier;
        EXPECT_FLOAT_EQ(h->damage.parts[p].damage, 8.0f * multiplier) << p;
        EXPECT_EQ(h->damage.lastHitBodyPart, p);
        EXPECT_FLOAT_EQ(h->damage.damage, total) << p;
    }
    EXPECT_EQ(h->isDead, 0) << "adding damage does not test for death";
}

TEST_F(HumanTest, PartsOutsideTheTableDoNothing) {
    Human* h = MakeHuman();
    // A valid hit first (4 points times 5 is 20) gives the block values of its own, so an ignored
    // call can be told from one that resets it.
    Human_AddBodyPartDamage(h, HUMANBODYPART_HEAD, 4.0f);
    const HumanDamage before = h->damage;
    // 17 is the first number past the table and -1 is also the mark for no hit; used as an index,
    // each of these would write outside the parts.
    for (int32_t part : {-1, 17, 1000, -100000}) {
        Human_AddBodyPartDamage(h, part, 50.0f);
        EXPECT_FLOAT_EQ(h->damage.damage, before.damage) << part;
        EXPECT_EQ(h->damage.lastHitBodyPart, HUMANBODYPART_HEAD) << part;
    }
}

TEST_F(HumanTest, DeathNeedsTheLimitAndHappensOnce) {
    Human* h = MakeHuman();
    Human_AddBodyPartDamage(h, HUMANBODYPART_UPPER_BODY, 99.0f / 4.0f);  // 99 after multiplier 4
    // Adding damage and dying are separate steps: Human_Die compares the total with the limit and
    // does nothing at 99 of 100.
    Human_Die(h);
    EXPECT_EQ(h->isDead, 0);
    Human_AddBodyPartDamage(h, HUMANBODYPART_RIGHT_FOOT, 1.0f);  // 100: the limit
    // Reaching the limit exactly is enough: the foot's multiplier is 1, so the total is now 99 + 1
    // = 100.
    Human_Die(h);
    EXPECT_EQ(h->isDead, 1);
    EXPECT_NE(h->State.bStateSignal & HUMAN_SIGNAL_DEAD, 0);
    Human_AddBodyPartDamage(h, HUMANBODYPART_RIGHT_FOOT, 5.0f);
    EXPECT_FLOAT_EQ(h->damage.damage, 105.0f) << "damage after death still adds";
    Human* nan = MakeHuman();
    // Comparisons with a NaN are false, so the death test has to ask whether the damage reaches
    // the limit. Turned round into "not below the limit", it would kill this human.
    nan->damage.damage = std::nanf("");
    Human_Die(nan);
    EXPECT_EQ(nan->isDead, 0) << "a damage that is not a number never kills";
    // The reset clears the dead flag but leaves the settled flag at 1, so a settled body must not
    // be taken for a dead one on that flag alone.
    Human_ResetDeadState(h);
    EXPECT_EQ(h->isDead, 0);
    EXPECT_EQ(h->isBodySettled, 1);
}

TEST_F(HumanTest, ExplosionsHitTheChest) {
    Human* h = MakeHuman("velko_1", 0.0, 0.0, 0.0);
    // A million units is about 244 m, far outside a blast whose inner radius and falloff are 4096
    // units each.
    Vec3d far{1.0e6, 0.0, 0.0};
    ExplosionRecord zero{};
    zero.centre = &far;
    zero.damage = 500.0f;
    zero.innerRadius = 4096.0f;
    zero.falloff = 4096.0f;
    Task_SendEvent(TaskOf(h), ObjMsg_GetExplosionHitEvent(), &zero);
    // The chest is recorded as the last hit part even though the blast added nothing, so that
    // field alone does not prove damage.
    EXPECT_EQ(h->damage.lastHitBodyPart, HUMANBODYPART_CHEST);
    EXPECT_FLOAT_EQ(h->damage.damage, 0.0f);
    for (int p = 0; p < HUMANBODYPART_COUNT; p++) EXPECT_FLOAT_EQ(h->damage.parts[p].damage, 0.0f);
    EXPECT_EQ(h->isDead, 0);
    // A human without a hit table has a limit of 0: a blast out of its reach
    // still leaves it alive, since no damage means no death test.
    Human* bare = MakeHuman("velko_1", 0.0, 0.0, 0.0);
    // Here a total of 0 already reaches a limit of 0, so the death test must be skipped and not
    // merely run on no damage.
    bare->damage.maxDamage = 0.0f;
    Task_SendEvent(TaskOf(bare), ObjMsg_GetExplosionHitEvent(), &zero);
    EXPECT_EQ(bare->damage.lastHitBodyPart, HUMANBODYPART_CHEST);
    EXPECT_EQ(bare->isDead, 0) << "a blast of no damage here harms nobody";

    Vec3d at = h->bone.model.base.obj.position;
    ExplosionRecord kill = zero;
    // The record holds a pointer to its centre, and the copy still points at the far one. The new
    // centre is a local that has to live until the event has been handled.
    kill.centre = &at;
    // A known value in the signal word lets the whole word be compared afterwards, so a bit set or
    // lost by the explosion would show. Death through Human_Die does set the dead bit.
    h->State.bStateSignal = 0x2;
    Task_SendEvent(TaskOf(h), ObjMsg_GetExplosionHitEvent(), &kill);
    // Row 13 gives 1 + 13 / 4 = 4.25, so the full 500 points at the centre become 2125, well over
    // the limit.
    const float chest = 1.0f + 13.0f / 4.0f;
    EXPECT_FLOAT_EQ(h->damage.parts[HUMANBODYPART_CHEST].damage, 500.0f * chest);
    EXPECT_EQ(h->isDead, 1);
    EXPECT_EQ(h->State.bStateSignal, 0x2) << "an explosion death leaves the dead bit clear";
}

TEST_F(HumanTest, DeathZoneKillsOnlyAtFiftyAndWithoutMultiplier) {
    struct Case {
        float speed;
        float added;
    };
    // 50 itself counts, 49.9 does not, and 400 adds no more than 50 does: the damage is a fixed
    // amount, not scaled by the speed.
    const Case cases[] = {{0.0f, 0.0f}, {49.9f, 0.0f}, {50.0f, 10000.0f}, {400.0f, 10000.0f}};
    for (const Case& c : cases) {
        Human* h = MakeHuman();
        // 10000 points would pass the usual limit, so it is raised and the case looks at the
        // damage alone.
        h->damage.maxDamage = 1.0e9f;
        DeathZone* zone = reinterpret_cast<DeathZone*>(Task_Create(DeathZone_Type, level_, nullptr));
        // The zone is put right on the body's centre, which leaves the speed as the one thing that
        // decides.
        BoneObj_GetCentreWorld(&h->bone, &zone->position);
        zone->extents = Vec3{2048.0f, 2048.0f, 2048.0f};
        zone->modelScale = 1.0f;
        DeathZoneHitTest q{zone, Vec3{0.0f, c.speed, 0.0f}};
        Task_SendEvent(TaskOf(h), DeathZoneHitTestEvent_Event, &q);
        // Being reached by the zone marks the chest even when the speed is too low to hurt.
        EXPECT_EQ(h->damage.lastHitBodyPart, HUMANBODYPART_CHEST) << c.speed;
        // With the chest's multiplier the part would hold 42500, so 10000 shows that it was not
        // applied.
        EXPECT_EQ(h->damage.parts[HUMANBODYPART_CHEST].damage, c.added) << c.speed;
        EXPECT_EQ(h->damage.damage, c.added) << c.speed;
        Task_Delete(&zone->task);
    }
    // A zone farther than its largest extent reaches nothing.
    Human* h = MakeHuman();
    DeathZone* zone = reinterpret_cast<DeathZone*>(Task_Create(DeathZone_Type, level_, nullptr));
    BoneObj_GetCentreWorld(&h->bone, &zone->position);
    zone->position.x += 5000.0;
    // The body is 5000 units away and the largest extent is 4000. The speed of 100 is above the
    // threshold, so the distance alone must keep the zone from hurting, and the last hit part
    // stays -1.
    zone->extents = Vec3{1000.0f, 4000.0f, 100.0f};
    zone->modelScale = 1.0f;
    DeathZoneHitTest q{zone, Vec3{100.0f, 0.0f, 0.0f}};
    Task_SendEvent(TaskOf(h), DeathZoneHitTestEvent_Event, &q);
    EXPECT_EQ(h->damage.lastHitBodyPart, -1);
    EXPECT_EQ(h->damage.damage, 0.0f);
}

TEST_F(HumanTest, HitSoundPlaysAtMostOnceInThirtySteps) {
    Human* h = MakeHuman();
    const char* names[] = {"player_hit_1", "player_hit_2"};
    step_ = 100;
    Human_PlayHitSound(h, names, 2);
    const int32_t next = h->nNextHitTick;
    // The next allowed step is at least 30 and at most 59 steps after the sound, so the range is
    // checked and not one value.
    EXPECT_GE(next, 130);
    EXPECT_LE(next, 159);
    // 129 lies before the earliest possible next step, so this call must be silent whatever wait
    // was chosen.
    step_ = 129;
    Human_PlayHitSound(h, names, 2);
    EXPECT_EQ(h->nNextHitTick, next) << "the second sound within 30 steps is silent";
    // The waiting ends on the stored step itself. Had this call been silent, the stored step would
    // not have moved and the check below would fail.
    step_ = next;
    Human_PlayHitSound(h, names, 2);
    EXPECT_GE(h->nNextHitTick, next + 30);
}

TEST(HumanDrop, ClipCountFollowsTheDifficulty) {
    struct Case {
        int32_t count, difficulty, clip;
    };
    // Difficulty 0 keeps the count, 1 leaves nine tenths and 2 eight tenths, rounded down: 7 at 2
    // is 5.6, so 5. The result is never below 1, which lifts 0.8 and 0, and a difficulty outside 0
    // to 2 gives 1.
    const Case cases[] = {
        {30, 0, 30}, {30, 1, 27}, {30, 2, 24}, {7, 2, 5}, {1, 2, 1}, {0, 2, 1}, {30, 3, 1}, {30, -1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Human_DropClipCount(c.count, c.difficulty), c.clip) << c.count << " at " << c.difficulty;
    }
}

TEST_F(HumanTest, DropMakesAFallingPickupWithTheHeldWeapon) {
    Human* h = MakeHuman();
    WeaponType* grenade = WeaponType_GetFromIDText("WEAPON_ID_GRENADE");
    WeaponType* rifle = WeaponType_GetFromIDText("WEAPON_ID_RIFLE");
    ASSERT_NE(grenade, nullptr);
    ASSERT_NE(rifle, nullptr);
    const int before = GunPickup_GetCreateCount();
    Human_DropWeapon(nullptr, &h->pWeaponHandler->header);
    EXPECT_EQ(GunPickup_GetCreateCount(), before) << "no pickup without a weapon type";
    Human_DropWeapon(grenade, &h->pWeaponHandler->header);
    // The count is asserted first, because without a new pickup the last request would be a stale
    // one.
    ASSERT_EQ(GunPickup_GetCreateCount(), before + 1);
    const GunPickupRequest* r = GunPickup_GetLastRequest();
    EXPECT_EQ(r->weaponType, grenade);
    EXPECT_EQ(r->falling, 1);
    EXPECT_EQ(r->gentle, 1);
    EXPECT_GE(r->clip, 1);
    EXPECT_EQ(r->ammo[0], 1) << "a dropped grenade carries one grenade";
    EXPECT_EQ(r->ammo[1], 1);
    Human_DropWeapon(rifle, &h->pWeaponHandler->header);
    // The request is fetched anew for the rifle, whose ammo[0] is 0 where the grenade's is 1: its
    // rounds are in the clip.
    EXPECT_EQ(GunPickup_GetLastRequest()->ammo[0], 0);
    EXPECT_GE(GunPickup_GetLastRequest()->clip, 1);
}

// A pickup that gives itself sends "GunPickup" with its weapon; the shared
// object message "Pickup" (what the player asks each listed object) carries
// another record and gives the human nothing.
TEST_F(HumanTest, GunPickupsArriveByTheirOwnEventNotTheSharedPickupMessage) {
    Human* h = MakeHuman();
    const WeaponType* pistol = WeaponType_GetFromIDText("WEAPON_ID_PISTOL");
    ASSERT_NE(pistol, nullptr);
    ASSERT_FALSE(WeaponHandler_IsCarried(h->pWeaponHandler, "WEAPON_ID_PISTOL"));
    // The two events carry records of different layouts, so one shared number would make the human
    // read an eye position as weapon data.
    ASSERT_NE(Human_GetGunPickupEvent(), ObjMsg_GetPickupEvent());
    struct {
        Vec3d eye;
        QTask* picker;
        int32_t rest[8];
    } query{{1.0, 2.0, 3.0}, TaskOf(h), {}};
    // The human handles this without reading a weapon out of it: the pistol is still not carried
    // afterwards.
    Task_SendEvent(TaskOf(h), ObjMsg_GetPickupEvent(), &query);
    EXPECT_FALSE(WeaponHandler_IsCarried(h->pWeaponHandler, "WEAPON_ID_PISTOL"));
    // The record names the weapon by the number in its type, not by the id text used to ask the
    // handler.
    HumanGunPickupData pickup{15, 0, pistol->id, 0, 0, nullptr};
    Task_SendEvent(TaskOf(h), Human_GetGunPickupEvent(), &pickup);
    EXPECT_TRUE(WeaponHandler_IsCarried(h->pWeaponHandler, "WEAPON_ID_PISTOL"));
}

TEST_F(HumanTest, NetworkDeathDropsTheHeldWeaponButNeverAKnife) {
    struct Case {
        const char* held;
        int drops;
    };
    const Case cases[] = {{"WEAPON_ID_KNIFE", 0}, {"WEAPON_ID_BINOCULARS", 0}, {"WEAPON_ID_RIFLE", 1}};
    for (const Case& c : cases) {
        Human* h = MakeHuman();
        // The mode is switched after the human was made, since one made in a network game without
        // creation data is deleted in its next run.
        Game_SetMode(1);
        NetManager_SetServer(1);
        NetManager_SetClientHuman(3, TaskOf(h));
        h->isDead = 0;
        WeaponHandler_GiveWeapon(h->pWeaponHandler, c.held, 1);
        WeaponHandler_Activate(h->pWeaponHandler, c.held, 1);
        // The active weapon is written directly, so the weapon is in hand at the moment of death
        // without a step being run.
        h->pWeaponHandler->active = WeaponHandler_FindWeapon(h->pWeaponHandler, c.held);
        const int before = NetManager_GetDropCount();
        // The total is set to the limit directly; no part is hit, so no multiplier takes part.
        h->damage.damage = 100.0f;
        Human_Die(h);
        EXPECT_EQ(h->isDead, 1) << c.held;
        // The drop is counted at the network manager and as a difference, since its counter runs
        // on from case to case.
        EXPECT_EQ(NetManager_GetDropCount() - before, c.drops) << c.held;
        // The client entry, server flag and mode are put back within the loop, so the next human
        // is again made outside a network game and no client names this one.
        NetManager_SetClientHuman(3, nullptr);
        NetManager_SetServer(0);
        Game_SetMode(0);
    }
}

// --- Statistics ------------------------------------------------------------------------------------
TEST_F(HumanTest, StatisticsCountOnlyOtherTeams) {
    Human* shooter = MakeHuman();
    Human* friendOf = MakeHuman();
    Human* enemy = MakeHuman();
    shooter->Team = 0;
    friendOf->Team = 0;
    enemy->Team = 1;
    // A plain task has no team, so the shooter must check that the victim is a human before
    // reading one.
    QTask* door = Task_Create(QTask_GetTypeID(), level_, nullptr);
    struct Case {
        QTask* victim;
        int kills, hits;
    };
    // A team mate counts for nothing and an enemy for both; a thing that is not human counts as a
    // hit but not as a kill.
    const Case cases[] = {{TaskOf(friendOf), 0, 0}, {TaskOf(enemy), 1, 1}, {door, 0, 1}};
    for (const Case& c : cases) {
        shooter->nKills = shooter->nHits = 0;
        // The same record serves both events, and the kill and the hit are counted independently
        // of each other.
        HumanVictimData v{c.victim};
        Task_SendEvent(TaskOf(shooter), Human_GetKilledByYouEvent(), &v);
        Task_SendEvent(TaskOf(shooter), Human_GetHitByYouEvent(), &v);
        EXPECT_EQ(shooter->nKills, c.kills);
        EXPECT_EQ(shooter->nHits, c.hits);
    }
}

// --- Lag compensation --------------------------------------------------------------------------------
TEST(HumanLag, StepsBackAreThirtyPerSecondAtMostTwentyNine) {
    struct Case {
        int32_t ms, steps;
    };
    // The steps are ms * 30 / 1000 rounded down: 33 ms is 0.99 and gives 0, 34 ms is 1.02 and
    // gives 1, 967 ms is 29.01 and gives 29. The cap of 29 is the farthest step a ring of 30
    // positions can still tell from the present one, and a negative time counts as none.
    const Case cases[] = {{0, 0}, {33, 0}, {34, 1}, {300, 9}, {966, 28}, {967, 29}, {1000, 29}, {60000, 29},
                          {-50, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Human_LagStepsBack(c.ms), c.steps) << c.ms;
    }
}

TEST_F(HumanTest, LagPositionUsesEveryHistorySlotAndNowForTimesAhead) {
    Human* h = MakeHuman();
    // Slot i holds x = i, so the x that comes back names the slot that was read; the current
    // position gets -1, which no slot has.
    for (int i = 0; i < HUMAN_POSITION_HISTORY; i++) h->atPositionHistory[i] = Vec3d{double(i), 0.0, 0.0};
    h->bone.model.base.obj.position = Vec3d{-1.0, 0.0, 0.0};
    struct Case {
        int32_t step, elapsed;
        double x;
    };
    // The slot is the step modulo 30 less the steps back, wrapped: step 35 is slot 5, and 9 back
    // is -4, which becomes 26. From slot 10 the full 29 back gives -19, so 11. An elapsed time of
    // 0 still reads the ring, not the current position.
    const Case cases[] = {
        {40, 300, 1.0},   // slot 10, 9 steps back
        {39, 300, 0.0},   // slot 0 is a slot like any other
        {35, 300, 26.0},  // wraps
        {40, 0, 10.0},
        {40, 5000, 11.0},  // at most 29 back
        {40, -100, -1.0},  // a time ahead of now: the current position
    };
    for (const Case& c : cases) {
        // Now is fixed at 10000 ms and the shot's time lies the elapsed time before it, so a
        // negative elapsed time is a moment still to come.
        const Vec3d p = Human_LagPosition(h, 10000, 10000 - c.elapsed, c.step);
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.step << " " << c.elapsed;
    }
}

// --- Limits -------------------------------------------------------------------------------------------
TEST_F(HumanTest, The129thHumanIsFatal) {
    std::vector<QTask*> made;
    for (int i = 0; i < HUMAN_MAX_HUMANS; i++) {
        made.push_back(Task_Create(Human_GetTypeID(), level_, nullptr));
    }
    // The last slot is filled, so the table is exactly full and the next human is the first
    // without a place. Indexes on either side of the table give null instead of reading past it.
    EXPECT_NE(Human_GetFromTable(HUMAN_MAX_HUMANS - 1), nullptr);
    EXPECT_EQ(Human_GetFromTable(HUMAN_MAX_HUMANS), nullptr);
    EXPECT_EQ(Human_GetFromTable(-1), nullptr);
    EXPECT_FATAL(Task_Create(Human_GetTypeID(), level_, nullptr), "QTaskList is full");
    // The humans are deleted again so that their slots in the list are free for the tests that
    // follow.
    for (QTask* t : made) Task_Delete(t);
}

}  // namespace

namespace {

// Every reference a human takes (table slot, weapon handler, view, shadow)
// is given back when it goes, and a step takes none.
TEST_F(HumanTest, HumansGiveBackTheirReferences) {
    // The counts are compared with the one found here, not with zero, since other tasks may hold
    // references of their own.
    const int before = QTaskRef_GetLiveCount();
    std::vector<QTask*> made;
    for (int i = 0; i < 8; i++) made.push_back(TaskOf(MakeHuman()));
    const int alive = QTaskRef_GetLiveCount();
    // Five steps, so a reference taken in each step and not given back would add up and show.
    for (int s = 0; s < 5; s++) RunStep();
    EXPECT_EQ(QTaskRef_GetLiveCount(), alive) << "a step takes no references";
    // With eight humans, a reference kept by each would leave the count eight too high.
    for (QTask* t : made) Task_Delete(t);
    EXPECT_EQ(QTaskRef_GetLiveCount(), before);
}

}  // namespace
