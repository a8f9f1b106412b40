// Editor bone objects: the model check, the animation list with and without
// blends, the time factor and blinking.
#include <cstring>
#include <string>

#include "animation_test.h"
#include "core/mem.h"
#include "core/param.h"
#include "game/game.h"
#include "render/mtp.h"
#include "world/editboneobj.h"

// Builds an EditBoneObj over small fixture models, drives it with run events and compares its
// controllers, blender and blink weight with worked-out values. SetUp registers one skinned and
// one rigid model and adds the animations "one" and "two" to the skeleton's tree, so the tests can
// name them in a list. NewEdit fills the object's fields and then sends the update event that
// builds its controllers from them; Step advances it afterwards. The references in `made` let
// TearDown delete the objects before their animations and the world go.
class EditBoneObjTest : public BoneAnimTest {
protected:
    tv::FixtureModel rigid;
    void SetUp() override {
        try {
            // Prepare is a separate function so that a fatal error anywhere in it, including the
            // base set-up, becomes a test failure carrying the error's text.
            Prepare();
        } catch (const tv::FatalCaught& fatal) {
            FAIL() << fatal.text;
        }
    }
    void Prepare() {
        BoneAnimTest::SetUp();
        Game_SetCurrentWorld(world);
        VirModel* skinned = MTP_NewVirModel("walkerfix");
        skinned->levels[0] = &skin.level;
        skinned->levelCount = 1;
        rigid.Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 0}}, {{0, 0}});
        VirModel* plain = MTP_NewVirModel("rigidfix");
        plain->levels[0] = &rigid.level;
        plain->levelCount = 1;
        // Two non-looping animations of two steps each, in the skeleton's table.
        for (const char* name : {"one", "two"}) {
            // Two run events at the default step bring an animation from 0 to its end, the figure
            // the step counts below rest on.
            AnimRecord* anim = Anim(tv::StreamBuilder().Rest(4).End(), 0, 2 * ANIMCONTROLLER_DEFAULT_STEP, 4, name);
            ModelRes_Add(anim, skin.tree, nullptr);
        }
    }
    void TearDown() override {
        for (QTaskRef* ref : made) {
            if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
            Task_ReleaseRef(ref);
        }
        made.clear();
        for (auto& anim : anims) ModelRes_RemoveAnim(&anim->record);
        Game_SetCurrentWorld(nullptr);
        BoneAnimTest::TearDown();
    }
    EditBoneObj* NewEdit(const char* model, const char* list, float transition, float timeFactor = 1.0f) {
        EditBoneObj* object = reinterpret_cast<EditBoneObj*>(Task_Create(EditBoneObj_Type, nullptr, nullptr));
        made.push_back(Task_NewRef(&object->bone.model.base.obj.task));
        // The fields must be in place before the update event below, because the model check and
        // the list's start happen in it.
        std::strncpy(object->modelName, model, sizeof(object->modelName) - 1);
        object->animationList = static_cast<char*>(Mem_Alloc(1, std::strlen(list) + 1));
        std::strcpy(object->animationList, list);
        object->transitionTime = transition;
        object->timeFactor = timeFactor;
        object->blinking = 0;
        Task_SendEvent(&object->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
        return object;
    }
    static void Step(EditBoneObj* object, int n = 1) {
        for (int i = 0; i < n; i++) Task_SendEventNoArg(&object->bone.model.base.obj.task, QTASK_EVENT_RUN);
    }
};

TEST_F(EditBoneObjTest, TwoNamesWithoutLoopEndOnTheSecondsLastPose) {
    EditBoneObj* object = NewEdit("walkerfix", "one, two", 0.0f);
    ASSERT_NE(object->active, nullptr);
    EXPECT_EQ(object->blender, nullptr);
    EXPECT_STREQ(AnimController_GetAnimationName(object->active), "one");
    EXPECT_NE(AnimController_GetFlags(object->active) & ANIMCONTROLLER_TRIGGERSOFF, 0u);
    EXPECT_NE(AnimController_GetFlags(object->active) & ANIMCONTROLLER_SMOOTH, 0u);
    // Two steps use up "one"; the switch leaves "two" at position 0. Of the next five steps, two
    // reach its end and three change nothing.
    Step(object, 2);
    EXPECT_STREQ(AnimController_GetAnimationName(object->active), "two");
    EXPECT_EQ(AnimController_GetPosition(object->active), 0);
    Step(object, 5);
    EXPECT_STREQ(AnimController_GetAnimationName(object->active), "two");
    EXPECT_EQ(AnimController_GetPosition(object->active), 2 * ANIMCONTROLLER_DEFAULT_STEP);
    EXPECT_EQ(object->listCursor, nullptr);
    EXPECT_EQ(object->bone.controllerCount, 1);
}

