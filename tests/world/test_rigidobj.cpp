// Model and rigid objects: filing radius, registration, models and their
// magic-object containers, attachment, level of detail and the camera target.
#include <cmath>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "engine_start.h"
#include "render/renderobjects.h"
#include "rigid_test.h"
#include "script/serialize_load.h"
#include "world/worldquery.h"
#include "core/app.h"
#include "core/levelid.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "temp_dir.h"
#include <unistd.h>

using tv::FixtureModel;

namespace {

std::vector<QTask*> g_reached;
// Serves both the register and the remove event and keeps only the task, so a test must clear the
// list before each event to know which one was heard.
void RecordRegister(QTask* task, void*) { g_reached.push_back(task); }

// The radius is given, not worked out from the corners: a triangle with sides of about 1 can claim
// a radius of 100. The model is returned so that the call can be nested in another.
FixtureModel* Triangle(FixtureModel* model, float radius) {
    model->Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 0}}, {{-1, 2}}, {}, radius);
    return model;
}

}  // namespace

class RigidObjTest : public RigidTest {};

// The filing radius is the model's radius times the largest scale, or the
// largest scale alone without a model.
TEST_F(RigidObjTest, FilingRadius) {
    FixtureModel model;
    Triangle(&model, 100.0f);
    struct Case {
        VirModel* model;
        Vec3 scale;
        float radius;
    } cases[] = {
        {&model.model, {1, 3, 2}, 300.0f},
        {&model.model, {1, 1, 1}, 100.0f},
        {nullptr, {1, 3, 2}, 3.0f},
    };
    // Scale {1, 3, 2} has 3 as its largest part, so a model radius of 100 gives 300, and no model
    // gives 3.
    for (const Case& c : cases) {
        RigidDynCubeObj* object = NewRigid(c.model, {1000, 2000, 3000});
        // The scale has to be set before filing, because the radius is worked out then.
        object->model.scale = c.scale;
        File(object);
        EXPECT_TRUE(DynCubeObj_IsFiled(&object->model.base));
        EXPECT_FLOAT_EQ(object->model.base.obj.radius, c.radius);
        EXPECT_EQ(object->model.world, world);
        // The name pointer stays null here: the handler fills in position and radius without a
        // buffer for the name.
        CameraTargetRecord target{};
        Task_SendEvent(&object->model.base.obj.task, QTASK_EVENT_GETCAMERATARGET, &target);
        EXPECT_FLOAT_EQ(target.radius, c.radius);
        EXPECT_EQ(target.position.y, 2000.0);
    }
}

// Registering a filed object does nothing and reaches no child; removing
// reaches the children and unfiles.
TEST_F(RigidObjTest, RegisterAndRemove) {
    uint16_t childType = TaskType_Create(0, sizeof(QTask), "RigidTestChild", QTask_GetTypeID());
    TaskType_SetHandler(childType, DynCubeObjRegister_Event, RecordRegister);
    TaskType_SetHandler(childType, DynCubeObjRemove_Event, RecordRegister);
    FixtureModel model;
    RigidDynCubeObj* object = NewRigid(&Triangle(&model, 100.0f)->model, {0, 0, 0});
    QTask* child = Task_Create(childType, &object->model.base.obj.task, nullptr);
    g_reached.clear();
    File(object);
    // Comparing the whole list also shows that the child was reached once and not twice.
    EXPECT_EQ(g_reached, std::vector<QTask*>{child});
    g_reached.clear();
    File(object);
    EXPECT_TRUE(g_reached.empty());
    DynCubeObjRemoveData remove{world};
    Task_SendEvent(&object->model.base.obj.task, DynCubeObjRemove_Event, &remove);
    EXPECT_EQ(g_reached, std::vector<QTask*>{child});
    EXPECT_FALSE(DynCubeObj_IsFiled(&object->model.base));
    g_reached.clear();
    // An unfiled rigid object stops the removal here, unlike the plain DynCubeObj, which passes it
    // on to its children even when it is not filed itself.
    Task_SendEvent(&object->model.base.obj.task, DynCubeObjRemove_Event, &remove);
    EXPECT_TRUE(g_reached.empty());
    // The object and its child go first, because the child's type must outlive the child.
    Task_Delete(&object->model.base.obj.task);
    TaskType_Delete(childType);
}

// The record is valid except for the model name, so the fatal error comes from the failed lookup,
// and its message quotes the name.
TEST_F(RigidObjTest, UnknownModelIsFatal) {
    ModelObjCreateRecord record{};
    record.modelName = "nosuchmodel";
    record.world = world;
    EXPECT_FATAL(Task_Create(RigidDynCubeObj_Type, nullptr, &record), "VirModel \"nosuchmodel\" not available");
}

