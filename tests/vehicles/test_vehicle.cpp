// The Vehicle base type: the abstract handlers, the control state and the
// part container a concrete type's Create gets, filing in the world once,
// the keyframe record taken back bit for bit, the live-vehicle list's room,
// the vehicle criterion of trigger areas, and a vehicle without a physics
// type that stays put with one warning.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/param.h"
#include "game/game.h"
#include "objects/areaactivate.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "vehicles/vehicle.h"
#include "world/animtask.h"
#include "world/magicobjcontainer.h"
#include "world/physicsbody.h"
#include "world/tagitem.h"

namespace {

constexpr double VEHICLETEST_METRE = 4096.0;

// A concrete vehicle as the real ones are made: its own Create, Run and Delete.
struct VehicleTestObject {
    Vehicle vehicle;
    int32_t steps;
};

uint16_t& VehicleTest_Type() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}

void VehicleTest_Create(QTask* task, void*) {
    VehicleTestObject* object = reinterpret_cast<VehicleTestObject*>(task);
    RigidObj_Reset(&object->vehicle.physics.rigid, Game_GetCurrentWorld());
    object->vehicle.originalThrust = 0.75f;
    Vehicle_InitBase(&object->vehicle);
    object->steps = 0;
}

void VehicleTest_Run(QTask* task, void*) {
    VehicleTestObject* object = reinterpret_cast<VehicleTestObject*>(task);
    if (Vehicle_CanStep(&object->vehicle)) object->steps++;
}

void VehicleTest_Delete(QTask* task, void*) {
    VehicleTestObject* object = reinterpret_cast<VehicleTestObject*>(task);
    Vehicle_RemoveLive(&object->vehicle);
    Vehicle_DeleteParts(&object->vehicle);
    ModelObj& model = object->vehicle.physics.rigid.model;
    if (DynCubeObj_IsFiled(&model.base) && model.world != nullptr) CubeWorld_Remove(model.world, &model.base);
    PhysicsBody_FreeForces(&object->vehicle.physics.body);
}

class VehicleTest : public htest::HumanTest {
protected:
    void SetUp() override {
        htest::HumanTest::SetUp();
        if (VehicleTest_Type() == QTASK_TYPE_UNDEFINED) {
            VehicleTest_Type() =
                TaskType_Create(0, int32_t(sizeof(VehicleTestObject)), "VehicleTestObject", Vehicle_GetTypeID());
            TaskType_SetHandler(VehicleTest_Type(), QTASK_EVENT_CREATE, VehicleTest_Create);
            TaskType_SetHandlerNoArg(VehicleTest_Type(), QTASK_EVENT_RUN, VehicleTest_Run);
            TaskType_SetHandlerNoArg(VehicleTest_Type(), QTASK_EVENT_DELETE, VehicleTest_Delete);
        }
        tv::CapturedReports().warnings.clear();
    }
    void TearDown() override {
        htest::HumanTest::TearDown();
        TaskType_DeleteAndClear(&VehicleTest_Type());
    }
    VehicleTestObject* Make(double x = 0.0, double y = 0.0, double z = 0.0) {
        QTask* task = Task_Create(VehicleTest_Type(), level_, nullptr);
        VehicleTestObject* object = reinterpret_cast<VehicleTestObject*>(task);
        object->vehicle.physics.rigid.model.base.obj.position = Vec3d{x, y, z};
        return object;
    }
    static QTask* TaskOf(VehicleTestObject* object) { return &object->vehicle.physics.rigid.model.base.obj.task; }
    static int Children(QTask* task) {
        int n = 0;
        for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) n++;
        return n;
    }
};

