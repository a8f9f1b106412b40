// Weapon parts on models: the hand and back parts' models, the rocket of a
// launcher, the grenade pin and the C4 backpack, and what the parts are to
// the traces of their carrier and of others.
#include <cstdio>
#include <cstring>

#include "../humans/human_test_support.h"
#include "ai/aidetection.h"
#include "humans/humanquery.h"
#include "render/shadowvolume.h"
#include "weapons/gunpickup.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponmagicobj.h"
#include "world/animcontroller.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

class WeaponPartsTest : public htest::HumanTest {
protected:
    // A human carrying the weapons, holding the first.
    Human* Carrying(std::initializer_list<const char*> ids) {
        Human* h = MakeHuman();
        for (const char* id : ids) {
            EXPECT_NE(WeaponHandler_GiveWeapon(h->pWeaponHandler, id, 1), 0) << id;
        }
        if (ids.size() > 0) Hold(h, *ids.begin());
        return h;
    }
    static void Hold(Human* h, const char* id) {
        WeaponItem* item = WeaponHandler_FindWeapon(h->pWeaponHandler, id);
        ASSERT_NE(item, nullptr) << id;
        h->pWeaponHandler->active = item;
    }
    // A part of the type carried by the human (made without a carrier record).
    QTask* Part(Human* h, uint16_t type) { return Task_Create(type, TaskOf(h), nullptr); }
};

TEST_F(WeaponPartsTest, TheHandShowsTheHeldWeaponOrNone) {
    struct Case {
        const char* held;     // NULL: nothing
        const char* model;
    };
    // The sample rifle's and C4's "Fixed Model (Used by GunPickup)".
    const Case cases[] = {{"WEAPON_ID_RIFLE", "rifle_world"}, {"WEAPON_ID_C4BOMB", "c4_world"}, {nullptr, "none"}};
    for (const Case& c : cases) {
        Human* h = c.held != nullptr ? Carrying({c.held}) : MakeHuman();
        EXPECT_STREQ(WeaponMagicObj_ChooseHandModel(TaskOf(h)), c.model);
    }
    EXPECT_STREQ(WeaponMagicObj_ChooseHandModel(nullptr), "none");
    EXPECT_STREQ(WeaponMagicObj_ChooseHandModel(level_), "none");
}

TEST_F(WeaponPartsTest, TheRifleInHandIsMadeWithItsModel) {
    Human* h = Carrying({"WEAPON_ID_RIFLE"});
    MagicObjDef def{};
    std::snprintf(def.name, sizeof(def.name), "%s", "weapon");
    std::snprintf(def.modelName, sizeof(def.modelName), "%s", "missing");
    def.taskType = WeaponMagicObj_Type;
    MagicObjInit init{};
    init.config = &def;
    init.world = world_;
    init.creator = TaskOf(h);
    init.attachId = -1;
    Matrix_SetIdentity(&init.orientation);
    QTask* part = Task_Create(WeaponMagicObj_Type, TaskOf(h), &init);
    ASSERT_NE(part, nullptr);
    const char* name = RigidDynCubeObj_GetModelName(part);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "rifle_world");
    // The muzzle and the case port of the model in the hand.
    Vec3d muzzle{}, port{};
    const ModelObj* m = reinterpret_cast<const ModelObj*>(part);
    VirModelMagicVertex v2{}, v3{};
    ASSERT_TRUE(VirModel_GetMagicVertex(m->model, WEAPONMAGICOBJ_VERTEX_MUZZLE, &v2));
    ASSERT_TRUE(VirModel_GetMagicVertex(m->model, WEAPONMAGICOBJ_VERTEX_CASE, &v3));
    RigidObj_GetMagicVertexWorld(2, m, &muzzle);
    RigidObj_GetMagicVertexWorld(3, m, &port);
    EXPECT_GT(v2.y, v3.y);  // the muzzle is ahead of the port
}

/*
A hand part is made from its configured row with the model of what the human
holds: with nothing held it has no model and shows nothing (drawn without
one it would be the renderer's stand-in box). Carried by a first-person
model (world-object flag 0) it is drawn as that model is; carried by the
body it stays a world object.
*/
TEST_F(WeaponPartsTest, TheHandPartShowsWhatIsHeldAsItsCarrierIsDrawn) {
    struct Case {
        const char* held;  // NULL: nothing
        int32_t carrierFlag;
        bool shown;
        int32_t flag;
    };
    const Case cases[] = {{"WEAPON_ID_RIFLE", 1, true, 1}, {"WEAPON_ID_RIFLE", 0, true, 0}, {nullptr, 1, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held != nullptr ? c.held : "nothing");
        Human* h = c.held != nullptr ? Carrying({c.held}) : MakeHuman();
        h->bone.model.trailing[0] = c.carrierFlag;
        MagicObjDef def{};
        std::snprintf(def.name, sizeof(def.name), "%s", "weapon");
        std::snprintf(def.modelName, sizeof(def.modelName), "%s", "none");
        def.taskType = WeaponMagicObj_Type;
        MagicObjInit init{};
        init.config = &def;
        init.world = world_;
        init.creator = TaskOf(h);
        init.attachId = -1;
        Matrix_SetIdentity(&init.orientation);
        QTask* part = Task_Create(WeaponMagicObj_Type, TaskOf(h), &init);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(WeaponMagicObj_HasModel(part), c.shown);
        EXPECT_EQ(reinterpret_cast<const ModelObj*>(part)->trailing[0], c.flag);
        h->bone.model.trailing[0] = 1;
    }
    EXPECT_FALSE(WeaponMagicObj_HasModel(nullptr));
}

