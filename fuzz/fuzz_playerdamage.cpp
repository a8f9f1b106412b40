// Fuzz entry: the damage reports a network game delivers to the local
// player, and its landings. The program starts once through its own
// start-up lists in a private folder with the sample weapons and the common
// package (the player's model); each input makes a fresh player in a network
// game and splits the input into records: a DAMG image (code forced or not,
// any length, any sender) given to the report handler, or a landing at any
// speed (NaN and infinities included). Each message image is also read,
// written and read again by the DAMG, KILL and RQDR layouts, which must give
// the same record. No input may end the program; the damage stays a number,
// the last part hit names a part or none, the player's state stays in its
// table, and nothing the input made outlives it.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/param.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_weapons_support.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/humanplayer.h"
#include "humans/playerdamage.h"
#include "humans/playerstates.h"
#include "net/localmode.h"
#include "net/netgamemsgs.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/replication.h"
#include "render/mtp.h"
#include "world/cubeworld.h"

namespace {

QTask* fuzzdamage_level = nullptr;

void FuzzDamage_Start() {
    fuzzweapons::Start("tv_fuzz_playerdamage", {"weapons", "common", "material"});
    MTP_SetPathPrefix("LOCAL:common/");
    MTP_Load("common");
    Game_SetCurrentWorld(CubeWorld_Create(64));
    fuzzdamage_level = Level_Create(nullptr);
}

// Read, write, read: the layouts keep every field they carry.
void FuzzDamage_RoundTrips(const uint8_t* bytes, int32_t size) {
    NetDamageMessage d{}, d2{};
    if (NetDamage_Read(bytes, size, &d)) {
        uint8_t out[NETMSG_DAMG_BYTES];
        NetDamage_Write(&d, out);
        if (!NetDamage_Read(out, NETMSG_DAMG_BYTES, &d2)) __builtin_trap();
        uint8_t again[NETMSG_DAMG_BYTES];
        NetDamage_Write(&d2, again);
        if (std::memcmp(out, again, sizeof(out)) != 0) __builtin_trap();
        // Every field but the reserved word at 28 comes through as it was.
        if (std::memcmp(out + 4, bytes + 4, 24) != 0 || std::memcmp(out + 32, bytes + 32, 40) != 0) __builtin_trap();
    }
    NetKillMessage k{}, k2{};
    if (NetKill_Read(bytes, size, &k)) {
        uint8_t out[NETMSG_KILL_BYTES];
        NetKill_Write(&k, out);
        if (!NetKill_Read(out, NETMSG_KILL_BYTES, &k2) || std::memcmp(out, bytes, 29) != 0) __builtin_trap();
    }
    NetRequestDropMessage r{}, r2{};
    if (NetRequestDrop_Read(bytes, size, &r)) {
        uint8_t out[NETMSG_RQDR_BYTES];
        NetRequestDrop_Write(&r, out);
        if (!NetRequestDrop_Read(out, NETMSG_RQDR_BYTES, &r2) || r2.netTime != r.netTime || r2.weaponId != r.weaponId ||
            r2.clientId != r.clientId) {
            __builtin_trap();
        }
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzDamage_Start();
        started = true;
    }
    if (size == 0) return 0;
    try {
        Game_SetMode(1);
        NetManager_SetLocalMode(data[0] & 1 ? 6 : 7);
        QTask* task = Task_Create(HumanPlayer_GetTypeID(), fuzzdamage_level, nullptr);
        HumanPlayer* p = reinterpret_cast<HumanPlayer*>(task);
        std::snprintf(p->human.Model, sizeof(p->human.Model), "%s", "velko_1");
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        p->human.damage.maxDamage = 100.0f;
        p->human.isInWorld = 1;
        p->human.isDead = 0;
        const StateRecordFn* enter = HumanPlayer_GetEnterTable();
        size_t at = 1;
        while (at < size) {
            const uint8_t op = data[at++];
            if ((op & 3) == 3) {
                // A landing: four bytes of a vertical speed, raw.
                uint32_t bits = 0;
                for (size_t k = 0; k < 4; k++) bits = (bits << 8) | (at + k < size ? data[at + k] : 0);
                at += 4;
                float speed = 0.0f;
                std::memcpy(&speed, &bits, sizeof(speed));
                p->human.State.bStateSignal |= HPSIGNAL_ON_GROUND;
                p->human.tSpeed = Vec3{0.0f, 0.0f, speed};
                HumanPlayer_ApplyFallDamage(&p->human);
                if (!std::isfinite(p->human.tSpeed.z)) p->human.tSpeed = Vec3{0.0f, 0.0f, 0.0f};
                continue;
            }
            // A report: up to 72 bytes of the input behind the prefix, its length and sender from op.
            uint8_t wire[NETMESSAGE_PREFIX_BYTES + NETMSG_DAMG_BYTES] = {};
            const size_t take = size - at < size_t(NETMSG_DAMG_BYTES) ? size - at : size_t(NETMSG_DAMG_BYTES);
            std::memcpy(wire + NETMESSAGE_PREFIX_BYTES, data + at, take);
            at += take;
            if (op & 4) {
                const uint32_t code = NETMSG_DAMG_CODE;
                std::memcpy(wire + NETMESSAGE_PREFIX_BYTES, &code, sizeof(code));
            }
            FuzzDamage_RoundTrips(wire + NETMESSAGE_PREFIX_BYTES, int32_t(take));
            const int32_t sender = (op & 8) ? int32_t(op >> 4) : 0;
            NetGameMessageEvent event{sender, NetManager_GetLocalClientID(nullptr),
                                      int32_t(NETMESSAGE_PREFIX_BYTES + take), wire};
            HumanPlayer_GMDamageHandler(task, &event);
            const Human& h = p->human;
            if (std::isnan(h.damage.damage)) __builtin_trap();
            if (h.damage.lastHitBodyPart < -1 || h.damage.lastHitBodyPart >= HUMANBODYPART_COUNT) __builtin_trap();
            const int32_t s = h.State.nStateState;
            if (s < 0 || s >= HUMANPLAYER_STATE_COUNT || enter[s] == nullptr) __builtin_trap();
        }
        Task_Delete(task);
        Game_SetMode(0);
        NetManager_SetLocalMode(0);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
