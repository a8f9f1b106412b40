// Keyframe animation tasks: the tick walk over the entry list, rewinds,
// scaled steps, the task list, the AnimData text and its bad forms, the
// keyframe state chain and the published script variables.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim_test.h"
#include "core/mem.h"
#include "core/param.h"
#include "script/objectfile_load.h"

namespace {

// What a target heard: the tick and channel 0 of each UpdateAnimData.
struct Heard {
    int32_t tick;
    float c0;
};
std::vector<Heard> g_heard;
void RecordUpdate(QTask*, void* data) {
    auto* update = static_cast<AnimUpdateData*>(data);
    g_heard.push_back({update->tick, update->channels[0]});
}

std::string Printed(AnimTask* anim) {
    std::vector<char> out(4096);
    Param_Print(AnimTask_GetAnimDataParamType(), nullptr, &anim->keys, 0, out.data(), int(out.size()));
    return out.data();
}

}  // namespace

class AnimTaskTest : public AnimTest {
protected:
    uint16_t listenerType = QTASK_TYPE_UNDEFINED;
    QTask* listener = nullptr;
    void SetUp() override {
        AnimTest::SetUp();
        listenerType = TaskType_Create(0, sizeof(QTask), "AnimListener", QTask_GetTypeID());
        TaskType_SetHandler(listenerType, AnimTask_GetUpdateAnimDataEvent(), RecordUpdate);
        listener = Task_Create(listenerType, level, nullptr);
        LevelQTaskID_Define(listener, 7);
        g_heard.clear();
    }
    void TearDown() override {
        Task_Delete(listener);
        AnimTest::TearDown();
        TaskType_Delete(listenerType);
    }
    AnimTask* Driving(std::initializer_list<AnimEntry> entries) {
        AnimTask* anim = NewAnim();
        anim->target = 7;
        SetList(anim, entries);
        Update(&anim->base.task);
        return anim;
    }
};

// Channel 0 tick by tick, as the target hears it.
TEST_F(AnimTaskTest, EntriesApplyAtTheirTicks) {
    struct Case {
        const char* label;
        std::vector<AnimEntry> entries;
        std::vector<float> c0;  // ticks 0, 1, 2, ...
    };
    const Case cases[] = {
        {"wait then set", {{32, 2}, {0, 5}}, {0, 0, 5, 5}},
        {"a first zero wait applies what follows in tick 0", {{32, 0}, {0, 5}, {32, 1}, {0, 6}}, {5, 6, 6}},
        {"sets between waits", {{0, 1}, {32, 1}, {0, 2}, {32, 2}, {0, 3}}, {1, 2, 2, 3}},
        {"the creation list changes nothing", {{32, 0}}, {0, 0}},
    };
    for (const Case& c : cases) {
        g_heard.clear();
        AnimTask* anim = NewAnim();
        anim->target = 7;
        anim->keys.count = 0;
        for (const AnimEntry& e : c.entries) anim->keys.entries[anim->keys.count++] = e;
        Update(&anim->base.task);
        for (size_t t = 1; t < c.c0.size(); t++) AnimTask_SetTick(anim, int32_t(t));
        ASSERT_EQ(g_heard.size(), c.c0.size()) << c.label;
        for (size_t t = 0; t < c.c0.size(); t++) {
            EXPECT_EQ(g_heard[t].tick, int32_t(t)) << c.label;
            EXPECT_EQ(g_heard[t].c0, c.c0[t]) << c.label << " tick " << t;
        }
        Task_Delete(&anim->base.task);
    }
}