// A model with magic-object definitions gets a container; the same model
// again keeps it; another model replaces it; an excluded name makes nothing.
TEST_F(RigidObjTest, ModelKeepsOrReplacesMagicObjects) {
    FixtureModel post, slab;
    Triangle(&post, 100.0f);
    post.AddMagicDef("lamp", {0, 0, 100}, {1, 0, 0}, {0, 1, 0}, 0, 0);
    Triangle(&slab, 100.0f);
    RigidDynCubeObj* object = NewRigid(&post.model, {0, 0, 0});
    QTask* container = object->model.magicContainer;
    ASSERT_NE(container, nullptr);
    // The return value tells the two cases apart: setting the model already in use gives it back,
    // while the change to the slab below gives null, which is not a failure there.
    EXPECT_EQ(RigidObj_SetModel(&post.model, object), &post.model);
    EXPECT_EQ(object->model.magicContainer, container);
    // A marker: changing the model must clear the lightmap entry, since it belonged to the old
    // model.
    object->lightmap[0] = 5;
    EXPECT_EQ(RigidObj_SetModel(&slab.model, object), nullptr);
    EXPECT_EQ(object->model.magicContainer, nullptr);
    EXPECT_EQ(object->lightmap[0], 0);
    ModelMagicDef def{};
    ASSERT_TRUE(ModelObj_GetMagicDef(&post.model, 0, &def));
    EXPECT_STREQ(def.name, "lamp");
    EXPECT_FLOAT_EQ(def.position.z, 100.0f);
    // The exclusion goes by name alone and is tied to no object, so it would also affect later
    // tests if it were not cleared at the end.
    ModelObj_ExcludeMagicObj("lamp");
    EXPECT_EQ(ModelObj_CreateMagicObj(&object->model, nullptr, nullptr, &def, 0, 0), nullptr);
    ModelObj_ClearMagicObjExclusions();
}

// An object attached to its parent as a whole follows it exactly, and its
// stored relative transform gives its world transform back.
TEST_F(RigidObjTest, AttachedObjectFollowsParent) {
    FixtureModel model;
    Triangle(&model, 100.0f);
    RigidDynCubeObj* parent = NewRigid(&model.model, {10000, 20000, 30000});
    Matrix_FromAngles(&parent->model.orientation, 0.3f, 0.2f, 0.1f);
    File(parent);
    RigidDynCubeObj* child = NewRigid(&model.model, {10500, 20000, 30100}, &parent->model.base.obj.task);
    Matrix_FromAngles(&child->model.orientation, 0.0f, 0.0f, 1.0f);
    // Works out the child's relative transform from the two world poses, so both must be set
    // before this event is sent.
    Task_SendEventNoArg(&child->model.base.obj.task, UpdateAttachment_Event);
    EXPECT_EQ(child->model.attach.word0, -1);
    // The relative offset is kept in floats while world positions are doubles, so the way there
    // and back is compared with a tolerance.
    EXPECT_NEAR(child->model.base.obj.position.x, 10500.0, 1e-2);
    EXPECT_NEAR(child->model.base.obj.position.z, 30100.0, 1e-2);
    Matrix33 before = child->model.orientation;
    // The parent turns and moves: the child keeps its place relative to it.
    SetPositionRecord move{{20000, 20000, 30000}, {}};
    Matrix_FromAngles(&move.orientation, 0.3f, 0.2f, 1.1f);
    // Only the parent is told to move. The child's new pose comes from the stored relative
    // transform.
    Task_SendEvent(&parent->model.base.obj.task, QTASK_EVENT_SETPOSITION, &move);
    // The child's place is the parent's new position plus its relative position turned by the
    // parent's new orientation.
    Vec3 offset = Matrix_Transform(move.orientation, child->model.relativePosition);
    EXPECT_NEAR(child->model.base.obj.position.x, 20000.0 + offset.x, 1e-2);
    EXPECT_NEAR(child->model.base.obj.position.y, 20000.0 + offset.y, 1e-2);
    Matrix33 expected{};
    // The order matters: the parent's orientation comes first, then the child's relative one.
    Matrix_Multiply(move.orientation, child->model.relativeOrientation, &expected);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(child->model.orientation.m[i], expected.m[i], 1e-5);
    // Moving back gives the first pose.
    move.position = {10000, 20000, 30000};
    Matrix_FromAngles(&move.orientation, 0.3f, 0.2f, 0.1f);
    Task_SendEvent(&parent->model.base.obj.task, QTASK_EVENT_SETPOSITION, &move);
    EXPECT_NEAR(child->model.base.obj.position.x, 10500.0, 1e-2);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(child->model.orientation.m[i], before.m[i], 1e-5);
}

