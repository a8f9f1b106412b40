// Radio messages: the popup menu, the broadcast at the server, the HUD line and voice at every receiver.
#include "game/radiocom.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "core/pc_error.h"
#include "menus/language.h"
#include "menus/slotcategory.h"
#include "menus/statusscreen.h"
#include "net/humanremote.h"
#include "net/localmode.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/slotselector.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "sound/soundinst.h"

uint16_t RadioCom_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr const char* radiocom_categoryNames[RADIOCOM_CATEGORIES] = {"radio/PLAYER_RADIO", "radio/GROUP_RADIO",
                                                                     "RADIO-CAT 3", "RADIO-CAT 4"};
constexpr int RADIOCOM_LINE_SIZE = 512;
constexpr int RADIOCOM_SAY_TEXT_SIZE = 256;

// Broadcasts counted per sender over the last second (network time).
struct RadioRate {
    int32_t windowStart;
    int32_t count;
};
std::map<int32_t, RadioRate> radiocom_rates;
char radiocom_lastVoice[48];

int32_t RadioCom_Group(int32_t message) { return message / 10; }
int32_t RadioCom_Item(int32_t message) { return message % 10; }

// A number some message can have: groups 1 to 6, items 1 to 9.
bool RadioCom_IsKnownMessage(int32_t message) {
    return message >= 11 && message <= 69 && RadioCom_Item(message) != 0;
}

// The messages a player may ask the server to broadcast: groups 1 to 4, items 1 to 9.
bool RadioCom_IsMenuMessage(int32_t message) { return message >= 11 && message <= 49 && RadioCom_Item(message) != 0; }

const char* RadioCom_MessageText(int32_t message) {
    char key[32];
    std::snprintf(key, sizeof(key), "radio/TEXT_%d_%d", RadioCom_Group(message), RadioCom_Item(message));
    return Language_GetText(key);
}

int32_t RadioCom_LocalId() { return NetManager_GetLocalClientID(nullptr); }

void RadioCom_Console(const char* text) { NetworkCommand_Print(text); }

// --- The popup's callbacks ---------------------------------------------------------------------

// A chosen slot asks the server to broadcast its message.
void RadioCom_Picked(QTask*, SlotCategory*, int32_t* value, int32_t) {
    if (value == nullptr) return;
    char text[NETWORKCOMMAND_SEND_LIMIT];
    std::snprintf(text, sizeof(text), "RadioCom_Broadcast(%d)", *value);
    NetworkCommand_SendText(text, NETWORKCOMMAND_SEND_ONE, 0);
}

int RadioCom_IsAvailable(int32_t) { return 1; }

void RadioCom_SlotText(int32_t value, char text[SLOTCATEGORY_TEXT_SIZE]) { RadioCom_FormatSlotText(value, text); }

const SlotSelectorCreateData radiocom_callbacks = {RadioCom_Picked, RadioCom_IsAvailable, RadioCom_SlotText};

// --- The task --------------------------------------------------------------------------------------

/*
RadioCom_OnCreate: the popup's selector with the four categories, each
holding the numbers 10 x key + 1 to 10 x key + 9 in slots 1 to 9 (slot 0
stays empty); no category is chosen afterwards.
*/
void RadioCom_OnCreate(QTask* task, void*) {
    RadioCom* radio = reinterpret_cast<RadioCom*>(task);
    radio->selector = SlotSelector_New(&radiocom_callbacks, task);
    if (radio->selector == nullptr) return;
    for (int32_t key = 1; key <= RADIOCOM_CATEGORIES; key++) {
        SlotCategory* category = SlotSelector_SetCategory(key, radiocom_categoryNames[key - 1]);
        if (category == nullptr) continue;
        for (int32_t slot = 1; slot < SLOTCATEGORY_SLOTS; slot++) {
            const int32_t message = 10 * key + slot;
            SlotCategory_SetSlot(category, slot, &message);
        }
    }
    SlotSelector_Deselect();
}

// --- Script functions --------------------------------------------------------------------------------