// A rewind replays from zeroed channels: what the list does not set is 0 again.
TEST_F(AnimTaskTest, RewindReplaysFromZeroedChannels) {
    AnimTask* anim = Driving({{0, 1}, {32, 2}, {0, 2}, {32, 1}, {1, 9}});
    AnimTask_SetTick(anim, 4);
    EXPECT_EQ(anim->keys.channels[0], 2.0f);
    EXPECT_EQ(anim->keys.channels[1], 9.0f);
    anim->keys.channels[5] = 99.0f;
    g_heard.clear();
    AnimTask_SetTick(anim, 1);
    EXPECT_EQ(anim->tick, 1);
    EXPECT_EQ(anim->keys.channels[0], 1.0f);
    EXPECT_EQ(anim->keys.channels[1], 0.0f);
    EXPECT_EQ(anim->keys.channels[5], 0.0f);
    ASSERT_EQ(g_heard.size(), 2u);
    EXPECT_EQ(g_heard[0].tick, 0);
    EXPECT_EQ(g_heard[1].tick, 1);
    AnimTask_SetTick(anim, -3);
    EXPECT_EQ(anim->tick, 0);
    EXPECT_EQ(anim->keys.channels[0], 0.0f);
    // The same tick again does nothing.
    g_heard.clear();
    AnimTask_SetTick(anim, 0);
    AnimTask_SetTick(anim, 2);
    AnimTask_SetTick(anim, 2);
    EXPECT_EQ(g_heard.size(), 3u);
    EXPECT_EQ(AnimTask_SumWaits(anim, 5), 3);
    EXPECT_EQ(AnimTask_FindEntryAtTick(anim, 0), 1);
    EXPECT_EQ(AnimTask_FindEntryAtTick(anim, 2), 3);
    EXPECT_EQ(AnimTask_FindEntryAtTick(anim, 3), 4);
    EXPECT_EQ(AnimTask_FindEntryAtTick(anim, -1), 0);
}

// Run steps one tick while the run flag (or the Run expression) says so;
// a scaled task steps as many ticks as whole tenths have accumulated.
TEST_F(AnimTaskTest, RunAndScaledSteps) {
    AnimTask* anim = Driving({{32, 0}});
    Task_SendEventNoArg(&anim->base.task, QTASK_EVENT_RUN);
    EXPECT_EQ(anim->tick, 1);
    anim->run = 0;
    Task_SendEventNoArg(&anim->base.task, QTASK_EVENT_RUN);
    EXPECT_EQ(anim->tick, 1);
    anim->runExpression.source = static_cast<char*>(Mem_Alloc(1, 8));
    std::strcpy(anim->runExpression.source, "2 - 1");
    Update(&anim->base.task);
    Task_SendEventNoArg(&anim->base.task, QTASK_EVENT_RUN);
    EXPECT_EQ(anim->run, 1);
    EXPECT_EQ(anim->tick, 1);

    struct Case {
        float scale;
        std::vector<int32_t> ticks;  // after each step
    };
    const Case cases[] = {{0.25f, {2, 5, 7}}, {0.1f, {1, 2, 3}}, {-1.0f, {0, 0}}};
    for (const Case& c : cases) {
        AnimScaleTask* scaled = reinterpret_cast<AnimScaleTask*>(NewAnim(AnimScaleTask_Type));
        LevelQTaskID_Define(&scaled->anim.base.task, 40);
        EXPECT_EQ(AnimScaleTask_GetScale(40), 1.0f);
        AnimScaleTask_SetScale(40, c.scale);
        AnimScaleTask_SetScale(7, 5.0f);  // not a scaled task: nothing happens
        EXPECT_EQ(AnimScaleTask_GetScale(7), 0.0f);
        Update(&scaled->anim.base.task);
        for (int32_t expected : c.ticks) {
            Task_SendEventNoArg(&scaled->anim.base.task, QTASK_EVENT_RUN);
            EXPECT_EQ(scaled->anim.tick, expected) << "scale " << c.scale;
        }
        Task_Delete(&scaled->anim.base.task);
    }
}

// The list of keyframe tasks holds 64; the 65th is fatal.
TEST_F(AnimTaskTest, SixtyFifthTaskIsFatal) {
    for (int i = 1; i < ANIMTASK_LIST_CAPACITY; i++) NewAnim(i % 2 ? AnimTask_Type : AnimScaleTask_Type);
    EXPECT_EQ(AnimTask_GetList()->count, ANIMTASK_LIST_CAPACITY - 1);
    NewAnim();
    EXPECT_FATAL(NewAnim(), "QTaskList is full");
}

