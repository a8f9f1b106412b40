// Camera cubes: the draw queues, the passes and the camera-cube events of a frame.
#include <string>
#include <vector>

#include "cubeworld_test.h"
#include "render/pending.h"
#include "world/cameracube.h"
#include "world/eventqueue.h"

namespace {
std::vector<std::string> g_log;
void LogEnter(QTask* task, void*) { g_log.push_back("enter " + std::to_string(reinterpret_cast<DynCubeObj*>(task)->drawQueue)); }
void LogEnterCube(QTask*, void*) { g_log.push_back("enter cube"); }
void LogLeaveCube(QTask*, void*) { g_log.push_back("leave cube"); }
}  // namespace

class CameraCubeTest : public WorldTest {
protected:
    uint16_t drawnType = QTASK_TYPE_UNDEFINED;
    void SetUp() override {
        WorldTest::SetUp();
        CameraCube_Init();
        drawnType = TaskType_Create(0, sizeof(DynCubeObj), "Drawn", DynCubeObj_Type);
        TaskType_SetHandler(drawnType, QTASK_EVENT_ENTER, LogEnter);
        TaskType_SetHandler(drawnType, QTASK_EVENT_ENTERCAMERACUBE, LogEnterCube);
        TaskType_SetHandler(drawnType, QTASK_EVENT_LEAVECAMERACUBE, LogLeaveCube);
        RenderCameraState* camera = Render_GetCamera();
        camera->position = {0, 0, 0};
        Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        camera->matrix = identity;
        camera->zoomX = 1.0f;
        camera->zoomY = 0.75f;
        camera->worldDrawing = 1;
        CameraCube_SetSplitPass(0);
        g_log.clear();
    }
    void TearDown() override {
        CameraCube_Quit();
        WorldTest::TearDown();
    }
    // An object in front of the camera on a draw queue.
    DynCubeObj* Drawn(int queue, double z = 50000.0, float radius = 0.0f) {
        DynCubeObj* o = Filed(0.0, 0.0, z, radius, drawnType);
        o->drawQueue = queue;
        return o;
    }
};

TEST_F(CameraCubeTest, QueuesRunInPassOrder) {
    Drawn(15);
    Drawn(0);
    Drawn(5, 300000.0);
    DynCubeObj* hidden = Drawn(3);
    hidden->excluded = 1;
    Filed(0.0, 0.0, -50000.0, 0.0f, drawnType)->drawQueue = 7;  // behind the camera
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 0", "enter 5", "enter 15"}));
    EXPECT_EQ(EventQueue_FreeCount(), EVENTQUEUE_NODES);
}

TEST_F(CameraCubeTest, AlwaysDrawnObjectsEnterFarOutsideTheView) {
    DynCubeObj* sky = NewObj(0.0, 0.0, -9.0e8, 0.0f, drawnType);
    sky->drawQueue = 2;
    CubeWorld_AddAlwaysDrawn(world, sky);
    Viewport_DrawWorld(world, 1, nullptr);
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 2", "enter 2"}));
    CubeWorld_RemoveAlwaysDrawn(world, sky);
}

TEST_F(CameraCubeTest, WithoutUpdateNothingEnters) {
    Drawn(4);
    DynCubeObj* sky = NewObj(0, 0, 0, 0, drawnType);
    CubeWorld_AddAlwaysDrawn(world, sky);
    Viewport_DrawWorld(world, 0, nullptr);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(EventQueue_FreeCount(), EVENTQUEUE_NODES);
    CubeWorld_RemoveAlwaysDrawn(world, sky);
}

TEST_F(CameraCubeTest, CameraCubeEventsAroundThePasses) {
    Drawn(0, 10.0, 5000.0f);   // its sphere holds the camera
    Drawn(15, 20.0, 5000.0f);
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter cube", "enter cube", "enter 0", "enter 15", "leave cube",
                                               "leave cube"}));
}

TEST_F(CameraCubeTest, SplitPassDrawsQueue12EarlyAndDrops13) {
    for (int q : {13, 12, 6, 5}) {
        Drawn(q);
    }
    CameraCube_SetSplitPass(1);
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 5", "enter 12", "enter 6"}));
    EXPECT_EQ(EventQueue_FreeCount(), EVENTQUEUE_NODES);
    g_log.clear();
    CameraCube_SetSplitPass(0);
    Viewport_DrawWorld(world, 1, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter 5", "enter 6", "enter 12", "enter 13"}));
}

TEST_F(CameraCubeTest, DrawDistance) {
    EXPECT_FLOAT_EQ(CameraCube_DrawDistance(1000.0f, 0.25f), 2000.0f);
    EXPECT_FLOAT_EQ(CameraCube_DrawDistance(1000.0f, 2.0f), 1000.0f);
    EXPECT_FLOAT_EQ(CameraCube_DrawDistance(10.0f, 1.0f), 70.0f);
}
