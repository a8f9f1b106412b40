// Effects, projectiles and pickups made away from any level (a tool, or a
// shot or throw while a level is torn down): nothing would ever run such a
// task or free it, so none is made and no reference is held.
#include <cstring>

#include "../humans/human_test_support.h"
#include "core/core.h"
#include "core/qtask.h"
#include "weapons/flashbang.h"
#include "weapons/gunpickup.h"
#include "weapons/impactgrenade.h"
#include "weapons/weapontype.h"
#include "world/simpoint.h"

namespace {

struct OrphanCase {
    const char* what;
    QTask* (*make)();
};

QTask* OrphanFlash() {
    const Vec3d at{4096.0, 4096.0, 0.0};
    return FlashBang_Spawn(&at, nullptr, 20480.0f, 20480.0f, 1);
}

QTask* OrphanGrenade() {
    const Vec3d at{4096.0, 4096.0, 8192.0};
    const Vec3 velocity{0.0f, 800.0f, 0.0f};
    return ImpactGrenade_Create(nullptr, nullptr, nullptr, nullptr, &at, nullptr, &velocity, "", 20480.0f, 100.0f);
}

QTask* OrphanFragments() {
    const Vec3 spin{0.1f, 0.2f, 0.3f};
    SimpointObjContainer* container = SimpointObjContainer_Create("1009_01_1", 60, nullptr, 0.9f, 1.0f, 1.0f, &spin, 1);
    return container != nullptr ? &container->task : nullptr;
}

QTask* OrphanPickup() {
    static WeaponType weapon{};
    std::strcpy(weapon.weaponId, "mp5");
    GunPickupRequest request{};
    request.weaponType = &weapon;
    request.position = Vec3d{4096.0, 4096.0, 4096.0};
    request.orientation.m[0] = request.orientation.m[4] = request.orientation.m[8] = 1.0f;
    request.falling = 1;
    request.clip = 30;
    return GunPickup_Create(&request);
}

TEST(EffectsWithoutLevelTest, NothingIsMadeWithoutAParentToRunIt) {
    ASSERT_EQ(Level_GetCurrent(), nullptr);
    ASSERT_EQ(Core_GetEffectsParent(), nullptr);
    const OrphanCase cases[] = {
        {"flashbang", OrphanFlash},
        {"impact grenade", OrphanGrenade},
        {"fragment container", OrphanFragments},
        {"weapon pickup", OrphanPickup},
    };
    for (const OrphanCase& c : cases) {
        const int tasks = Task_GetCount();
        const int refs = QTaskRef_GetLiveCount();
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(c.make(), nullptr) << c.what;
        }
        EXPECT_EQ(Task_GetCount(), tasks) << c.what;
        EXPECT_EQ(QTaskRef_GetLiveCount(), refs) << c.what;
    }
}

}  // namespace