// Vehicle itself cannot be made, run or deleted: each is fatal with its own text.
TEST_F(VehicleTest, TheAbstractHandlersAreFatal) {
    struct Case {
        int event;
        const char* text;
    } cases[] = {{QTASK_EVENT_CREATE, "Vehicle create handler must be overloaded"},
                 {QTASK_EVENT_RUN, "Vehicle run handler must be overloaded"},
                 {QTASK_EVENT_DELETE, "Vehicle delete handler must be overloaded"}};
    for (const Case& c : cases) {
        QTaskHandler handler = QTask_GetHandler(uint16_t(c.event), Vehicle_GetTypeID());
        ASSERT_NE(handler, nullptr) << c.text;
        EXPECT_FATAL(handler(nullptr, nullptr), c.text);
    }
    // A derived type inherits what it does not replace.
    EXPECT_NE(QTask_GetHandler(QTASK_EVENT_CREATE, VehicleTest_Type()), QTask_GetHandler(QTASK_EVENT_CREATE, Vehicle_GetTypeID()));
    EXPECT_EQ(QTask_GetHandler(QTASK_EVENT_GETCAMERATARGET, VehicleTest_Type()),
              QTask_GetHandler(QTASK_EVENT_GETCAMERATARGET, Vehicle_GetTypeID()));
    // A vehicle never follows a parent object, though model objects do.
    EXPECT_NE(QTask_GetHandler(UpdateAttachment_Event, ModelObj_GetTypeID()), nullptr);
    EXPECT_EQ(QTask_GetHandler(UpdateAttachment_Event, VehicleTest_Type()), nullptr);
}

// The common Create: the control state cleared, the starting thrust kept, an
// empty part container owned by the vehicle for a model without parts.
TEST_F(VehicleTest, InitBaseClearsTheControlsAndMakesThePartContainer) {
    VehicleTestObject* object = Make();
    Vehicle& v = object->vehicle;
    EXPECT_EQ(v.vRealThrust, 0.0f);
    EXPECT_EQ(v.vIdealThrust, 0.0f);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(v.controls[i], 0.0f) << i;
        EXPECT_EQ(v.controlTargets[i], 0.0f) << i;
    }
    EXPECT_EQ(v.brake, 0);
    EXPECT_FLOAT_EQ(v.originalThrust, 0.75f);
    QTask* container = Vehicle_GetPartContainer(&v);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->type, MagicObjContainer_Type);
    EXPECT_EQ(reinterpret_cast<MagicObjContainer*>(container)->owner, TaskOf(object));
    EXPECT_EQ(Children(container), 0);
    EXPECT_EQ(Vehicle_IsVehicle(TaskOf(object)), 1);
    EXPECT_EQ(Vehicle_IsVehicle(level_), 0);
    EXPECT_EQ(v.physics.type, nullptr);
}

// Filing twice files once; taking out an unfiled vehicle does nothing.
TEST_F(VehicleTest, FilingInTheWorldHappensOnce) {
    VehicleTestObject* object = Make(10.0 * VEHICLETEST_METRE, 0.0, 0.0);
    DynCubeObj* base = &object->vehicle.physics.rigid.model.base;
    DynCubeObjRemoveData remove{world_};
    Task_SendEvent(TaskOf(object), DynCubeObjRemove_Event, &remove);
    EXPECT_FALSE(DynCubeObj_IsFiled(base));
    DynCubeObjRegisterData add{0, world_, 0};
    Task_SendEvent(TaskOf(object), DynCubeObjRegister_Event, &add);
    ASSERT_TRUE(DynCubeObj_IsFiled(base));
    CubeNode* cube = base->cube;
    Task_SendEvent(TaskOf(object), DynCubeObjRegister_Event, &add);
    EXPECT_EQ(base->cube, cube);
    Task_SendEvent(TaskOf(object), DynCubeObjRemove_Event, &remove);
    EXPECT_FALSE(DynCubeObj_IsFiled(base));
}