ScriptValue* RadioCom_NativeSay(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) != 3) {
        RadioCom_Console("RadioCom_Say: Invalid parameters\n");
    } else {
        RadioCom_Say(Script_GetIntArg(0, ctx), Script_GetIntArg(1, ctx), Script_GetIntArg(2, ctx));
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* RadioCom_NativeBroadcast(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) != 1) {
        RadioCom_Console("RadioCom_Broadcast: Invalid parameters\n");
    } else {
        RadioCom_Broadcast(Script_GetIntArg(0, ctx));
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* RadioCom_NativeSayText(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 1) {
        char text[RADIOCOM_SAY_TEXT_SIZE];
        const char* given = Script_GetStringArg(0, ctx, text, int(sizeof(text)));
        if (given != nullptr) RadioCom_SayText(given);
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* RadioCom_NativeActivate(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    RadioCom_Activate();
    return Script_SetEmptyValue(result);
}

struct RadioComNative {
    const char* name;
    ScriptNative fn;
};
constexpr RadioComNative radiocom_natives[] = {
    {"RadioCom_Say", RadioCom_NativeSay},
    {"RadioCom_Broadcast", RadioCom_NativeBroadcast},
    {"RadioCom_SayText", RadioCom_NativeSayText},
    {"RadioCom_Activate", RadioCom_NativeActivate},
};

// --- Saying ----------------------------------------------------------------------------------------------

/*
RadioCom_PlayVoice: the sound key's text (no fallback to the key) names
the voice as "mpr_x_y". The menu messages and the first item of every group
are spoken by the sender's body ("mpr<body + 1>_x_y"), so they need a
connected sender with a body of 0 to 2; the other automatic messages play
the sample the text names.
*/
void RadioCom_PlayVoice(int32_t sender, int32_t message) {
    radiocom_lastVoice[0] = '\0';
    char key[32];
    std::snprintf(key, sizeof(key), "radio/SOUND_%d_%d", RadioCom_Group(message), RadioCom_Item(message));
    const char* sound = Language_FindText(key);
    if (sound == nullptr || sound[0] == '\0') return;
    if (RadioCom_Group(message) < 5 || RadioCom_Item(message) == 1) {
        int x = 0;
        int y = 0;
        if (std::sscanf(sound, "mpr_%d_%d", &x, &y) != 2) return;
        const NetworkClient* client = sender >= 0 ? NetManager_FindClient(sender) : nullptr;
        if (client == nullptr || client->body < 0 || client->body > 2) return;
        std::snprintf(radiocom_lastVoice, sizeof(radiocom_lastVoice), "mpr%d_%d_%d", client->body + 1, x, y);
        Sound_PlaySample(nullptr, 0, radiocom_lastVoice);
        return;
    }
    std::snprintf(radiocom_lastVoice, sizeof(radiocom_lastVoice), "%s", sound);
    Sound_PlaySample(nullptr, 0, sound);
}

// Who transmitted: a console line, and the radio label over a team-mate's head.
void RadioCom_ReportSender(int32_t sender) {
    NetworkClient* client = NetManager_FindClient(sender);
    if (client == nullptr) {
        RadioCom_Console("RadioCom: Transmitted messages from unknown player\n");
        return;
    }
    if (client == NetManager_GetLocalClient() || client->id == RadioCom_LocalId()) {
        RadioCom_Console("RadioCom: Transmitted messages from self\n");
        return;
    }
    char who[NETWORKCLIENT_NAME_BYTES + 16];
    std::snprintf(who, sizeof(who), "[%d] %s", client->id, client->name);
    RadioCom_StripControls(who);
    char line[sizeof(who) + 48];
    std::snprintf(line, sizeof(line), "RadioCom: Transmitted messages from %s\n", who);
    RadioCom_Console(line);
    HumanRemote_StartRadio(NetManager_GetClientHuman(client->id));
}

}  // namespace

// --- Registration ------------------------------------------------------------------------------------------

void RadioCom_Register() {
    RadioCom_Type = TaskType_Create(0, int32_t(sizeof(RadioCom)), "RadioCom", QTask_GetTypeID());
    TaskType_SetHandler(RadioCom_Type, QTASK_EVENT_CREATE, RadioCom_OnCreate);
    TaskType_SetHandlerNoArg(RadioCom_Type, QTASK_EVENT_RUN, QTask_Nothing);
    for (const RadioComNative& n : radiocom_natives) Script_RegisterFunction(n.name, n.fn, -1);
    radiocom_rates.clear();
}

void RadioCom_Unregister() {
    for (const RadioComNative& n : radiocom_natives) Script_RemoveSymbol(n.name);
    radiocom_rates.clear();
    TaskType_DeleteAndClear(&RadioCom_Type);
}

RadioCom* RadioCom_New(QTask* parent, void* data) {
    if (RadioCom_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<RadioCom*>(Task_Create(RadioCom_Type, parent, data));
}

RadioCom* RadioCom_GetTask() {
    QTask* manager = reinterpret_cast<QTask*>(NetManager_Get());
    if (manager == nullptr || RadioCom_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<RadioCom*>(Task_FindChild(manager, RadioCom_Type));
}

void RadioCom_SetActiveMenu() {
    RadioCom* radio = RadioCom_GetTask();
    if (radio != nullptr && radio->selector != nullptr) SlotSelector_MakeCurrent(radio->selector);
}

const char* RadioCom_GetLastVoice() { return radiocom_lastVoice; }

bool RadioCom_IsStatusMessage(int32_t message) {
    return (message >= 52 && message <= 54) || (message >= 62 && message <= 65);
}

void RadioCom_FormatSlotText(int32_t message, char out[RADIOCOM_SLOT_TEXT_SIZE]) {
    const char* text = message > 10 && message < 50 ? RadioCom_MessageText(message) : "?Out of range";
    std::snprintf(out, RADIOCOM_SLOT_TEXT_SIZE, "%s", text);
}

void RadioCom_StripControls(char* text) {
    if (text == nullptr) return;
    char* to = text;
    for (const char* from = text; *from != '\0'; from++) {
        const unsigned char c = static_cast<unsigned char>(*from);
        if (c >= 32 && c != 127) *to++ = *from;
    }
    *to = '\0';
}

// --- Saying and sending -----------------------------------------------------------------------------------

/*
RadioCom_Say: a machine takes a message only from the server or from
itself (another player could otherwise speak as mission control or as
somebody else), and only a number some message has (the text lookups stay
within the known keys). The line names the sender, for mission control with
the player who won an objective (54, 64); it loses its control characters
before it reaches the HUD and the log.
*/
void RadioCom_Say(int32_t sender, int32_t message, int32_t extra) {
    radiocom_lastVoice[0] = '\0';
    if (NetworkCommand_IsRemote() && NetworkCommand_GetCaller() != 0) {
        NetManager_Log("RadioCom_Say: Message from [%d] refused, only the server sends them\n",
                       NetworkCommand_GetCaller());
        return;
    }
    if (!RadioCom_IsKnownMessage(message)) {
        NetManager_Log("RadioCom_Say: Unknown message %d dropped\n", message);
        return;
    }
    const char* text = RadioCom_MessageText(message);
    char line[RADIOCOM_LINE_SIZE];
    if (sender == RADIOCOM_MISSION_CONTROL) {
        const char* control = Language_GetText("mp/MISSION CONTROL");
        const NetworkClient* player = NetManager_FindClient(extra);
        if (player != nullptr && (message == 54 || message == 64)) {
            std::snprintf(line, sizeof(line), "%s: %s (%s)", control, text, player->name);
        } else {
            std::snprintf(line, sizeof(line), "%s: %s", control, text);
        }
    } else {
        const NetworkClient* client = NetManager_FindClient(sender);
        std::snprintf(line, sizeof(line), "%s: %s", client != nullptr ? client->name : "?UNKNOWN", text);
    }
    RadioCom_StripControls(line);
    if (RadioCom_IsStatusMessage(message)) {
        StatusScreen_AddStatusMessage(line, 7);
    } else {
        StatusScreen_AddChatLine(line, 7);
    }
    RadioCom_PlayVoice(sender, message);
    if (sender != RADIOCOM_MISSION_CONTROL) RadioCom_ReportSender(sender);
}

/*
RadioCom_Broadcast: the server passes a player's menu message on to the
player's team. It takes only menu messages (automatic ones such as "team
won" are the server's own) and at most three a second from one sender;
every refusal goes to the network log.
*/
void RadioCom_Broadcast(int32_t message) {
    const int32_t local = RadioCom_LocalId();
    if (local != 0) {
        RadioCom_Console("RadioCom_Broadcast: Not on server");
        return;
    }
    const int32_t sender = NetworkCommand_IsRemote() ? NetworkCommand_GetCaller() : local;
    if (!RadioCom_IsMenuMessage(message)) {
        NetManager_Log("RadioCom_Broadcast: Message %d from [%d] refused\n", message, sender);
        return;
    }
    const int32_t now = NetManager_GetNetTime();
    RadioRate& rate = radiocom_rates[sender];
    if (rate.count == 0 || int64_t(now) - rate.windowStart >= 1000 || now < rate.windowStart) {
        rate.windowStart = now;
        rate.count = 0;
    }
    if (rate.count >= RADIOCOM_BROADCASTS_PER_SECOND) {
        NetManager_Log("RadioCom_Broadcast: Too many messages from [%d], message %d refused\n", sender, message);
        return;
    }
    rate.count++;
    char text[NETWORKCOMMAND_SEND_LIMIT];
    std::snprintf(text, sizeof(text), "RadioCom_Say(%d,%d,0)", sender, message);
    NetworkCommand_SendText(text, NETWORKCOMMAND_SEND_TEAM, sender);
}

void RadioCom_SayText(const char* text) {
    if (text == nullptr) return;
    char line[RADIOCOM_SAY_TEXT_SIZE];
    std::snprintf(line, sizeof(line), "%s", text);
    RadioCom_StripControls(line);
    StatusScreen_AddChatLine(line, 2);
}

void RadioCom_Activate() {
    DebugConsole_Print("RadioCom_ActivateCB\n");
    RadioCom_SetActiveMenu();
}

namespace {

void RadioCom_SendSay(int32_t sender, int32_t message, int32_t extra, bool withExtra, int32_t kind, int32_t client) {
    char text[NETWORKCOMMAND_SEND_LIMIT];
    if (withExtra) {
        std::snprintf(text, sizeof(text), "RadioCom_Say(%d,%d,%d)", sender, message, extra);
    } else {
        std::snprintf(text, sizeof(text), "RadioCom_Say(%d,%d,0)", sender, message);
    }
    NetworkCommand_SendText(text, kind, client);
}

}  // namespace

/*
RadioCom_SendAutomaticEvent: p is the first player on the team, q the first
on the other. "The team" is everybody on p's team; "the others" everybody
not on it, or everybody when the team has nobody.
*/
void RadioCom_SendAutomaticEvent(int32_t sender, int32_t team, int32_t kind, int32_t extra) {
    const NetworkClient* p = NetManager_FindClientOnTeam(team);
    const NetworkClient* q = NetManager_FindClientOnTeam(team == 0 ? 1 : 0);
    const int32_t othersKind = p != nullptr ? NETWORKCOMMAND_SEND_OTHER_TEAM : NETWORKCOMMAND_SEND_ALL;
    const int32_t pId = p != nullptr ? p->id : 0;
    switch (kind) {
        case 0:
            if (p != nullptr) RadioCom_SendSay(sender, 51, 0, false, NETWORKCOMMAND_SEND_TEAM, pId);
            break;
        case 1:
            if (p != nullptr) RadioCom_SendSay(sender, team == 1 ? 64 : 54, extra, true, NETWORKCOMMAND_SEND_TEAM, pId);
            if (q != nullptr) RadioCom_SendSay(sender, team == 1 ? 55 : 65, extra, true, othersKind, pId);
            break;
        case 2:
            if (p != nullptr) RadioCom_SendSay(sender, team == 1 ? 62 : 52, 0, false, NETWORKCOMMAND_SEND_TEAM, pId);
            if (q != nullptr) RadioCom_SendSay(sender, team == 1 ? 53 : 63, 0, false, othersKind, pId);
            break;
        default:
            PC_Fatal("Automatic radio event unknown");
    }
}
