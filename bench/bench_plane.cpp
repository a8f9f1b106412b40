// Planes: one simulation step of a jet trainer flying its recorded channels
// 300 m over a flat floor (thrust and controls, the two control surfaces,
// the engine, one batched trace of its four gears, seven surface records,
// the rigid-body step, then its eight parts run and placed: four gears, two
// tailplane halves, the canopy and the afterburner).
//
// - BM_PlaneStep: one step of the plane, in microseconds.
// - BM_CarStepReference: one step of one car of the car benchmark in the same
//   run, in microseconds: the plane's figure stands beside it.
// The program starts through its own start-up lists in a private folder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_start.h"
#include "bench_car_fleet.h"
#include "script/script_interp.h"
#include "vehicles/plane.h"
#include "world/magicobj.h"
#include "world/physicsobjtype.h"

namespace {

using benchcar::BenchCar;

constexpr float BENCHPLANE_METRE = 4096.0f;
// The plane goes back to its start this often, so that it stays in the air.
constexpr int BENCHPLANE_RESET_STEPS = 300;

BenchCar& Cars() {
    static BenchCar bench;
    return bench;
}

struct BenchPlane {
    PhysicsObjType type{};
    VehiclePhysicsBlock block{};
    Plane* plane = nullptr;
    int32_t step = 0;
    bool ok = false;

    // The sample trainer's figures (data/physicsobj/plane.qsc): 4,000 kg, seven surface records.
    explicit BenchPlane(BenchCar& cars) {
        if (!cars.ok) return;
        type.taskType = Plane_Type;
        type.mass = 4000.0f;
        type.dimensions[0] = 4.06f;
        type.dimensions[1] = 7.65f;
        type.dimensions[2] = 1.22f;
        type.parameters = &block;
        const float b[VEHICLE_COEFFICIENTS] = {700.0f, 25.0f, 0.9f, 30.0f, 0.85f, 20.0f, 0.9f, 900.0f, 0.002f, 0.01f};
        std::memcpy(block.coefficients, b, sizeof(b));
        const float m = BENCHPLANE_METRE;
        const VehicleSurface records[7] = {
            {5.5f, Vec3{0.0f, 0.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f}},
            {35.0f, Vec3{0.0f, -0.3f * m, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}},
            {4.9f, Vec3{0.0f, -5.0f * m, 0.45f * m}, Vec3{0.0f, 0.0f, 1.0f}},
            {2.45f, Vec3{4.0f * m, 5.0f * m, 0.45f * m}, Vec3{0.0f, 0.0f, 1.0f}},
            {2.45f, Vec3{-4.0f * m, 5.0f * m, 0.45f * m}, Vec3{0.0f, 0.0f, 1.0f}},
            {3.4f, Vec3{0.0f, -5.0f * m, 1.5f * m}, Vec3{1.0f, 0.0f, 0.0f}},
            {0.2f, Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}},
        };
        block.surfaceCount = 7;
        for (int i = 0; i < 7; i++) block.surfaces[i] = records[i];
        plane = Plane_FromTask(Task_Create(Plane_Type, cars.level, nullptr));
        if (plane == nullptr) return;
        PhysicsObj_SetType(&plane->vehicle.physics, &type);
        plane->vehicle.originalThrust = 0.45f;
        plane->vehicle.physics.startPosition = Vec3d{0.0, 0.0, 300.0 * BENCHPLANE_METRE};
        plane->vehicle.physics.startSpeed = Vec3{0.0f, 450.0f * PLANE_KMH_TO_UNITS, 0.0f};
        Reset();
        const char* rows[] = {"TASKTYPE_GEAR, 90, 0, 0.98, 0.1, 0.5", "TASKTYPE_GEAR, 90, 0, 0.98, 0.1, 0.5",
                              "TASKTYPE_GEAR, 90, 0, 0.98, 0.1, 0.5", "TASKTYPE_GEAR, 90, 0, 0.98, 0.1, 0.5",
                              "TASKTYPE_RUDDER, RUDDER_TAILERON_LEFT, 20", "TASKTYPE_RUDDER, RUDDER_TAILERON_RIGHT, 20",
                              "TASKTYPE_COCKPITSHIELD, 50", "TASKTYPE_AFTERBURNER"};
        const float xs[8] = {0.0f, -1.3f, 1.3f, 0.0f, -1.2f, 1.2f, 0.0f, 0.0f};
        const float ys[8] = {3.8f, -0.4f, -0.4f, -4.5f, -4.8f, -4.8f, 1.0f, -5.5f};
        for (int i = 0; i < 8; i++) {
            const std::string name = "benchpart" + std::to_string(i);
            const std::string text = "DefineMagicObj(\"" + name + "\", \"\", " + rows[i] + ");\n";
            Script_InterpretText(text.data(), int(text.size()), "benchplane.qsc");
            MagicObjDef* config = MagicObjDef_Find(name.c_str());
            if (config == nullptr) return;
            MagicObjInit init{};
            init.config = config;
            init.world = cars.world;
            init.creator = &plane->vehicle.physics.rigid.model.base.obj.task;
            init.attachId = -1;
            init.position = plane->vehicle.physics.rigid.model.base.obj.position;
            Matrix_SetIdentity(&init.orientation);
            init.definitionName = config->name;
            QTask* part = Task_Create(config->taskType, Vehicle_GetPartContainer(&plane->vehicle), &init);
            reinterpret_cast<ModelObj*>(part)->relativePosition = Vec3{xs[i] * m, ys[i] * m, -0.7f * m};
        }
        ok = true;
    }
    void Reset() {
        float channels[PLANE_CHANNELS];
        for (float& c : channels) c = PLANE_CHANNEL_NONE;
        Plane_ApplyChannels(plane, 0, channels);
    }
    // A gentle pull with the afterburner lit: the control surfaces and the flame work every step.
    void Fly() {
        if (step % BENCHPLANE_RESET_STEPS == 0) Reset();
        float channels[PLANE_CHANNELS] = {-0.2f, 0.1f, 0.0f, 0.95f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        Plane_ApplyChannels(plane, 1, channels);
        step++;
    }
};

BenchPlane& Planes() {
    static BenchPlane bench(Cars());
    return bench;
}

void BM_PlaneStep(benchmark::State& state) {
    BenchPlane& b = Planes();
    if (!b.ok) {
        state.SkipWithError("the plane benchmark could not start");
        return;
    }
    for (auto _ : state) b.Fly();
    state.counters["speed_km_per_h"] = b.plane->vehicle.physics.body.speed / PLANE_KMH_TO_UNITS;
}
BENCHMARK(BM_PlaneStep)->Unit(benchmark::kMicrosecond);

void BM_CarStepReference(benchmark::State& state) {
    BenchCar& b = Cars();
    if (!b.ok) {
        state.SkipWithError("the car benchmark could not start");
        return;
    }
    for (auto _ : state) b.Drive(1);
}
BENCHMARK(BM_CarStepReference)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
