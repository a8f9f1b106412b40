// Animation triggers, the stream check, controllers and blenders.
#include <cmath>
#include <string>
#include <vector>

#include "animation_test.h"
#include "world/animsound.h"

using tv::StreamBuilder;

// ---------------------------------------------------------------------------
// Triggers

TEST_F(BoneAnimTest, TriggerRowsFireTheFirstOfTheirKey) {
    // Both types share one handler, so if both rows fired there would be two entries instead of
    // one.
    uint16_t other = TaskType_Create(0, sizeof(QTask), "OtherTrigger", QTask_GetTypeID());
    TaskType_SetHandler(other, TriggerAnimTrigger_Event, Record);
    Run("DefineAnimTrigger(5, " + std::to_string(recorderType) + ");\nDefineAnimTrigger(5, " + std::to_string(other) +
        ");\n");
    EXPECT_EQ(errors, "");
    ASSERT_EQ(AnimTrigger_GetCount(), 2);
    Vec3d point{1, 2, 3};
    // A key without a row is passed over without firing anything.
    AnimTrigger_Fire(6, nullptr, &point);
    EXPECT_TRUE(Fired().empty());
    AnimTrigger_Fire(5, nullptr, &point);
    ASSERT_EQ(Fired().size(), 1u);
    // The recorder's row came first; a type without a size handler gets no block.
    EXPECT_EQ(AnimTrigger_GetRow(0)->taskType, recorderType);
    EXPECT_EQ(Fired()[0].block, nullptr);
    EXPECT_EQ(Fired()[0].point.z, 3.0);
    // The fixture deletes only its own recorder type, so this one has to be deleted here.
    TaskType_Delete(other);
}

TEST_F(BoneAnimTest, TheTableHoldsTwoHundredFiftySixTriggers) {
    std::string script;
    // Each row has its own key, so the table fills by number of rows and not by repeated keys.
    for (int i = 0; i < ANIMTRIGGER_MAX; i++) script += "DefineAnimTrigger(" + std::to_string(i) + ", 0);\n";
    Run(script);
    EXPECT_EQ(AnimTrigger_GetCount(), ANIMTRIGGER_MAX);
    // The table is exactly full at this point; one more row is a fatal error, not a dropped
    // definition.
    EXPECT_FATAL(Run("DefineAnimTrigger(1000, 0);\n"), "Too many animation triggers (256).");
}

TEST_F(BoneAnimTest, SoundTriggersParseTheirBlockAndPlayNothingUnknown) {
    // The first name is longer than the block's field and has to be cut to 31 characters with its
    // terminator intact. The two rows also cover both values of the attach argument.
    Run("DefineAnimTrigger(7, TASKTYPE_ANIMSOUND, \"step_which_is_not_defined_anywhere_at_all\", 1);\n"
        "DefineAnimTrigger(8, TASKTYPE_ANIMSOUND, \"nothing\", 0);\n");
    EXPECT_EQ(errors, "");
    ASSERT_EQ(AnimTrigger_GetCount(), 2);
    const AnimSoundParameters* block = static_cast<const AnimSoundParameters*>(AnimTrigger_GetRow(0)->parameters);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block->soundName), "step_which_is_not_defined_anywh");
    EXPECT_EQ(block->attach, 1);
    BoneDynCubeObj* owner = NewBone();
    Vec3d point{0, 0, 0};
    // Neither firing may leave a task behind: the count covers the whole engine, and the child
    // check below covers the owner, to which the first sound would attach.
    int before = Task_GetCount();
    AnimTrigger_Fire(7, &owner->model.base.obj.task, &point);
    AnimTrigger_Fire(8, &owner->model.base.obj.task, &point);
    EXPECT_EQ(Task_GetCount(), before);
    EXPECT_EQ(Task_GetFirstChild(&owner->model.base.obj.task), nullptr);
    EXPECT_TRUE(reports().warnings.empty());
}

// A trigger defined inside another's arguments: both rows stand whole, each with its own block.
TEST_F(BoneAnimTest, TriggerDefinedInsideAnotherTriggersArguments) {
    // The inner call runs while the outer one is still reading its arguments, so it completes
    // first and takes row 0.
    Run("DefineAnimTrigger(7, TASKTYPE_ANIMSOUND, \"outer\", DefineAnimTrigger(8, TASKTYPE_ANIMSOUND, \"inner\", 0));\n");
    EXPECT_EQ(errors, "");
    ASSERT_EQ(AnimTrigger_GetCount(), 2);
    const AnimTriggerRow* inner = AnimTrigger_GetRow(0);
    const AnimTriggerRow* outer = AnimTrigger_GetRow(1);
    EXPECT_EQ(inner->key, 8);
    EXPECT_EQ(outer->key, 7);
    ASSERT_NE(inner->parameters, nullptr);
    ASSERT_NE(outer->parameters, nullptr);
    EXPECT_NE(inner->parameters, outer->parameters);
    EXPECT_EQ(std::string(static_cast<const AnimSoundParameters*>(inner->parameters)->soundName), "inner");
    const AnimSoundParameters* block = static_cast<const AnimSoundParameters*>(outer->parameters);
    EXPECT_EQ(std::string(block->soundName), "outer");
    EXPECT_EQ(block->attach, 1);  // the inner definition's answer
}

