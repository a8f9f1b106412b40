// Editor objects and simulation points: the helper base's silence to the
// world events, the edit camera's update, aiming and link following, the
// cut-scene value, Hermite segments, and simulation points' steps.
#include <cmath>
#include <cstring>
#include <string>

#include "anim_test.h"
#include "script/objectfile_load.h"
#include "temp_dir.h"
#include "world/worldquery.h"

class EditorObjTest : public AnimTest {
protected:
    EditCamera* NewCamera(QTask* parent = nullptr) {
        return reinterpret_cast<EditCamera*>(Task_Create(EditCamera_Type, parent ? parent : level, nullptr));
    }
};

// Loaded from an object file, the camera's update keeps the field of view
// within 0.001 .. 3.0, drops a target on itself and a link that answers no
// camera-target query, and takes a linked object's pose.
TEST_F(EditorObjTest, CameraUpdateChecksItsFields) {
    RigidDynCubeObj* box = NewFiled(RigidDynCubeObj_Type, {8192, 4096, 512}, 3);
    box->model.orientation = {{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0};
    struct Case {
        const char* values;  // FOV, Link task ID, Target task ID
        float fov;
        int32_t link;
        int32_t target;
    };
    const Case cases[] = {
        {"10, -1, 9", 3.0f, -1, -1}, {"0, 3, -1", 0.001f, 3, -1}, {"1.5, 8, 9", 1.5f, -1, -1},
        {"(1E999-1E999), 3, 8", 1.0f, 3, 8},
    };
    for (const Case& c : cases) {
        LoadText("cam.qsc", "Task_DeclareParameters(\"EditCamera\", \"FOV\", \"Real32\", \"Link task ID\", \"Int32\", "
                            "\"Target task ID\", \"Int32\");\n"
                            "Task_New(8, \"EditCamera\", \"\", 0.5, -1, -1);\n"
                            "Task_New(9, \"EditCamera\", \"\", " + std::string(c.values) + ");\n");
        EditCamera* camera = reinterpret_cast<EditCamera*>(LevelQTaskID_GetTask(9));
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->fov, c.fov) << c.values;
        EXPECT_EQ(camera->linkId, c.link) << c.values;
        EXPECT_EQ(camera->targetId, c.target) << c.values;
        EXPECT_EQ(camera->linkPosition.x, c.link == 3 ? 8192.0 : 0.0) << c.values;
        EXPECT_EQ(camera->linkOrientation.m[1], c.link == 3 ? -1.0f : 0.0f) << c.values;
        EXPECT_STREQ(camera->filterName, "CAMERAFILTER_TYPE_NONE");
        EXPECT_EQ(camera->filter, 0);
        EXPECT_EQ(camera->timeOfDay, -1.0f);
        Task_Delete(LevelQTaskID_GetTask(8));
        Task_Delete(&camera->base.task);
    }
    EXPECT_TRUE(Errors().empty());
    // The filter is its name evaluated; the written file reads back the same.
    Script_RegisterIntConstant("CAMERAFILTER_TYPE_BAND", 2);
    EditCamera* camera = NewCamera();
    LevelQTaskID_Define(&camera->base.task, 11);
    std::strcpy(camera->filterName, "CAMERAFILTER_TYPE_BAND");
    camera->alpha = 0.5f;
    Update(&camera->base.task);
    EXPECT_EQ(camera->filter, 2);
    ASSERT_EQ(Task_SaveObjectFile("saved.qsc", level, 0, 0), 1);
    std::string text = tv::ReadWholeFile("saved.qsc");
    EXPECT_NE(text.find("\"Time of day (-1 means use default)\""), std::string::npos) << text;
    Task_Delete(&camera->base.task);
    Task_LoadObjectFile("saved.qsc", level, 0);
    camera = reinterpret_cast<EditCamera*>(LevelQTaskID_GetTask(11));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->filter, 2);
    EXPECT_EQ(camera->alpha, 0.5f);
    EXPECT_EQ(camera->noise, 0.5f);
    Script_RemoveSymbol("CAMERAFILTER_TYPE_BAND");
}

// Helpers answer none of the world's events, whatever QTask answers.
TEST_F(EditorObjTest, HelpersAnswerNoWorldEvents) {
    for (uint16_t event : {uint16_t(QTASK_EVENT_ENTER), uint16_t(QTASK_EVENT_TRACELINES),
                           uint16_t(QTASK_EVENT_GETCAMERATARGET), uint16_t(QTASK_EVENT_LINEOFSIGHT),
                           DynCubeObjRegister_Event, DynCubeObjRemove_Event}) {
        EXPECT_EQ(QTask_GetHandler(event, EditorRigidObj_Type), nullptr) << event;
        EXPECT_EQ(QTask_GetHandler(event, EditCamera_Type), nullptr) << event;
        EXPECT_EQ(QTask_GetHandler(event, AnimTask_Type), nullptr) << event;
    }
    EXPECT_NE(TaskType_GetFlags(EditCamera_Type) & EDITCAMERA_TYPE_FLAG, 0u);
    ScriptSymbol* symbol = nullptr;
    EXPECT_TRUE(Script_FindSymbol("TASKTYPE_EDITCAMERA", &symbol));
}

