// The world command's weapon options: a human's trigger held for some
// steps (--trigger), a weapon drawn (--select), a reload (--reload), the
// impacts of the shots printed (--shots) and the game mode (--game-mode).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/levelid.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "game/gamestate.h"
#include "net/netmessage.h"
#include "humans/human.h"
#include "tools/tool_world.h"
#include "world/physicsobj.h"
#include "world/qobj.h"
#include "weapons/grenade.h"
#include "weapons/gunshot.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"

namespace {

// The weapon handler of the human with a level id; NULL (with the message) when none.
WeaponHandler* ToolWorldWeapons_Handler(int id, const char* option) {
    QTask* task = LevelQTaskID_GetTask(id);
    if (!Human_IsHuman(task) || reinterpret_cast<Human*>(task)->pWeaponHandler == nullptr) {
        std::fprintf(stderr, "tessavoor-tool world: %s: no human with a weapon handler has id %d\n", option, id);
        return nullptr;
    }
    return reinterpret_cast<Human*>(task)->pWeaponHandler;
}

// --net-log: whether the game messages sent are printed after each step.
bool toolworldweapons_netLog = false;

int ToolWorldWeapons_Id(QTask* task) { return task != nullptr ? LevelQTaskID_Find(task) : -1; }

// One line per surface a shot meets: shooter, object, point, material, penetration left, damage.
void ToolWorldWeapons_PrintImpact(const GunShotImpactLog* impact, void*) {
    std::printf("impact %d %d %.9g %.9g %.9g %d %.9g %.9g\n", ToolWorldWeapons_Id(impact->shooter),
                ToolWorldWeapons_Id(impact->object), impact->point.x, impact->point.y, impact->point.z,
                int(impact->material), double(impact->penetrationLeft), double(impact->damage));
}

}  // namespace

/*
ToolWorld_NetLogFlush: with --net-log on, each game message sent since the
last call as `sent SIZE HEX` (its bytes in hex, as they went), then the
record is emptied; the record keeps the last NETMANAGER_SENT_KEEP, so a
full record says `sent lost` first (older ones may be gone).
*/
void ToolWorld_NetLogFlush() {
    if (!toolworldweapons_netLog) {
        return;
    }
    const int count = NetManager_GetSentCount();
    if (count >= NETMANAGER_SENT_KEEP) {
        std::printf("sent lost\n");
    }
    for (int i = 0; i < count; i++) {
        const uint8_t* bytes = nullptr;
        const int size = NetManager_GetSent(i, &bytes);
        if (size <= 0 || bytes == nullptr) {
            continue;
        }
        std::printf("sent %d ", size);
        for (int b = 0; b < size; b++) {
            std::printf("%02x", unsigned(bytes[b]));
        }
        std::printf("\n");
    }
    NetManager_ClearSent();
}

/*
ToolWorld_WeaponOption: -1 when the option is none of these; else the exit
status (0 done, 1 no such human, 2 a bad value), the message on standard error.
*/
int ToolWorld_WeaponOption(const char* option, const char* value, QTask* level, void (*afterStep)(void*),
                           void* context) {
    std::vector<double> n;
    const std::string text = value != nullptr ? value : "";
    if (std::strcmp(option, "--shots") == 0) {
        GunShot_SetImpactObserver(ToolWorldWeapons_PrintImpact, nullptr);
        std::printf("shots on\n");
        return 0;
    }
    if (std::strcmp(option, "--net-log") == 0) {
        // Messages sent before the option are not this log's.
        NetManager_ClearSent();
        toolworldweapons_netLog = true;
        std::printf("net-log on\n");
        return 0;
    }
    if (std::strcmp(option, "--game-mode") == 0) {
        if (text != "0" && text != "1") {
            std::fprintf(stderr, "tessavoor-tool world: --game-mode needs 0 or 1\n");
            return 2;
        }
        Game_SetMode(text == "1" ? 1 : 0);
        std::printf("game-mode %s\n", text.c_str());
        return 0;
    }
    if (std::strcmp(option, "--reload") == 0) {
        if (!ToolWorld_Numbers(text, n, 1, 1)) {
            std::fprintf(stderr, "tessavoor-tool world: --reload needs ID\n");
            return 2;
        }
        WeaponHandler* handler = ToolWorldWeapons_Handler(int(n[0]), option);
        if (handler == nullptr) {
            return 1;
        }
        WeaponHandler_Reload(handler);
        std::printf("reload %d\n", int(n[0]));
        ToolWorld_NetLogFlush();
        return 0;
    }
    if (std::strcmp(option, "--select") == 0) {
        const size_t comma = text.find(',');
        if (comma == std::string::npos || !ToolWorld_Numbers(text.substr(0, comma), n, 1, 1) ||
            comma + 1 >= text.size() || text.size() - comma - 1 >= 32) {
            std::fprintf(stderr, "tessavoor-tool world: --select needs ID,WEAPON (a weapon id text under 32 characters)\n");
            return 2;
        }
        WeaponHandler* handler = ToolWorldWeapons_Handler(int(n[0]), option);
        if (handler == nullptr) {
            return 1;
        }
        const std::string weapon = text.substr(comma + 1);
        if (WeaponHandler_FindWeapon(handler, weapon.c_str()) == nullptr) {
            std::fprintf(stderr, "tessavoor-tool world: --select: no weapon %s\n", weapon.c_str());
            return 1;
        }
        // A weapon the human does not carry is given first, with its ammunition.
        WeaponHandler_GiveWeapon(handler, weapon.c_str(), 1);
        WeaponHandler_Activate(handler, weapon.c_str(), 1);
        std::printf("select %d %s\n", int(n[0]), weapon.c_str());
        ToolWorld_NetLogFlush();
        return 0;
    }
    if (std::strcmp(option, "--trigger") == 0) {
        if (!ToolWorld_Numbers(text, n, 3, 3) || !(n[1] == 0 || n[1] == 1) ||
            !(n[2] >= 0 && n[2] <= TOOLWORLD_MAX_STEPS)) {
            std::fprintf(stderr, "tessavoor-tool world: --trigger needs ID,SLOT,STEPS (SLOT 0 or 1, STEPS 0 to 1000000)\n");
            return 2;
        }
        WeaponHandler* handler = ToolWorldWeapons_Handler(int(n[0]), option);
        if (handler == nullptr) {
            return 1;
        }
        const int32_t slot = int32_t(n[1]);
        const int32_t before = handler->roundsFired;
        for (int step = 0; step < int(n[2]); step++) {
            WeaponHandler_Fire(handler, slot);
            Task_SendEventNoArg(level, QTASK_EVENT_RUN);
            RunDelayed_Flush();
            ToolWorld_NetLogFlush();
            afterStep(context);
        }
        WeaponHandler_SetReleasePending(handler, slot);
        WeaponHandler_Release(handler);
        ToolWorld_NetLogFlush();
        const WeaponItem* item = handler->active;
        std::printf("trigger %d %d %d rounds %d clip %d\n", int(n[0]), int(slot), int(n[2]),
                    int(handler->roundsFired - before), item != nullptr ? int(item->clip[slot]) : 0);
        return 0;
    }
    return -1;
}