// ---------------------------------------------------------------------------
// The stream check

TEST_F(BoneAnimTest, StreamCheckRefusesWhatCannotBePlayed) {
    // A new builder on each call, so a case can damage its stream without touching the others. It
    // holds a root key and keys for bones 0 and 1 at time 0, 168 bytes in all, and no end record.
    auto good = [] { return StreamBuilder().Rest(2); };
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        int32_t loop, length;
        // Part of the expected reason, or null when the stream must pass.
        const char* why;
    };
    std::vector<Case> cases;
    cases.push_back({"good", good().Key(0, 100, tv::RotationX(90)).Trigger(50, 1, 3).End().b, 1, 4800, nullptr});
    {
        StreamBuilder s = good();
        // A reader that steps by the record's length would never get past this one, so it must be
        // refused before the absent end record matters.
        s.Header(2, 0, 0, 10);
        cases.push_back({"length 0", s.b, 1, 4800, "record of length 0"});
    }
    cases.push_back({"no end", good().b, 1, 4800, "no end record"});
    {
        StreamBuilder s = good();
        // The length of 2 words is valid and an end record follows, so the kind is the only thing
        // wrong.
        s.Header(9, 0, 2, 10);
        s.End();
        cases.push_back({"kind 9", s.b, 1, 4800, "unknown event kind"});
        StreamBuilder t = good();
        t.Header(254, 0, 2, 10);
        t.End();
        cases.push_back({"kind 254", t.b, 1, 4800, "unknown event kind"});
    }
    // The check is told of two bones, so index 2 is the first one out of range.
    cases.push_back({"key bone", good().Key(2, 10, tv::RotationX(0)).End().b, 1, 4800, "bone out of range"});
    cases.push_back({"trigger bone", good().Trigger(10, 2, 1).End().b, 1, 4800, "bone out of range"});
    // Bone 1 has its first key at time 10, which leaves it without a rotation from 0 to 9.
    cases.push_back({"first keys", StreamBuilder().Root(0, {}).Key(0, 0, tv::RotationX(0)).Key(1, 10, tv::RotationX(0)).End().b,
                     1, 4800, "without a key at time 0"});
    // Two keys of a bone at one time leave a span of 0 to interpolate over.
    cases.push_back({"same time", good().Key(1, 0, tv::RotationX(10)).End().b, 1, 4800, "at one time"});
    {
        StreamBuilder s = good().Key(0, 100, tv::RotationX(90)).End();
        // Ten words past the end of the stream.
        uint32_t outside = uint32_t(s.b.size() / 4 + 10);
        std::memcpy(s.b.data() + 8, &outside, 4);  // the root key's link
        cases.push_back({"link outside", s.b, 1, 4800, "link outside"});
        StreamBuilder t = good().Key(0, 100, tv::RotationX(90)).End();
        // Word 1 is byte 4, the root record's time. The link lies within the buffer, but no record
        // starts there, so a bounds test alone would let it through.
        uint32_t inside = 1;  // into the middle of the first record
        std::memcpy(t.b.data() + 8, &inside, 4);
        cases.push_back({"link inside a record", t.b, 1, 4800, "link outside"});
    }
    // A looping position wraps by the length, which cannot be done with 0.
    cases.push_back({"looping length 0", good().End().b, 1, 0, "length"});
    {
        StreamBuilder s = good();
        // Three words are declared where a trigger takes eight.
        s.Header(6, 0, 3, 10);  // a trigger too short for its fields
        s.End();
        cases.push_back({"short trigger", s.b, 1, 4800, "too short"});
    }
    for (const Case& c : cases) {
        const char* why = nullptr;
        bool ok = AnimStream_CheckData(c.stream.data(), uint32_t(c.stream.size()), 2, c.loop, c.length, &why);
        EXPECT_EQ(ok, c.why == nullptr) << c.name;
        // The reason is compared by substring, and only when one was given, since a std::string
        // cannot be built from null.
        if (c.why != nullptr && why != nullptr) {
            EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.name << ": " << why;
        }
    }
}

