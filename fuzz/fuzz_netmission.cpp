// Fuzz entry: received equipment (EQUI) and objective (OBJT) bodies against
// a multiplayer mission of three objectives, on a server and on a client
// with players on both teams. The program starts once through its own
// start-up lists; each input makes the network manager, the players, the
// mission and its objectives, then runs steps: a byte picks the code, the
// sender, the machine's role and whether the level id names an objective;
// the next bytes are the body after the code. Each step also reads the OBJT
// body directly, writes it back and reads it again. No input may end the
// program, decide an objective both ways, move the chain out of 0..3, add
// or remove a player, or leave anything behind.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/startup.h"
#include "core/byteorder.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "game/netmission.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net_players.h"

namespace {

constexpr int32_t netmissionfuzz_firstLevelId = 31;
constexpr int32_t netmissionfuzz_objectives = 3;
constexpr int32_t netmissionfuzz_players = 4;  // 1 and 2 attack, 3 and 4 defend

void NetMissionFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_netmission");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
}

struct NetMissionFuzzReader {
    const uint8_t* data;
    size_t size, at;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

// The chain stays within its objectives and no objective is decided both ways.
void NetMissionFuzz_Check() {
    if (NetMission_eCurrentObjective < 0 || NetMission_eCurrentObjective > netmissionfuzz_objectives) __builtin_trap();
    for (int32_t n = 1; n <= netmissionfuzz_objectives; n++) {
        const Network_Objective* o = NetMission_FindObjective(n);
        if (o == nullptr || (o->isObjectiveComplete && o->isObjectiveFailed)) __builtin_trap();
    }
    if (NetManager_CountClients() != netmissionfuzz_players + 1) __builtin_trap();
}

// The OBJT reader's record written back reads the same.
void NetMissionFuzz_RoundTrip(const uint8_t* body, int32_t size) {
    NetObjectiveMessage first{};
    if (!NetObjective_ReadMessage(body, size, &first)) return;
    uint8_t again[NETMISSION_OBJT_BYTES];
    NetObjective_WriteMessage(&first, again);
    NetObjectiveMessage second{};
    if (!NetObjective_ReadMessage(again, NETMISSION_OBJT_BYTES, &second)) __builtin_trap();
    if (std::memcmp(&first, &second, sizeof(first)) != 0) __builtin_trap();
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (NetMissionFuzz_Start(), true);
    (void)started;
    if (size < 2 || size > 4096) return 0;
    try {
        NetMissionFuzzReader in{data, size, 0};
        QTask* manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
        NetManager_SetLocalClientID(0);
        NetManager_SetServer(1);
        tv::NetPlayers_Make(manager, 0, 0, 1);
        for (int32_t id = 1; id <= netmissionfuzz_players; id++) tv::NetPlayers_Make(manager, id, id <= 2 ? 0 : 1, 0);
        QTask* holder = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        QTask* mission = Task_Create(Network_Mission_Type, holder, nullptr);
        for (int32_t n = 0; n < netmissionfuzz_objectives; n++) {
            QTask* objective = Task_Create(Network_Objective_Type, mission, nullptr);
            reinterpret_cast<Network_Objective*>(objective)->team = 0;
            LevelQTaskID_Define(objective, netmissionfuzz_firstLevelId + n);
        }
        static uint8_t message[NETMESSAGE_MAX_BYTES];
        while (in.at < in.size) {
            const uint8_t pick = in.Byte();
            const uint32_t code = (pick & 1) ? NetMessage_Code("OBJT") : NetMessage_Code("EQUI");
            const int32_t sender = (pick >> 1) % (netmissionfuzz_players + 2);  // the players and a stranger
            const int server = (pick >> 4) & 1;
            const int32_t length = int32_t(in.Byte() % 40);
            uint8_t* body = message + NETMESSAGE_HEADER_BYTES;
            Byte_WriteU32LE(message, uint32_t(sender));
            Byte_WriteU32LE(message + 4, 0xFFFFFFFFu);
            Byte_WriteU32LE(message + 8, code);
            for (int32_t i = 0; i < length; i++) body[i] = in.Byte();
            // Most level ids name one of the objectives.
            if ((pick & 0x20) != 0 && length >= 12) {
                Byte_WriteU32LE(body + 4, uint32_t(netmissionfuzz_firstLevelId + (pick >> 6) % netmissionfuzz_objectives));
            }
            NetManager_SetServer(server);
            NetManager_SetLocalClientID(server ? 0 : 3);
            NetManager_ClearSent();
            NetManager_DispatchGameMessage(message, NETMESSAGE_HEADER_BYTES + length);
            NetMissionFuzz_RoundTrip(body - 4, length + 4);
            NetMission_ReceiveObjective(body - 4, length + 4, sender);
            if ((pick & 0xC0) == 0xC0) Task_SendEvent(mission, QTASK_EVENT_RUN, nullptr);
            NetMissionFuzz_Check();
        }
        NetManager_ClearSent();
        Task_Delete(holder);
        LevelQTaskID_ClearAllDefined();
        Task_Delete(manager);
        NetManager_SetServer(0);
        NetMission_Reset();
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
