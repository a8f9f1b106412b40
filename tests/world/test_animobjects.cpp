// What keyframe channels drive: animated rigid objects (integration, a
// parent's frame, the start pose of tick 0) and animated cameras (kept
// fields, modes, aiming, the space key and the view offer).
#include <cmath>
#include <cstring>

#include "anim_test.h"
#include "script/objectfile_load.h"
#include "temp_dir.h"

namespace {

// A quarter turn about z: x goes to y.
Matrix33 QuarterTurn() {
    Matrix33 m;
    Matrix_SetRotationZ(&m, float(MATH_HALF_PI));
    return m;
}

}  // namespace

class AnimObjectsTest : public AnimTest {
protected:
    AnimRigidDynCubeObj* NewAnimRigid(Vec3d position, int id) {
        return reinterpret_cast<AnimRigidDynCubeObj*>(NewFiled(AnimRigidDynCubeObj_Type, position, id));
    }
    AnimTask* Driving(int target, std::initializer_list<AnimEntry> entries) {
        AnimTask* anim = NewAnim();
        anim->target = target;
        SetList(anim, entries);
        Update(&anim->base.task);
        return anim;
    }
    FirstPersonView view{};
    void SetUp() override {
        AnimTest::SetUp();
        FirstPerson_ResetView(&view);
        view.level = INT32_MIN;
        AnimCam_SetViewRecord(&view);
    }
    AnimCam* NewCam() { return reinterpret_cast<AnimCam*>(Task_Create(AnimCam_Type, level, nullptr)); }
    static void Send(AnimCam* camera, int32_t tick, float* channels) {
        AnimUpdateData update{tick, channels};
        Task_SendEvent(&camera->base.task, AnimTask_GetUpdateAnimDataEvent(), &update);
    }
    static void Keep(float* channels) {
        for (int i = 0; i < ANIMTASK_CHANNELS; i++) channels[i] = ANIMCAM_KEEP;
    }
};

// World velocity 1024 moves one unit a tick; still channels keep the object
// where it is; tick 0 restores the start pose taken at the first update.
TEST_F(AnimObjectsTest, RigidObjectIntegratesItsChannels) {
    AnimRigidDynCubeObj* still = NewAnimRigid({8192, 0, 0}, 30);
    AnimTask* stillAnim = Driving(30, {{32, 0}});
    AnimTask_SetTick(stillAnim, 5);
    EXPECT_EQ(still->rigid.model.base.obj.position.x, 8192.0);

    AnimRigidDynCubeObj* object = NewAnimRigid({16384, 4096, 0}, 31);
    object->rigid.model.orientation = QuarterTurn();
    AnimTask* anim = Driving(31, {{32, 1}, {3, 1024}, {10, 2048}});
    EXPECT_TRUE(object->startCaptured);
    EXPECT_EQ(object->rigid.model.base.obj.position.x, 16384.0);
    AnimTask_SetTick(anim, 1);
    // World velocity 1 unit along x, object velocity 2 units along its y (world -x).
    EXPECT_NEAR(object->rigid.model.base.obj.position.x, 16384.0 + 1.0 - 2.0, 1e-4);
    AnimTask_SetTick(anim, 4);
    EXPECT_NEAR(object->rigid.model.base.obj.position.x, 16384.0 - 4.0, 1e-4);
    EXPECT_NEAR(object->rigid.model.base.obj.position.y, 4096.0, 1e-4);
    EXPECT_NEAR(anim->keys.channels[0], -4.0f, 1e-4f);
    EXPECT_TRUE(FiledRightly(world, &object->rigid.model.base));
    AnimTask_SetTick(anim, 0);
    EXPECT_EQ(object->rigid.model.base.obj.position.x, 16384.0);
    EXPECT_EQ(object->rigid.model.base.obj.position.y, 4096.0);
    EXPECT_NEAR(object->rigid.model.orientation.m[3], 1.0f, 1e-6f);
}

