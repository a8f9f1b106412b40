// World object base types: registration and removal through the task tree,
// and the FirstPerson view offer.
#include "cubeworld_test.h"
#include "render/rendermode.h"

using QObjTest = WorldTest;

// A new object already has its default draw queue, although nothing in the test sets it.
TEST_F(QObjTest, TypesAndEvents) {
    EXPECT_TRUE(TaskType_IsA(DynCubeObj_Type, QObj_Type));
    EXPECT_STREQ(TaskEvent_GetName(QTASK_EVENT_ENTER), "Enter");
    EXPECT_STREQ(TaskEvent_GetName(QTASK_EVENT_GETCAMERATARGET), "GetCameraTarget");
    EXPECT_STREQ(TaskEvent_GetName(QObj_GetBoundingSphereEvent()), "GetObjectBoundingSphere");
    DynCubeObj* a = NewObj(0, 0, 0, 0);
    EXPECT_EQ(a->drawQueue, DYNCUBEOBJ_DEFAULT_QUEUE);
    Task_Delete(&a->obj.task);
}

// Registering files the object and its subtree; a second registration files nothing twice.
TEST_F(QObjTest, RegisterFilesSubtree) {
    DynCubeObj* parent = NewObj(1000, 1000, 1000, 5);
    // The child is created under the parent's task and its position is written straight into the
    // object. This must happen before registration, which files an object where it stands.
    DynCubeObj* child = reinterpret_cast<DynCubeObj*>(Task_Create(DynCubeObj_Type, &parent->obj.task, nullptr));
    child->obj.position = {-50000, 0, 0};
    DynCubeObjRegisterData reg{0, world, 2};
    // Only the parent is sent the event. The child gets filed because the parent's handling passes
    // the event down the tree.
    Task_SendEvent(&parent->obj.task, DynCubeObjRegister_Event, &reg);
    EXPECT_TRUE(FiledRightly(world, parent));
    EXPECT_TRUE(FiledRightly(world, child));
    int used = CubeWorld_NodesUsed(world);
    Task_SendEvent(&parent->obj.task, DynCubeObjRegister_Event, &reg);
    EXPECT_EQ(CubeWorld_NodesUsed(world), used);
    // The child stands far enough away to be filed in another cube, so a count of 2 here would
    // mean that the parent was listed twice.
    EXPECT_EQ(ListOf(parent->cube).size(), 1u);
    DynCubeObjRemoveData rem{world};
    Task_SendEvent(&parent->obj.task, DynCubeObjRemove_Event, &rem);
    EXPECT_EQ(parent->cube, nullptr);
    EXPECT_EQ(child->cube, nullptr);
    // One node is left in a world with nothing filed, so 1 means that the nodes added for both
    // objects were given back.
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1);
    Task_Delete(&parent->obj.task);
}

// An unfiled object passes the removal on to its children.
TEST_F(QObjTest, RemoveOnUnfiledObjectReachesChildren) {
    DynCubeObj* parent = NewObj(0, 0, 0, 0);
    DynCubeObj* child = reinterpret_cast<DynCubeObj*>(Task_Create(DynCubeObj_Type, &parent->obj.task, nullptr));
    child->obj.position = {300000, 0, 0};
    // Inserting the child directly, without the register event, leaves the parent unfiled while
    // the child is filed.
    CubeWorld_Insert(child, &child->obj.position, world, 0.0f);
    DynCubeObjRemoveData rem{world};
    Task_SendEvent(&parent->obj.task, DynCubeObjRemove_Event, &rem);
    EXPECT_EQ(child->cube, nullptr);
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1);
    Task_Delete(&parent->obj.task);
}

namespace {
int g_qobjHeard;
// Adds up a value from the notice instead of counting calls, so the final 4 checks the content of
// the notices as well as their number.
void Heard(QTask*, void* data) { g_qobjHeard += static_cast<FirstPersonNotice*>(data)->valueC; }
}  // namespace

TEST_F(QObjTest, FirstPersonOffers) {
    FirstPersonView view{};
    FirstPerson_ResetView(&view);
    EXPECT_EQ(view.priority, -1.0f);
    EXPECT_FLOAT_EQ(view.nearDistance, 409.6f);
    uint16_t listenerType = TaskType_Create(0, sizeof(QTask), "Listener", QTask_GetTypeID());
    TaskType_SetHandler(listenerType, FirstPerson_Event, Heard);
    QTask* listener = Task_Create(listenerType, nullptr, nullptr);
    // The listener has no parent task. It hears offers because it is in this list.
    QTaskList_Add(FirstPerson_GetListeners(), listener);
    g_qobjHeard = 0;
    Matrix33 m{};
    Vec3d p1{1, 0, 0}, p2{2, 0, 0}, p3{3, 0, 0}, p4{4, 0, 0};
    struct Offer {
        int32_t level;
        float priority;
        const Vec3d* position;
        double expectX;
    } offers[] = {
        {0, 5.0f, &p1, 1},   // first offer
        {0, 5.0f, &p2, 2},   // equal priority: the later wins
        {0, 4.0f, &p3, 2},   // lower priority: ignored
        {1, -1.0f, &p4, 4},  // higher level: priority reset first
    };
    // The view carries over between rows, so their order matters: x goes 1, 2, stays 2, then 4.
    // The last offer's priority of -1 is enough only because the higher level first puts the
    // stored 5 back to -1, and an equal priority wins.
    for (const Offer& o : offers) {
        FirstPerson_SubmitView(o.level, &view, nullptr, o.position, &m, 1.0f, 1.0f, o.priority, nullptr, 1);
        EXPECT_EQ(view.position.x, o.expectX) << o.level << " " << o.priority;
    }
    // The ignored third offer is counted too, and the listener is told of it as well.
    EXPECT_EQ(view.offers, 4);
    EXPECT_EQ(g_qobjHeard, 4);
    Task_Delete(listener);
    TaskType_Delete(listenerType);
}

namespace {
QTask* g_drawn;
int DrawObject(void* record) {
    g_drawn = static_cast<QTask*>(record);
    // Any value but 0 would do, since 0 is the answer when nothing is drawn.
    return 7;
}
}  // namespace

// The render method chosen by id gets the object; a mode without it draws nothing.
TEST_F(QObjTest, RenderMethodByTable) {
    int32_t mode = RenderMode_Create("QObjTestMode");
    int32_t method = RenderMode_CreateMethod("QObjTestDraw");
    ASSERT_GE(mode, 0);
    ASSERT_GE(method, 0);
    DynCubeObj* a = NewObj(0, 0, 0, 0);
    RenderMode_Push(mode);
    g_drawn = nullptr;
    // The method id exists, but the pushed mode has no function for it yet.
    EXPECT_EQ(QObj_CallRenderMethod(&a->obj.task, method), 0);
    EXPECT_EQ(g_drawn, nullptr);
    RenderMode_SetMethod(mode, method, DrawObject);
    EXPECT_EQ(QObj_CallRenderMethod(&a->obj.task, method), 7);
    EXPECT_EQ(g_drawn, &a->obj.task);
    // The first id past the table and the one just below it both give 0 instead of reading outside
    // it.
    EXPECT_EQ(QObj_CallRenderMethod(&a->obj.task, RENDERMODE_MAX_METHODS), 0);
    EXPECT_EQ(QObj_CallRenderMethod(&a->obj.task, -1), 0);
    // The mode is popped before it is freed, so that the current mode is never a freed one.
    RenderMode_Pop();
    RenderMode_FreeMethod(method);
    RenderMode_Free(mode);
    Task_Delete(&a->obj.task);
}