// Level of detail: no model is level 0; beyond the cut-off -1.
TEST_F(RigidObjTest, LevelOfDetail) {
    FixtureModel model;
    Triangle(&model, 100.0f);
    // Both levels can share one set of data, because only the chosen index is checked.
    model.model.levels[1] = &model.level;
    model.model.levelCount = 2;
    model.model.explicitDistances = 1;
    model.model.lodDistances[0] = 1000.0f;
    // The first entry is where level 0 gives way to level 1, and the last slot of the table is the
    // cut-off, even with only two levels.
    model.model.lodDistances[MTP_MAX_LEVELS - 1] = 5000.0f;
    RenderCameraState* camera = Render_GetCamera();
    camera->zoomX = 1.0f;
    // With the camera at the origin, an object's x is its distance. So 500 is under 1000 and gives
    // level 0, 2000 and 4999 give level 1, and 6000 is past 5000 and gives -1.
    camera->position = {0, 0, 0};
    ModelObj_SetLodFactor(0.0f);
    // Placed far beyond the cut-off used below, to show that distance plays no part without a
    // model.
    RigidDynCubeObj* none = NewRigid(nullptr, {100000, 0, 0});
    EXPECT_EQ(ModelObj_SelectLod(&none->model), 0);
    struct Case {
        double x;
        int32_t level;
    } cases[] = {{500, 0}, {2000, 1}, {4999, 1}, {6000, -1}};
    RigidDynCubeObj* object = NewRigid(&model.model, {0, 0, 0});
    for (const Case& c : cases) {
        object->model.base.obj.position = {c.x, 0, 0};
        EXPECT_EQ(ModelObj_SelectLod(&object->model), c.level) << c.x;
    }
    // Without a table: beyond ten times the radius nothing is drawn.
    model.model.explicitDistances = 0;
    // Ten times the radius of 100 is 1000, so 1001 is just outside.
    object->model.base.obj.position = {1001, 0, 0};
    EXPECT_EQ(ModelObj_SelectLod(&object->model), -1);
    object->model.base.obj.position = {10, 0, 0};
    EXPECT_EQ(ModelObj_SelectLod(&object->model), 0);
    // The factor is a global setting, so it is put back to 1 for the tests that follow.
    ModelObj_SetLodFactor(1.0f);
}

TEST_F(RigidObjTest, MagicVerticesAndCameraTargetName) {
    FixtureModel model;
    Triangle(&model, 100.0f);
    std::vector<uint8_t> mvtx;
    // One magic vertex is three floats followed by a 32-bit word. The mesh only points at these
    // bytes, so the vector must stay alive and unchanged while the object is queried.
    for (float f : {100.0f, 200.0f, 300.0f}) tv::PutF32(&mvtx, f);
    tv::PutU32(&mvtx, 0);
    model.mesh.slots.magicVertices = mvtx.data();
    model.mesh.header.magicVertexCount = 1;
    RigidDynCubeObj* object = NewRigid(&model.model, {1000, 0, 0});
    object->model.scale = {2, 1, 1};
    Vec3d w{};
    RigidObj_GetMagicVertexWorld(0, &object->model, &w);
    // The scale is applied before the position is added: 1000 + 2 * 100 = 1200 along x, while z
    // keeps its 300.
    EXPECT_DOUBLE_EQ(w.x, 1200.0);
    EXPECT_DOUBLE_EQ(w.z, 300.0);
    Vec3 local{1, 1, 1};
    // With one vertex, index 1 is past the end and gives zero. The vector starts at 1 so that an
    // untouched result would show.
    RigidObj_GetMagicVertexLocal(1, &local, &object->model);
    EXPECT_EQ(local.x, 0.0f);
    char name[32] = "";
    CameraTargetRecord target{};
    // Handing in a buffer is what asks for the name, and the caller owns that buffer.
    target.name = name;
    Task_SendEvent(&object->model.base.obj.task, QTASK_EVENT_GETCAMERATARGET, &target);
    EXPECT_STREQ(name, "Rigid Object");
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(&object->model.base.obj.task), "fixture");
}