// A parent id makes channels 0 to 2 an offset in the parent's frame and
// the orientation follow the parent's; angular speed turns the object.
TEST_F(AnimObjectsTest, ParentFrameAndTurning) {
    RigidDynCubeObj* parent = NewFiled(RigidDynCubeObj_Type, {40960, 8192, 100}, 3);
    parent->model.orientation = QuarterTurn();
    AnimRigidDynCubeObj* object = NewAnimRigid({0, 0, 0}, 32);
    Matrix_SetIdentity(&object->rigid.model.orientation);
    AnimTask* anim = Driving(32, {{21, 3}, {0, 10}});
    EXPECT_NEAR(object->rigid.model.base.obj.position.x, 40960.0, 1e-3);
    EXPECT_NEAR(object->rigid.model.base.obj.position.y, 8192.0 + 10.0, 1e-3);
    EXPECT_NEAR(object->rigid.model.base.obj.position.z, 100.0, 1e-3);
    EXPECT_NEAR(object->rigid.model.orientation.m[3], 1.0f, 1e-6f);  // x axis along world y
    Task_Delete(&anim->base.task);

    AnimRigidDynCubeObj* spinner = NewAnimRigid({8192, 8192, 0}, 33);
    Matrix_SetIdentity(&spinner->rigid.model.orientation);
    // pi/4 a tick about z (one unit is pi/4194304).
    anim = Driving(33, {{17, 1024.0f * 4096.0f / 4.0f}});
    EXPECT_NEAR(spinner->rigid.model.orientation.m[3], std::sin(MATH_PI / 4.0), 1e-4);
    AnimTask_SetTick(anim, 1);
    EXPECT_NEAR(spinner->rigid.model.orientation.m[3], 1.0, 1e-4);
    AnimChannelQuery query{21, nullptr};
    Task_SendEvent(&spinner->rigid.model.base.obj.task, AnimTask_GetChannelDescriptionEvent(), &query);
    ASSERT_NE(query.description, nullptr);
    EXPECT_STREQ(query.description->name, "Parent ID");
    query = {22, nullptr};
    Task_SendEvent(&spinner->rigid.model.base.obj.task, AnimTask_GetChannelDescriptionEvent(), &query);
    EXPECT_EQ(query.description, nullptr);
}

// -999.0 leaves a field; the mode comes first and other values stay inert.
TEST_F(AnimObjectsTest, CameraKeepsFieldsAtMinus999) {
    AnimCam* camera = NewCam();
    EXPECT_STREQ(camera->modeName, "(Default)");
    EXPECT_EQ(camera->targetIds[9], -1);
    float c[ANIMTASK_CHANNELS];
    Keep(c);
    c[1] = 5;
    c[3] = 100;
    c[18] = 1;
    c[21] = 7;
    AnimCam_ApplyChannels(camera, c);
    Keep(c);
    c[2] = 6;
    c[4] = 200;
    AnimCam_ApplyChannels(camera, c);
    EXPECT_EQ(camera->state.objectA, 5);
    EXPECT_EQ(camera->state.objectB, 6);
    EXPECT_EQ(camera->state.displacement.x, 100.0);
    EXPECT_EQ(camera->state.displacement.y, 200.0);
    EXPECT_EQ(camera->state.lockA, 1);
    EXPECT_EQ(camera->state.matrixMode, 7);
    EXPECT_STREQ(camera->modeName, "(Default)");
    c[0] = 9;  // no such mode: unchanged
    AnimCam_ApplyChannels(camera, c);
    EXPECT_STREQ(camera->modeName, "(Default)");
    // Keyframe state: the typed record goes out and comes back whole.
    AnimKeyframeSize size{};
    Task_SendEvent(&camera->base.task, AnimTask_GetKeyframeSizeEvent(), &size);
    EXPECT_EQ(size.size, int32_t(sizeof(AnimCamKeyframe)));
    AnimCamKeyframe saved{};
    AnimSaveKeyframe save{reinterpret_cast<uint8_t*>(&saved), 0, nullptr, 0, 0};
    Task_SendEvent(&camera->base.task, AnimTask_GetSaveKeyframeEvent(), &save);
    AnimCam_Reset(camera);
    EXPECT_EQ(camera->state.objectA, -1);
    AnimRestoreKeyframe restore{reinterpret_cast<const uint8_t*>(&saved), 3};
    Task_SendEvent(&camera->base.task, AnimTask_GetRestoreKeyframeEvent(), &restore);
    EXPECT_EQ(camera->state.objectA, 5);
    EXPECT_EQ(camera->state.displacement.y, 200.0);
}