// The keyframe record: velocity, orientation, thrusts and controls come back
// bit for bit; the position stays where the vehicle is and is handed back
// through the record's pointer instead.
TEST_F(VehicleTest, AKeyframeIsTakenBackBitForBit) {
    VehicleTestObject* object = Make(1.5, -2.25, 3.125);
    Vehicle& v = object->vehicle;
    const Vec3 velocity{-0.0f, 123.456f, 1.0e-40f};  // a negative zero and a subnormal survive unchanged
    const Matrix33 orientation{{0.36f, 0.48f, -0.8f, -0.8f, 0.6f, 0.0f, 0.48f, 0.64f, 0.6f}, 7};
    v.physics.body.velocity = velocity;
    v.physics.rigid.model.orientation = orientation;
    v.vRealThrust = 0.3f;
    v.vIdealThrust = -1.0f;
    const float controls[3] = {0.1f, -0.2f, 0.333333f};
    const float targets[3] = {-0.0f, 0.5f, -0.75f};
    for (int i = 0; i < 3; i++) {
        v.controls[i] = controls[i];
        v.controlTargets[i] = targets[i];
    }
    AnimKeyframeSize size{0};
    Task_SendEvent(TaskOf(object), AnimTask_GetKeyframeSizeEvent(), &size);
    EXPECT_EQ(size.size, int32_t(sizeof(VehicleKeyframe)));
    std::vector<uint8_t> buffer(sizeof(VehicleKeyframe) + 8, 0xAB);
    Vec3d copied{0.0, 0.0, 0.0};
    AnimSaveKeyframe save{buffer.data(), 0, &copied, 0, 0};
    Task_SendEvent(TaskOf(object), AnimTask_GetSaveKeyframeEvent(), &save);
    EXPECT_EQ(save.destination, buffer.data() + sizeof(VehicleKeyframe)) << "the next level writes after the record";
    EXPECT_EQ(buffer[sizeof(VehicleKeyframe)], 0xAB) << "nothing written past the record";
    EXPECT_EQ(copied.x, 1.5);
    EXPECT_EQ(copied.y, -2.25);
    EXPECT_EQ(copied.z, 3.125);

    // Everything changes, then the record is taken back.
    v.physics.body.velocity = {9.0f, 9.0f, 9.0f};
    Matrix_SetIdentity(&v.physics.rigid.model.orientation);
    v.vRealThrust = v.vIdealThrust = 0.9f;
    for (int i = 0; i < 3; i++) v.controls[i] = v.controlTargets[i] = 0.9f;
    v.physics.rigid.model.base.obj.position = Vec3d{100.0, 200.0, 300.0};
    VehicleKeyframe record;
    std::memcpy(&record, buffer.data(), sizeof(record));
    Vehicle_RestoreKeyframe(&record, &v);

    EXPECT_EQ(std::memcmp(&v.physics.body.velocity, &velocity, sizeof(velocity)), 0);
    EXPECT_EQ(std::memcmp(&v.physics.rigid.model.orientation, &orientation, sizeof(orientation)), 0);
    const float realThrust = 0.3f, idealThrust = -1.0f;
    EXPECT_EQ(std::memcmp(&v.vRealThrust, &realThrust, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&v.vIdealThrust, &idealThrust, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(v.controls, controls, sizeof(controls)), 0);
    EXPECT_EQ(std::memcmp(v.controlTargets, targets, sizeof(targets)), 0);
    EXPECT_TRUE(std::signbit(v.controlTargets[0]));
    EXPECT_EQ(v.physics.rigid.model.base.obj.position.x, 100.0) << "the caller moves the vehicle itself";
}

// The list holds 16 vehicles; the seventeenth is fatal.
TEST_F(VehicleTest, TheSeventeenthLiveVehicleIsFatal) {
    QTaskList* list = Vehicle_GetLiveList();
    ASSERT_NE(list, nullptr);
    const int before = list->count;
    ASSERT_EQ(before, 0);
    std::vector<VehicleTestObject*> vehicles;
    for (int i = 0; i < VEHICLE_LIVE_CAPACITY + 1; i++) vehicles.push_back(Make());
    for (int i = 0; i < VEHICLE_LIVE_CAPACITY; i++) Vehicle_AddLive(&vehicles[i]->vehicle);
    EXPECT_EQ(list->count, 16);
    EXPECT_FATAL(Vehicle_AddLive(&vehicles[16]->vehicle), "QTaskList is full");
    for (VehicleTestObject* v : vehicles) Task_Delete(TaskOf(v));
    EXPECT_EQ(list->count, 0) << "a deleted vehicle leaves the list";
}

// "CRITERIA_VEHICLE" counts the live vehicles inside an area; none without vehicles.
TEST_F(VehicleTest, TheVehicleCriterionCountsTheVehiclesInAnArea) {
    const uint32_t bit = Vehicle_GetCriteriaBit();
    ASSERT_NE(bit, 0u);
    EXPECT_EQ(uint32_t(htest::Constant("CRITERIA_VEHICLE")), bit);
    int slot = 0;
    while (!(bit & (1u << slot))) slot++;
    EXPECT_EQ(AreaActivate_GetCriteriaTest(slot), &Vehicle_CriteriaTest);

    // A 4 m cube around (0, 0, 0).
    QTask* areaTask = Task_Create(AreaActivate_Type, level_, nullptr);
    AreaActivate* area = AreaActivate_FromTask(areaTask);
    area->position = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&area->orientation);
    area->dimensions = Vec3{float(4.0 * VEHICLETEST_METRE), float(4.0 * VEHICLETEST_METRE), float(4.0 * VEHICLETEST_METRE)};
    Task_SendEvent(areaTask, Param_GetUpdateInternalDataEvent(), nullptr);
    auto count = [&]() {
        AreaActivateCount record{};
        record.area = areaTask;
        record.criteriaMask = bit;
        return Vehicle_CriteriaTest(areaTask, &record);
    };
    EXPECT_EQ(count(), 0) << "no vehicles";
    struct Place {
        double x;
        bool live;
    } places[] = {{0.0, true}, {1.5 * VEHICLETEST_METRE, true}, {2.0 * VEHICLETEST_METRE, true},
                  {2.5 * VEHICLETEST_METRE, true}, {0.5 * VEHICLETEST_METRE, false}};
    for (const Place& p : places) {
        VehicleTestObject* v = Make(p.x, 0.0, 0.0);
        if (p.live) Vehicle_AddLive(&v->vehicle);
    }
    // Inside: the centre, 1.5 m and the face at 2 m; outside: 2.5 m; a vehicle not in the list never counts.
    EXPECT_EQ(count(), 3);
    // The same count through the area's own step, its criteria given by the script constant.
    const char* text = "CRITERIA_VEHICLE";
    ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), &area->criteriaText, &text);
    Task_SendEvent(areaTask, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(AreaActivate_GetCriteriaMask(areaTask), bit);
    RunStep();
    EXPECT_EQ(AreaActivate_GetActive(areaTask), 3);
}

