// Script functions of the multiplayer menus.
#include "net/menunatives.h"

#include <cstdio>

#include "core/file.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "menus/listbox.h"
#include "menus/menutext.h"
#include "menus/picturebox.h"
#include "net/localmode.h"
#include "net/mapcontrol.h"
#include "net/netlog.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/replication.h"
#include "net/session.h"
#include "script/script_symbols.h"

namespace {

// Gives the menu scripts their native functions: session choice, player name, body and face, the
// pictures of the model screens and a shared random number. MenuNatives_Register resets the state
// and enters a table of names in the script system; from then on a script call reads its arguments
// from the call context, works on the local client or the menu state and fills the result value.
// The body and face functions work together through three counters kept by the net manager (cycle,
// face, select), which they read and write back as a set. The generator's value changes only when
// it is seeded or stepped, not when a script reads it.
struct MenuRandom {
    uint32_t w0, w1, w2;
    int32_t value;
};
MenuRandom menunatives_random;
// Copies of the last accepted body and skin, kept apart from the client record so that they can be
// read when there is no local client.
int32_t menunatives_localBody;
int32_t menunatives_localSkin;

}  // namespace

int32_t MenuNatives_GetLocalBody() { return menunatives_localBody; }
int32_t MenuNatives_GetLocalSkin() { return menunatives_localSkin; }

// The seed fills value as well as the three words, so a script that asks before the first step
// still gets a defined number.
void MenuNatives_SeedRandom() { menunatives_random = MenuRandom{0xAC387CB3u, 0xDA6E799Du, 0x1C1C8ECBu, 0x53C7834D}; }

/*
MenuNatives_NextRandom: one step of the shift, xor and add generator on the
three words; the value is the new first word's low 31 bits, so that it is
never negative and the same on every machine.
*/
void MenuNatives_NextRandom() {
    MenuRandom& r = menunatives_random;
    // The order matters: w2 takes in the old w0, w1 the new w2, and w0 the new w1. Swapping two
    // lines gives another sequence, and machines would no longer agree. The sum wraps, which is
    // well defined for unsigned words.
    r.w2 ^= r.w0 >> 7;
    r.w1 ^= r.w2;
    r.w0 += r.w1;
    r.value = int32_t(r.w0 & 0x7FFFFFFFu);
}

int32_t NetManager_GetRandomValue() { return menunatives_random.value; }

// Reading does not step the generator, so repeated calls with the same n agree until the next
// MenuNatives_NextRandom. The result lies in 1 to n: right after seeding the value is 1405584205,
// so n = 10 gives 5 + 1 = 6.
int32_t MenuNatives_Random(int32_t n) {
    if (n <= 0) return -1;
    if (n == 1) return 1;
    return menunatives_random.value % n + 1;
}

void NetManager_WriteActiveMaps(const char* command, FileHandle* file) {
    if (command == nullptr || file == nullptr) return;
    for (int32_t i = 0, n = NetManager_GetActiveMapCount(); i < n; i++) {
        File_Printf(file, "lo %s %d\r\n", command, NetManager_GetActiveMapID(i));
    }
}

namespace {

// Fills the integer and the floating-point side of the value with the same number; a double holds
// every int32_t exactly, so the two cannot differ.
ScriptValue* MenuNative_Result(ScriptValue* result, int32_t value) {
    Script_SetIntValue(result, value);
    result->r = double(value);
    return result;
}

ScriptValue* MenuNative_GetRandom(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // A wrong argument count gives 0, which MenuNatives_Random itself never returns: its results
    // are -1 or at least 1.
    if (Script_GetArgCount(ctx) != 1) return MenuNative_Result(result, 0);
    return MenuNative_Result(result, MenuNatives_Random(Script_GetIntArg(0, ctx)));
}

ScriptValue* MenuNative_IsSessionSelected(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    // Session 0 is a valid choice; only a negative index means that nothing is selected.
    return MenuNative_Result(result, NetManager_GetSelectedSession() >= 0 ? 1 : 0);
}

ScriptValue* MenuNative_SetActiveSession(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 1) NetManager_SelectSession(Script_GetIntArg(0, ctx));
    return Script_SetEmptyValue(result);
}

ScriptValue* MenuNative_GetActiveSession(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return MenuNative_Result(result, NetManager_GetSelectedSession());
}

