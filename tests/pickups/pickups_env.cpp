// The pickup suites run in the program's tool start-up with the sample
// weapon definitions and the "common" model package, started once.
#include "../humans/human_test_support.h"

static ::testing::Environment* const pickups_env = ::testing::AddGlobalTestEnvironment(new htest::HumanEnvironment);
