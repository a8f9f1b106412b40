// Magic objects carried by models: containers, the MagicObj life cycle,
// keyframed poses, configurations and their files, the editor's spinning
// magic object, physics magic objects and placed rigid objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "rigid_test.h"
#include "script/script_interp.h"
#include "temp_dir.h"
#include "world/editormagicobj.h"
#include "environment/sector.h"
#include "world/editrigidobj.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "world/physicsmagicobj.h"
#include "world/worldquery.h"

using tv::FixtureModel;

namespace {

std::vector<std::string> g_log;
void LogEnter(QTask* task, void* data) {
    const MagicObjEnterMessage* m = static_cast<const MagicObjEnterMessage*>(data);
    g_log.push_back(std::string("enter ") + TaskType_GetName(task->type) + " " + std::to_string(m->flag));
}
void OwnerAttach(QTask* task, void* data) {
    g_log.push_back("attach");
    static_cast<AttachAnswer*>(data)->word6 = 77;
}

FixtureModel* Triangle(FixtureModel* model, float radius) {
    model->Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 0}}, {{-1, 2}}, {}, radius);
    return model;
}

bool Near(const Vec3d& a, double x, double y, double z, double tolerance = 1e-3) {
    return std::fabs(a.x - x) < tolerance && std::fabs(a.y - y) < tolerance && std::fabs(a.z - z) < tolerance;
}

}  // namespace

class MagicObjectsTest : public RigidTest {
protected:
    std::filesystem::path oldDir, dir;
    void SetUp() override {
        RigidTest::SetUp();
        oldDir = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_magic_XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
        App_SetCompileScripts(0);
        Game_SetCurrentWorld(world);
        g_log.clear();
    }
    void TearDown() override {
        for (QTaskRef* ref : made) {
            if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
            Task_ReleaseRef(ref);
        }
        made.clear();
        Game_SetCurrentWorld(nullptr);
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
        RigidTest::TearDown();
    }
    QTask* Keep(QTask* task) {
        made.push_back(Task_NewRef(task));
        return task;
    }
};

// A model's definition becomes a MagicObj in the carrier's container, placed
// at the magic point, owned by the carrier, with its draw queue; it follows
// the carrier and never collides with it.
TEST_F(MagicObjectsTest, CarrierMakesAndMovesItsMagicObjects) {
    FixtureModel post;
    Triangle(&post, 100.0f);
    post.AddMagicDef("lamp", {0, 0, 100}, {0, 1, 0}, {-1, 0, 0}, 3, 9);
    RigidDynCubeObj* carrier = NewRigid(nullptr, {1000, 0, 0});
    carrier->model.base.drawQueue = 7;
    File(carrier);
    RigidObj_SetModel(&post.model, carrier);
    QTask* self = &carrier->model.base.obj.task;
    QTask* lampTask = ModelObj_FirstMagicObj(&carrier->model);
    ASSERT_NE(lampTask, nullptr);
    EXPECT_EQ(lampTask->parent, carrier->model.magicContainer);
    EXPECT_EQ(reinterpret_cast<MagicObjContainer*>(carrier->model.magicContainer)->owner, self);
    ASSERT_EQ(lampTask->type, MagicObj_Type);
    MagicObj* lamp = reinterpret_cast<MagicObj*>(lampTask);
    EXPECT_EQ(lamp->owner, self);
    EXPECT_EQ(lamp->rigid.model.base.drawQueue, 7);
    EXPECT_TRUE(Near(lamp->rigid.model.base.obj.position, 1000, 0, 100));
    EXPECT_TRUE(DynCubeObj_IsFiled(&lamp->rigid.model.base));  // the carrier was filed
    EXPECT_FLOAT_EQ(lamp->rigid.model.orientation.m[1], -1.0f);  // the second axis is (-1, 0, 0)
    EXPECT_EQ(lamp->rigid.model.attach.word0, -1);
    EXPECT_EQ(lamp->rigid.model.attach.word1, 9);
    // The carrier moves and turns a quarter about z: the lamp follows exactly.
    SetPositionRecord move{{5000, 0, 0}, {}};
    Matrix_SetRotationZ(&move.orientation, float(M_PI / 2));
    Task_SendEvent(self, QTASK_EVENT_SETPOSITION, &move);
    EXPECT_TRUE(Near(lamp->rigid.model.base.obj.position, 5000, 0, 100));
    // UpdateMagicObj carries it along a pose given directly.
    Vec3d pose{0, 0, 0};
    Matrix33 turn{};
    Matrix_SetIdentity(&turn);
    MagicObjUpdateMessage update{&pose, &turn, self};
    Task_SendEvent(lampTask, UpdateMagicObj_Event, &update);
    EXPECT_TRUE(Near(lamp->rigid.model.base.obj.position, 0, 0, 100));
    CollisionQuery q{1, self};
    Task_SendEvent(lampTask, QTASK_EVENT_COLLISIONEVAL, &q);
    EXPECT_EQ(q.collides, 0);
    // The same model again keeps them; no model removes them and unfiles nothing else.
    EXPECT_EQ(RigidObj_SetModel(&post.model, carrier), &post.model);
    EXPECT_EQ(ModelObj_FirstMagicObj(&carrier->model), lampTask);
    RigidObj_SetModel(nullptr, carrier);
    EXPECT_EQ(ModelObj_FirstMagicObj(&carrier->model), nullptr);
}

