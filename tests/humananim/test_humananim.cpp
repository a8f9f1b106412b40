// Human animation module: the skeleton table, the bone masks and the bone to
// body part map, the two controller pairs and their blenders, and the
// weapon animation lookup.
#include <gtest/gtest.h>

#include "humananim_test.h"
#include "humans/human.h"
#include "humans/humannatives.h"
#include "render/mtp.h"

namespace {

// The body part of each bone of the fixture skeleton, by the damage
// module's numbering: a bone takes the part of the innermost mapped bone
// above it ("left fingers" lies under "left hand", "shoulders" only under "center").
struct HumanAnimPartCase {
    const char* bone;
    int32_t part;
};
constexpr HumanAnimPartCase kHumanAnimParts[] = {
    {"center", 12},          {"lower body", 12},     {"upper body", 12},    {"shoulders", 12},
    {"head", 16},            {"upper left arm", 11}, {"lower left arm", 10}, {"left hand", 9},
    {"left fingers", 9},     {"upper right arm", 5}, {"lower right arm", 4}, {"right hand", 3},
    {"upper left leg", 8},   {"lower left leg", 7},  {"left foot", 6},      {"upper right leg", 2},
    {"lower right leg", 1},  {"right foot", 0},
};

// The bones under "lower body" (the lower-body mask); every other bone is upper body.
constexpr const char* kHumanAnimLowerBones[] = {"lower body",      "upper left leg", "upper right leg", "lower left leg",
                                                "lower right leg", "left foot",      "right foot"};

// The index of the slot holding the skeleton, -1 when none does (unlike
// the module's lookup, this never takes a slot).
int32_t HumanAnimSlotOf(const uint8_t* hierarchy) {
    for (int32_t i = 0; i < HumanAnim_GetSlotCount(); i++) {
        if (HumanAnim_GetSlot(i)->key == hierarchy) return i;
    }
    return -1;
}

}  // namespace

TEST_F(HumanAnimTest, SlotHoldsMasksAndBoneParts) {
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    BoneDynCubeObj* body = Body(skeleton);
    HumanAnimState* anim = Animate(body);

    HumanAnimatedInfo* slot = HumanAnim_GetSlot(HumanAnimSlotOf(skeleton->hierarchy));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->key, skeleton->hierarchy);
    EXPECT_EQ(slot->useCount, 1);
    for (const HumanAnimPartCase& c : kHumanAnimParts) {
        EXPECT_EQ(HumanAnim_GetBonePart(skeleton->hierarchy, skeleton->Bone(c.bone)), c.part) << c.bone;
    }
    for (int32_t bone = 0; bone < skeleton->bones; bone++) {
        EXPECT_EQ(slot->wholeMask[bone], 1) << bone;
        bool lower = false;
        for (const char* name : kHumanAnimLowerBones) lower = lower || skeleton->Bone(name) == bone;
        EXPECT_EQ(slot->lowerMask[bone], lower ? 1 : 0) << bone;
        EXPECT_EQ(slot->upperMask[bone], lower ? 0 : 1) << bone;
        // The upper-body animations move the upper body but not the root.
        EXPECT_EQ(slot->upperAnimMask[bone], lower || bone == skeleton->Bone("center") ? 0 : 1) << bone;
    }
    EXPECT_EQ(slot->wholeMask[skeleton->bones], 0);
    EXPECT_EQ(slot->upperMask[skeleton->bones], 0);
    // Bones outside the skeleton's range answer 0, never read past the table.
    EXPECT_EQ(HumanAnim_GetBonePart(skeleton->hierarchy, -1), 0);
    EXPECT_EQ(HumanAnim_GetBonePart(skeleton->hierarchy, 256), 0);

    // The key bones are found by name.
    EXPECT_EQ(anim->nCenterBone, skeleton->Bone("center"));
    EXPECT_EQ(anim->nLowerBodyBone, skeleton->Bone("lower body"));
    EXPECT_EQ(anim->nUpperBodyBone, skeleton->Bone("upper body"));
    EXPECT_EQ(anim->nShouldersBone, skeleton->Bone("shoulders"));
    EXPECT_EQ(anim->nHeadBone, skeleton->Bone("head"));
}

