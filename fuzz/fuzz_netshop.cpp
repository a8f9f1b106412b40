// Fuzz entry: the shop's LIST requests on a server with players. The program
// starts once through its own start-up lists with the sample weapons; each
// input makes a server's network manager, fills the shop, makes four players
// on either team with accounts from the input, and runs steps: purchase
// requests (type 9) and balances (type 10) with any sender and item id,
// evaluation requests (type 11) of "addmoney" and "accounts" with any
// argument text, and slot-selector questions with any key and slot. No input
// may end the program; every account stays within 0 and the money cap, the
// caller is local again after each request, and nothing outlives the input.
#include <cstdio>
#include <cstring>

#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_weapons_support.h"
#include "menus/menutext.h"
#include "net/netmanager.h"
#include "net/netshop.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "net/slotselector.h"
#include "net_players.h"

namespace {

struct FuzzShopReader {
    const uint8_t* data;
    size_t size, at;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; i++) w = (w << 8) | Byte();
        return int32_t(w);
    }
};

void FuzzShop_Send(int32_t sender, int32_t type, int32_t requester, int32_t answerer, const char* text) {
    static NetworkCommand command;
    static uint8_t bytes[NETWORKCOMMAND_MESSAGE_MAX];
    NetworkCommand_Clear(&command, type);
    command.sender = sender;
    command.requester = requester;
    command.answerer = answerer;
    if (text != nullptr) NetworkCommand_SetText(&command, 0, text);
    const int length = NetworkCommand_Encode(&command, bytes, int(sizeof(bytes)));
    if (length > 0) NetworkCommand_Dispatch(bytes, length, sender);
}

void FuzzShop_Ignore(void*, const char*, int32_t) {}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        fuzzweapons::Start("tv_fuzz_netshop", {"weapons"});
        started = true;
    }
    if (size < 5) return 0;
    try {
        FuzzShopReader in{data, size, 0};
        const NetworkConfig config = *NetworkConfig_Get();
        QTask* manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
        NetManager_SetLocalClientID(0);
        NetManager_SetServer(1);
        NetworkConfig_Get()->moneyCap = 15000;
        NetworkConfig_Get()->allowSniperRifles = in.Byte() & 1;
        Netshop_Fill(in.Byte() & 1);
        const uint8_t teams = in.Byte();
        for (int32_t id = 1; id <= 4; id++) {
            NetworkClient* c = tv::NetPlayers_Make(manager, id, (teams >> id) & 3, 0);
            if (c != nullptr) c->account = int32_t(uint32_t(in.Word()) % 15001);
            NetworkClient_SetRemoteAdminFlag(id, int((teams >> (id - 1)) & 1));
        }
        MenuTextCollector collector{FuzzShop_Ignore, nullptr, nullptr};
        MenuText_BeginCollect(&collector);
        while (in.at < in.size) {
            const uint8_t op = in.Byte();
            const int32_t sender = op >> 3;  // 0 to 31: the players, the server and strangers
            const int32_t value = in.Word();
            char text[NETWORKCOMMAND_TEXT_SIZE];
            switch (op & 7) {
                case 0: FuzzShop_Send(sender, NETWORKCOMMAND_SHOP_PURCHASE, value, 0, nullptr); break;
                case 1: FuzzShop_Send(sender, NETWORKCOMMAND_ACCOUNT, 0, value, "BOUGHT"); break;
                case 2:
                    std::snprintf(text, sizeof(text), "addmoney(%d)", value);
                    FuzzShop_Send(sender, NETWORKCOMMAND_EVAL_REQUEST, sender, 0, text);
                    break;
                case 3:
                    std::snprintf(text, sizeof(text), "%s", (value & 1) ? "accounts()" : "addmoney(1, 2)");
                    FuzzShop_Send(sender, NETWORKCOMMAND_EVAL_REQUEST, sender, 0, text);
                    break;
                case 4: Netshop_SetActiveMenu(value % 12); break;
                case 5: SlotSelector_SetSlotText(value); break;
                case 6: SlotSelector_IsSlotEnabled(value); break;
                default: SlotSelector_ItemClicked(value); break;
            }
            if (NetworkCommand_GetCaller() != -1) __builtin_trap();
            for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
                if (c->account < 0 || c->account > 15000) __builtin_trap();
            }
            NetManager_ClearSent();
        }
        MenuText_EndCollect(&collector);
        for (int32_t id = 1; id <= 4; id++) NetworkClient_SetRemoteAdminFlag(id, -1);
        Task_Delete(manager);
        *NetworkConfig_Get() = config;
        NetManager_SetServer(0);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
