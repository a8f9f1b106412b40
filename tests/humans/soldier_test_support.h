// Test support for the soldier suites: one HumanSoldier in a small level (a
// floor at z 0), with a HumanAI child as its brain, driven step by step by
// writing the brain's channels. Builds on the human suites' start-up and
// level fixture (human_test_support.h).
#pragma once

#include <initializer_list>
#include <utility>

#include "ai/humanai.h"
#include "human_test_support.h"
#include "humans/humansoldier.h"
#include "weapons/weaponinventory.h"

namespace stest {

using Channel = std::pair<int, float>;

// A soldier "velko_1" at the origin standing on a floor at z 0, team 1, with
// level id 2 and a brain of AI type 0, filed in the world; the damage block
// as a level load leaves it (limit 1, the multipliers of a unit hit table).
class SoldierTest : public htest::HumanTest {
protected:
    void SetUp() override {
        htest::HumanTest::SetUp();
        surfaces_ = {htest::TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0}};
        tv::CapturedReports() = tv::Reports{};
        soldier_ = MakeSoldier(0.0, 0.0, 0.0, 0.0f, "velko_1", 2);
        brain_ = HumanAI_FromTask(soldier_->human.pHumanAI);
    }
    void TearDown() override {
        soldier_ = nullptr;
        brain_ = nullptr;
        htest::HumanTest::TearDown();
    }

    // A soldier under the level with its brain, at x, y, z (world units), heading
    // gamma, with a level id when one is given (a saved state names it by it).
    HumanSoldier* MakeSoldier(double x, double y, double z, float gamma = 0.0f, const char* model = "velko_1",
                              int levelId = -1) {
        QTask* task = Task_Create(HumanSoldier_GetTypeID(), level_, nullptr);
        if (levelId >= 0) LevelQTaskID_Define(task, levelId);
        HumanSoldier* s = reinterpret_cast<HumanSoldier*>(task);
        Human* h = &s->human;
        std::snprintf(h->Model, sizeof(h->Model), "%s", model);
        h->Position = Vec3d{x, y, z};
        h->Gamma = gamma;
        h->Team = HUMAN_TEAM_BAD;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        QTask* brain = Task_Create(HumanAI_Type, task, nullptr);
        Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
        h->damage.maxDamage = 1.0f;
        h->damage.hitTable = &UnitHitTable();
        HumanHit_Reset(&h->damage);
        h->isInWorld = 1;
        return s;
    }

    // A hit table whose every multiplier is 1.
    static const HumanHitTable& UnitHitTable() {
        static HumanHitTable table = [] {
            HumanHitTable t{};
            for (int p = 0; p < HUMANBODYPART_COUNT; p++) t.rows[p].multiplier = 1.0f;
            return t;
        }();
        return table;
    }

    QTask* Task() { return &soldier_->human.bone.model.base.obj.task; }
    Human* H() { return &soldier_->human; }
    int32_t Kind() const { return soldier_->human.State.nStateState; }
    uint32_t Signals() const { return static_cast<uint32_t>(soldier_->human.State.bStateSignal); }

    // Gives the soldier a weapon by its id name and draws it.
    void Arm(const char* weaponId = "WEAPON_ID_RIFLE") {
        WeaponHandler* handler = soldier_->human.pWeaponHandler;
        ASSERT_NE(handler, nullptr);
        WeaponHandler_GiveWeapon(handler, weaponId, 1);
        WeaponHandler_Activate(handler, weaponId, 1);
    }

    // One step with these channels set (all others 0) for the brain to send.
    void Step(std::initializer_list<Channel> set = {}) {
        float channels[HUMANAI_CHANNELS] = {};
        for (const Channel& c : set) channels[c.first] = c.second;
        if (brain_ != nullptr) HumanAI_SetChannels(brain_, channels);
        RunStep();
    }
    // n steps with the same channels.
    void Steps(int n, std::initializer_list<Channel> set = {}) {
        for (int i = 0; i < n; i++) Step(set);
    }
    // Steps until `done` holds or `limit` steps ran; true when it held.
    template <typename Done>
    bool StepUntil(Done done, int limit, std::initializer_list<Channel> set = {}) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            Step(set);
        }
        return done();
    }

    HumanSoldier* soldier_ = nullptr;
    HumanAI* brain_ = nullptr;
};

}  // namespace stest