// Without a physics-object type a vehicle does not step, and says so once.
TEST_F(VehicleTest, AVehicleWithoutAPhysicsTypeDoesNotStepAndWarnsOnce) {
    VehicleTestObject* object = Make();
    for (int i = 0; i < 3; i++) RunStep();
    EXPECT_EQ(object->steps, 0);
    int warnings = 0;
    for (const std::string& w : tv::CapturedReports().warnings) {
        if (w.find("no physics object type") != std::string::npos) warnings++;
    }
    EXPECT_EQ(warnings, 1);
}

// The camera target: position, velocity, orientation and the largest scale
// times the model's radius (1 without a model); no description.
TEST_F(VehicleTest, TheCameraTarget) {
    VehicleTestObject* object = Make(4.0, 5.0, 6.0);
    object->vehicle.physics.rigid.model.scale = Vec3{1.0f, 3.5f, 2.0f};
    object->vehicle.physics.body.velocity = Vec3{1.0f, 2.0f, 3.0f};
    char text[32] = "unchanged";
    CameraTargetRecord record{};
    record.name = text;
    Task_SendEvent(TaskOf(object), QTASK_EVENT_GETCAMERATARGET, &record);
    EXPECT_EQ(record.position.y, 5.0);
    EXPECT_FLOAT_EQ(record.radius, 3.5f);
    EXPECT_EQ(record.name, nullptr);
    Vec3 velocity;
    std::memcpy(&velocity, record.words, sizeof(velocity));
    EXPECT_EQ(velocity.z, 3.0f);
    // It collides with everything but itself.
    CollisionQuery query{};
    query.asking = TaskOf(object);
    Task_SendEvent(TaskOf(object), QTASK_EVENT_COLLISIONEVAL, &query);
    EXPECT_EQ(query.collides, 0);
    query.asking = level_;
    Task_SendEvent(TaskOf(object), QTASK_EVENT_COLLISIONEVAL, &query);
    EXPECT_EQ(query.collides, 1);
}

}  // namespace