TEST_F(HumanAnimTest, InitBonesBuildsTheControllerTree) {
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    struct Case {
        int upper;
    };
    for (Case c : {Case{0}, Case{1}}) {
        HumanAnimState* anim = Animate(Body(skeleton), c.upper);
        HumanAnimatedInfo* slot = HumanAnim_GetSlot(HumanAnimSlotOf(skeleton->hierarchy));
        ASSERT_NE(anim->apMainController[0], nullptr);
        ASSERT_NE(anim->apMainController[1], nullptr);
        ASSERT_NE(anim->pMainBlender, nullptr);
        EXPECT_EQ(anim->pMainAnimController, anim->apMainController[0]) << "main A starts active";
        EXPECT_EQ(anim->pUpperAnimController, nullptr);
        EXPECT_EQ(anim->nMainAnimKind, -1);
        EXPECT_EQ(anim->nUpperAnimKind, -1);
        EXPECT_EQ(anim->isUpperBodyAnim, c.upper);
        EXPECT_EQ(anim->pMainBlender->head.boneMask, slot->wholeMask);
        EXPECT_NE(anim->pMainBlender->head.flags & ANIMBLENDER_REMOVESOURCE, 0u);
        if (c.upper) {
            ASSERT_NE(anim->pFinalBlender, nullptr);
            EXPECT_EQ(anim->apUpperController[0]->head.boneMask, slot->upperAnimMask);
            EXPECT_EQ(anim->apUpperController[1]->head.boneMask, slot->upperAnimMask);
            EXPECT_EQ(anim->pUpperBlender->head.boneMask, slot->upperAnimMask);
            EXPECT_EQ(anim->pFinalBlender->head.boneMask, slot->wholeMask);
        } else {
            EXPECT_EQ(anim->apUpperController[0], nullptr);
            EXPECT_EQ(anim->apUpperController[1], nullptr);
            EXPECT_EQ(anim->pUpperBlender, nullptr);
            EXPECT_EQ(anim->pFinalBlender, nullptr);
        }
    }
    // Both bodies share the skeleton's one slot.
    EXPECT_EQ(HumanAnim_GetSlot(HumanAnimSlotOf(skeleton->hierarchy))->useCount, 2);
}

TEST_F(HumanAnimTest, MissingKeyBoneIsFatal) {
    // A skinned model whose skeleton has no names cannot name its key bones.
    BoneDynCubeObj* body = NewBone();
    HumanAnimState anim;
    HumanAnim_ClearState(&anim);
    EXPECT_FATAL(HumanAnim_InitBones(body, &anim, 1), "Bone 'center' could not be located");
    EXPECT_EQ(anim.nCenterBone, -1);
}

