// The human natives suites run in the program's tool start-up with the
// small weapon and ammunition definitions of the weapon handler suites,
// started once for the whole program.
#include "../weaponhandler/weapon_test_support.h"

static ::testing::Environment* const humannatives_env =
    ::testing::AddGlobalTestEnvironment(new wtest::WeaponEnvironment);