// A wait counter or cursor that a saved state set wild stops the list
// instead of reading outside it; a jump back cannot loop within a tick.
TEST_F(AnimTaskTest, WildCursorAndJumpsStayBounded) {
    AnimTask* anim = Driving({{0, 1}, {33, -1}});
    AnimTask_SetTick(anim, 3);
    EXPECT_EQ(anim->keys.channels[0], 1.0f);
    anim->keys.channels[ANIMTASK_CURSOR] = -5.0f;
    AnimTask_SetTick(anim, 4);
    anim->keys.channels[ANIMTASK_CURSOR] = 1e30f;
    AnimTask_SetTick(anim, 5);
    anim->keys.channels[ANIMTASK_CURSOR] = 0.0f;
    anim->keys.channels[ANIMTASK_WAIT] = -7.0f;
    AnimTask_SetTick(anim, 6);
    EXPECT_EQ(anim->tick, 6);
}

// AnimData prints as the count and pairs and reads back from an object file.
TEST_F(AnimTaskTest, AnimDataPrintsAndReadsBack) {
    AnimTask* anim = NewAnim();
    SetList(anim, {{32, 10}, {0, 0.5f}});
    std::string printed = Printed(anim);
    EXPECT_EQ(printed, "2, 32, 10.0000, 0, 0.5000");
    // Values that are no finite number print in forms that read back.
    AnimTask* wild = NewAnim();
    SetList(wild, {{1, INFINITY}, {2, -INFINITY}});
    EXPECT_EQ(Printed(wild), "2, 1, 1E999, 2, -1E999");
    Task_Delete(&wild->base.task);
    LoadText("anim.qsc", "Task_DeclareParameters(\"AnimTask\", \"TargetID\", \"Int32\", \"AnimData\", \"AnimData\");\n"
                         "Task_New(12, \"AnimTask\", \"\", 7, " + printed + ");\n");
    AnimTask* loaded = reinterpret_cast<AnimTask*>(LevelQTaskID_GetTask(12));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Printed(loaded), printed);
    EXPECT_EQ(loaded->target, 7);
    EXPECT_EQ(loaded->tick, 0);
    EXPECT_EQ(Param_GetSize(AnimTask_GetAnimDataParamType(), &loaded->keys), int32_t(sizeof(AnimKeyframes)));
    EXPECT_TRUE(Errors().empty());
    // Saved with the level and loaded again, the list is the same.
    ASSERT_EQ(Task_SaveObjectFile("saved.qsc", level, 0, 0), 1);
    Task_Delete(&loaded->base.task);
    Task_Delete(&anim->base.task);
    Task_LoadObjectFile("saved.qsc", level, 0);
    loaded = reinterpret_cast<AnimTask*>(LevelQTaskID_GetTask(12));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Printed(loaded), printed);
}

// Bad lists are reported with the file and line and leave the list as it
// was; a declared AnimData that a type lacks is skipped by its own count.
TEST_F(AnimTaskTest, BadAnimDataIsRefused) {
    struct Case {
        const char* values;
        const char* reason;
    };
    const Case cases[] = {
        {"20000, 0, 1", "count 20000 outside 0..16384"},
        {"-1", "count -1 outside"},
        {"3, 32, 1, 0, 2", "3 entries announced, 4 values given"},
        {"1, 34, 1.0", "channel 34 outside 0..33"},
        {"2, 0, 1, -1, 0", "channel -1 outside"},
        {"1, 32, -2", "wait -2.0000 outside"},
        {"1, 32, 1E999", "wait inf outside"},
    };
    for (const Case& c : cases) {
        Errors().clear();
        LoadText("bad.qsc", "Task_DeclareParameters(\"AnimTask\", \"AnimData\", \"AnimData\");\n\n"
                            "Task_New(20, \"AnimTask\", \"\", " + std::string(c.values) + ");\n");
        AnimTask* anim = reinterpret_cast<AnimTask*>(LevelQTaskID_GetTask(20));
        ASSERT_NE(anim, nullptr) << c.values;
        EXPECT_EQ(Printed(anim), "1, 32, 0.0000") << c.values;
        ASSERT_EQ(Errors().size(), 1u) << c.values;
        EXPECT_NE(Errors()[0].find(c.reason), std::string::npos) << Errors()[0];
        EXPECT_NE(Errors()[0].find("in line 3 of file 'bad.qsc'"), std::string::npos) << Errors()[0];
        Task_Delete(&anim->base.task);
    }
    Errors().clear();
    LoadText("skip.qsc", "Task_DeclareParameters(\"EditCamera\", \"AnimData\", \"AnimData\", \"FOV\", \"Real32\");\n"
                         "Task_New(21, \"EditCamera\", \"\", 2, 32, 1, 0, 5, 2.5);\n");
    EditCamera* camera = reinterpret_cast<EditCamera*>(LevelQTaskID_GetTask(21));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->fov, 2.5f);
    EXPECT_TRUE(Errors().empty());
}