// The sample package: its meshes carry collision sets that pass the check,
// the box its corner magic vertices and the post its lamp definition.
TEST_F(RigidObjTest, SampleWorldPackage) {
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::string(TV_SOURCE_DIR) + "/data");
    // Copied into a string, because the prefix is about to be replaced and has to be put back at
    // the end, like the working directory.
    const std::string prefix = MTP_GetPathPrefix();
    MTP_SetPathPrefix("LOCAL:levels/world/");
    MTPFile* package = MTP_Load("world");
    ASSERT_NE(package, nullptr);
    ModelObjCreateRecord record{};
    record.modelName = "slab";
    record.world = world;
    record.position = {100000, 100000, 100000};
    Matrix_SetIdentity(&record.orientation);
    // Created straight from a record, so that the model is looked up by name in the loaded
    // package. The test must then add its own reference to the clean-up list.
    RigidDynCubeObj* slab = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_Type, nullptr, &record));
    made.push_back(Task_NewRef(&slab->model.base.obj.task));
    EXPECT_TRUE(DynCubeObj_IsFiled(&slab->model.base));
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(&slab->model.base.obj.task), "slab");
    // The segment runs straight down, 1000 beside the slab's origin in x and 2000 in y. It stops
    // at 101024, so the slab's top lies 1024 above its origin.
    Vec3d from{101000, 102000, 110000}, to{101000, 102000, 90000};
    TraceResult r{};
    r.point = to;
    World_TraceLines(world, &from, &to, &r, 1, WORLDQUERY_NO_TAG, nullptr, RIGIDOBJ_CLASS_FLAG);
    ASSERT_EQ(r.hit, 1);
    EXPECT_NEAR(r.point.z, 101024.0, 1e-3);
    // Only the axis of the normal is checked, as its sign depends on the winding of the triangles.
    EXPECT_NEAR(std::fabs(r.normal.z), 1.0f, 1e-6);
    // A collision set that fails its check is reported as a warning, so an empty list means that
    // the slab's set was accepted.
    EXPECT_TRUE(reports().warnings.empty());
    record.modelName = "box";
    RigidDynCubeObj* box = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_Type, nullptr, &record));
    made.push_back(Task_NewRef(&box->model.base.obj.task));
    Vec3 corner{};
    // The vertex comes back in model space, so the object's position of 100000 does not show in
    // it.
    RigidObj_GetMagicVertexLocal(7, &corner, &box->model);
    EXPECT_FLOAT_EQ(corner.x, 2048.0f);
    EXPECT_FLOAT_EQ(corner.z, 2048.0f);
    ModelMagicDef lamp{};
    ASSERT_TRUE(ModelObj_GetMagicDef(MTP_GetVirModel("post"), 0, &lamp));
    EXPECT_STREQ(lamp.name, "lamp");
    EXPECT_FLOAT_EQ(lamp.position.z, 6144.0f);
    // The objects use models owned by the package, so they must be deleted before it is freed. A
    // reference whose task is already gone gives null and is skipped.
    for (QTaskRef* ref : made) {
        if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
    }
    MTP_Free(package);
    MTP_SetPathPrefix(prefix.c_str());
    std::filesystem::current_path(before);
}

// Saved states keep the pose and whether the object was filed (as 1 or 0);
// loading unfiles the object, restores the pose and files it again.
TEST_F(RigidObjTest, SavedStateRefilesTheObject) {
    std::filesystem::path before = std::filesystem::current_path();
    // The process id keeps test runs at the same time out of each other's directory.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tv_rigid_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    App_SetCompileScripts(0);
    FixtureModel model;
    Triangle(&model, 100.0f);
    QTask* level = Level_Create(nullptr);
    // The object is made under the level because saving and loading are given only the level and
    // reach the object through it.
    RigidDynCubeObj* object = NewRigid(&model.model, {12288, 4096, 8192}, level);
    LevelQTaskID_Define(&object->model.base.obj.task, 5);
    File(object);
    ASSERT_EQ(Serialize_Serialize("state.qsc", level), 1);
    std::string text = tv::ReadWholeFile("state.qsc");
    EXPECT_NE(text.find("12288"), std::string::npos) << text;
    // The filed flag is the last argument of the saved call, so a filed object's line ends this
    // way.
    EXPECT_NE(text.find(", 1);"), std::string::npos) << text;
    // Both things that were saved are now undone, the filing and the position, so the checks after
    // loading cannot pass on leftovers.
    DynCubeObjRemoveData remove{world};
    Task_SendEvent(&object->model.base.obj.task, DynCubeObjRemove_Event, &remove);
    object->model.base.obj.position = {0, 0, 0};
    Serialize_DeSerialize("state.qsc", level);
    EXPECT_TRUE(DynCubeObj_IsFiled(&object->model.base));
    // An exact comparison works because 12288 is a whole number that survives being written as
    // text and read back.
    EXPECT_EQ(object->model.base.obj.position.x, 12288.0);
    // Being filed is not enough: the object must be in the right place for its restored position,
    // not for the zero it had just before.
    EXPECT_TRUE(FiledRightly(world, &object->model.base));
    Task_Delete(level);
    // The working directory is left before it is removed.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
}
