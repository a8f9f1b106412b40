// The player fixture of the weapon-handling tests: a standing player with
// the sample weapons given on demand, stepped with the channels a driver sends.
#pragma once

#include <vector>

#include "human_test_support.h"
#include "humans/humanplayer.h"
#include "humans/playeraction.h"
#include "humans/playerstates.h"
#include "humans/playerweapon.h"
#include "script/script_symbols.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"

namespace htest {

class ActionTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Script_EvalIntText("DefineHumanPlayerWeaponCycle()");
        *HumanPlayer_GetActionStats() = HumanPlayerActionStats{};
        handler_ = H()->pWeaponHandler;
        // The first step enters the ready state.
        Step();
    }
    void TearDown() override {
        Script_EvalIntText("DefineHumanPlayerWeaponCycle()");
        PlayerTest::TearDown();
    }
    // One step as the player's driver sends it: the requested-weapon channel
    // reads -1 (none) unless set.
    void Step(const std::vector<std::pair<int, float>>& set = {}) {
        float channels[HUMAN_CHANNELS] = {};
        channels[HPACHANNEL_WEAPON_REQUEST] = -1.0f;
        for (const auto& [channel, value] : set) channels[channel] = value;
        const float* data = channels;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
    void Steps(int n, const std::vector<std::pair<int, float>>& set = {}) {
        for (int i = 0; i < n; i++) Step(set);
    }
    static WeaponType* Weapon(const char* id) { return WeaponType_GetFromIDText(id); }
    static int32_t Id(const char* id) { return Weapon(id)->id; }
    void Give(const char* id, int32_t ammo = 1) { WeaponHandler_GiveWeapon(handler_, id, ammo); }
    // The single-player handler switches at once.
    void Hold(const char* id) { WeaponHandler_Activate(handler_, id, 0); }
    WeaponFireTypeInfo Info(int32_t slot = 0) {
        WeaponFireTypeInfo info{};
        WeaponHandler_GetFireTypeInfo(handler_, handler_->active, slot, &info);
        return info;
    }
    int32_t Action() const { return player_->Action.nStateState; }
    // Sets this step's and last step's channel values directly (for calls outside a step).
    void Press(int channel, bool before = false) {
        H()->avChannel[channel] = 1.0f;
        H()->avLastChannel[channel] = before ? 1.0f : 0.0f;
    }
    void ClearChannels() {
        for (int i = 0; i < HUMAN_CHANNELS; i++) H()->avChannel[i] = H()->avLastChannel[i] = 0.0f;
        H()->avChannel[HPACHANNEL_WEAPON_REQUEST] = -1.0f;
    }

    WeaponHandler* handler_ = nullptr;
};

}  // namespace htest