TEST_F(HumanAnimTest, TwoStartsInOneStepFadeTheSecondOverTheFirst) {
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    AnimRecord* first = Named(skeleton, "walk", 4800);
    AnimRecord* second = Named(skeleton, "run", 4800);
    HumanAnimState* anim = Animate(Body(skeleton));
    AnimController* a = anim->apMainController[0];
    AnimController* b = anim->apMainController[1];

    HumanAnim_SetMainAnim(first, 0, anim, 0.25f);
    EXPECT_EQ(anim->pMainAnimController, b);
    EXPECT_EQ(anim->pMainBlender->target, b);
    EXPECT_EQ(anim->pMainBlender->source, a);
    EXPECT_EQ(anim->pMainBlender->length, 1200);

    HumanAnim_SetMainAnim(second, 0, anim, 0.5f);
    EXPECT_EQ(anim->pMainAnimController, a);
    EXPECT_STREQ(HumanAnim_GetAnimName(a), "run");
    EXPECT_STREQ(HumanAnim_GetAnimName(b), "walk");
    EXPECT_EQ(anim->pMainBlender->target, a) << "the second fades in";
    EXPECT_EQ(anim->pMainBlender->source, b) << "over the first";
    EXPECT_EQ(anim->pMainBlender->length, 2400);
    EXPECT_EQ(AnimController_GetFlags(b) & ANIMCONTROLLER_PLAYING, 0u) << "the first halts";
    EXPECT_NE(AnimController_GetFlags(b) & ANIMCONTROLLER_TRIGGERSOFF, 0u) << "and fires no triggers";
    EXPECT_NE(AnimController_GetFlags(a) & ANIMCONTROLLER_PLAYING, 0u);
    EXPECT_EQ(AnimController_GetFlags(a) & ANIMCONTROLLER_TRIGGERSOFF, 0u);

    // Only the playing side moves.
    const int32_t halted = b->position;
    RunTask(&anim->pMainBlender->head.task);
    EXPECT_EQ(a->position, 160);
    EXPECT_EQ(b->position, halted);
}

TEST_F(HumanAnimTest, BrokenControllerPairIsFatal) {
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    HumanAnimState* anim = Animate(Body(skeleton));
    AnimController* keep = anim->pMainAnimController;
    anim->pMainAnimController = nullptr;
    EXPECT_FATAL(HumanAnim_SetMainAnim(nullptr, 0, anim, 0.0f), "Human animcontroller is invalid");
    anim->pMainAnimController = keep;
}

TEST_F(HumanAnimTest, UpperBodyTakesTurnsAndFadesBack) {
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    AnimRecord* stand = Named(skeleton, "stand", 4800);
    AnimRecord* aim = Named(skeleton, "aim", 4800);
    AnimRecord* reload = Named(skeleton, "reload", 4800);
    HumanAnimState* anim = Animate(Body(skeleton));
    AnimController* upperA = anim->apUpperController[0];
    AnimController* upperB = anim->apUpperController[1];
    AnimController* asMain = reinterpret_cast<AnimController*>(anim->pMainBlender);
    AnimController* asUpper = reinterpret_cast<AnimController*>(anim->pUpperBlender);

    // Without an upper animation the release does nothing.
    HumanAnim_ReleaseUpperBody(anim, 0.5f);
    EXPECT_EQ(anim->pFinalBlender->target, asUpper);
    EXPECT_EQ(anim->pFinalBlender->length, 0);

    HumanAnim_SetMainAnim(stand, 0, anim, 0.0f);
    // The first upper animation starts at once on upper A, the final blender fades to it.
    HumanAnim_CrossFade(0, anim, aim, 0.5f);
    EXPECT_EQ(anim->pUpperAnimController, upperA);
    EXPECT_EQ(anim->pUpperBlender->target, upperA);
    EXPECT_EQ(anim->pUpperBlender->length, 0);
    EXPECT_EQ(anim->pFinalBlender->target, asUpper);
    EXPECT_EQ(anim->pFinalBlender->source, asMain);
    EXPECT_EQ(anim->pFinalBlender->length, 2400);
    EXPECT_EQ(AnimController_GetFlags(upperA) & ANIMCONTROLLER_TRIGGERSOFF, 0u);

    // The next one takes upper B and fades over A; playing what the main body
    // plays, it fires no triggers of its own.
    HumanAnim_CrossFade(0, anim, stand, 0.25f);
    EXPECT_EQ(anim->pUpperAnimController, upperB);
    EXPECT_EQ(anim->pUpperBlender->target, upperB);
    EXPECT_EQ(anim->pUpperBlender->source, upperA);
    EXPECT_EQ(anim->pUpperBlender->length, 1200);
    EXPECT_NE(AnimController_GetFlags(upperA) & ANIMCONTROLLER_TRIGGERSOFF, 0u);
    EXPECT_NE(AnimController_GetFlags(upperB) & ANIMCONTROLLER_TRIGGERSOFF, 0u);

    HumanAnim_CrossFade(0, anim, reload, 0.25f);
    EXPECT_EQ(anim->pUpperAnimController, upperA);
    EXPECT_EQ(AnimController_GetFlags(upperA) & ANIMCONTROLLER_TRIGGERSOFF, 0u);

    HumanAnim_ReleaseUpperBody(anim, 1.0f);
    EXPECT_EQ(anim->pUpperAnimController, nullptr);
    EXPECT_EQ(anim->pFinalBlender->target, asMain);
    EXPECT_EQ(anim->pFinalBlender->source, asUpper);
    EXPECT_EQ(anim->pFinalBlender->length, 4800);

    // By name: the model's animation; an unknown name changes nothing.
    HumanAnim_CrossFadeByName(animated.back().body, anim, "aim", 0, 0.0f);
    EXPECT_STREQ(HumanAnim_GetAnimName(anim->pUpperAnimController), "aim");
    AnimController* before = anim->pUpperAnimController;
    HumanAnim_CrossFadeByName(animated.back().body, anim, "no such", 0, 0.0f);
    EXPECT_EQ(anim->pUpperAnimController, before);
}

