// The vehicle suites' program: the start-up once, in a game folder with the
// sample weapons and the common model package (tests/humans' environment),
// so that every suite here places its vehicles in a Level of a fresh world.
#include "../humans/human_test_support.h"

namespace {
::testing::Environment* const vehicles_env = ::testing::AddGlobalTestEnvironment(new htest::HumanEnvironment);
}  // namespace