// Aiming and following a link; the cut-scene value; the last camera of a chain.
TEST_F(EditorObjTest, CutSceneHelpers) {
    NewFiled(RigidDynCubeObj_Type, {8192, 0, 0}, 4);
    Vec3d eye{0, 0, 0};
    Matrix33 look;
    Matrix_SetIdentity(&look);
    EditCamera_LookAtTarget(4, &eye, &look);
    EXPECT_NEAR(look.m[2], 1.0f, 1e-6f);   // forward along +x
    EXPECT_NEAR(look.m[7], -1.0f, 1e-6f);  // second column -up
    EXPECT_NEAR(look.m[3], -1.0f, 1e-6f);  // right = forward x z
    Matrix33 untouched = look;
    EditCamera_LookAtTarget(99, &eye, &look);
    EXPECT_EQ(std::memcmp(&untouched, &look, sizeof(look)), 0);
    eye = {8192, 0, -100};
    EditCamera_LookAtTarget(4, &eye, &look);
    EXPECT_NEAR(look.m[8], 1.0f, 1e-6f);  // straight up: x is taken as the right

    // The link turned a quarter about z and moved: the camera rides along.
    RigidDynCubeObj* link = reinterpret_cast<RigidDynCubeObj*>(LevelQTaskID_GetTask(4));
    Vec3d start{8192, 0, 0};
    Matrix33 startOrientation;
    Matrix_SetIdentity(&startOrientation);
    Matrix_SetRotationZ(&link->model.orientation, float(MATH_HALF_PI));
    link->model.base.obj.position = {16384, 0, 0};
    Vec3d camera{8192 + 100, 0, 50};
    Matrix33 orientation;
    Matrix_SetIdentity(&orientation);
    EditCamera_FollowLink(4, &start, &startOrientation, &camera, &orientation);
    EXPECT_NEAR(camera.x, 16384.0, 1e-3);
    EXPECT_NEAR(camera.y, 100.0, 1e-3);
    EXPECT_NEAR(camera.z, 50.0, 1e-3);
    EXPECT_NEAR(orientation.m[3], 1.0f, 1e-6f);
    EXPECT_EQ(orientation.counter, 2);

    QTask* scene = Task_Create(CutScene_Type, level, nullptr);
    reinterpret_cast<CutScene*>(scene)->tick = 7;
    EditCamera* first = NewCamera(scene);
    EditCamera* second = NewCamera(scene);
    EditCamera* inner = NewCamera(&second->base.task);
    EXPECT_EQ(EditCamera_GetCutSceneValue(&inner->base.task), 7);
    EXPECT_EQ(EditCamera_GetCutSceneValue(&NewCamera()->base.task), 0);
    EXPECT_EQ(EditCamera_FindLast(&first->base.task, 0), &inner->base.task);
    EXPECT_EQ(EditCamera_FindLast(&first->base.task, 1), &first->base.task);
    EXPECT_EQ(EditCamera_FindLast(scene, 1), &inner->base.task);
}