/*
An upper-body animation laid over a main-body one: once the fades are done,
the spine, shoulders, arms, hands and head take the upper animation's
rotations (the arms hold the weapon as it says), the legs and the pelvis
keep the main animation's, and the body's height (the root offset) stays
the main body's, so a kneeling body is not lifted by a standing aim. Halfway
through the final fade the arms are halfway between the two.
*/
TEST_F(HumanAnimTest, UpperAnimationMovesTheArmsAndTheMainBodyTheLegs) {
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    auto posed = [&](const char* name, float degrees, float height) {
        tv::StreamBuilder stream;
        stream.Root(0, {0.0f, 0.0f, height});
        for (int32_t bone = 0; bone < skeleton->bones; bone++) stream.Key(bone, 0, tv::RotationX(degrees));
        stream.End();
        anims.push_back(std::make_unique<tv::FixtureAnim>(name, stream.b, 1, 4800, skeleton->bones,
                                                          skeleton->hierarchy));
        AnimRecord* record = &anims.back()->record;
        ModelRes_Add(record, skeleton->hierarchy, nullptr);
        filed.push_back(record);
        return record;
    };
    AnimRecord* kneel = posed("kneel", 30.0f, 2170.0f);
    AnimRecord* aim = posed("aim", 90.0f, 4014.0f);
    BoneDynCubeObj* body = Body(skeleton);
    HumanAnimState* anim = Animate(body);
    HumanAnim_SetMainAnim(kneel, 0, anim, 0.0f);
    HumanAnim_CrossFade(0, anim, aim, 1.0f);

    const float s30 = std::sin(15.0f * 3.14159265f / 180.0f);
    const float s60 = std::sin(30.0f * 3.14159265f / 180.0f);
    const float s90 = std::sin(45.0f * 3.14159265f / 180.0f);
    struct Case {
        const char* bone;
        bool upper;
    };
    const Case cases[] = {
        {"center", false},         {"lower body", false},      {"upper left leg", false}, {"lower right leg", false},
        {"left foot", false},      {"upper body", true},       {"shoulders", true},       {"head", true},
        {"upper left arm", true},  {"upper right arm", true},  {"lower left arm", true},   {"lower right arm", true},
        {"left hand", true},       {"right hand", true},       {"left fingers", true},
    };
    // Halfway through the final fade (2400 of 4800 ticks): the arms at 60
    // degrees, the legs still at 30.
    for (int step = 0; step < 2400 / ANIMCONTROLLER_DEFAULT_STEP; step++) RunTask(&anim->pFinalBlender->head.task);
    // The blended pose as the body's update asks for it: each bone's rotation
    // against its parent.
    auto pose = [&] { Task_SendEventNoArg(&anim->pFinalBlender->head.task, BoneInterpolate_Event); };
    pose();
    for (const Case& c : cases) {
        EXPECT_NEAR(body->bones[skeleton->Bone(c.bone)].orientation.x, c.upper ? s60 : s30, 1e-3f) << c.bone;
    }
    // The fade done: the arms at the aim's 90 degrees.
    for (int step = 0; step < 2400 / ANIMCONTROLLER_DEFAULT_STEP + 1; step++) {
        RunTask(&anim->pFinalBlender->head.task);
    }
    ASSERT_NE(anim->pFinalBlender->head.flags & ANIMBLENDER_ENDED, 0u);
    pose();
    for (const Case& c : cases) {
        EXPECT_NEAR(body->bones[skeleton->Bone(c.bone)].orientation.x, c.upper ? s90 : s30, 1e-3f) << c.bone;
    }
    EXPECT_FLOAT_EQ(body->rootOffset.z, 2170.0f);
}