// The keyframe state: the task's channels and first entries, then the
// target's own state, and back.
TEST_F(AnimTaskTest, KeyframeStateChainsToTheTarget) {
    AnimRigidDynCubeObj* object =
        reinterpret_cast<AnimRigidDynCubeObj*>(NewFiled(AnimRigidDynCubeObj_Type, {8192, 8192, 0}, 30));
    AnimTask* anim = Driving({{32, 0}});
    anim->target = 30;
    EXPECT_TRUE(AnimTask_TargetHasKeyframes(anim));
    AnimKeyframeSize size{};
    Task_SendEvent(&anim->base.task, AnimTask_GetKeyframeSizeEvent(), &size);
    EXPECT_EQ(size.size, int32_t(sizeof(AnimTaskKeyframe) + sizeof(AnimRigidKeyframe)));
    std::vector<uint8_t> state(size_t(size.size));
    anim->keys.channels[4] = 3.0f;
    Vec3d copy{};
    AnimSaveKeyframe save{state.data(), 0, &copy, 0, 0};
    Task_SendEvent(&anim->base.task, AnimTask_GetSaveKeyframeEvent(), &save);
    EXPECT_EQ(copy.x, 8192.0);
    anim->keys.channels[4] = 0.0f;
    Vec3d away{16384, 0, 0};
    CubeWorld_Move(&away, &object->rigid.model.base, world, 1.0f);
    AnimRestoreKeyframe restore{state.data(), 17};
    Task_SendEvent(&anim->base.task, AnimTask_GetRestoreKeyframeEvent(), &restore);
    EXPECT_EQ(anim->keys.channels[4], 3.0f);
    EXPECT_EQ(anim->tick, 17);
    EXPECT_EQ(object->rigid.model.base.obj.position.x, 8192.0);
    EXPECT_TRUE(FiledRightly(world, &object->rigid.model.base));
    anim->target = 7;  // a target without keyframes
    EXPECT_FALSE(AnimTask_TargetHasKeyframes(anim));
    Task_SendEvent(&anim->base.task, AnimTask_GetKeyframeSizeEvent(), &size);
    EXPECT_EQ(size.size, int32_t(sizeof(AnimTaskKeyframe)));
}

// "%s.isRun" and "%s.nTick" follow the task and go with it.
TEST_F(AnimTaskTest, ScriptVariablesFollowTheTask) {
    AnimTask* anim = Driving({{32, 0}});
    LevelQTaskID_Define(&anim->base.task, 33);
    Task_SendEventNoArg(&anim->base.task, QTask_GetRegisterLevelScriptSymbolsEvent());
    Task_SendEventNoArg(&anim->base.task, QTask_GetRegisterLevelScriptSymbolsEvent());
    AnimTask_SetTick(anim, 4);
    EXPECT_EQ(Script_EvalIntText("AnimTask_33.nTick"), 4);
    EXPECT_EQ(Script_EvalIntText("AnimTask_33.isRun"), 1);
    AnimTask* other = NewAnim();
    AnimTask_SyncAll(9, anim);
    EXPECT_EQ(other->tick, 9);
    EXPECT_EQ(anim->tick, 4);
    Task_Delete(&anim->base.task);
    ScriptSymbol* symbol = nullptr;
    EXPECT_FALSE(Script_FindSymbol("AnimTask_33.nTick", &symbol));
    EXPECT_EQ(AnimTask_GetList()->count, 1);
}