// A Hermite segment runs from p0 to p1 with the slopes m0 and m1.
TEST(HermiteSegmentTest, EndsAndSlopes) {
    HermiteSegment f;
    HermiteSegment_Init(&f, 2.0f, -3.0f, 0.5f, 4.0f);
    EXPECT_FLOAT_EQ(HermiteSegment_Evaluate(&f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(HermiteSegment_Evaluate(&f, 1.0f), -3.0f);
    EXPECT_FLOAT_EQ(HermiteSegment_Derivative(&f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(HermiteSegment_Derivative(&f, 1.0f), 4.0f);
    HermiteSegmentD d;
    HermiteSegment_Init(&d, 1e6, 1e6 + 1.0, -2.0, 2.0);
    EXPECT_DOUBLE_EQ(HermiteSegment_Evaluate(&d, 0.0), 1e6);
    EXPECT_DOUBLE_EQ(HermiteSegment_Evaluate(&d, 1.0), 1e6 + 1.0);
    EXPECT_DOUBLE_EQ(HermiteSegment_Derivative(&d, 0.0), -2.0);
    EXPECT_DOUBLE_EQ(HermiteSegment_Derivative(&d, 1.0), 2.0);
}

class SimpointTest : public AnimTest {
protected:
    int Points(SimpointObjContainer* container) {
        int n = 0;
        for (QTask* c = Task_GetFirstChild(&container->task); c != nullptr; c = Task_GetNextSibling(c)) n++;
        return n;
    }
    SimpointObj* Point(SimpointObjContainer* container, Vec3 velocity) {
        Vec3d at{8192, 8192, 8192};
        Matrix33 m;
        Matrix_SetIdentity(&m);
        return SimpointObj_Create(SimpointObj_Type, container, &at, &m, &velocity);
    }
};

// A point of lifetime 0 dies at its first step; one of lifetime 2 lives
// three steps. The points are always drawn and never collide.
TEST_F(SimpointTest, LifetimeCountsDown) {
    Vec3 spin{0, 0, 0};
    SimpointObjContainer* brief = SimpointObjContainer_Create(nullptr, 0, nullptr, 1.0f, 0, 0, &spin, 0);
    EXPECT_EQ(brief->task.parent, level);
    SimpointObj* point = Point(brief, {1, 0, 0});
    EXPECT_EQ(world->alwaysDrawn, &point->rigid.model.base);
    CollisionQuery query{};
    query.collides = 1;
    Task_SendEvent(&point->rigid.model.base.obj.task, QTASK_EVENT_COLLISIONEVAL, &query);
    EXPECT_EQ(query.collides, 0);
    Task_SendEventNoArg(&brief->task, QTASK_EVENT_RUN);
    EXPECT_EQ(Points(brief), 0);
    EXPECT_EQ(world->alwaysDrawn, nullptr);
    // An emptied container stays unless it is told to go.
    Task_SendEventNoArg(&brief->task, QTASK_EVENT_RUN);
    EXPECT_EQ(Task_GetFirstChild(level), &brief->task);
    SimpointObjContainer_SetDeleteWhenEmpty(1, brief);
    Task_SendEventNoArg(&brief->task, QTASK_EVENT_RUN);
    EXPECT_EQ(Task_GetFirstChild(level), nullptr);

    SimpointObjContainer* lasting = SimpointObjContainer_Create(nullptr, 2, "second", 1.0f, 0, 0, &spin, 1);
    EXPECT_STREQ(lasting->secondName, "second");
    Point(lasting, {0, 0, 0});
    Point(lasting, {0, 0, 0});
    for (int step = 0; step < 3; step++) {
        EXPECT_EQ(Points(lasting), 2) << step;
        Task_SendEventNoArg(&lasting->task, QTASK_EVENT_RUN);
    }
    EXPECT_EQ(Points(lasting), 0);
    Task_SendEventNoArg(&lasting->task, QTASK_EVENT_RUN);
    EXPECT_EQ(Task_GetFirstChild(level), nullptr);
}

// Damping 1 without gravity keeps the speed; gravity a x b x damping pulls
// down; the spin decays by 0.99 a step.
TEST_F(SimpointTest, MotionAndSpin) {
    Vec3 spin{0, 0, 0.1f};
    SimpointObjContainer* container = SimpointObjContainer_Create(nullptr, 5000, nullptr, 1.0f, 0, 0, &spin, 0);
    SimpointObj* point = Point(container, {3, -2, 1});
    for (int step = 0; step < 10; step++) Task_SendEventNoArg(&container->task, QTASK_EVENT_RUN);
    EXPECT_DOUBLE_EQ(point->rigid.model.base.obj.position.x, 8192.0 + 30.0);
    EXPECT_DOUBLE_EQ(point->rigid.model.base.obj.position.y, 8192.0 - 20.0);
    EXPECT_EQ(point->velocity.x, 3.0f);
    EXPECT_NEAR(container->spin[2], 0.1 * std::pow(0.99, 10), 1e-6);
    EXPECT_EQ(point->lifetimeLeft, 4990);
    EXPECT_EQ(point->rigid.model.orientation.counter, 10);

    SimpointObjContainer* falling = SimpointObjContainer_Create(nullptr, 100, nullptr, 0.5f, 2.0f, 3.0f, &spin, 0);
    SimpointObj* dropped = Point(falling, {4, 0, 0});
    Task_SendEventNoArg(&falling->task, QTASK_EVENT_RUN);
    EXPECT_EQ(dropped->velocity.x, 2.0f);
    EXPECT_EQ(dropped->velocity.z, -3.0f);
    EXPECT_DOUBLE_EQ(dropped->rigid.model.base.obj.position.z, 8192.0 - 3.0);
    // Past 1000 turns the orientation is made orthonormal again.
    for (int step = 0; step < 1000; step++) Task_SendEventNoArg(&container->task, QTASK_EVENT_RUN);
    const Matrix33& m = point->rigid.model.orientation;
    EXPECT_LT(m.counter, 1000);
    EXPECT_NEAR(m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2], 1.0f, 1e-5f);
}