ScriptValue* MenuNative_SetName(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 1) {
        char text[256];
        char name[NETWORKCLIENT_NAME_BYTES];
        const char* given = Script_GetStringArg(0, ctx, text, int(sizeof(text)));
        // The name is first cut to the client record's size, so that the record and the
        // configuration receive the same text. A null argument becomes an empty name.
        std::snprintf(name, sizeof(name), "%s", given != nullptr ? given : "");
        // Without a local client the name still reaches the configuration; only the record and the
        // settings mark are skipped.
        if (NetworkClient* local = NetManager_GetLocalClient()) {
            std::snprintf(local->name, sizeof(local->name), "%s", name);
            NetManager_SetSettingsChanged();
        }
        NetworkConfig_SetPlayerName(name);
    }
    return Script_SetEmptyValue(result);
}

int32_t MenuNative_ModelSelect() {
    int32_t cycle = 0, face = 0, select = 0;
    NetManager_GetModelMenuState(&cycle, &face, &select);
    return select;
}

// The local player, or NULL with the log line both body and face queries give.
NetworkClient* MenuNative_LocalForModels() {
    NetworkClient* local = NetManager_GetLocalClient();
    if (local == nullptr) NetManager_Log("NetManager_GetActiveBody called with no local client.\n");
    return local;
}

// The result is the local player's team, not a body number; -1 means that the body asked about is
// not the active one. With body 2 and team 1, argument 2 gives 1 and argument 0 gives -1. While
// select is nonzero every argument matches, even a missing one.
ScriptValue* MenuNative_GetActiveBody(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    NetworkClient* local = MenuNative_LocalForModels();
    if (local == nullptr) return MenuNative_Result(result, -1);
    const bool match =
        MenuNative_ModelSelect() != 0 || (Script_GetArgCount(ctx) >= 1 && Script_GetIntArg(0, ctx) == local->body);
    return MenuNative_Result(result, match ? local->team : -1);
}

ScriptValue* MenuNative_GetActiveFace(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    NetworkClient* local = MenuNative_LocalForModels();
    if (local == nullptr || MenuNative_ModelSelect() != 0) return MenuNative_Result(result, -1);
    // Numbers the faces as the keys of MenuNative_CollectFacePics do: bodies 0 to 2 for team 0,
    // then 3 to 5 for the other. Body 1 with a nonzero team gives 4.
    return MenuNative_Result(result, local->body + (local->team != 0 ? 3 : 0));
}

ScriptValue* MenuNative_GetName(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    // The name is handed over as the active menu text; the script's return value stays empty.
    MenuText_SetActiveText(NetworkConfig_GetPlayerName(), 0);
    return Script_SetEmptyValue(result);
}

/*
MenuNative_SetModel: the body the player chose. Only bodies 0 to 2 exist (a
model name and the radio voices are built from the index); another value
is refused with a log line.
*/
ScriptValue* MenuNative_SetModel(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    NetworkClient* local = NetManager_GetLocalClient();
    if (Game_GetMode() != 1 || local == nullptr || Script_GetArgCount(ctx) < 1) return Script_SetEmptyValue(result);
    const int32_t body = Script_GetIntArg(0, ctx);
    if (body < 0 || body > 2) {
        NetManager_Log("NetManager_SetModel: No body %d, refused\n", body);
        return Script_SetEmptyValue(result);
    }
    local->body = body;
    menunatives_localBody = body;
    int32_t cycle = 0, face = 0, select = 0;
    // The three counters can only be written together, so they are read first and cycle and face
    // go back unchanged. Clearing select lets MenuNative_GetActiveFace report a face again instead
    // of -1.
    NetManager_GetModelMenuState(&cycle, &face, &select);
    NetManager_SetModelMenuState(cycle, face, 0);
    return Script_SetEmptyValue(result);
}

// The face (skin) the player chose: the model name follows, and the settings go out.
ScriptValue* MenuNative_SetFace(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    NetworkClient* local = NetManager_GetLocalClient();
    // The team is checked before the model name is built from it; a player without team 0 or 1
    // keeps the old skin.
    if (Game_GetMode() != 1 || local == nullptr || (local->team != 0 && local->team != 1) ||
        Script_GetArgCount(ctx) < 1) {
        return Script_SetEmptyValue(result);
    }
    const int32_t skin = Script_GetIntArg(0, ctx);
    local->skin = skin;
    menunatives_localSkin = skin;
    // MenuNative_SetModel stores only the body index, so this is where a new body enters the model
    // name. The body therefore has to be chosen before the face.
    NetManager_FormatModelName(skin, local->body, local->model, local->team);
    QTask* human = NetworkClient_GetHuman(&local->header);
    // The client may have no human, or a task of another kind; the cast below is valid only after
    // this test.
    if (human != nullptr && Human_IsHuman(human)) {
        Human_SetModelAndTeam(reinterpret_cast<Human*>(human), local->model, local->team);
    }
    NetManager_SetSettingsChanged();
    return Script_SetEmptyValue(result);
}