// A definition of the name decides the type; a default one is a MagicObj
// whose model is the name; a definition of a type that is no task is refused.
TEST_F(MagicObjectsTest, DefinitionsDecideTheType) {
    QTask* parent = Keep(Task_Create(QTask_GetTypeID(), nullptr, nullptr));
    MagicObjInit init{};
    init.definitionName = "spinner";
    Matrix_SetIdentity(&init.orientation);
    MagicObjDef_Set("spinner", "nomodel", EditorMagicObj_Type, nullptr);
    QTask* spinner = MagicObj_CreateFromDefinition(parent, &init);
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->type, EditorMagicObj_Type);
    init.definitionName = "plain";
    QTask* plain = MagicObj_CreateFromDefinition(parent, &init);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->type, MagicObj_Type);
    EXPECT_EQ(reinterpret_cast<MagicObj*>(plain)->rigid.model.model, nullptr);
    EXPECT_FLOAT_EQ(reinterpret_cast<MagicObj*>(plain)->rigid.model.base.obj.radius, 1.0f);
    MagicObjDef_Set("broken", "x", 400, nullptr);
    init.definitionName = "broken";
    EXPECT_EQ(MagicObj_CreateFromDefinition(parent, &init), nullptr);
    EXPECT_FALSE(reports().warnings.empty());
}

// The container runs its children, sends MagicObjEnter to each in order and
// lets its owner answer Attach.
TEST_F(MagicObjectsTest, ContainerRelaysToChildrenAndOwner) {
    uint16_t ownerType = TaskType_Create(0, sizeof(QTask), "TestOwner", QTask_GetTypeID());
    TaskType_SetHandler(ownerType, Attach_Event, OwnerAttach);
    uint16_t childA = TaskType_Create(0, sizeof(QTask), "ChildA", QTask_GetTypeID());
    uint16_t childB = TaskType_Create(0, sizeof(QTask), "ChildB", QTask_GetTypeID());
    TaskType_SetHandler(childA, MagicObjEnter_Event, LogEnter);
    TaskType_SetHandler(childB, MagicObjEnter_Event, LogEnter);
    QTask* owner = Keep(Task_Create(ownerType, nullptr, nullptr));
    QTask* container = MagicObjContainer_Create(owner, owner);
    Task_Create(childA, container, nullptr);
    Task_Create(childB, container, nullptr);
    Task_Create(childA, container, nullptr);
    MagicObjEnterMessage message{nullptr, nullptr, nullptr, 1};
    Task_SendEvent(container, MagicObjEnter_Event, &message);
    AttachAnswer answer{};
    Task_SendEvent(container, Attach_Event, &answer);
    EXPECT_EQ(answer.word6, 77);
    std::vector<std::string> expected = {"enter ChildA 1", "enter ChildB 1", "enter ChildA 1", "attach"};
    EXPECT_EQ(g_log, expected);
    Task_Delete(owner);
    TaskType_Delete(childB);
    TaskType_Delete(childA);
    TaskType_Delete(ownerType);
}