TEST_F(HumanAnimTest, NoWeaponPlaysStandForEveryKind) {
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    Named(skeleton, "stand", 4800);
    Named(skeleton, "kneel", 4800);
    BoneDynCubeObj* body = Body(skeleton);
    HumanAnimState* anim = Animate(body);
    int32_t kinds[40];
    for (int32_t i = 0; i < 40; i++) kinds[i] = i == 0 ? HUMANANIM_SLOT_RAISE : i;

    WeaponHandler handler{};
    struct Case {
        const char* what;
        WeaponHandler* handler;
    };
    for (Case c : {Case{"no handler", nullptr}, Case{"nothing held", &handler}}) {
        for (int32_t kind = 0; kind < 40; kind++) {
            HumanAnim_PlayWeaponAnim(kind, body, anim, {c.handler, kinds}, 0, 0.1f);
            EXPECT_STREQ(HumanAnim_GetAnimName(anim->pMainAnimController), "stand") << c.what << " kind " << kind;
            EXPECT_EQ(anim->nMainAnimKind, kind);
            EXPECT_EQ(anim->pMainAnimController->step, 160) << "no raise rule without a weapon table";
            HumanAnim_BlendWeaponAnim(kind, body, anim, {c.handler, kinds}, 0, 0.1f);
            EXPECT_STREQ(HumanAnim_GetAnimName(anim->pUpperAnimController), "stand") << c.what << " kind " << kind;
            EXPECT_EQ(anim->nUpperAnimKind, kind);
        }
    }
}