TEST_F(EditBoneObjTest, ALoopingListReturnsToItsStart) {
    EditBoneObj* object = NewEdit("walkerfix", "one,\ttwo\n", 0.0f);
    // Set after the update event and still honoured, since the flag matters when the list runs
    // out: two steps for "one", two for "two", then "one" again.
    object->loopList = 1;
    Step(object, 4);
    EXPECT_STREQ(AnimController_GetAnimationName(object->active), "one");
}

TEST_F(EditBoneObjTest, ATransitionBlendsBetweenTwoAlternatingControllers) {
    EditBoneObj* object = NewEdit("walkerfix", "one two", 0.25f, 0.5f);
    ASSERT_NE(object->blender, nullptr);
    // A transition of 0.25 gives 1200 units, or 4800 to 1.0. The time factor 0.5 halves the
    // default step to 80, so the first animation takes four steps instead of two.
    EXPECT_EQ(object->blender->length, 1200);
    EXPECT_EQ(object->active->step, 80);
    EXPECT_EQ(object->blender->target, object->active);
    AnimController* first = object->active;
    Step(object, 4);
    EXPECT_STREQ(AnimController_GetAnimationName(object->active), "two");
    EXPECT_NE(object->active, first);
    EXPECT_EQ(object->blender->source, first);
    EXPECT_EQ(object->bone.controllerCount, 3);
}

TEST_F(EditBoneObjTest, ARigidOrUnknownModelLeavesNoModelAndNoControllers) {
    for (const char* name : {"rigidfix", "nosuchmodel"}) {
        EditBoneObj* object = NewEdit(name, "one", 0.25f);
        EXPECT_EQ(object->bone.model.model, nullptr) << name;
        EXPECT_EQ(object->active, nullptr) << name;
        EXPECT_EQ(object->blender, nullptr) << name;
        EXPECT_EQ(Task_GetFirstChild(&object->bone.model.base.obj.task), nullptr) << name;
    }
}

TEST_F(EditBoneObjTest, BlinkingFadesOverThreeStepsAfterTheCountdown) {
    EditBoneObj* object = NewEdit("walkerfix", "one", 0.0f);
    object->blinking = 1;
    object->blinkCountdown = 2;
    // A countdown of 2 keeps two steps at 0; the third shows the full blink, which then falls by
    // 0.4 a step: 1.0, 0.6, 0.2, and the next fall stops at 0.
    const float expected[] = {0.0f, 0.0f, 1.0f, 0.6f, 0.2f, 0.0f};
    for (float weight : expected) {
        Step(object);
        EXPECT_FLOAT_EQ(BoneObj_GetBlink(&object->bone), weight);
    }
    EXPECT_GE(object->blinkCountdown, 0);
    EXPECT_LT(object->blinkCountdown, EDITBONEOBJ_BLINK_PERIOD);
}

TEST_F(EditBoneObjTest, ItsParametersArePublished) {
    ParamList* list = nullptr;
    EditBoneObj* object = NewEdit("walkerfix", "one", 0.0f);
    Task_SendEvent(&object->bone.model.base.obj.task, Param_GetParameterListEvent(), &list);
    ASSERT_NE(list, nullptr);
    // Equal to the number of names below, so an extra parameter fails as surely as a missing one.
    EXPECT_EQ(list->count, 11);
    for (const char* name : {"Position", "Orientation", "Model", "WeaponModel", "Blinking", "Loop animation list",
                             "Use spline interpolation", "Transition time", "Animation list", "Time factor",
                             "WeaponModel Expression"}) {
        ParamListEntry* entry = ParamList_FindEntry(list, name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->flags, 7) << name;
    }
}