TEST_F(BoneAnimTest, ARefusedAnimationIsNamedOnceAndNotBound) {
    // Rest writes no end record, so the stream check refuses this animation.
    AnimRecord* bad = Anim(StreamBuilder().Rest(4), 1, 4800, 4, "broken");
    BoneDynCubeObj* owner = NewBone();
    AnimController* c = NewController(owner);
    AnimController_SetAnimation(bad, c, 0);
    // The second attempt with the same record must not add another warning.
    AnimController_SetAnimation(bad, c, 0);
    EXPECT_EQ(AnimController_GetAnimationName(c), nullptr);
    EXPECT_NE(AnimController_GetFlags(c) & ANIMCONTROLLER_NOANIMATION, 0u);
    ASSERT_EQ(reports().warnings.size(), 1u);
    EXPECT_NE(reports().warnings[0].find("'broken'"), std::string::npos);
    // With nothing bound there is no range to move in, so the position stays 0.
    EXPECT_EQ(AnimController_SetPosition(c, 10), 0);
}

// ---------------------------------------------------------------------------
// Controllers

class ControllerTest : public BoneAnimTest {
protected:
    // Thirty default steps of 160.
    static constexpr int32_t L = 4800;
    BoneDynCubeObj* owner = nullptr;
    AnimController* c = nullptr;
    // A distinct key at each trigger time lets a test read from the fired keys which times were
    // passed and in what order: 0 gives 10, 1000 gives 4, 2400 gives 2 and 4700 gives 3. Bone 0
    // turns from 0 to 90 degrees between 0 and 2400 and has no later key.
    AnimRecord* Triggers(int32_t loop) {
        return Anim(StreamBuilder()
                        .Rest(4)
                        .Trigger(0, -1, 10)
                        .Trigger(1000, -1, 4)
                        .Key(0, 2400, tv::RotationX(90))
                        .Trigger(2400, -1, 2)
                        .Trigger(4700, -1, 3)
                        .End(),
                    loop, L);
    }
    // The controller is left without an animation; each test binds its own, with the loop setting
    // and start it needs.
    void SetUp() override {
        BoneAnimTest::SetUp();
        DefineRecorder({2, 3, 4, 10});
        owner = NewBone();
        c = NewController(owner);
    }
};

TEST_F(ControllerTest, LoopingPastTheEndWrapsAndFiresBothRangesOnce) {
    // Starts at 4640, just before the trigger at 4700.
    AnimController_SetAnimation(Triggers(1), c, L - 160);
    EXPECT_EQ(AnimController_GetPosition(c), L - 160);
    EXPECT_EQ(AnimController_GetFlags(c) & ANIMCONTROLLER_ENDED, 0u);
    // Drops whatever binding the animation fired, so that only the move below is counted.
    Fired().clear();
    // 4840 wraps to 40. The move covers 4640 to the end, with key 3, and then 0 to 40, with key
    // 10. The ended flag is set although the animation loops: it tells that the end was crossed.
    AnimController_SetPosition(c, L + 40);
    EXPECT_EQ(AnimController_GetPosition(c), 40);
    EXPECT_NE(AnimController_GetFlags(c) & ANIMCONTROLLER_ENDED, 0u);
    EXPECT_EQ(FiredKeys(), (std::vector<int32_t>{3, 10}));
    // The origin triggers fire at the owner's position.
    EXPECT_EQ(Fired()[0].point.y, 2000.0);
    EXPECT_EQ(Fired()[0].object, &owner->model.base.obj.task);
    // Below zero it wraps the other way: the stream's head, then its tail.
    Fired().clear();
    // From 40 back to 0 and on to 4800 - 200 = 4600: key 10 lies in the first part and key 3, at
    // 4700, in the second.
    AnimController_SetPosition(c, -200);
    EXPECT_EQ(AnimController_GetPosition(c), L - 200);
    EXPECT_EQ(FiredKeys(), (std::vector<int32_t>{10, 3}));
}

TEST_F(ControllerTest, BackwardsFiresInStreamOrderAndNotAgainOnAnEqualPosition) {
    AnimController_SetAnimation(Triggers(1), c, 4000);
    Fired().clear();
    // Going from 4000 down to 50 passes 2400 before 1000, yet the keys come as 4, 2: the range is
    // read in stream order in either direction. The trigger at 0 lies below 50 and stays silent.
    AnimController_SetPosition(c, 50);
    EXPECT_EQ(FiredKeys(), (std::vector<int32_t>{4, 2}));
    Fired().clear();
    // Cleared by hand to show that setting an equal position does not mark the pose as changed.
    owner->poseChanged = 0;
    AnimController_SetPosition(c, 50);
    EXPECT_TRUE(Fired().empty());
    EXPECT_EQ(owner->poseChanged, 0);
}