TEST_F(HumanAnimTest, WeaponAnimationsComeFromTheTableBuiltForTheModel) {
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    tv::HumanAnimSkeleton* other = Skeleton(1);
    AnimRecord* mine = Named(skeleton, "rifle_walk", 4800);
    AnimRecord* theirs = Named(other, "rifle_walk", 4800);
    AnimRecord* raise = Named(skeleton, "rifle_lower", 3200);
    Named(skeleton, "stand", 4800);
    BoneDynCubeObj* body = Body(skeleton);
    HumanAnimState* anim = Animate(body);

    auto weapon = std::make_unique<WeaponType>();
    tv::HumanAnimWeaponTable first, second;
    WeaponItem item{};
    item.weapon = weapon.get();
    WeaponHandler handler{};
    handler.active = &item;
    int32_t kinds[3] = {7, HUMANANIM_SLOT_RAISE, HUMANANIM_SLOT_LIEFLAT_RAISE};

    struct Case {
        const char* what;
        const uint8_t* firstModel;
        const uint8_t* secondModel;
        AnimRecord* firstEntry;
        AnimRecord* secondEntry;
        AnimRecord* expected;
    };
    const Case cases[] = {
        {"first built for the model", skeleton->hierarchy, other->hierarchy, mine, theirs, mine},
        {"second when the first is not", other->hierarchy, skeleton->hierarchy, theirs, mine, mine},
        {"second even when built for another", other->hierarchy, nullptr, theirs, mine, mine},
    };
    for (const Case& c : cases) {
        first.table.model = c.firstModel;
        second.table.model = c.secondModel;
        first.table.entries[7] = c.firstEntry;
        second.table.entries[7] = c.secondEntry;
        weapon->animTables[0] = first.task();
        weapon->animTables[1] = second.task();
        HumanAnim_PlayWeaponAnim(0, body, anim, {&handler, kinds}, 0, 0.0f);
        EXPECT_EQ(anim->pMainAnimController->animation, c.expected) << c.what;
        EXPECT_EQ(anim->pMainAnimController->step, 160) << c.what;
    }

    // Slot 233 from 0 starts at the end and plays backwards at -160 ticks a step.
    first.table.model = skeleton->hierarchy;
    weapon->animTables[0] = first.task();
    first.table.entries[HUMANANIM_SLOT_RAISE] = raise;
    first.table.entries[HUMANANIM_SLOT_LIEFLAT_RAISE] = raise;
    for (int32_t kind : {1, 2}) {
        HumanAnim_PlayWeaponAnim(kind, body, anim, {&handler, kinds}, 0, 0.0f);
        AnimController* active = anim->pMainAnimController;
        EXPECT_EQ(active->animation, raise);
        EXPECT_EQ(active->position, 3200);
        EXPECT_EQ(active->step, -160);
        RunTask(&active->head.task);
        EXPECT_EQ(active->position, 3040);
        RunTask(&active->head.task);
        EXPECT_EQ(active->position, 2880);
    }
    // A start of 800 counts back from the end.
    HumanAnim_PlayWeaponAnim(1, body, anim, {&handler, kinds}, 800, 0.0f);
    EXPECT_EQ(anim->pMainAnimController->position, 2400);
    // The next forward animation on that controller plays forwards again.
    HumanAnim_PlayWeaponAnim(0, body, anim, {&handler, kinds}, 0, 0.0f);
    HumanAnim_PlayWeaponAnim(0, body, anim, {&handler, kinds}, 0, 0.0f);
    EXPECT_EQ(anim->pMainAnimController->step, 160);

    // The upper body plays its raise backwards the same way.
    HumanAnim_BlendWeaponAnim(1, body, anim, {&handler, kinds}, 0, 0.0f);
    EXPECT_EQ(anim->pUpperAnimController->position, 3200);
    EXPECT_EQ(anim->pUpperAnimController->step, -160);
    EXPECT_EQ(anim->nUpperAnimKind, 1);

    // At the end: positioned at the length, no backwards rule.
    HumanAnim_PlayWeaponAnimAtEnd(1, body, anim, {&handler, kinds}, 0.0f);
    EXPECT_EQ(anim->pMainAnimController->position, 3200);
    EXPECT_EQ(anim->pMainAnimController->step, 160);
    EXPECT_EQ(anim->nMainAnimKind, 1);
}

