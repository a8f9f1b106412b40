// The car fleet of the car benchmark on a flat floor, shared with the
// benchmarks that state their figures beside one car step: 16 mid-sized cars
// with four sprung wheels, driven at half thrust with a little steering as
// their AnimTask steps them. The program starts through its own start-up
// lists in a private folder.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench_floor.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "game/game.h"
#include "player_world.h"
#include "vehicles/car.h"
#include "vehicles/cardrive.h"
#include "world/animtask.h"
#include "world/cubeworld.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace benchcar {

constexpr double BENCHCAR_METRE = 4096.0;
constexpr int BENCHCAR_FLEET = 16;
// The cars go back to their start this often, so that they stay on the floor.
constexpr int BENCHCAR_RESET_STEPS = 600;

struct BenchCar {
    std::filesystem::path oldDir, dir;
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    uint16_t floorType = QTASK_TYPE_UNDEFINED;
    DynCubeObj* floor = nullptr;
    PhysicsObjType type{};
    CarPhysicsBlock block{};
    std::vector<Car*> cars;
    int32_t step = 0;
    uint32_t offset = 0;
    bool ok = false;

    BenchCar() {
        oldDir = std::filesystem::current_path();
        dir = tv::BenchPlayerWorld_EnterFolder("tv_bench_car", {"weapons", "common", "material"});
        if (dir.empty()) return;
        tv::Engine_StartProfile(APP_PROFILE_TOOL);
        FlowClock_Attach(&step, &offset);
        world = CubeWorld_Create(256);
        Game_SetCurrentWorld(world);
        level = Level_Create(nullptr);
        floorType = TaskType_Create(0, sizeof(DynCubeObj), "BenchCarFloor", QTask_GetTypeID());
        TaskType_SetHandler(floorType, QTASK_EVENT_TRACELINES, tv::BenchFloor_Trace);
        TaskType_SetHandler(floorType, QTASK_EVENT_GETNEXTZ, tv::BenchFloor_Trace);
        TaskType_SetFlags(floorType, RIGIDOBJ_CLASS_FLAG);
        floor = reinterpret_cast<DynCubeObj*>(Task_Create(floorType, level, nullptr));
        const Vec3d centre{0.0, 0.0, 0.0};
        CubeWorld_Insert(floor, &centre, world, 4.0e6f);
        // A mid-sized car: 1,300 kg, 1.8 x 4.4 x 1.4 m, front wheels steer,
        // rear wheels drive, 0.25 m of suspension.
        type.taskType = Car_Type;
        type.mass = 1300.0f;
        type.dimensions[0] = 1.8f;
        type.dimensions[1] = 4.4f;
        type.dimensions[2] = 1.4f;
        type.contactCount = 4;
        for (int i = 0; i < 4; i++) type.contacts[i] = PhysicsContactDef{-1, i % 2, 0, 0.0f, 1.0f, 0.05f};
        type.parameters = &block;
        block.vehicle.coefficients[CARDRIVE_COEF_STEERING_SMOOTHING] = 0.8f;
        block.vehicle.coefficients[CARDRIVE_COEF_DRIVE_FACTOR] = 40.0f;
        block.vehicle.coefficients[CARDRIVE_COEF_THRUST_SMOOTHING] = 0.9f;
        block.wheelCount = 4;
        for (int i = 0; i < 4; i++) {
            const bool front = i < 2;
            block.wheels[i] = CarWheelEntry{uint8_t(front), uint8_t(!front), front ? 30.0f : 0.0f, i,
                                            float(0.25 * BENCHCAR_METRE), 0.5f};
        }
        for (int i = 0; i < BENCHCAR_FLEET; i++) {
            Car* car = Car_FromTask(Task_Create(Car_Type, level, nullptr));
            if (car == nullptr) return;
            cars.push_back(car);
        }
        for (int i = 0; i < BENCHCAR_FLEET; i++) Reset(i);
        ok = true;
    }
    ~BenchCar() {
        if (level != nullptr) Task_Delete(level);
        Game_SetCurrentWorld(nullptr);
        if (world != nullptr) CubeWorld_Free(world);
        FlowClock_Attach(nullptr, nullptr);
        TaskType_DeleteAndClear(&floorType);
        tv::Engine_StopProfile(APP_PROFILE_TOOL);
        std::filesystem::current_path(oldDir);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // Car i at its start, 10 m from the next, standing on its springs.
    void Reset(int i) {
        Car* car = cars[size_t(i)];
        Car_ApplyType(car, &type);
        PhysicsObj& body = car->vehicle.physics;
        const float xs[4] = {-3072.0f, 3072.0f, -3072.0f, 3072.0f};
        const float ys[4] = {5324.8f, 5324.8f, -5324.8f, -5324.8f};
        for (int c = 0; c < 4; c++) body.contacts[c].localPosition = Vec3{xs[c], ys[c], 0.0f};
        PhysicsBody_ClearMotion(&body.body);
        Matrix_SetIdentity(&body.rigid.model.orientation);
        Vec3d& at = body.rigid.model.base.obj.position;
        at = Vec3d{10.0 * BENCHCAR_METRE * i, 0.0, -0.125 * BENCHCAR_METRE};
        CubeWorld_Move(&at, &body.rigid.model.base, world, Car_GetRadius(car));
    }
    void Drive(int count) {
        if (step % BENCHCAR_RESET_STEPS == 0) {
            for (int i = 0; i < count; i++) Reset(i);
        }
        for (int i = 0; i < count; i++) {
            float channels[ANIMTASK_CHANNELS] = {0.2f, 0.5f, -1.0f, -1.0f, -1.0f};
            Car_ApplyChannels(cars[size_t(i)], 1, channels);
        }
        step++;
    }
};

}  // namespace benchcar