TEST_F(WeaponPartsTest, TheBackShowsTheCarriedPrimaryWeapon) {
    Human* withRifle = Carrying({"WEAPON_ID_PISTOL", "WEAPON_ID_RIFLE"});
    EXPECT_STREQ(WeaponMagicObj_ChooseBackModel(TaskOf(withRifle)), "rifle_world");
    Human* withPistol = Carrying({"WEAPON_ID_PISTOL"});
    EXPECT_STREQ(WeaponMagicObj_ChooseBackModel(TaskOf(withPistol)), "none");
    EXPECT_STREQ(WeaponMagicObj_ChooseBackModel(level_), "none");
}

TEST_F(WeaponPartsTest, AnEmptyLauncherShowsNoRocket) {
    Human* h = Carrying({"WEAPON_ID_RIFLE"});
    QTask* rocket = Part(h, RPGRocket_Type);
    WeaponItem* item = h->pWeaponHandler->active;
    struct Case {
        int32_t clip;
        bool shown;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{-1, false}}) {
        item->clip[0] = c.clip;
        EXPECT_EQ(RPGRocket_IsShown(rocket), c.shown) << c.clip;
    }
    // A lying pickup shows the rocket only while its clip holds rounds.
    QTask* pickup = Task_Create(GunPickup_Type, level_, nullptr);
    QTask* onPickup = Task_Create(RPGRocket_Type, pickup, nullptr);
    EXPECT_FALSE(RPGRocket_IsShown(onPickup));
    reinterpret_cast<GunPickup*>(pickup)->nAmmoInClip = 1;
    EXPECT_TRUE(RPGRocket_IsShown(onPickup));
}

TEST_F(WeaponPartsTest, ThePinHidesWhileAGrenadeIsArmed) {
    Human* h = Carrying({"WEAPON_ID_GRENADE"});
    QTask* grenade = Part(h, WeaponMagicObj_Type);
    QTask* pin = Task_Create(GrenadePin_Type, grenade, nullptr);
    EXPECT_TRUE(GrenadePin_IsShown(pin));
    h->pWeaponHandler->grenadeArmed = 1;
    EXPECT_FALSE(GrenadePin_IsShown(pin));
    // A pin not on a magic object is always drawn.
    EXPECT_TRUE(GrenadePin_IsShown(Part(h, GrenadePin_Type)));
}

TEST_F(WeaponPartsTest, TheBackpackHidesWhileTheBombIsHeld) {
    Human* h = Carrying({"WEAPON_ID_RIFLE", "WEAPON_ID_C4BOMB"});
    QTask* backpack = Part(h, BombBackpack_Type);
    EXPECT_TRUE(BombBackpack_IsShown(backpack));
    ShadowInfo shadow{};
    shadow.enabled = 7;
    // The bomb in the hand: the weapon object of the body's controller has its model.
    AnimController* controller =
        h->anim.pUpperAnimController != nullptr ? h->anim.pUpperAnimController : h->anim.pMainAnimController;
    ASSERT_NE(controller, nullptr);
    QTask* inHand = Task_Create(WeaponMagicObj_Type, &controller->head.task, nullptr);
    VirModel* bomb = MTP_GetVirModel("113_01_1");
    if (bomb == nullptr) bomb = MTP_NewVirModel("113_01_1");
    reinterpret_cast<ModelObj*>(inHand)->model = bomb;
    EXPECT_FALSE(BombBackpack_IsShown(backpack));
    Task_SendEvent(backpack, GetShadowInfo_Event, &shadow);
    EXPECT_EQ(shadow.enabled, 0);
    // Another weapon drawn: the backpack is back.
    reinterpret_cast<ModelObj*>(inHand)->model = MTP_GetVirModel("rifle_world");
    EXPECT_TRUE(BombBackpack_IsShown(backpack));
    reinterpret_cast<ModelObj*>(inHand)->model = nullptr;
    Task_Delete(inHand);
    // Without the C4 there is no backpack.
    Human* none = Carrying({"WEAPON_ID_RIFLE"});
    EXPECT_FALSE(BombBackpack_IsShown(Part(none, BombBackpack_Type)));
}