TEST_F(ControllerTest, NonLoopingClampsAndStartsModuloLengthPlusOne) {
    // Without looping both ends are valid positions, so there are 4801 of them and the start is
    // taken modulo that: 4801 becomes 0, while 4800 further down stays 4800.
    AnimController_SetAnimation(Triggers(0), c, L + 1);
    EXPECT_EQ(AnimController_GetPosition(c), 0);
    // Running past the end stops on the last position and sets the ended flag; going below zero
    // stops on 0.
    AnimController_SetPosition(c, L + 500);
    EXPECT_EQ(AnimController_GetPosition(c), L);
    EXPECT_NE(AnimController_GetFlags(c) & ANIMCONTROLLER_ENDED, 0u);
    AnimController_SetPosition(c, -5);
    EXPECT_EQ(AnimController_GetPosition(c), 0);
    AnimController_SetAnimation(Triggers(0), c, L);
    EXPECT_EQ(AnimController_GetPosition(c), L);
    // Starting on the last position does not count as having reached the end.
    EXPECT_EQ(AnimController_GetFlags(c) & ANIMCONTROLLER_ENDED, 0u);
}

TEST_F(ControllerTest, TriggersOffStillMovesTheKeys) {
    AnimController_SetAnimation(Triggers(1), c, 0);
    AnimController_SetTriggersOff(c, 1);
    Fired().clear();
    // The current key is a pointer into the stream, so a change of pointer means a change of key.
    const uint8_t* before = c->boneKeys[0];
    // Passes the triggers at 1000 and 2400, which stay silent, and bone 0's key at 2400, which
    // must still become the current one.
    AnimController_SetPosition(c, 3000);
    EXPECT_TRUE(Fired().empty());
    EXPECT_NE(c->boneKeys[0], before);
    EXPECT_EQ(AnimEvent_Time(c->boneKeys[0]), 2400);
}

TEST_F(ControllerTest, InterpolateTurnsHalfwayBetweenKeysAndRunAdvancesByTheStep) {
    // 1200 is halfway between the keys at 0 and 2400, so bone 0 is turned 45 degrees and its
    // quaternion holds the half angle, 22.5.
    AnimController_SetAnimation(Triggers(1), c, 1200);
    BoneObj_UpdateBones(owner);
    const Quat& q = owner->bones[0].orientation;
    EXPECT_NEAR(q.x, std::sin(22.5f * 3.14159265f / 180.0f), 1e-3f);
    EXPECT_NEAR(q.w, std::cos(22.5f * 3.14159265f / 180.0f), 1e-3f);
    AnimController_SetNoRootMotion(c, 1);
    Task_SendEventNoArg(&c->head.task, QTASK_EVENT_RUN);
    EXPECT_EQ(AnimController_GetPosition(c), 1200 + ANIMCONTROLLER_DEFAULT_STEP);
    // The speed scales the step, 160 * 0.5 = 80, and leaves the position at 1200 + 160 = 1360.
    AnimController_SetSpeed(c, 0.5f);
    EXPECT_EQ(c->step, 80);
    EXPECT_FLOAT_EQ(AnimController_GetFraction(c), 1360.0f / L);
    EXPECT_STREQ(AnimController_GetAnimationName(c), "test");
    EXPECT_EQ(owner->controllerCount, 1);
}

TEST_F(ControllerTest, TriggersOnBonesFireAtTheBoneAndSkipMaskedBones) {
    AnimRecord* anim = Anim(StreamBuilder().Rest(4).Trigger(100, 1, 4, {0, 0, 5}).Trigger(200, 1, 2).End(), 1, L);
    AnimController_SetAnimation(anim, c, 0);
    // Passes the trigger at 100 but not yet the one at 200.
    AnimController_SetPosition(c, 150);
    ASSERT_EQ(FiredKeys(), (std::vector<int32_t>{4}));
    // The root key puts bone 0 at the origin, so bone 1 sits at (0, 10, 0) in
    // object space; the offset in its frame adds 5 up.
    EXPECT_NEAR(Fired()[0].point.x, 1000.0, 1e-3);
    EXPECT_NEAR(Fired()[0].point.y, 2010.0, 1e-3);
    EXPECT_NEAR(Fired()[0].point.z, 3005.0, 1e-3);
    // Static storage keeps the mask in being after the test body returns, while TearDown still has
    // the owner to delete.
    static uint8_t mask[ANIMCONTROLLER_MASK_SIZE];
    std::memset(mask, 1, sizeof(mask));
    // A zero entry takes the bone out of this controller's reach, and its triggers with it.
    mask[1] = 0;
    AnimController_SetBoneMask(c, mask);
    Fired().clear();
    // Passes the trigger at 200, which would fire key 2 if bone 1 were not masked.
    AnimController_SetPosition(c, 250);
    EXPECT_TRUE(Fired().empty());
}

