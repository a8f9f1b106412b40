// Helicopters: one simulation step of a helicopter of 1,450 kg hovering at
// full thrust with a slight forward cyclic, as its AnimTask steps it: its
// main and tail rotors (lift, counter-torque, rotor angle), the thrust and
// control smoothing, the three control torques, the banking turn, the
// batched trace of its two wheels, three drag surfaces and the rigid-body
// step.
//
// - BM_HeliStep: one step of one helicopter, in microseconds.
// - The car benchmarks of bench_car.cpp run in the same programme over the
//   same floor and world (BM_CarStep is the reference figure).
// The program starts through its own start-up lists in a private folder
// (the car benchmark's).
#include "bench_car.cpp"  // NOLINT: the car's benchmarks and main run beside the helicopter's

#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"

namespace {

// The helicopter goes back to its start this often.
constexpr int BENCHHELI_RESET_STEPS = 600;

struct BenchHeli {
    PhysicsObjType type{};
    HeliPhysicsBlock block{};
    PhysicsObjType rotorTypes[2]{};
    RotorPhysicsBlock rotorBlocks[2]{};
    Heli* heli = nullptr;
    int32_t step = 0;
    bool ok = false;

    BenchHeli() {
        BenchCar& cars = Bench();
        if (!cars.ok) return;
        // The sample helicopter's figures (data/physicsobj/heli.qsc).
        type.taskType = Heli_Type;
        type.mass = 1450.0f;
        type.dimensions[0] = 1.5f;
        type.dimensions[1] = 5.0f;
        type.dimensions[2] = 2.0f;
        type.parameters = &block;
        const float b[10] = {1.0f, 86.0f, 0.9f, 60.0f, 0.9f, 81.0f, 0.9f, 0.0f, 0.0133f, 0.00267f};
        for (int i = 0; i < 10; i++) block.vehicle.coefficients[i] = b[i];
        block.vehicle.surfaceCount = 3;
        block.vehicle.surfaces[0] = VehicleSurface{0.50f, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
        block.vehicle.surfaces[1] = VehicleSurface{3.66f, {0.0f, -6144.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
        block.vehicle.surfaces[2] = VehicleSurface{2.74f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        for (int i = 0; i < 2; i++) {
            rotorTypes[i].taskType = Rotor_Type;
            rotorTypes[i].parameters = &rotorBlocks[i];
            rotorBlocks[i] = RotorPhysicsBlock{uint8_t(i == 0), uint8_t(i == 1), i == 0 ? 0.1047f : 0.0698f,
                                               3.14159265f, 2, "rotor"};
        }
        // The live-vehicle list holds 16 and the car benchmark fills it: the helicopter takes
        // the last car's place there (no step reads the list).
        Vehicle_RemoveLive(&cars.cars.back()->vehicle);
        heli = Heli_FromTask(Task_Create(Heli_Type, cars.level, nullptr));
        if (heli == nullptr) return;
        Heli_ApplyType(heli, &type);
        QTask* self = &heli->vehicle.physics.rigid.model.base.obj.task;
        QTask* parts = Vehicle_GetPartContainer(&heli->vehicle);
        if (parts == nullptr) return;
        // Two rotors and two wheels, as the model's magic objects would make them.
        const struct {
            uint16_t type;
            Vec3 at;
        } rows[] = {{Rotor_Type, {0.0f, 819.2f, 5324.8f}},
                    {Rotor_Type, {-491.5f, -24576.0f, 4096.0f}},
                    {HeliWheel_Type, {-4096.0f, -1228.8f, -5324.8f}},
                    {HeliWheel_Type, {4096.0f, -1228.8f, -5324.8f}}};
        static HeliWheelParameters wheel{1024.0f, 614.4f};
        int rotor = 0;
        for (const auto& row : rows) {
            MagicObjInit init{};
            init.creator = self;
            init.world = cars.world;
            init.attachId = -1;
            Matrix_SetIdentity(&init.orientation);
            QTask* part = Task_Create(row.type, parts, &init);
            if (part == nullptr) return;
            MagicObj* magic = reinterpret_cast<MagicObj*>(part);
            magic->rigid.model.relativePosition = row.at;
            if (row.type == Rotor_Type) reinterpret_cast<Rotor*>(part)->type = &rotorTypes[rotor++];
            if (row.type == HeliWheel_Type) magic->parameters = &wheel;
        }
        Reset();
        ok = true;
    }
    // 20 m above the floor, level, at full thrust.
    void Reset() {
        PhysicsObj& body = heli->vehicle.physics;
        PhysicsBody_ClearMotion(&body.body);
        Matrix_SetIdentity(&body.rigid.model.orientation);
        Vec3d& at = body.rigid.model.base.obj.position;
        at = Vec3d{0.0, -100.0 * BENCHCAR_METRE, 20.0 * BENCHCAR_METRE};
        CubeWorld_Move(&at, &body.rigid.model.base, Bench().world, 40960.0f);
        heli->vehicle.vRealThrust = heli->vehicle.vIdealThrust = 1.0f;
    }
    void Fly() {
        if (step % BENCHHELI_RESET_STEPS == 0) Reset();
        float channels[ANIMTASK_CHANNELS] = {0.05f, 0.0f, 0.0f, 1.0f, -2.0f};
        Heli_ApplyChannels(heli, 1, channels);
        step++;
    }
};

BenchHeli& HeliBench() {
    static BenchHeli bench;
    return bench;
}

void BM_HeliStep(benchmark::State& state) {
    BenchHeli& b = HeliBench();
    if (!b.ok) {
        state.SkipWithError("the helicopter benchmark could not start");
        return;
    }
    for (auto _ : state) b.Fly();
    state.counters["speed_m_per_s"] = b.heli->vehicle.physics.body.speed * 30.0 / BENCHCAR_METRE;
}
BENCHMARK(BM_HeliStep)->Unit(benchmark::kMicrosecond);

}  // namespace