// Modes 0 and 1 keep the pose and still offer it; "Relative" without an
// object stands at the displacement; "Aim" with A = B looks along +x.
TEST_F(AnimObjectsTest, CameraModesAndAim) {
    AnimCam* camera = NewCam();
    float c[ANIMTASK_CHANNELS];
    Keep(c);
    c[3] = 10;
    c[4] = 20;
    c[5] = 30;
    Send(camera, 1, c);  // the "(Default)" procedure is "Relative"
    EXPECT_EQ(camera->position.x, 10.0);
    EXPECT_EQ(camera->position.z, 30.0);
    EXPECT_EQ(view.offers, 1);
    EXPECT_EQ(view.owner, nullptr);
    EXPECT_EQ(view.offering, &camera->base.task);
    for (int mode : {ANIMCAM_MODE_FLYBY, ANIMCAM_MODE_CIRCLE}) {
        Keep(c);
        c[0] = float(mode);
        c[3] = 999;
        int offers = view.offers;
        Send(camera, 2, c);
        EXPECT_EQ(camera->position.x, 10.0) << mode;
        EXPECT_EQ(view.offers, offers + 1) << mode;
        EXPECT_EQ(view.position.x, 10.0) << mode;
    }
    EXPECT_STREQ(camera->modeName, "Circle");

    NewFiled(RigidDynCubeObj_Type, {8192, 8192, 0}, 40);  // the box both objects name
    Keep(c);
    c[0] = ANIMCAM_MODE_AIM;
    c[1] = 40;
    c[2] = 40;
    c[3] = 0;
    c[4] = 0;
    c[5] = 100;
    c[6] = c[7] = c[8] = 0;
    Send(camera, 3, c);
    EXPECT_STREQ(camera->modeName, "Aim");
    const Matrix33& m = camera->orientation;
    EXPECT_NEAR(m.m[2], 1.0f, 1e-6f);  // third axis along +x
    EXPECT_NEAR(m.m[5], 0.0f, 1e-6f);
    EXPECT_NEAR(m.m[8], 0.0f, 1e-6f);
    EXPECT_NEAR(m.m[7], -1.0f, 1e-6f);  // second axis is -up
    EXPECT_NEAR(camera->position.x, 8192.0 + 100.0, 1e-4);  // the displacement turns with the camera
    EXPECT_NEAR(camera->position.z, 0.0, 1e-4);
    EXPECT_NEAR(view.orientation.m[2], 1.0f, 1e-6f);
    // Aiming from an absolute point at the box.
    Keep(c);
    c[1] = -1;
    c[3] = 8192 - 500;
    c[4] = 8192;
    c[5] = 0;
    Send(camera, 4, c);
    EXPECT_NEAR(camera->orientation.m[2], 1.0f, 1e-6f);
    EXPECT_EQ(camera->position.x, 8192.0 - 500.0);
    // "(None)" switches the camera off.
    Keep(c);
    c[0] = ANIMCAM_MODE_NONE;
    int offers = view.offers;
    Send(camera, 5, c);
    EXPECT_EQ(camera->state.enabled, 0);
    EXPECT_EQ(view.offers, offers);
}

// Space switches a running camera off; only a tick of 0 (the creation
// state) turns it on again.
TEST_F(AnimObjectsTest, SpaceSwitchesTheCameraOffUntilTickZero) {
    AnimCam* camera = NewCam();
    Task_SendEventNoArg(&camera->base.task, QTASK_EVENT_RUN);
    EXPECT_EQ(view.offers, 1);
    Keyboard_Get()->current[0x39] = 0x80;
    Task_SendEventNoArg(&camera->base.task, QTASK_EVENT_RUN);
    Keyboard_Get()->current[0x39] = 0;
    Task_SendEventNoArg(&camera->base.task, QTASK_EVENT_RUN);
    float c[ANIMTASK_CHANNELS];
    Keep(c);
    Send(camera, 7, c);
    EXPECT_EQ(view.offers, 1);
    EXPECT_EQ(camera->active, 0);
    Keep(c);
    c[0] = ANIMCAM_MODE_AIM;
    Send(camera, 0, c);
    EXPECT_EQ(view.offers, 1);  // tick 0 offers nothing
    EXPECT_EQ(camera->state.enabled, 1);
    EXPECT_STREQ(camera->modeName, "Aim");  // the name of the last mode set stays
    EXPECT_EQ(camera->state.objectA, -1);
    Task_SendEventNoArg(&camera->base.task, QTASK_EVENT_RUN);
    EXPECT_EQ(view.offers, 2);
}

// An AnimTask drives a camera through the channel events.
TEST_F(AnimObjectsTest, TaskDrivesTheCamera) {
    AnimCam* camera = NewCam();
    LevelQTaskID_Define(&camera->base.task, 50);
    AnimTask* anim = Driving(50, {{0, ANIMCAM_MODE_RELATIVE}, {3, 4096}, {32, 1}, {3, 8192}});
    EXPECT_EQ(view.offers, 0);
    AnimTask_SetTick(anim, 1);
    EXPECT_EQ(camera->position.x, 8192.0);
    EXPECT_EQ(view.offers, 1);
    EXPECT_STREQ(camera->modeName, "Relative");
}

// The ten target ids are written to object files and read back.
TEST_F(AnimObjectsTest, CameraTargetIdsAreSaved) {
    AnimCam* camera = NewCam();
    LevelQTaskID_Define(&camera->base.task, 51);
    camera->targetIds[3] = 44;
    ASSERT_EQ(Task_SaveObjectFile("cams.qsc", level, 0, 0), 1);
    std::string text = tv::ReadWholeFile("cams.qsc");
    EXPECT_NE(text.find("\"TargetID 9\""), std::string::npos) << text;
    Task_Delete(&camera->base.task);
    Task_LoadObjectFile("cams.qsc", level, 0);
    camera = reinterpret_cast<AnimCam*>(LevelQTaskID_GetTask(51));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->targetIds[3], 44);
    EXPECT_EQ(camera->targetIds[4], -1);
}
