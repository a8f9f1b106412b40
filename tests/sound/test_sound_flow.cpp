// Start suppression under the real Flow root task: a sound refreshed from a
// task's Run handler has no voice in the first two steps after the clock
// restarts, and the refresh of the third step starts it.
#include <string>
#include <vector>

#include "app/flow.h"
#include "core/qtask_core.h"
#include "flow_setup.h"
#include "game_folder.h"
#include "temp_dir.h"
#include "sound_test.h"

namespace {

uint32_t g_now;
uint32_t FakeClock() { return g_now; }
void FakeSleep(uint32_t) {}

SoundHandle g_handle;
// Per step: whether the sound had a voice after its refresh.
std::vector<bool> g_voiced;

void ProbeRun(QTask*, void*) {
    SoundHandle_Play(&g_handle);
    SoundPlayNode* node = Sound_GetPlayingNodes();
    g_voiced.push_back(node != nullptr && node->voice != nullptr);
    g_now += 1;
}

class SoundFlowTest : public SoundTest {
protected:
    // Other test processes write the program's files in the shared working folder.
    tv::PrivateWorkingFolder folder_;
    void SetUp() override {
        SoundTest::SetUp();
        Sound_SetSuppressionSource(nullptr);  // the flow's own flag
        tv::ProvideRequiredScripts(".");
        g_now = 1000;
        g_voiced.clear();
        App_SetFullscreen(0);
        Flow_SetTimeSource(FakeClock);
        Flow_SetSleepFunction(FakeSleep);
        tv::RegisterFlowPrerequisites();
        probeType = TaskType_Create(0, sizeof(QTask), "SoundProbe", QTask_GetTypeID());
        TaskType_SetHandlerNoArg(probeType, QTASK_EVENT_RUN, ProbeRun);
        ASSERT_NE(AddTone("hum", 16, 1, 44100), nullptr);
        SoundHandle_Open("hum", &g_handle, SOUND_LOOPED);
        flow = reinterpret_cast<FlowTask*>(Task_Create(Flow_GetTypeID(), nullptr, nullptr));
        Task_Create(probeType, &flow->header, nullptr);
    }
    void TearDown() override {
        tv::UnregisterFlowPrerequisites();
        SoundTest::TearDown();
    }
    void RunSteps(size_t steps) {
        for (int turn = 0; turn < 10000 && g_voiced.size() < steps; turn++) {
            try {
                Task_SendEventNoArg(&flow->header, QTASK_EVENT_RUN);
            } catch (const AppFrameExit&) {
            }
            g_now += 5;
        }
    }
    uint16_t probeType = QTASK_TYPE_UNDEFINED;
    FlowTask* flow = nullptr;
};

}  // namespace

TEST_F(SoundFlowTest, NoVoiceStartsInTheFirstTwoStepsAfterTheClockRestarts) {
    RunSteps(4);
    ASSERT_GE(g_voiced.size(), 4u);
    EXPECT_EQ(g_voiced[0], false);
    EXPECT_EQ(g_voiced[1], false);
    EXPECT_EQ(g_voiced[2], true);
    EXPECT_EQ(g_voiced[3], true);
    // A level load restarts the clock: suppression again, the running voice stays.
    Flow_SetFrequency(30);
    g_voiced.clear();
    RunSteps(1);
    ASSERT_FALSE(g_voiced.empty());
    EXPECT_EQ(g_voiced[0], true);
}