TEST_F(HumanAnimTest, SlotsGrowWithSkeletonsAndAreFreedByTheLastUser) {
    // The player and three soldier variants and more: no slot limit.
    std::vector<BoneDynCubeObj*> bodies;
    std::vector<HumanAnimState*> blocks;
    for (int extra = 0; extra < 6; extra++) {
        tv::HumanAnimSkeleton* skeleton = Skeleton(extra);
        bodies.push_back(Body(skeleton));
        blocks.push_back(Animate(bodies.back()));
    }
    for (size_t i = 0; i < blocks.size(); i++) {
        EXPECT_GE(HumanAnimSlotOf(skeletons[i]->hierarchy), 0);
        for (size_t j = 0; j < i; j++) {
            EXPECT_NE(HumanAnimSlotOf(skeletons[i]->hierarchy), HumanAnimSlotOf(skeletons[j]->hierarchy));
        }
    }
    const int32_t count = HumanAnim_GetSlotCount();
    EXPECT_GE(count, 6);

    // A second body of skeleton 2 shares its slot; the slot is freed only
    // when both have let go.
    tv::HumanAnimSkeleton* shared = skeletons[2].get();
    BoneDynCubeObj* twin = Body(shared);
    HumanAnimState* twinAnim = Animate(twin);
    const int32_t index = HumanAnimSlotOf(shared->hierarchy);
    EXPECT_EQ(HumanAnim_GetSlot(index)->useCount, 2);
    HumanAnim_Release(bodies[2], blocks[2]);
    EXPECT_EQ(HumanAnim_GetSlot(index)->key, shared->hierarchy);
    EXPECT_EQ(blocks[2]->apMainController[0], nullptr);
    EXPECT_EQ(blocks[2]->pMainBlender, nullptr);
    EXPECT_EQ(blocks[2]->nCenterBone, -1);
    HumanAnim_Release(twin, twinAnim);
    EXPECT_EQ(HumanAnim_GetSlot(index)->key, nullptr);
    EXPECT_EQ(HumanAnim_GetSlot(index)->useCount, 0);
    EXPECT_EQ(Task_GetFirstChild(&twin->model.base.obj.task), nullptr) << "controllers and blenders deleted";

    // A new skeleton takes the freed slot instead of growing the table.
    tv::HumanAnimSkeleton* newcomer = Skeleton(9);
    HumanAnimState* newAnim = Animate(Body(newcomer));
    EXPECT_LE(HumanAnimSlotOf(newcomer->hierarchy), index);
    EXPECT_NE(newAnim->pMainBlender, nullptr);
    EXPECT_EQ(HumanAnim_GetSlotCount(), count);
    EXPECT_EQ(HumanAnim_GetBonePart(newcomer->hierarchy, newcomer->Bone("left fingers")), 9);
    EXPECT_EQ(HumanAnim_GetBonePart(newcomer->hierarchy, newcomer->Bone("extra 8")), 16);
}

TEST_F(HumanAnimTest, QueriesSpeedAndBlendState) {
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    AnimRecord* walk = Named(skeleton, "walk", 4800);
    HumanAnimState* anim = Animate(Body(skeleton), 0);
    EXPECT_TRUE(HumanAnim_IsBlendDone(anim));
    EXPECT_EQ(HumanAnim_GetAnimName(nullptr), nullptr);
    EXPECT_EQ(HumanAnim_GetAnimLength(nullptr), 0);
    EXPECT_EQ(HumanAnim_GetAnimProgress(anim->pMainAnimController), 0.0f);

    HumanAnim_SetMainAnim(walk, 1200, anim, 0.1f);
    EXPECT_FALSE(HumanAnim_IsBlendDone(anim));
    EXPECT_EQ(HumanAnim_GetAnimLength(anim->pMainAnimController), 4800);
    EXPECT_FLOAT_EQ(HumanAnim_GetAnimProgress(anim->pMainAnimController), 0.25f);
    for (int i = 0; i < 5; i++) RunTask(&anim->pMainBlender->head.task);
    EXPECT_TRUE(HumanAnim_IsBlendDone(anim));

    HumanAnim_SetSpeed(anim, 1.5f);
    EXPECT_EQ(anim->pMainAnimController->step, 240);
    HumanAnim_SetSpeed(anim, 0.33f);
    EXPECT_EQ(anim->pMainAnimController->step, 52) << "trunc(160 x 0.33)";
    HumanAnim_Step(anim->pMainAnimController);
    EXPECT_EQ(anim->pMainAnimController->position, 1200 + 5 * 160 + 52);
    HumanAnim_SetMainAnim(walk, 4790, anim, 0.0f);
    HumanAnim_Step(anim->pMainAnimController);
    EXPECT_TRUE(HumanAnim_IsFinished(anim->pMainAnimController));
}