// A quaternion turns into the same matrix as the rotation it stands for.
TEST_F(MagicObjectsTest, QuaternionsAsMatrices) {
    for (float angle : {0.0f, 0.5f, 2.0f}) {
        Quat q{};
        Quat_SetRotationZ(&q, angle);
        Matrix33 fromQuat{}, direct{};
        MagicObj_QuatToMatrix(q, &fromQuat);
        Matrix_SetRotationZ(&direct, angle);
        for (int i = 0; i < 9; i++) EXPECT_NEAR(fromQuat.m[i], direct.m[i], 1e-6) << angle << " " << i;
    }
}

// Keyframes: before the first the pose is kept, between two it blends, after the last it holds.
TEST_F(MagicObjectsTest, KeyframedPose) {
    MagicObj* object = reinterpret_cast<MagicObj*>(Keep(Task_Create(MagicObj_Type, nullptr, nullptr)));
    MagicObjKeyframe k1{nullptr, 200, {0, 0, 100}, {}};
    Quat_SetRotationZ(&k1.rotation, 1.0f);
    MagicObjKeyframe k0{&k1, 100, {0, 0, 0}, {}};
    Quat_SetIdentity(&k0.rotation);
    object->keyframes = &k0;
    object->rigid.model.relativePosition = {7, 7, 7};
    struct Case {
        int32_t t;
        int set;
        float z;
        float angle;
    } cases[] = {{50, 0, 7, 0}, {100, 1, 0, 0}, {150, 1, 50, 0.5f}, {200, 1, 100, 1.0f}, {900, 1, 100, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(MagicObj_ApplyKeyframes(object, c.t), c.set) << c.t;
        EXPECT_NEAR(object->rigid.model.relativePosition.z, c.z, 1e-4) << c.t;
        if (c.set) {
            Matrix33 expected{};
            Matrix_SetRotationZ(&expected, c.angle);
            EXPECT_NEAR(object->rigid.model.relativeOrientation.m[1], expected.m[1], 1e-5) << c.t;
        }
    }
}

// The spin: first frame x speed, none when the frames are equal; drawing
// turns the relative orientation by it under the carrier's.
TEST_F(MagicObjectsTest, EditorMagicObjSpin) {
    struct Case {
        EditorMagicObjParameters p;
        float angle;
    } cases[] = {{{0.5f, 4, 4}, 0.0f}, {{0.5f, 2, 8}, 1.0f}, {{0.25f, 0, 9}, 0.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(EditorMagicObj_Angle(&c.p), c.angle);
    EditorMagicObj* object = reinterpret_cast<EditorMagicObj*>(Keep(Task_Create(EditorMagicObj_Type, nullptr, nullptr)));
    EditorMagicObjParameters equal{0.5f, 4, 4};
    object->magic.parameters = &equal;
    Matrix33 carrier{};
    Matrix_SetIdentity(&carrier);
    carrier.counter = 3;
    MagicObjEnterMessage message{nullptr, nullptr, &carrier, 1};
    Task_SendEvent(&object->magic.rigid.model.base.obj.task, MagicObjEnter_Event, &message);
    EXPECT_FLOAT_EQ(object->magic.rigid.model.orientation.m[0], 1.0f);
    EXPECT_FLOAT_EQ(object->magic.rigid.model.orientation.m[1], 0.0f);
    EXPECT_EQ(object->magic.rigid.model.orientation.counter, 5);
    EditorMagicObjParameters turning{0.5f, 2, 8};
    object->magic.parameters = &turning;
    Task_SendEvent(&object->magic.rigid.model.base.obj.task, MagicObjEnter_Event, &message);
    EXPECT_NEAR(object->magic.rigid.model.orientation.m[0], std::cos(1.0f), 1e-6);
    object->magic.parameters = nullptr;
}

// DefineMagicObj with the editor type parses its three values.
TEST_F(MagicObjectsTest, EditorMagicObjDefinitionArguments) {
    std::string text = "DefineMagicObj(\"dish\", \"radar\", TASKTYPE_EDITORMAGICOBJ, 0.25, 3, 9);\n";
    Script_InterpretText(text.data(), int(text.size()), "magic.qsc");
    MagicObjDef* dish = MagicObjDef_Find("dish");
    ASSERT_NE(dish, nullptr);
    ASSERT_NE(dish->parameters, nullptr);
    const auto* p = static_cast<const EditorMagicObjParameters*>(dish->parameters);
    EXPECT_FLOAT_EQ(p->rotationSpeed, 0.25f);
    EXPECT_EQ(p->firstFrame, 3);
    EXPECT_EQ(p->lastFrame, 9);
}

// A configuration registers its definition on update, takes its block from
// its tag items after loading, and releases the row and block once when deleted.
TEST_F(MagicObjectsTest, ConfigurationRegistersAndRebuildsItsBlock) {
    QTask* container = Keep(Task_Create(MagicObjConfigContainer_Type, nullptr, nullptr));
    MagicObjConfig* config = reinterpret_cast<MagicObjConfig*>(Task_Create(MagicObjConfig_Type, container, nullptr));
    EXPECT_EQ(config->taskType, MagicObj_Type);
    std::strcpy(config->name, "lamp");
    std::strcpy(config->model, "bulb");
    config->taskType = EditorMagicObj_Type;
    Task_SendEvent(&config->task, Param_GetUpdateInternalDataEvent(), nullptr);
    MagicObjDef* row = MagicObjDef_Find("lamp");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(config->row, row);
    EXPECT_STREQ(row->modelName, "bulb");
    EXPECT_EQ(row->parameters, nullptr);
    TagItem_CreateInt32("EDITORMAGICOBJ - First Frame", &config->task, 2);
    Task_SendEventNoArg(&config->task, QTask_GetUpdateInternalDataAfterLoadEvent());
    ASSERT_NE(config->parameters, nullptr);
    EXPECT_EQ(row->parameters, config->parameters);
    EXPECT_EQ(static_cast<EditorMagicObjParameters*>(row->parameters)->firstFrame, 2);
    EXPECT_NE(TagItem_Find(&config->task, "EDITORMAGICOBJ - Rotation Speed"), nullptr);
    // Rebuilt again (an edit): the old block goes, the row keeps pointing at the configuration's.
    Task_SendEventNoArg(&config->task, QTask_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(row->parameters, config->parameters);
    // Renamed and updated: one row of the new name, none of the old.
    std::strcpy(config->name, "lamp2");
    Task_SendEvent(&config->task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(MagicObjDef_Find("lamp"), nullptr);
    ASSERT_NE(MagicObjDef_Find("lamp2"), nullptr);
    EXPECT_EQ(MagicObjDef_Find("lamp2")->parameters, config->parameters);
    // The container counts the rows.
    MagicObjDef_Set("other", "m", MagicObj_Type, nullptr);
    Task_SendEvent(container, Param_GetUpdateInternalDataEvent(), nullptr);
    const MagicObjConfigContainer* c = reinterpret_cast<const MagicObjConfigContainer*>(container);
    EXPECT_EQ(c->used, 2);
    EXPECT_EQ(c->currentMax, MagicObjDef_GetCount());
    EXPECT_EQ(c->maxAllowed, 1024);
    // Another definition of the same name takes the row over; deleting the configuration then frees nothing twice.
    MagicObjDef_Set("lamp2", "x", MagicObj_Type, nullptr);
    Task_Delete(&config->task);
    EXPECT_STREQ(MagicObjDef_Find("lamp2")->modelName, "x");
}

// A missing file gives an empty container that records the name; a saved
// container loads back with its configurations registered and their blocks built.
TEST_F(MagicObjectsTest, ConfigurationFilesLoadAndSave) {
    QTask* root = Keep(Task_Create(QTask_GetTypeID(), nullptr, nullptr));
    QTask* empty = MagicObjConfigContainer_Load("magicobjconfig.qsc", root);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->type, MagicObjConfigContainer_Type);
    EXPECT_STREQ(reinterpret_cast<MagicObjConfigContainer*>(empty)->fileName, "magicobjconfig.qsc");
    EXPECT_EQ(MagicObj_GetConfigFileName(), nullptr);
    MagicObjConfig* config = reinterpret_cast<MagicObjConfig*>(Task_Create(MagicObjConfig_Type, empty, nullptr));
    std::strcpy(config->name, "lamp");
    std::strcpy(config->model, "box");
    config->taskType = EditorMagicObj_Type;
    TagItem_CreateReal32("EDITORMAGICOBJ - Rotation Speed", &config->task, 0.5f);
    TagItem_CreateInt32("EDITORMAGICOBJ - First Frame", &config->task, 1);
    TagItem_CreateInt32("EDITORMAGICOBJ - Last Frame", &config->task, 4);
    // Save through the push button.
    reinterpret_cast<MagicObjConfigContainer*>(empty)->save = 1;
    Task_SendEvent(empty, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(reinterpret_cast<MagicObjConfigContainer*>(empty)->save, 0);
    std::string text = tv::ReadWholeFile("magicobjconfig.qsc");
    EXPECT_NE(text.find("TASKTYPE_EDITORMAGICOBJ"), std::string::npos) << text;
    EXPECT_EQ(text.find("Current used"), std::string::npos) << text;
    Task_Delete(root);
    MagicObjDef_FreeRows();
    QTask* again = Keep(Task_Create(QTask_GetTypeID(), nullptr, nullptr));
    QTask* loaded = MagicObjConfigContainer_Load("magicobjconfig.qsc", again);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->type, MagicObjConfigContainer_Type) << text;
    MagicObjDef* lamp = MagicObjDef_Find("lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->taskType, EditorMagicObj_Type);
    ASSERT_NE(lamp->parameters, nullptr);
    const auto* p = static_cast<const EditorMagicObjParameters*>(lamp->parameters);
    EXPECT_FLOAT_EQ(p->rotationSpeed, 0.5f);
    EXPECT_EQ(p->lastFrame, 4);
    EXPECT_TRUE(reports().warnings.empty());
}

// Without a physics definition of its model a physics magic object gets the
// default box; it follows its carrier and never collides with it or itself.
TEST_F(MagicObjectsTest, PhysicsMagicObjDefaultsAndFollows) {
    FixtureModel model;
    Triangle(&model, 100.0f);
    std::strcpy(model.model.name, "crate");
    VirModel* slot = MTP_NewVirModel("crate");
    ASSERT_NE(slot, nullptr);
    *slot = model.model;
    MagicObjDef definition{};
    std::strcpy(definition.name, "crate");
    std::strcpy(definition.modelName, "crate");
    definition.taskType = PhysicsMagicObj_Type;
    QTask* owner = Keep(Task_Create(DynCubeObj_Type, nullptr, nullptr));
    MagicObjInit init{&definition, world, owner, 0, 6, 1, -1, 0, 1, {100, 200, 300}, {}, "crate"};
    Matrix_SetIdentity(&init.orientation);
    PhysicsMagicObj* object = reinterpret_cast<PhysicsMagicObj*>(Task_Create(PhysicsMagicObj_Type, owner, &init));
    EXPECT_EQ(object->owner, owner);
    EXPECT_EQ(object->physics.type, nullptr);
    PhysicsObj reference{};
    PhysicsObj_SetType(&reference, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(object->physics.body.inverseInertia[i], reference.body.inverseInertia[i]);
    EXPECT_TRUE(DynCubeObj_IsFiled(&object->physics.rigid.model.base));
    QTask* self = &object->physics.rigid.model.base.obj.task;
    for (QTask* asking : {self, owner}) {
        CollisionQuery q{1, asking};
        Task_SendEvent(self, QTASK_EVENT_COLLISIONEVAL, &q);
        EXPECT_EQ(q.collides, 0);
    }
    object->physics.rigid.model.relativePosition = {0, 0, 50};
    Vec3d carrier{1000, 0, 0};
    Matrix33 turn{};
    Matrix_SetRotationX(&turn, float(M_PI));
    MagicObjUpdateMessage update{&carrier, &turn, owner};
    Task_SendEvent(self, UpdateMagicObj_Event, &update);
    EXPECT_TRUE(Near(object->physics.rigid.model.base.obj.position, 1000, 0, -50));
    EXPECT_EQ(object->physics.rigid.model.orientation.counter, turn.counter + 1);
    Task_Delete(self);  // its own delete handler: no abstract-handler fatal
    slot->levels[0] = nullptr;
    slot->levelCount = 0;
}

// A placed rigid object: RenderGroup kept in 5..15, walls protected from
// shadows, excluded objects left out of rooms, the model and place applied.
TEST_F(MagicObjectsTest, EditRigidObjUpdate) {
    QTask* level = Keep(Task_Create(QTask_GetTypeID(), nullptr, nullptr));
    Vec3d place{20000, 10000, 5000};
    Matrix33 identity{};
    Matrix_SetIdentity(&identity);
    EditRigidObj* object = EditRigidObj_Create(level, "", &place, &identity);
    QTask* task = &object->rigid.model.base.obj.task;
    EXPECT_TRUE(Near(object->rigid.model.base.obj.position, 20000, 10000, 5000));
    EXPECT_TRUE(DynCubeObj_IsFiled(&object->rigid.model.base));
    EXPECT_TRUE(FiledRightly(world, &object->rigid.model.base));
    EXPECT_EQ(object->protectFromShadows, 0);
    struct Case {
        int32_t group;
        int32_t expected;
    } groups[] = {{3, 5}, {5, 5}, {12, 12}, {20, 15}};
    for (const Case& c : groups) {
        object->renderGroup = c.group;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_EQ(object->renderGroup, c.expected);
        EXPECT_EQ(object->rigid.model.base.drawQueue, c.expected);
    }
    QTaskNote_Set(task, "BigWall");
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(object->protectFromShadows, 1);
    QTask sectorStandIn{};
    object->rigid.model.base.sector = &sectorStandIn;
    object->excludedFromPortals = 1;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(object->rigid.model.base.sector, nullptr);
    // SetPosition does nothing: the parameters place it.
    SetPositionRecord move{{0, 0, 0}, identity};
    Task_SendEvent(task, QTASK_EVENT_SETPOSITION, &move);
    EXPECT_TRUE(Near(object->rigid.model.base.obj.position, 20000, 10000, 5000));
    Task_Delete(task);
}

// An unknown type in a configuration's TaskType prints as a number; a known one by its name.
TEST_F(MagicObjectsTest, TaskTypeChoicesPrintByName) {
    ParamList* list = ParamList_GetForType(MagicObjConfig_Type);
    ASSERT_NE(list, nullptr);
    const ParamListEntry* entry = ParamList_FindEntry(list, "TaskType");
    ASSERT_NE(entry, nullptr);
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {{int32_t(PhysicsMagicObj_Type), "TASKTYPE_PHYSICSMAGICOBJ"},
                 {int32_t(MagicObj_Type), "TASKTYPE_MAGICOBJ"},
                 {int32_t(EditRigidObj_Type), nullptr}};
    for (const Case& c : cases) {
        char out[64];
        Param_Print(entry->type, entry, &c.value, 0, out, sizeof(out));
        if (c.text != nullptr) {
            EXPECT_STREQ(out, c.text);
        } else {
            EXPECT_STREQ(out, std::to_string(c.value).c_str());
        }
    }
}

// The sample box (a 1 m cube of 100 kg with the inertia of a true 1 m box)
// dropped onto the sample slab, flat, on an edge or on a corner, settles
// flat on it, within 2 cm of resting on its top, within 300 steps.
TEST_F(MagicObjectsTest, SampleBoxSettlesOnTheSlab) {
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/physicsobj/box.qsc", "box.qsc");
    PhysicsObjType_ParseConfigFile("box.qsc");
    std::filesystem::current_path(std::string(TV_SOURCE_DIR) + "/data");
    MTP_SetPathPrefix("LOCAL:levels/world/");
    ASSERT_NE(MTP_Load("world"), nullptr);
    ModelObjCreateRecord record{};
    record.modelName = "slab";
    record.world = world;
    record.position = {100000, 100000, 100000};
    Matrix_SetIdentity(&record.orientation);
    Keep(Task_Create(RigidDynCubeObj_Type, nullptr, &record));
    MagicObjDef definition{};
    std::strcpy(definition.name, "box");
    std::strcpy(definition.modelName, "box");
    definition.taskType = PhysicsMagicObj_Type;
    const double top = 100000 + 1024, half = 2048;
    struct Case {
        const char* what;
        float ax, ay;   // degrees
        double height;  // of the centre above its resting height
    } cases[] = {{"flat from 1 m", 0, 0, 4096}, {"flat from 1 cm", 0, 0, 41},
                 {"on an edge", 45, 0, 4096}, {"on a corner", 35.26439f, 45, 8192}};
    // One drop after another along the slab (79520 to 120480 in y).
    double y = 84000;
    for (const Case& c : cases) {
        MagicObjInit init{&definition, world, nullptr, 0, 5, 1, -1, 0, 1, {100000, y, top + half + c.height}, {},
                          "box"};
        y += 2 * 4096;
        const float toRadians = static_cast<float>(MATH_PI / 180.0);
        Matrix_FromAngles(&init.orientation, c.ax * toRadians, c.ay * toRadians, 0.0f);
        PhysicsObj* box = reinterpret_cast<PhysicsObj*>(Keep(Task_Create(PhysicsMagicObj_Type, nullptr, &init)));
        ASSERT_NE(box->type, nullptr);
        EXPECT_EQ(box->contactCount, 14) << "its corners and face centres";
        CollisionQuery filter{1, &box->rigid.model.base.obj.task};
        int step = 0;
        while (step < 300 && !PhysicsObj_IsAtRest(box)) {
            PhysicsObj_Step(box, PHYSICSOBJ_GRAVITY, 0.98f, 0.92f, world, QTASK_EVENT_COLLISIONEVAL, &filter);
            step++;
        }
        EXPECT_LT(step, 300) << c.what;
        EXPECT_NEAR(box->rigid.model.base.obj.position.z, top + half, 0.02 * 4096) << c.what;
        const float* m = box->rigid.model.orientation.m;
        float upright = std::max({std::fabs(m[6]), std::fabs(m[7]), std::fabs(m[8])});
        EXPECT_NEAR(upright, 1.0f, 1e-3) << c.what;
        EXPECT_TRUE(FiledRightly(world, &box->rigid.model.base)) << c.what;
    }
    std::filesystem::current_path(dir);
}
