// Mission carry-over files: the writer and readers of the player's weapon
// handler state between missions and across a multiplayer level rebuild.
#include "game/carryover.h"

#include <cstdio>

#include "app/flow.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "core/serialize.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/savegame.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/playerweapon.h"
#include "menus/config.h"
#include "net/networkclient.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"

namespace {

/*
CarryOver_WriteHandler: the handler's tree is written with the write-all
flag, so that its tasks, which hold no level id, are addressed through the
human's. The header carries the mission id and no time; no tag.
*/
int CarryOver_WriteHandler(WeaponHandler* handler, const char* fileName, int missionID) {
    if (handler == nullptr) {
        return 0;
    }
    SaveGameInfoRecord record = {SAVEGAME_VERSION, missionID, 0, 1};
    Serialize_SetWriteAllByAncestor(1);
    int written = SaveGameInfo_Write(&record, fileName, &handler->header, nullptr);
    Serialize_SetWriteAllByAncestor(0);
    return written;
}

// Reads a carry-over file into the human when its header is valid.
int CarryOver_ReadInto(QTask* human, const char* fileName) {
    SaveGameInfoRecord record;
    if (!SaveGameInfo_Read(&record, fileName, 1, nullptr)) {
        return 0;
    }
    return SaveGameInfo_Read(&record, fileName, 0, human);
}

}  // namespace

void CarryOver_MissionFileName(char* out, size_t size, int profile, int difficulty, int mission) {
    std::snprintf(out, size, "PLAYER:savegames/missions/co%02d%02d%02d.qsc", profile, difficulty, mission);
}

void CarryOver_PlayerFileName(char* out, size_t size, int mission, int networkID) {
    std::snprintf(out, size, "PLAYER:savegames/missions/comp%02d%02d.qsc", mission, networkID);
}

/*
Game_SaveMissionCarryOver: only a living player's inventory travels; the
weapon it holds is activated again first, so that the saved handler has it
as its active weapon. A dead player (or none) leaves the earlier file.
*/
void Game_SaveMissionCarryOver(int missionID) {
    QTask* task = LevelQTaskID_GetTask(0);
    if (task == nullptr || !HumanPlayer_IsHumanPlayer(task)) {
        return;
    }
    Human* human = reinterpret_cast<Human*>(task);
    if (human->isDead != 0 || human->pWeaponHandler == nullptr) {
        return;
    }
    WeaponHandler* handler = human->pWeaponHandler;
    if (handler->active != nullptr && handler->active->weapon != nullptr) {
        WeaponHandler_Activate(handler, handler->active->weapon->weaponId, 0);
    }
    char name[SAVEGAME_NAME_MAX];
    CarryOver_MissionFileName(name, sizeof(name), Config_GetActiveProfile(), Config_GetActiveDifficulty(), missionID);
    CarryOver_WriteHandler(handler, name, missionID);
}

void Game_LoadMissionCarryOver(int missionID) {
    QTask* task = LevelQTaskID_GetTask(0);
    if (task == nullptr || !HumanPlayer_IsHumanPlayer(task)) {
        return;
    }
    if (!reinterpret_cast<HumanPlayer*>(task)->isWeaponsCarryOver) {
        return;
    }
    char name[SAVEGAME_NAME_MAX];
    CarryOver_MissionFileName(name, sizeof(name), Config_GetActiveProfile(), Config_GetActiveDifficulty(), missionID);
    CarryOver_ReadInto(task, name);
}

/*
Game_SavePlayerCarryOver: each client's file is named by its network id,
the same number the reader uses, so that an inventory never goes to
another player when some client has no human.
*/
void Game_SavePlayerCarryOver() {
    Game_PollNetworkWhileLoading("Saving carry over...");
    QTask* manager = Flow_GetNetManager();
    if (manager == nullptr) {
        return;
    }
    const int mission = Game_GetMissionID();
    for (QTask* client = Task_GetFirstChild(manager); client != nullptr; client = Task_GetNextSibling(client)) {
        if (!TaskType_IsA(client->type, NetworkClient_Type)) {
            continue;
        }
        QTask* task = NetworkClient_GetHuman(client);
        int id = NetworkClient_GetNetworkID(client);
        if (task == nullptr || !Human_IsHuman(task) || id < 0) {
            continue;
        }
        char name[SAVEGAME_NAME_MAX];
        CarryOver_PlayerFileName(name, sizeof(name), mission, id);
        CarryOver_WriteHandler(reinterpret_cast<Human*>(task)->pWeaponHandler, name, mission);
    }
}

void Game_LoadPlayerCarryOver(int missionID) {
    QTask* manager = Flow_GetNetManager();
    if (manager == nullptr) {
        return;
    }
    for (QTask* client = Task_GetFirstChild(manager); client != nullptr; client = Task_GetNextSibling(client)) {
        if (!TaskType_IsA(client->type, NetworkClient_Type)) {
            continue;
        }
        QTask* task = NetworkClient_GetHuman(client);
        int id = NetworkClient_GetNetworkID(client);
        if (task == nullptr || !Human_IsHuman(task) || id < 0) {
            continue;
        }
        char name[SAVEGAME_NAME_MAX];
        CarryOver_PlayerFileName(name, sizeof(name), missionID, id);
        if (!CarryOver_ReadInto(task, name)) {
            continue;
        }
        WeaponHandler* handler = reinterpret_cast<Human*>(task)->pWeaponHandler;
        if (handler == nullptr || handler->active == nullptr || handler->active->weapon == nullptr) {
            continue;
        }
        if (HumanPlayer_IsHumanPlayer(task)) {
            HumanPlayer* player = reinterpret_cast<HumanPlayer*>(task);
            player->nChangeWeaponID = handler->active->weapon->id;
            HumanPlayer_CycleWeapon(player, 0);
        }
    }
}
