// Bone magic objects, attached rigid editor objects and simulated bone
// objects: collision answers to the carrier, the model-name marking of an
// unknown model, and a simulated bone object tracing like any bone object.
#include <string>

#include "app/startup.h"
#include "bone_test.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "world/bonemagicobj.h"
#include "world/magicobj.h"
#include "world/worldquery.h"

using tv::BoneFixtureModel;
using tv::FixtureTriangle;

// Creates bone magic, attached editor and simulated bone objects in a current world and checks how
// they answer collision, parameter update and trace events. Make creates each task without a
// parent and keeps a reference to it in the made list, so TearDown can tell which tasks still
// exist, delete those and release every reference. The current world is set after the base set-up
// and cleared only once the tasks are gone, before the base tear-down.
class BoneMagicObjTest : public BoneTest {
protected:
    void SetUp() override {
        BoneTest::SetUp();
        Game_SetCurrentWorld(world);
    }
    void TearDown() override {
        for (QTaskRef* ref : made) {
            if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
            Task_ReleaseRef(ref);
        }
        made.clear();
        Game_SetCurrentWorld(nullptr);
        BoneTest::TearDown();
    }
    QTask* Make(uint16_t type, void* data = nullptr) {
        QTask* task = Task_Create(type, nullptr, data);
        made.push_back(Task_NewRef(task));
        return task;
    }
};

// Traces ignore a bone magic object for its own carrier and for itself, not for others.
TEST_F(BoneMagicObjTest, NoCollisionWithItsCarrier) {
    QTask* carrier = Make(QTask_GetTypeID());
    QTask* other = Make(QTask_GetTypeID());
    QTask* task = Make(BoneMagicObj_Type);
    // Make passed no init data, so the carrier is set by hand. The answer depends on this pointer:
    // 0 for the carrier and for the object itself, 1 for an unrelated task.
    reinterpret_cast<BoneMagicObj*>(task)->parentObject = carrier;
    for (auto [asking, expected] : {std::pair{carrier, 0}, {task, 0}, {other, 1}}) {
        CollisionQuery q{7, asking};
        Task_SendEvent(task, QTASK_EVENT_COLLISIONEVAL, &q);
        EXPECT_EQ(q.collides, expected);
    }
}

TEST_F(BoneMagicObjTest, CreateNeedsItsModel) {
    MagicObjInit init{};
    init.world = world;
    // Here a missing model is fatal, while the attached editor object further down keeps running
    // and only marks the name.
    init.definitionName = "nosuch";
    EXPECT_FATAL(Task_Create(BoneMagicObj_Type, nullptr, &init), "VirModel \"nosuch\" not available");
}

// An unknown model name is marked with "*" (15 characters kept) and not looked up again.
TEST_F(BoneMagicObjTest, UnknownModelNameIsMarked) {
    struct Case {
        const char* name;
        const char* after;
    };
    // The mark takes one of the 15 characters, so a full-length name loses its last letter, the
    // "o". A name that is already marked stays as it is, and an empty one is not marked.
    const Case cases[] = {{"nosuch", "*nosuch"}, {"abcdefghijklmno", "*abcdefghijklmn"}, {"*gone", "*gone"}, {"", ""}};
    for (const Case& c : cases) {
        QTask* task = Make(EditRigidObjAttachedToBone_Type);
        EditRigidObjAttachedToBone* object = reinterpret_cast<EditRigidObjAttachedToBone*>(task);
        EXPECT_STREQ(object->modelName, "*") << "the default";
        // The object is filed in the world even though it has no model yet.
        EXPECT_TRUE(DynCubeObj_IsFiled(&object->rigid.model.base));
        // Clearing the whole field first matters because the copy below brings no terminator.
        std::memset(object->modelName, 0, sizeof(object->modelName));
        std::memcpy(object->modelName, c.name, std::strlen(c.name));
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_STREQ(object->modelName, c.after) << c.name;
        EXPECT_EQ(object->rigid.model.model, nullptr);
        // The second update must not add another mark, as in "**nosuch".
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_STREQ(object->modelName, c.after) << "marked names stay";
    }
    ParamList* list = nullptr;
    Task_SendEvent(Make(EditRigidObjAttachedToBone_Type), Param_GetParameterListEvent(), &list);
    ASSERT_NE(list, nullptr);
    // The count covers the type's whole parameter list, so adding or removing a parameter changes
    // it.
    EXPECT_EQ(list->count, 4);
}

TEST_F(BoneMagicObjTest, SimulatedBoneObjectTracesAsABoneObject) {
    BoneFixtureModel m;
    m.Build({{-50, 0, 0}, {50, 0, 0}, {-50, 0, 200}}, {{{0, 1, 2}, 0}}, {{-1, 0}}, {}, 300.0f);
    m.SetSkeleton({0}, {{0, 0, 0}});
    QTask* task = Make(SimBoneDynCubeObj_Type);
    // The cast relies on the simulated type beginning with a complete BoneDynCubeObj; the size
    // check at the end requires room for a PhysicsBody besides.
    BoneDynCubeObj* object = reinterpret_cast<BoneDynCubeObj*>(task);
    BoneObj_Reset(world, object);
    BoneObj_SetModel(object, &m.model);
    // The triangle lies in the plane y = 0 and the segment crosses it at x = -40, z = 10. At that
    // x the triangle reaches up to z = 180, so the crossing is well inside.
    Vec3d from = {-40, -500, 10}, to = {-40, 500, 10};
    TraceResult r{};
    r.point = to;
    SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &r};
    Task_SendEvent(task, QTASK_EVENT_TRACELINES, &q);
    EXPECT_EQ(r.hit, 1);
    EXPECT_EQ(r.object, task);
    EXPECT_GE(sizeof(SimBoneDynCubeObj), sizeof(BoneDynCubeObj) + sizeof(PhysicsBody));
}