TEST_F(WeaponPartsTest, TheTypesAreMagicObjectsWithConstants) {
    struct Case {
        uint16_t type;
        const char* constant;
    };
    const Case cases[] = {{WeaponMagicObj_Type, "TASKTYPE_WEAPONMAGICOBJ"}, {PrimaryMagicObj_Type, "TASKTYPE_PRIMARYMAGICOBJ"},
                          {GrenadePin_Type, "TASKTYPE_GRENADEPIN"}, {RPGRocket_Type, "TASKTYPE_RPGROCKET"},
                          {BombBackpack_Type, "TASKTYPE_BOMBBACKPACK"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(TaskType_IsA(c.type, MagicObj_Type)) << c.constant;
        EXPECT_EQ(htest::Constant(c.constant), c.type);
    }
}

// The hand grenade's model as a part of the given type, filed in the world, carried by the carrier; NULL when it cannot be made.
QTask* WeaponParts_FiledGrenade(QTask* carrier, uint16_t type, CubeWorld* world, const Vec3d& at, MagicObjDef* def) {
    std::snprintf(def->name, sizeof(def->name), "%s", "weapon");
    std::snprintf(def->modelName, sizeof(def->modelName), "%s", "grenade_world");
    def->taskType = type;
    MagicObjInit init{};
    init.config = def;
    init.world = world;
    init.creator = carrier;
    init.attachId = -1;
    init.filed = 1;
    init.position = at;
    Matrix_SetIdentity(&init.orientation);
    return Task_Create(type, carrier, &init);
}

TEST_F(WeaponPartsTest, ATraceThroughAWeaponPartPassesItWhateverItAsks) {
    // The queries a body's own traces ask: movement, ground, a projectile or a shot, a sight
    // test. Each answer record says "takes part" until an object answers otherwise.
    struct Query {
        const char* name;
        uint16_t tag;
    };
    const Query queries[] = {{"ObjectCollisionEvaluate", ObjMsg_GetObjectCollisionEvaluateEvent()},
                             {"GetNextZEvaluate", ObjMsg_GetGetNextZEvaluateEvent()},
                             {"WeaponCollisionEvaluate", ObjMsg_GetWeaponCollisionEvaluateEvent()},
                             {"AIDetection_LineOfSight", AIDetection_LineOfSight_Event}};
    Human* h = Carrying({"WEAPON_ID_GRENADE"});
    Human* other = MakeHuman();
    const Vec3d at{20480.0, 20480.0, 20480.0};
    // A plain magic object with the same model in the same place shows that the trace meets it.
    MagicObjDef plainDef{}, partDef{};
    QTask* plain = WeaponParts_FiledGrenade(TaskOf(h), MagicObj_Type, world_, at, &plainDef);
    ASSERT_NE(plain, nullptr);
    // Through the middle of the model.
    const Vec3d from{at.x, at.y - 8192.0, at.z}, to{at.x, at.y + 8192.0, at.z};
    for (const Query& q : queries) {
        ASSERT_LT(q.tag, QTASK_MAX_EVENTS) << q.name;
        WeaponCollisionRecord weapon{1, {nullptr, nullptr, nullptr}, 1.0f};
        TraceResult hit{};
        World_TraceLines(world_, &from, &to, &hit, 1, q.tag, &weapon, 0xFFFFFFFFu);
        EXPECT_TRUE(hit.hit && hit.object == plain) << q.name << ": the model has a collision set";
    }
    Task_Delete(plain);
    for (uint16_t type : {WeaponMagicObj_Type, PrimaryMagicObj_Type, GrenadePin_Type, RPGRocket_Type, BombBackpack_Type}) {
        QTask* part = WeaponParts_FiledGrenade(TaskOf(h), type, world_, at, &partDef);
        ASSERT_NE(part, nullptr);
        for (const Query& q : queries) {
            // Asked by its own carrier and by another human alike.
            for (QTask* asking : {TaskOf(h), TaskOf(other)}) {
                WeaponCollisionRecord weapon{1, {asking, nullptr, nullptr}, 1.0f};
                ObjectCollisionRecord object{1, asking};
                GroundEvaluateRecord ground{1, asking};
                AIDetectionSightQuery sight{1, asking, asking, nullptr};
                void* data = &weapon;
                if (q.tag == ObjMsg_GetObjectCollisionEvaluateEvent()) data = &object;
                if (q.tag == ObjMsg_GetGetNextZEvaluateEvent()) data = &ground;
                if (q.tag == AIDetection_LineOfSight_Event) data = &sight;
                TraceResult hit{};
                World_TraceLines(world_, &from, &to, &hit, 1, q.tag, data, 0xFFFFFFFFu);
                EXPECT_FALSE(hit.hit && hit.object == part) << TaskType_GetName(type) << " " << q.name;
            }
        }
        Task_Delete(part);
    }
}

}  // namespace