TEST_F(ControllerTest, AttachmentMovesPlaceTheNthModelChildOnItsBone) {
    // A quarter turn about z. It is not symmetric, so a transposed copy can be told from a plain
    // one: entries 1 and 3 are 1 and -1 here and change places in the result.
    const float rows[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    // The first 1 picks the attachment, counted from 0 and so the second model child; the last 1
    // is the bone it goes to.
    AnimRecord* anim = Anim(StreamBuilder().Rest(4).Place(1, 100, 1, rows, {5, 6, 7}).End(), 1, L);
    AnimController_SetAnimation(anim, c, 0);
    // Two model children under the controller, with a plain task between them that does not count.
    RigidDynCubeObj* first = NewRigid(nullptr, {0, 0, 0}, &c->head.task);
    Task_Create(recorderType, &c->head.task, nullptr);
    RigidDynCubeObj* second = NewRigid(nullptr, {0, 0, 0}, &c->head.task);
    AnimController_SetPosition(c, 150);
    // The move names the other child, so this one keeps its zero offset.
    EXPECT_EQ(first->model.relativePosition.x, 0.0f);
    EXPECT_EQ(second->model.relativePosition.z, 7.0f);
    // The rows are stored transposed, with their counter.
    EXPECT_EQ(second->model.relativeOrientation.m[1], -1.0f);
    EXPECT_EQ(second->model.relativeOrientation.m[3], 1.0f);
    EXPECT_EQ(second->model.relativeOrientation.counter, 7);
    EXPECT_EQ(second->model.attach.word1, 1);
    // The owner answered the attach query with bone 1's record.
    EXPECT_EQ(second->model.attach.pointPosition, &owner->bones[1].position);
}

// ---------------------------------------------------------------------------
// Blenders

class BlenderTest : public BoneAnimTest {
protected:
    BoneDynCubeObj* owner = nullptr;
    AnimController* turned = nullptr;  // bone 0 and bone 1 turned 90 degrees about x
    AnimController* rest = nullptr;    // every bone at rest
    void SetUp() override {
        BoneAnimTest::SetUp();
        owner = NewBone();
        turned = NewController(owner);
        rest = NewController(owner);
        // Both animations have keys at time 0 only, so their poses stay constant while time runs
        // and a change in the result can come only from the blend.
        AnimController_SetAnimation(
            Anim(StreamBuilder().Root(0, {0, 0, 100}).Key(0, 0, tv::RotationX(90)).Key(1, 0, tv::RotationX(90))
                     .Key(2, 0, {0, 0, 0, 1, 0}).Key(3, 0, {0, 0, 0, 1, 0}).End(), 1, 4800, 4, "turned"),
            turned, 0);
        AnimController_SetAnimation(Anim(StreamBuilder().Rest(4).End(), 1, 4800, 4, "rest"), rest, 0);
    }
    float AngleOfBone0() {
        // Marks the pose as stale so that the bones are computed anew. The angle is then read back
        // as twice atan2(x, w), the inverse of RotationX, which holds because the fixtures turn
        // about x alone.
        owner->poseChanged = 1;
        BoneObj_UpdateBones(owner);
        return 2.0f * std::atan2(owner->bones[0].orientation.x, owner->bones[0].orientation.w) * 180.0f / 3.14159265f;
    }
};

TEST_F(BlenderTest, LengthZeroGivesTheTargetAndCanDropTheSource) {
    // The source comes before the target in this call. With no blend set the length is 0, so the
    // blender has ended from the start and shows the target's 90 degrees.
    AnimBlender* b = AnimBlender_Create(owner, rest, turned);
    EXPECT_NE(b->head.flags & ANIMBLENDER_ENDED, 0u);
    // The blender takes its inputs as child tasks.
    EXPECT_EQ(turned->head.task.parent, &b->head.task);
    EXPECT_NEAR(AngleOfBone0(), 90.0f, 1e-2f);
    AnimBlender_SetRemoveSource(b, 1);
    // Here the target comes before the source. The zero length ends the blend at once, and with
    // removal on the source loses its animation. Its controller stays, so the owner still counts
    // two controllers and the blender.
    AnimBlender_SetBlend(0, turned, b, rest);
    EXPECT_EQ(AnimController_GetAnimationName(rest), nullptr);
    EXPECT_EQ(owner->controllerCount, 3);
}

TEST_F(BlenderTest, HalfwayTurnsHalfAndASourceOnlyBoneKeepsItsTurn) {
    static uint8_t noBone1[ANIMCONTROLLER_MASK_SIZE];
    std::memset(noBone1, 1, sizeof(noBone1));
    // The target no longer drives bone 1, which leaves the source as the only input for it.
    noBone1[1] = 0;
    AnimController_SetBoneMask(rest, noBone1);
    AnimBlender* b = AnimBlender_Create(owner, turned, rest);
    // The blend is 320 long, so one run of 160 brings it halfway: bone 0 goes from 90 towards 0
    // and stands at 45.
    AnimBlender_SetBlend(2 * ANIMCONTROLLER_DEFAULT_STEP, rest, b, turned);
    Task_SendEventNoArg(&b->head.task, QTASK_EVENT_RUN);
    EXPECT_EQ(b->position, ANIMCONTROLLER_DEFAULT_STEP);
    EXPECT_NEAR(AngleOfBone0(), 45.0f, 1e-2f);
    // Bone 1's object-space turn is bone 0's and its own: 45 + 90.
    float bone1 = 2.0f * std::atan2(owner->bones[1].orientation.x, owner->bones[1].orientation.w) * 180.0f / 3.14159265f;
    EXPECT_NEAR(bone1, 135.0f, 1e-2f);
    // Two more runs take the blend from 160 to its end at 320 and beyond.
    Task_SendEventNoArg(&b->head.task, QTASK_EVENT_RUN);
    Task_SendEventNoArg(&b->head.task, QTASK_EVENT_RUN);
    EXPECT_NE(b->head.flags & ANIMBLENDER_ENDED, 0u);
    EXPECT_NEAR(AngleOfBone0(), 0.0f, 1e-2f);
    bone1 = 2.0f * std::atan2(owner->bones[1].orientation.x, owner->bones[1].orientation.w) * 180.0f / 3.14159265f;
    // Bone 0 is back at rest, so what is left is bone 1's own 90 degrees, not faded by the blend.
    EXPECT_NEAR(bone1, 90.0f, 1e-2f);
}

TEST_F(BlenderTest, ABlenderFadingInsideAnotherLeavesItsOwnersSourcePose) {
    // The inner blender fades rest -> turned; the outer fades turned -> inner,
    // as a body's final blender fades over its upper-body blender. Both
    // halfway: the outer gives halfway between 90 and the inner's 45.
    AnimController* turned2 = NewController(owner);
    AnimController_SetAnimation(Anim(StreamBuilder().Root(0, {0, 0, 100}).Key(0, 0, tv::RotationX(90)).Key(1, 0, tv::RotationX(90))
                                         .Key(2, 0, {0, 0, 0, 1, 0}).Key(3, 0, {0, 0, 0, 1, 0}).End(),
                                     1, 4800, 4, "turned2"),
                                turned2, 0);
    AnimBlender* inner = AnimBlender_Create(owner, rest, turned2);
    AnimBlender_SetBlend(2 * ANIMCONTROLLER_DEFAULT_STEP, turned2, inner, rest);
    // A blender can be the input of another one: both types begin with the same head, and this
    // cast relies on that.
    AnimController* innerInput = reinterpret_cast<AnimController*>(inner);
    AnimBlender* outer = AnimBlender_Create(owner, turned, innerInput);
    AnimBlender_SetBlend(2 * ANIMCONTROLLER_DEFAULT_STEP, innerInput, outer, turned);
    Task_SendEventNoArg(&outer->head.task, QTASK_EVENT_RUN);  // runs the inner one too
    EXPECT_EQ(inner->position, ANIMCONTROLLER_DEFAULT_STEP);
    // The inner one stands at 45 degrees and the outer one halfway from 90 to that: (90 + 45) / 2
    // = 67.5.
    EXPECT_NEAR(AngleOfBone0(), 67.5f, 1e-2f);
}

TEST_F(BlenderTest, ATargetWithoutAnimationRestsEveryBone) {
    AnimBlender* b = AnimBlender_Create(owner, rest, turned);
    // The blend length is 0, so the target alone decides the pose, and it now has no animation.
    AnimController_SetAnimation(nullptr, turned, 0);
    // A leftover turn, so that the 0 below can come only from the bones being put to rest.
    owner->bones[0].orientation = tv::RotationX(30);
    EXPECT_NEAR(AngleOfBone0(), 0.0f, 1e-4f);
    EXPECT_EQ(owner->bones[0].orientation.counter, 0);
    (void)b;
}

TEST_F(BlenderTest, SetBlendMovesTheAttachmentsInTheOwnersOwnWorld) {
    CubeWorld* other = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    owner->model.world = other;
    AnimBlender* b = AnimBlender_Create(owner, rest, turned);
    // Set by hand, as if the source's attachments were filed in the world; the new blend must hand
    // that state over to the target.
    rest->registered = 1;
    AnimBlender_SetBlend(160, turned, b, rest);
    EXPECT_EQ(rest->registered, 0);
    EXPECT_EQ(turned->registered, 1);
    CubeWorld_Free(other);
    // The owner outlives the second world, so it is put back into the fixture's before TearDown
    // deletes it.
    owner->model.world = world;
}

// ---------------------------------------------------------------------------
// The stream fuzz entry's body over its seeds and byte-wise mutations of them:
// whatever the check lets through plays without reading outside the stream.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_animstream.h"

TEST_F(ControllerTest, MutatedStreamsAreRefusedOrPlayed) {
    std::filesystem::path folder = std::filesystem::path(TV_SOURCE_DIR) / "fuzz" / "corpus" / "fuzz_animstream";
    int played = 0, refused = 0;
    // A fixed start makes the mutations repeatable. The sequence runs on from one seed file to the
    // next, so it also depends on the order in which the folder is listed.
    uint32_t seed = 12345;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An unchanged seed has to play; otherwise its mutations would test little beyond the
        // refusal.
        ASSERT_EQ(animfuzz::Drive(input.data(), input.size(), owner, c, hierarchy), 1) << entry.path();
        for (int round = 0; round < 200; round++) {
            std::vector<uint8_t> mutated = input;
            // One to four bit flips, depending on the round.
            for (int k = 0; k < 1 + round % 4; k++) {
                // One step of a linear congruential generator, wrapping at 32 bits. The bits from
                // 8 up choose the byte and bits 4 to 6 the bit within it.
                seed = seed * 1103515245u + 12345u;
                mutated[(seed >> 8) % mutated.size()] ^= uint8_t(1u << ((seed >> 4) % 8));
            }
            // Every seventh round also cuts 0 to 39 bytes off the end. The size is unsigned, so a
            // seed file must hold at least 39 bytes.
            if (round % 7 == 0) mutated.resize(mutated.size() - (seed % 40));
            (animfuzz::Drive(mutated.data(), mutated.size(), owner, c, hierarchy) ? played : refused)++;
        }
    }
    // Both outcomes have to occur, or the loop would have exercised only one side of the check.
    EXPECT_GT(played, 0);
    EXPECT_GT(refused, 0);
}

