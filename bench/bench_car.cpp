// Car driving: one simulation step of cars with four sprung wheels on a flat
// floor, driven at half thrust with a little steering, as their AnimTask
// steps them (smoothing, one batched wheel trace, springs, drive and tyre
// forces, the rigid-body step).
//
// - BM_CarStep: one step of one car, in microseconds.
// - BM_CarStep16: one step of 16 cars (the live-vehicle list's capacity), in
//   microseconds; its share of the 33 ms simulation step is the figure.
// - BM_CarBodyStepReference: the same car's rigid body stepped alone
//   (PhysicsObj_Step with the car's gravity and damping, its wheel contacts
//   left out of the world collision as the car leaves them, no wheel trace
//   and no wheel forces), in microseconds: what the wheels add is the
//   difference.
// The program starts through its own start-up lists in a private folder.
#include <benchmark/benchmark.h>

#include "bench_start.h"
#include "bench_car_fleet.h"

namespace {

using benchcar::BenchCar;
using benchcar::BENCHCAR_FLEET;
using benchcar::BENCHCAR_METRE;
using benchcar::BENCHCAR_RESET_STEPS;

BenchCar& Bench() {
    static BenchCar bench;
    return bench;
}

void BM_CarStep(benchmark::State& state) {
    BenchCar& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the car benchmark could not start");
        return;
    }
    for (auto _ : state) b.Drive(1);
    state.counters["speed_m_per_s"] = b.cars[0]->vehicle.physics.body.speed * 30.0 / BENCHCAR_METRE;
}
BENCHMARK(BM_CarStep)->Unit(benchmark::kMicrosecond);

void BM_CarStep16(benchmark::State& state) {
    BenchCar& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the car benchmark could not start");
        return;
    }
    for (auto _ : state) b.Drive(BENCHCAR_FLEET);
}
BENCHMARK(BM_CarStep16)->Unit(benchmark::kMicrosecond);

void BM_CarBodyStepReference(benchmark::State& state) {
    BenchCar& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the car benchmark could not start");
        return;
    }
    Car* car = b.cars[0];
    PhysicsObj& body = car->vehicle.physics;
    for (auto _ : state) {
        if (b.step % BENCHCAR_RESET_STEPS == 0) {
            b.Reset(0);
            for (int c = 0; c < body.contactCount; c++) body.contacts[c].enabled = 0;
        }
        CollisionQuery query{0, &body.rigid.model.base.obj.task};
        PhysicsObj_Step(&body, CARDRIVE_GRAVITY, CARDRIVE_LINEAR_DAMPING, CARDRIVE_ANGULAR_DAMPING, b.world,
                        QTASK_EVENT_COLLISIONEVAL, &query);
        b.step++;
    }
}
BENCHMARK(BM_CarBodyStepReference)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