/*
MenuNative_CollectBodyPics: the body screen shows one body of each team at a
time, stepping through the three at each fill ("<body>1_1body.spr", keys 0
and 1). Without a team the first bodies are shown each time.
*/
ScriptValue* MenuNative_CollectBodyPics(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    NetworkClient* local = NetManager_GetLocalClient();
    if (local == nullptr) return Script_SetEmptyValue(result);
    int32_t cycle = 0, face = 0, select = 0;
    NetManager_GetModelMenuState(&cycle, &face, &select);
    // Without a team the limit is 0, so the test below is true for any cycle and the first bodies
    // come up at each fill.
    const int32_t limit = local->team == 0 || local->team == 1 ? 3 : 0;
    if (cycle >= limit || cycle < 0) {
        cycle = 0;
        // Wrapping to the first body also restarts the face counter, so the next face screen
        // begins with face 1.
        face = 0;
    }
    for (int32_t team = 0; team < 2; team++) {
        char name[PICTUREBOX_NAME_SIZE];
        // Base names 2 to 4 belong to team 0 and 5 to 7 to team 1; team 1 at cycle 2 gives 2 + 3 +
        // 2 = 7.
        std::snprintf(name, sizeof(name), "%s1_1%s", NetManager_TeamBaseName(2 + 3 * team + cycle), "body.spr");
        PictureBox_AddItem(name, team);
    }
    // The stored cycle is one past the body just shown. After the third body it is 3, which the
    // next fill turns back into 0.
    NetManager_SetModelMenuState(cycle + 1, face, select);
    return Script_SetEmptyValue(result);
}

// The face screen: the faces numbered by the face counter of all six bodies (keys 0 to 5).
ScriptValue* MenuNative_CollectFacePics(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    int32_t cycle = 0, face = 0, select = 0;
    NetManager_GetModelMenuState(&cycle, &face, &select);
    // The counter rises before use, so the first fill after a reset shows the pictures ending in
    // "face01.spr".
    face++;
    NetManager_SetModelMenuState(cycle, face, select);
    for (int32_t key = 0; key < 6; key++) {
        char name[PICTUREBOX_NAME_SIZE];
        std::snprintf(name, sizeof(name), "%s1_1%s%02d%s", NetManager_TeamBaseName(2 + key), "face", face, ".spr");
        PictureBox_AddItem(name, key);
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* MenuNative_IsModelSelect(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return MenuNative_Result(result, MenuNative_ModelSelect());
}

struct MenuNativeName {
    const char* name;
    ScriptNative fn;
    // True for functions that return a number; it picks the registration call and must agree with
    // what the function puts in its result.
    bool integer;
};
// Registration and removal both walk this table, so a new function needs only a line here.
constexpr MenuNativeName menunatives_names[] = {
    {"NetManager_GetRandom", MenuNative_GetRandom, true},
    {"NetManager_isSessionSelected", MenuNative_IsSessionSelected, true},
    {"NetManager_SetActiveSession", MenuNative_SetActiveSession, false},
    {"NetManager_GetActiveSession", MenuNative_GetActiveSession, true},
    {"NetManager_SetName", MenuNative_SetName, false},
    {"NetManager_GetName", MenuNative_GetName, false},
    {"NetManager_SetModel", MenuNative_SetModel, false},
    {"NetManager_SetFace", MenuNative_SetFace, false},
    {"NetManager_CollectBodyPics", MenuNative_CollectBodyPics, false},
    {"NetManager_CollectFacePics", MenuNative_CollectFacePics, false},
    {"NetManager_GetActiveBody", MenuNative_GetActiveBody, true},
    {"NetManager_GetActiveFace", MenuNative_GetActiveFace, true},
    {"NetManager_IsModelSelect", MenuNative_IsModelSelect, true},
};

}  // namespace

void MenuNatives_Register() {
    MenuNatives_SeedRandom();
    menunatives_localBody = 0;
    menunatives_localSkin = 0;
    for (const MenuNativeName& n : menunatives_names) {
        if (n.integer) {
            Script_RegisterIntFunction(n.name, n.fn, -1);
        } else {
            Script_RegisterFunction(n.name, n.fn, -1);
        }
    }
    // The script system gets the address of the value itself, so the generator must stay in static
    // storage. The name is not in the table and is removed on its own in MenuNatives_Unregister.
    Script_RegisterIntVariable("NetManager_RandomInt", &menunatives_random.value);
}

void MenuNatives_Unregister() {
    for (const MenuNativeName& n : menunatives_names) Script_RemoveSymbol(n.name);
    Script_RemoveSymbol("NetManager_RandomInt");
}