// ---------------------------------------------------------------------------
// The sample data: the walker's animations as makeanim writes them, and the
// footstep trigger script.

#include <unistd.h>

#include "world/animsound.h"

namespace {
// Runs the tool in the data folder; its exit status.
int RunTool(const std::string& arguments) {
    // Runs from the data folder so that the relative paths in the arguments resolve there. Only
    // standard output is dropped; the tool's errors still show up in the test log.
    std::string command = std::string("cd ") + TV_SOURCE_DIR + "/data && " + TV_TOOL_PATH + " " + arguments +
                          " > /dev/null";
    return std::system(command.c_str());
}
}  // namespace

TEST_F(ControllerTest, TheSampleWalkStepsEachHalfCycleAndTheWaveEnds) {
    // The process id keeps test processes that run at the same time out of each other's files.
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / ("anims_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const char* name : {"walk", "wave"}) {
        ASSERT_EQ(RunTool(std::string("makeanim levels/bones/src/walker_") + name + ".anim " + (dir / name).string() +
                          ".iff"),
                  0);
    }
    std::filesystem::path before = std::filesystem::current_path();
    // The names given to the loader carry no folder, so the files are found through the current
    // one. It is restored before the assertions, since a failed ASSERT leaves the test at once.
    std::filesystem::current_path(dir);
    AnimRecord* walk = Anim_Load("LOCAL:walk.iff");
    AnimRecord* wave = Anim_Load("LOCAL:wave.iff");
    std::filesystem::current_path(before);
    ASSERT_TRUE(AnimStream_Check(walk));
    ASSERT_TRUE(AnimStream_Check(wave));
    // The loaded record is found under the fixture's own skeleton, which is also what lets the
    // controller here play it.
    EXPECT_EQ(ModelRes_FindAnim(hierarchy, "walk"), walk);
    // The walk's triggers use key 1, which SetUp does not define.
    DefineRecorder({1});
    AnimController_SetAnimation(walk, c, 0);
    // 38 steps of 160: one stride of 6000 and 80 into the next.
    for (int step = 0; step < 38; step++) Task_SendEventNoArg(&c->head.task, QTASK_EVENT_RUN);
    // At the start, half way and again at the start of the next stride.
    ASSERT_EQ(FiredKeys(), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_NE(Fired()[0].point.y, Fired()[1].point.y);  // one foot, then the other
    EXPECT_EQ(AnimController_GetPosition(c), 80);
    AnimController_SetAnimation(wave, c, 0);
    // 20 steps of 160 make 3200, more than the wave's 2400; it does not loop, so it stops on its
    // last position.
    for (int step = 0; step < 20; step++) Task_SendEventNoArg(&c->head.task, QTASK_EVENT_RUN);
    EXPECT_EQ(AnimController_GetPosition(c), 2400);
    EXPECT_NE(AnimController_GetFlags(c) & ANIMCONTROLLER_ENDED, 0u);
    // Unbinds the animation before it is freed, because the controller holds pointers to its
    // current keys.
    AnimController_SetAnimation(nullptr, c, 0);
    Anim_Free(walk);
    Anim_Free(wave);
    std::filesystem::remove_all(dir);
}

TEST_F(BoneAnimTest, TheSampleTriggerScriptDefinesSoundTriggers) {
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::string(TV_SOURCE_DIR) + "/data");
    // The sound triggers' script alone: the folder's others name types this start-up has not registered.
    AnimTrigger_ParseConfigFile("LOCAL:animtrigger/steps.qsc");
    // A script that cannot be loaded is a fatal error that names the file, and it adds no rows:
    // the count below is still the two from the first script.
    EXPECT_FATAL(AnimTrigger_ParseConfigFile("LOCAL:animtrigger/none.qsc"),
                 "AnimTrigger_ParseConfigFile(): Couldn't load script: LOCAL:animtrigger/none.qsc");
    std::filesystem::current_path(before);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(AnimTrigger_GetCount(), 2);
    EXPECT_EQ(AnimTrigger_GetRow(0)->key, 1);
    EXPECT_EQ(AnimTrigger_GetRow(0)->taskType, AnimSound_Type);
    const AnimSoundParameters* block = static_cast<const AnimSoundParameters*>(AnimTrigger_GetRow(1)->parameters);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block->soundName, "menu_hum");
    EXPECT_EQ(block->attach, 1);
}

