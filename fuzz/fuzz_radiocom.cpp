// Fuzz entry: radio command texts as they arrive in LIST evaluation requests.
// The program starts once through its own start-up lists with one network
// manager; each input makes it the server or a client, makes four players on
// teams from the input, and runs steps: evaluation requests from any sender with a text
// from the input (radio calls with any numbers, or "RadioCom_" and any
// text), said texts, slot texts and automatic events of the three kinds. No
// input may end the program; the caller is local again after each request,
// the texts looked up stay within the radio's own keys, and nothing outlives
// the input.
#include <cstdio>
#include <cstring>

#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_weapons_support.h"
#include "game/radiocom.h"
#include "menus/language.h"
#include "net/netclock.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net_players.h"

namespace {

struct FuzzRadioReader {
    const uint8_t* data;
    size_t size, at;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; i++) w = (w << 8) | Byte();
        return int32_t(w);
    }
    // Up to 39 bytes, to the next zero byte or the end.
    void Text(char out[NETWORKCOMMAND_TEXT_SIZE]) {
        int n = 0;
        while (at < size && data[at] != 0 && n < NETWORKCOMMAND_TEXT_SIZE - 1) out[n++] = char(data[at++]);
        if (at < size && data[at] == 0) at++;
        out[n] = '\0';
    }
};

void FuzzRadio_Request(int32_t sender, const char* text) {
    static NetworkCommand command;
    static uint8_t bytes[NETWORKCOMMAND_MESSAGE_MAX];
    NetworkCommand_Clear(&command, NETWORKCOMMAND_EVAL_REQUEST);
    command.sender = sender;
    command.requester = sender;
    NetworkCommand_SetText(&command, 0, text);
    const int length = NetworkCommand_Encode(&command, bytes, int(sizeof(bytes)));
    if (length > 0) NetworkCommand_Dispatch(bytes, length, sender);
}

// The radio's keys: 54 message texts, 3 slot texts of items 0, mission control.
constexpr int FUZZRADIO_KEYS = 54 + 3 + 1;

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    static int missingBase = 0;
    static int32_t netTime = 0;
    // One network manager (with its radio) for every input; the players are each input's own.
    static QTask* manager = nullptr;
    if (!started) {
        fuzzweapons::Start("tv_fuzz_radiocom", {});
        manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
        missingBase = Language_GetMissingCount();
        started = true;
    }
    if (size < 2) return 0;
    try {
        FuzzRadioReader in{data, size, 0};
        const uint8_t role = in.Byte();
        const int32_t local = (role & 1) != 0 ? 0 : 1 + (role >> 1) % 5;
        NetManager_SetLocalClientID(local);
        NetManager_SetServer(local == 0 ? 1 : 0);
        // A new second for every input: the broadcast limit starts afresh.
        netTime = netTime >= 1000000000 ? 0 : netTime + 10000;
        NetManager_SetNetTime(netTime);
        const uint8_t teams = in.Byte();
        for (int32_t id = 1; id <= 4; id++) {
            NetworkClient* c = tv::NetPlayers_Make(manager, id, (teams >> (2 * (id - 1))) & 3, id == local ? 1 : 0);
            if (c != nullptr) c->body = (teams >> id) & 3;
        }
        while (in.at < in.size) {
            const uint8_t op = in.Byte();
            const int32_t sender = (op >> 3) % 6;  // the server, the players and a stranger
            char text[NETWORKCOMMAND_TEXT_SIZE];
            switch (op & 7) {
                case 0: {
                    const int32_t a = in.Word(), b = in.Word(), c = in.Word();
                    std::snprintf(text, sizeof(text), "RadioCom_Say(%d,%d,%d)", a % 8, b, c);
                    FuzzRadio_Request(sender, text);
                    break;
                }
                case 1:
                    std::snprintf(text, sizeof(text), "RadioCom_Broadcast(%d)", in.Word());
                    FuzzRadio_Request(sender, text);
                    break;
                case 2:
                case 3: {
                    // "RadioCom_" and any text: other calls, argument lists and syntax.
                    char tail[NETWORKCOMMAND_TEXT_SIZE];
                    in.Text(tail);
                    std::snprintf(text, sizeof(text), "RadioCom_%s", tail);
                    FuzzRadio_Request(sender, text);
                    break;
                }
                case 4:
                    in.Text(text);
                    RadioCom_SayText(text);
                    break;
                case 5: {
                    char slot[RADIOCOM_SLOT_TEXT_SIZE];
                    RadioCom_FormatSlotText(in.Word(), slot);
                    if (std::strlen(slot) >= size_t(RADIOCOM_SLOT_TEXT_SIZE)) __builtin_trap();
                    break;
                }
                case 6: {
                    const int32_t team = in.Byte() % 3, kind = in.Byte() % 3;
                    RadioCom_SendAutomaticEvent(sender - 1, team, kind, in.Byte() % 6);
                    break;
                }
                default:
                    RadioCom_Say(sender - 1, in.Word(), in.Byte() % 6);
                    break;
            }
            if (NetworkCommand_GetCaller() != -1) __builtin_trap();
            if (Language_GetMissingCount() > missingBase + FUZZRADIO_KEYS) __builtin_trap();
            NetManager_ClearSent();
        }
        NetManager_RemoveAllClients();
        NetManager_SetServer(0);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