TEST_F(HumanAnimTest, WeaponMagicPosWithoutMarkerIsOneMetreUp) {
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    BoneDynCubeObj* body = Body(skeleton);
    body->model.base.obj.position = {100.0, 200.0, 300.0};
    HumanAnimState* anim = Animate(body);
    Vec3d position{};
    Matrix33 orientation{};
    HumanAnim_GetWeaponMagicPos(body, anim, &position, &orientation);
    EXPECT_DOUBLE_EQ(position.x, 100.0);
    EXPECT_DOUBLE_EQ(position.y, 200.0);
    EXPECT_DOUBLE_EQ(position.z, 300.0 + 4096.0);
}

TEST_F(HumanAnimTest, ReloadModelPicksTheVariantAndRefusesAModelWithoutSkeleton) {
    // A task with the Human record on a bone object, without the Human type's handlers.
    const uint16_t bodyType = TaskType_Create(0, int32_t(sizeof(Human)), "HumanAnimTestBody", BoneDynCubeObj_Type);
    tv::HumanAnimSkeleton* skeleton = Skeleton();
    tv::FixtureModel rigid;  // a model of one level with a rigid mesh
    rigid.Bind();
    const int32_t models = MTP_GetVirModelCount();
    struct Bound {
        const char* name;
        MTPModel* level;
    };
    for (Bound b : {Bound{"rsg1_1", &skeleton->level}, Bound{"rsg2_1", &rigid.level}}) {
        VirModel* model = MTP_NewVirModel(b.name);
        model->levels[0] = b.level;
        model->levelCount = 1;
    }
    struct Case {
        const char* expectedName;
        bool hasModel;
    };
    const Case cases[] = {{"rsg1_1", true}, {"rsg2_1", false}, {"rsg3_1", false}};
    Human_SetModelVariantCounter(0);
    std::vector<Human*> humans;
    for (const Case& c : cases) {
        Human* human = reinterpret_cast<Human*>(Task_Create(bodyType, nullptr, nullptr));
        made.push_back(Task_NewRef(&human->bone.model.base.obj.task));
        BoneObj_Reset(world, &human->bone);
        HumanAnim_ClearState(&human->anim);
        std::snprintf(human->Model, sizeof(human->Model), "rsg_1");
        Human_ReloadModel(human);
        EXPECT_STREQ(human->Model, c.expectedName);
        EXPECT_EQ(human->bone.model.model != nullptr, c.hasModel) << c.expectedName;
        EXPECT_EQ(human->anim.pMainBlender != nullptr, c.hasModel) << c.expectedName;
        humans.push_back(human);
    }
    // A second load of the same human gives its slot back before taking it again.
    const int32_t slot = HumanAnimSlotOf(skeleton->hierarchy);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(HumanAnim_GetSlot(slot)->useCount, 1);
    std::snprintf(humans[0]->Model, sizeof(humans[0]->Model), "rsg1_1");
    Human_ReloadModel(humans[0]);
    EXPECT_EQ(HumanAnim_GetSlot(slot)->useCount, 1);
    HumanAnim_Release(humans[0]);
    EXPECT_EQ(HumanAnim_GetSlot(slot)->key, nullptr);
    for (Human* human : humans) BoneObj_SetModel(&human->bone, nullptr);
    for (int32_t i = models; i < MTP_GetVirModelCount(); i++) {
        VirModel* model = MTP_GetVirModels() + i;
        model->levels[0] = nullptr;
        model->levelCount = 0;
    }
    MTP_SetVirModelCount(models);
    for (QTaskRef* ref : made) {
        if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
        Task_ReleaseRef(ref);
    }
    made.clear();
    TaskType_Delete(bodyType);
}
