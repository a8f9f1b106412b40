// Ammunition boxes, simple pickups and added ammunition: what is taken from
// where, what scripts see, and what a client shows before the server says.
#include "pickup_test_support.h"

#include "core/levelid.h"
#include "script/script_expr.h"
#include "weapons/addammo.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"

namespace {

class AmmoPickupTest : public ptest::PickupTest {
protected:
    // The fields are written before the update event, which sets the box up from them. The game
    // mode and server flag must already be chosen by then, as the box's listing and availability
    // depend on them.
    AmmoPickup* Box(const char* ammoId, int16_t ammo, Vec3d at) {
        QTask* task = Task_Create(AmmoPickup_Type, level_, nullptr);
        AmmoPickup* box = reinterpret_cast<AmmoPickup*>(task);
        std::snprintf(box->idText, sizeof(box->idText), "%s", ammoId);
        box->ammo = ammo;
        box->position = at;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return box;
    }
    static QTask* TaskOfBox(AmmoPickup* b) { return &b->rigid.model.base.obj.task; }
    // A human whose eye point is at `eye`, carrying the rifle (whose pool the boxes fill).
    Human* Picker() {
        Human* h = MakeHuman();
        h->isInWorld = 1;
        WeaponHandler_GiveWeapon(h->pWeaponHandler, "WEAPON_ID_RIFLE", 0);
        // The tests expect each gain in full, three boxes of 60 in one test and 90 rounds in
        // another, so the pool's own limit is replaced.
        if (AmmoItem* pool = WeaponHandler_FindAmmo(h->pWeaponHandler, "AMMO_ID_556X45")) pool->limit = -1;
        return h;
    }
    // Gives -1 when the human has no such pool, which keeps that apart from an empty pool's 0.
    static int32_t Pool(Human* h) {
        AmmoItem* pool = WeaponHandler_FindAmmo(h->pWeaponHandler, "AMMO_ID_556X45");
        return pool != nullptr ? pool->count : -1;
    }
    // A list that does not exist counts as not listing the task.
    static bool Listed(QTask* task) {
        QTaskList* list = Pickup_GetList();
        return list != nullptr && QTaskList_Find(list, task, nullptr);
    }
};

// The box is taken at once within reach horizontally and from reach below the
// eye point to reach + 1.8 m above it.
TEST_F(AmmoPickupTest, BoxIsTakenAtOnceWithinReachAndTheHeightBand) {
    // One human serves all the cases and his pool keeps growing, so each case compares with its
    // own count taken just before the event.
    Human* h = Picker();
    PickupQuery query{};
    query.picker = TaskOf(h);
    struct Case {
        const char* what;
        double dx, dz;  // box minus eye point, beyond the reach when `beyond`
        // 1 adds the reach to the height, -1 subtracts it, 2 adds it sideways, and 0 uses the
        // offsets alone.
        int beyond;
        bool taken;
    };
    // 1.8 m is 7372.8 units, and the upper edge is tried one unit to either side. With the eye at
    // 10000 and a reach R, a box at 10000 + R + 7371.8 is taken and one at 10000 + R + 7373.8 is
    // not. The lower edge belongs to the band: 10000 - R is taken, one unit less is not.
    const Case cases[] = {
        {"at the eye point", 0.0, 0.0, 0, true},
        {"reach + 1.8 m above", 0.0, 7372.8 - 1.0, 1, true},
        {"more than reach + 1.8 m above", 0.0, 7372.8 + 1.0, 1, false},
        {"reach below", 0.0, -1.0 + 1.0, -1, true},
        {"more than reach below", 0.0, -1.0, -1, false},
        {"just outside horizontally", 1.0, 0.0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AmmoPickup* box = Box("AMMO_ID_556X45", 60, Vec3d{0.0, 0.0, 0.0});
        // Read from the box itself, so the cases follow its actual reach instead of a fixed
        // number.
        const double reach = Pickup_GetReach(&box->rigid);
        Vec3d boxAt{0.0, 0.0, 10000.0};
        if (c.beyond == 1) boxAt.z += reach;
        if (c.beyond == -1) boxAt.z -= reach;
        boxAt.z += c.dz;
        boxAt.x += c.beyond == 2 ? reach + c.dx : c.dx;
        box->position = boxAt;
        query.position = Vec3d{0.0, 0.0, 10000.0};
        const int32_t before = Pool(h);
        // The same query goes to each box, so the previous box's answer is cleared first.
        query.answer = 0;
        Task_SendEvent(TaskOfBox(box), Pickup_Event, &query);
        EXPECT_EQ(Pool(h), c.taken ? before + 60 : before);
        EXPECT_EQ(AmmoPickup_IsAvailable(TaskOfBox(box)), c.taken ? 0 : 1);
        // The box is still in reach here, and a second gain would show as before + 120.
        Task_SendEvent(TaskOfBox(box), Pickup_Event, &query);
        EXPECT_EQ(Pool(h), c.taken ? before + 60 : before) << "a box is taken once";
        Task_Delete(TaskOfBox(box));
    }
}

// Mode 1 with the server flag at 0 makes this a client. Both are set before the box is made.
TEST_F(AmmoPickupTest, ClientNeitherListsNorShowsABoxUntilTheServerMakesItAvailable) {
    Game_SetMode(1);
    NetManager_SetServer(0);
    AmmoPickup* box = Box("AMMO_ID_556X45", 60, Vec3d{0.0, 0.0, 0.0});
    EXPECT_FALSE(box->managed);
    EXPECT_FALSE(Listed(TaskOfBox(box)));
    EXPECT_EQ(AmmoPickup_IsAvailable(TaskOfBox(box)), 0);
    uint8_t record[20] = {};
    // Byte 16 of the record carries the availability.
    record[16] = 1;
    AmmoPickup_ApplyUpdate(TaskOfBox(box), record, sizeof(record));
    EXPECT_EQ(AmmoPickup_IsAvailable(TaskOfBox(box)), 1);
    record[16] = 0;
    // A length of 16 covers bytes 0 to 15 and so ends just before the flag, whose 0 must not be
    // applied.
    AmmoPickup_ApplyUpdate(TaskOfBox(box), record, 16);
    EXPECT_EQ(AmmoPickup_IsAvailable(TaskOfBox(box)), 1) << "a record too short changes nothing";
    NetManager_SetServer(1);
    AmmoPickup* served = Box("AMMO_ID_556X45", 60, Vec3d{0.0, 0.0, 0.0});
    EXPECT_TRUE(Listed(TaskOfBox(served)));
    EXPECT_EQ(AmmoPickup_IsAvailable(TaskOfBox(served)), 1);
    // The server flag is still 1, so the mode alone differs from the box before.
    Game_SetMode(0);
    AmmoPickup* single = Box("AMMO_ID_556X45", 60, Vec3d{0.0, 0.0, 0.0});
    EXPECT_TRUE(Listed(TaskOfBox(single)));
}

// A simple pickup tells scripts it was taken and leaves the world once.
TEST_F(AmmoPickupTest, GenericPickupSetsItsScriptVariableAndLeavesTheWorldOnce) {
    QTask* task = Task_Create(GenericPickup_Type, level_, nullptr);
    GenericPickup* doc = reinterpret_cast<GenericPickup*>(task);
    doc->position = Vec3d{0.0, 0.0, 0.0};
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    ASSERT_GE(LevelQTaskID_Define(task, 40), 0);
    ASSERT_EQ(LevelQTaskID_Find(task), 40);
    // Registering twice must still leave one working variable, which reads 0 now and 1 after the
    // pickup.
    Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    char name[128];
    char unique[64];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(name, sizeof(name), "%s.isPickedUp", unique);
    EXPECT_EQ(Script_EvalIntText(name), 0);
    EXPECT_TRUE(Listed(task));
    const double reach = Pickup_GetReach(&doc->rigid);
    // The pickup lies at height 0, so a picker this far down has it one unit beyond reach + 1 m
    // above him.
    PickupQuery far{Vec3d{0.0, 0.0, -(reach + 4096.0 + 1.0)}, TaskOf(MakeHuman()), 0, 0};
    Task_SendEvent(task, Pickup_Event, &far);
    EXPECT_EQ(GenericPickup_IsPickedUp(task), 0) << "beyond reach + 1 m above";
    PickupQuery nearBy{Vec3d{0.0, 0.0, 0.0}, far.picker, 0, 0};
    Task_SendEvent(task, Pickup_Event, &nearBy);
    EXPECT_EQ(GenericPickup_IsPickedUp(task), 1);
    EXPECT_EQ(GenericPickup_IsInWorld(task), 1) << "it leaves on its next step";
    // The event just marks the pickup as taken; this step removes it from the world and from the
    // list.
    RunStep();
    EXPECT_EQ(GenericPickup_IsInWorld(task), 0);
    EXPECT_FALSE(Listed(task));
    EXPECT_EQ(Script_EvalIntText(name), 1) << name;
    RunStep();
    EXPECT_TRUE(Alive(task)) << "the task stays for the scripts";
    // Sends the event that registers an object in the world, which a taken pickup has to ignore.
    DynCubeObjRegisterData reg{0, world_, 0};
    Task_SendEvent(task, DynCubeObjRegister_Event, &reg);
    EXPECT_EQ(GenericPickup_IsInWorld(task), 0) << "a picked-up one never comes back";
    Task_Delete(task);
    // The script evaluator must still work once the task behind a registered variable is gone.
    EXPECT_EQ(Script_EvalIntText("1"), 1);
}

TEST_F(AmmoPickupTest, AddAmmoGivesItsHumanRoundsAndGoesUnderAnythingElse) {
    Human* h = Picker();
    const int32_t before = Pool(h);
    struct Case {
        QTask* parent;
        int32_t gain;
    };
    // The same task is tried under the human, who gains 90, and under the level, where nobody
    // gains.
    const Case cases[] = {{TaskOf(h), 90}, {level_, 0}};
    for (const Case& c : cases) {
        QTask* task = Task_Create(AddAmmo_Type, c.parent, nullptr);
        AddAmmo* add = reinterpret_cast<AddAmmo*>(task);
        std::snprintf(add->idText, sizeof(add->idText), "%s", "AMMO_ID_556X45");
        add->ammo = 90;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        const int32_t start = Pool(h);
        // The run event goes straight to this task, so no other task's step can alter the count.
        Task_SendEventNoArg(task, QTASK_EVENT_RUN);
        EXPECT_EQ(Pool(h), start + c.gain);
        bool alive = false;
        // The task may already be deleted, so its pointer is only compared with the parent's
        // children and never followed.
        for (QTask* k = Task_GetFirstChild(c.parent); k != nullptr; k = Task_GetNextSibling(k)) alive |= k == task;
        EXPECT_FALSE(alive) << "lives one step";
    }
    // Checks the sum over both cases, which would also reveal rounds given during set-up, before
    // each case's starting count.
    EXPECT_EQ(Pool(h), before + 90);
}

}  // namespace