// A removed animation leaves no current keys behind: the next animation (or
// none) never reads events of one that may since have been freed.
TEST_F(ControllerTest, RemovingAnAnimationForgetsItsCurrentKeys) {
    // Starts on bone 0's second key, so the controller holds current keys that the removal has to
    // clear.
    AnimController_SetAnimation(Triggers(1), c, 2400);
    BoneObj_UpdateBones(owner);
    ASSERT_NE(c->boneKeys[0], nullptr);
    AnimController_SetAnimation(nullptr, c, 0);
    EXPECT_EQ(c->rootKey, nullptr);
    for (int32_t i = 0; i < c->boneCount; i++) {
        EXPECT_EQ(c->boneKeys[i], nullptr) << "bone " << i;
    }
}

// A model swap frees and reallocates the owner's bones: the controller that
// writes them is pointed at the new array (none while there is no model),
// and its next pose lands there, not in the freed block.
TEST_F(ControllerTest, AModelSwapRepointsTheControllersBones) {
    tv::SkinnedFixture other;
    // Now three children of bone 0 and none below them. The number of bones stays four, so only
    // the shape of the tree differs.
    other.tree[0] = 3;
    other.tree[1] = 0;
    other.Bind();
    AnimController_SetAnimation(Triggers(1), c, 1200);
    ASSERT_EQ(c->head.bones, owner->bones);
    // A different skeleton, then no model at all, then the first one again. Ending on the
    // fixture's model also matters because the local one is destroyed when the test returns,
    // before the owner is.
    struct Step {
        VirModel* model;
        bool bones;
    } steps[] = {{&other.model, true}, {nullptr, false}, {&skin.model, true}};
    for (const Step& s : steps) {
        BoneObj_SetModel(owner, s.model);
        // Compared as pointers, and null on both sides while there is no model.
        EXPECT_EQ(c->head.bones, owner->bones);
        EXPECT_EQ(owner->bones != nullptr, s.bones);
        if (s.bones) {
            BoneObj_UpdateBones(owner);
            // The controller is still at 1200, so the 45-degree turn has to appear in each new
            // array without setting the position again.
            EXPECT_NEAR(owner->bones[0].orientation.x, std::sin(22.5f * 3.14159265f / 180.0f), 1e-3f);
        }
    }
}
