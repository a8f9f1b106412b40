// The player's input task: live channels from the input port, recording and
// playback of the channel vectors, the map-computer conditions, delivery to
// the human and the multiplayer pose update.
#include "humans/humanplayerinput.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/commandline.h"
#include "core/file.h"
#include "core/flowclock.h"
#include "core/input.h"
#include "core/inputport.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "game/computer.h"
#include "game/gamestate.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/localmode.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "humans/humanplayer.h"
#include "humans/humanplayernet.h"
#include "humans/human.h"
#include "menus/config.h"
#include "menus/menumanager.h"

uint16_t HumanPlayerInput_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr int HPINPUT_PARAMS = 2;
constexpr uint8_t HPINPUT_PARAM_FLAGS = 7;
constexpr float HPINPUT_KEY_TURN = 0.05f;        // per step while TurnLeft/TurnRight is held
constexpr float HPINPUT_CHAT_MOVE = 128.0f;      // a numeric-pad key while a chat line is typed
constexpr float HPINPUT_SENSITIVITY_MIN = 0.05f;
constexpr float HPINPUT_SENSITIVITY_MAX = 1.0f;
constexpr double HPINPUT_UNITS_PER_METRE = 4096.0;
constexpr int HPINPUT_SEEK_END = 2;             // the file layer's origin: from the end

// Local network modes the input distinguishes.
constexpr int32_t HPINPUT_MODE_SHOP = 3;
constexpr int32_t HPINPUT_MODE_RADIO = 4;
constexpr int32_t HPINPUT_MODE_PLAY_HELD = 6;
constexpr int32_t HPINPUT_MODE_PLAY = 7;
constexpr int32_t HPINPUT_MODE_DEAD = 8;

// DirectInput scan codes of the numeric-pad keys 4, 6, 8 and 2.
constexpr int HPINPUT_SCAN_PAD4 = 0x4B, HPINPUT_SCAN_PAD6 = 0x4D, HPINPUT_SCAN_PAD8 = 0x48, HPINPUT_SCAN_PAD2 = 0x50;

// A channel fed by a held word bit (A, or B when inB is set).
struct HumanPlayerInputBit {
    int channel;
    uint32_t mask;
    bool inB;
};

constexpr HumanPlayerInputBit HPINPUT_HELD[] = {
    {2, 0x1, false},        {3, 0x2, false},        {4, 0x4, false},          {5, 0x8, false},
    {6, 0x80000, false},    {7, 0x100000, false},   {8, 0x40000, false},      {9, 0x20000, false},
    {10, 0x400, false},     {11, 0x800, false},     {12, 0x10000, false},     {14, 0x2000000, false},
    {15, 0x4000000, false}, {16, 0x800000, false},  {17, 0x40000000, false},  {18, 0x80000000u, false},
    {23, 0x4000, false},    {24, 0x200000, false},  {25, 0x400000, false},    {35, 0x10000000, false},
    {37, 0x1000000, false}, {38, 0x2000, false},    {39, 0x1000, false},      {40, 0x8000, false},
    {43, 0x8000000, false}, {44, 0x1000, true},     {45, 0x2000, true},       {46, 0x4000, true},
    {48, 0x20000, true},    {49, 0x400000, true},
};

// Channels 26 to 34: WeaponCategory1 to 9 newly pressed (B bits 0x1 to 0x100).
constexpr int HPINPUT_CATEGORY_FIRST = 26;
constexpr int HPINPUT_CATEGORIES = 9;
constexpr int HPINPUT_INVENTORY = 47;
constexpr uint32_t HPINPUT_B_INVENTORY = 0x40000u;
constexpr uint32_t HPINPUT_A_TURN_LEFT = 0x100u, HPINPUT_A_TURN_RIGHT = 0x200u;

// The switches, process-wide.
struct HumanPlayerInputSwitches {
    char recordBase[HUMANPLAYERINPUT_NAME_SIZE];
    char playbackBase[HUMANPLAYERINPUT_NAME_SIZE];
    int record;
    int playback;
};
HumanPlayerInputSwitches hpinput_switches;
ParamList* hpinput_params;

HumanPlayerInput* AsInput(QTask* task) { return reinterpret_cast<HumanPlayerInput*>(task); }

// A base name into its switch buffer; an over-long one is refused, never cut.
int HumanPlayerInput_TakeBase(char* buffer, int* flag, const char* base, const char* what) {
    if (base == nullptr || base[0] == '\0') return 0;
    if (std::strlen(base) >= HUMANPLAYERINPUT_NAME_SIZE) {
        PC_Warning("HumanPlayerInput: %s name longer than %d characters refused", what,
                   int(HUMANPLAYERINPUT_NAME_SIZE) - 1);
        return 0;
    }
    std::memcpy(buffer, base, std::strlen(base) + 1);
    *flag = 1;
    return 1;
}

void HumanPlayerInput_OnRecord(const char* value) { HumanPlayerInput_SetRecordBase(value); }
void HumanPlayerInput_OnPlayback(const char* value) { HumanPlayerInput_SetPlaybackBase(value); }

}  // namespace

// --- Switches and file names ----------------------------------------------------------------
int HumanPlayerInput_SetRecordBase(const char* base) {
    return HumanPlayerInput_TakeBase(hpinput_switches.recordBase, &hpinput_switches.record, base, "record");
}

int HumanPlayerInput_SetPlaybackBase(const char* base) {
    return HumanPlayerInput_TakeBase(hpinput_switches.playbackBase, &hpinput_switches.playback, base, "playback");
}

void HumanPlayerInput_ClearSwitches() { hpinput_switches = HumanPlayerInputSwitches{}; }

const char* HumanPlayerInput_GetRecordFile() { return hpinput_switches.record ? hpinput_switches.recordBase : nullptr; }
const char* HumanPlayerInput_GetPlaybackFile() {
    return hpinput_switches.playback ? hpinput_switches.playbackBase : nullptr;
}

/*
HumanPlayerInput_FormatFileName: the recording of one human in one mission.
A name that would not fit is refused rather than cut, so that two long
bases never write into the same truncated file.
*/
int HumanPlayerInput_FormatFileName(char* out, size_t outSize, const char* base, int id, int mission) {
    if (outSize == 0) return 0;
    const int n = std::snprintf(out, outSize, "%s_Human%d_Mission%d.bin", base, id, mission);
    if (n < 0 || size_t(n) >= outSize) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

// --- Records ----------------------------------------------------------------------------
void HumanPlayerInput_DecodeRecord(const uint8_t* record, float* channels) {
    for (int i = 0; i < HUMAN_CHANNELS; i++) {
        const float v = Byte_ReadF32LE(record + 4 * i);
        channels[i] = std::isfinite(v) ? v : 0.0f;
    }
}

void HumanPlayerInput_EncodeRecord(const float* channels, uint8_t* record) {
    for (int i = 0; i < HUMAN_CHANNELS; i++) Byte_WriteF32LE(record + 4 * i, channels[i]);
}

// --- Live channels ----------------------------------------------------------------------
/*
HumanPlayerInput_FillChannels: the channel table over one port state. The
channels no action feeds are 0. The turn axis adds a fixed rate for the turn keys; the pitch axis is negated
when the profile inverts the mouse.
*/
void HumanPlayerInput_FillChannels(float* channels, const InputPortState* port, float sensitivity, int invert) {
    const uint32_t a = port->flags, b = port->bits;
    for (int i = 0; i < HUMAN_CHANNELS; i++) channels[i] = 0.0f;
    float turn = port->X * sensitivity;
    if (a & HPINPUT_A_TURN_LEFT) turn -= HPINPUT_KEY_TURN;
    if (a & HPINPUT_A_TURN_RIGHT) turn += HPINPUT_KEY_TURN;
    channels[HPINPUT_TURN] = turn;
    const float pitch = port->Y * sensitivity;
    channels[HPINPUT_PITCH] = invert ? -pitch : pitch;
    for (const HumanPlayerInputBit& bit : HPINPUT_HELD) {
        channels[bit.channel] = ((bit.inB ? b : a) & bit.mask) != 0 ? 1.0f : 0.0f;
    }
    channels[HPINPUT_ALWAYS_ON] = -1.0f;
    for (int k = 0; k < HPINPUT_CATEGORIES; k++) {
        channels[HPINPUT_CATEGORY_FIRST + k] = (port->newBits & (1u << k)) != 0 ? 1.0f : 0.0f;
    }
    channels[HPINPUT_INVENTORY] = (port->newBits & HPINPUT_B_INVENTORY) != 0 ? 1.0f : 0.0f;
}

namespace {

// The active profile's mouse sensitivity within 0.05 .. 1 (the lower end without a profile).
float HumanPlayerInput_Sensitivity() {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    float s = profile != nullptr ? profile->mouseSensitivity : 0.0f;
    if (!(s >= HPINPUT_SENSITIVITY_MIN)) s = HPINPUT_SENSITIVITY_MIN;
    if (s > HPINPUT_SENSITIVITY_MAX) s = HPINPUT_SENSITIVITY_MAX;
    return s;
}

int HumanPlayerInput_Inverted() {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    return profile != nullptr && profile->mouseNotInverted == 0 ? 1 : 0;
}

bool HumanPlayerInput_IsNetworkGame() { return Game_GetMode() == 1; }

bool HumanPlayerInput_KeyDown(int scan) {
    const KeyboardState* k = Keyboard_Get();
    return k != nullptr && (k->current[scan] & 0x80) != 0;
}

}  // namespace

/*
HumanplayerInput_ReadChannels: the live input of one step. In a network
game a menu or a mode other than play limits what the keys reach: the radio
menu's digit choice reads nothing, other modes keep only the chat and
console keys.
*/
void HumanplayerInput_ReadChannels(float* channels, HumanPlayerInput* input) {
    for (int i = 0; i < HUMAN_CHANNELS; i++) channels[i] = 0.0f;
    const InputPortState* port = InputPort_GetState(0);
    const bool network = HumanPlayerInput_IsNetworkGame();
    if (network) {
        const int32_t mode = NetManager_GetLocalMode();
        const MenuManager* menus = MenuManager_Exists() ? MenuManager_Get() : nullptr;
        const bool menuBusy = menus != nullptr && menus->action != MENUMANAGER_IDLE;
        if (menuBusy || (mode != HPINPUT_MODE_PLAY_HELD && mode != HPINPUT_MODE_PLAY)) {
            if (mode == HPINPUT_MODE_RADIO) {
                if (Keyboard_AnyDigitDown()) {
                    NetManager_Log("HumanplayerInput_ReadChannels: Radio and num active\n");
                    return;
                }
            } else {
                channels[HPINPUT_SAY] = (port->flags & 0x40000000u) != 0 ? 1.0f : 0.0f;
                channels[HPINPUT_TEAM_SAY] = (port->flags & 0x80000000u) != 0 ? 1.0f : 0.0f;
                channels[HPINPUT_CONSOLE] = (port->bits & 0x20000u) != 0 ? 1.0f : 0.0f;
                return;
            }
        }
    }
    HumanPlayerInput_FillChannels(channels, port, HumanPlayerInput_Sensitivity(), HumanPlayerInput_Inverted());
    if (network) {
        channels[HPINPUT_THERMAL] = 0.0f;
        if (NetManager_IsTypingChat()) {
            channels[2] = HumanPlayerInput_KeyDown(HPINPUT_SCAN_PAD4) ? HPINPUT_CHAT_MOVE : 0.0f;
            channels[3] = HumanPlayerInput_KeyDown(HPINPUT_SCAN_PAD6) ? HPINPUT_CHAT_MOVE : 0.0f;
            channels[4] = HumanPlayerInput_KeyDown(HPINPUT_SCAN_PAD8) ? HPINPUT_CHAT_MOVE : 0.0f;
            channels[5] = HumanPlayerInput_KeyDown(HPINPUT_SCAN_PAD2) ? HPINPUT_CHAT_MOVE : 0.0f;
        }
        if (NetManager_GetLocalMode() == HPINPUT_MODE_PLAY_HELD) {
            channels[6] = 0.0f;
            channels[7] = 0.0f;
        }
    }
    // A refused spawn's held Fire reads released until it is let go once.
    if (input != nullptr && input->isIgnoreHeldFire) {
        if (port->flags & HPINPUT_A_FIRE) {
            channels[HPINPUT_FIRE] = 0.0f;
        } else {
            input->isIgnoreHeldFire = 0;
        }
    }
}

// --- The task -------------------------------------------------------------------------------
namespace {

QTask* HumanPlayerInput_Human(HumanPlayerInput* input) {
    QTask* parent = input->task.parent;
    return Human_IsHuman(parent) ? parent : nullptr;
}

/*
HumanPlayerInput_LoadPlayback: a recording the resources already hold is
taken from them; otherwise its file's bytes are read as they are. A
recording is raw floats: loading it as a new resource would parse it, and
a recording whose first bytes look like an archive's would stop the game.
A size that is not a whole number of records plays nothing.
*/
void HumanPlayerInput_LoadPlayback(HumanPlayerInput* input) {
    size_t size = 0;
    const bool known = Resource_Find(input->playbackFile, nullptr) != 0;
    void* data = known ? Resource_Load(input->playbackFile, &size) : File_Load(input->playbackFile, &size);
    if (data == nullptr) {
        input->isPlayback = 0;
        return;
    }
    if (size % HUMANPLAYERINPUT_RECORD_BYTES != 0 || size / HUMANPLAYERINPUT_RECORD_BYTES > size_t(INT32_MAX)) {
        if (known) {
            Resource_FreeByData(data);
        } else {
            File_Free(data);
        }
        input->isPlayback = 0;
        return;
    }
    input->playbackData = static_cast<const uint8_t*>(data);
    input->isPlaybackFromFile = known ? 0 : 1;
    input->playbackCount = int32_t(size / HUMANPLAYERINPUT_RECORD_BYTES);
}

/*
HumanPlayerInput_CreateHandler: names the files of this human's recording
and playback (a human without a level id has neither), loads the playback,
empties the record file, and moves the task first among the human's
children (after any input task already there) so that the channels are
delivered before the others run.
*/
void HumanPlayerInput_CreateHandler(QTask* task, void*) {
    HumanPlayerInput* input = AsInput(task);
    std::memset(reinterpret_cast<uint8_t*>(input) + sizeof(QTask), 0, sizeof(HumanPlayerInput) - sizeof(QTask));
    LevelExpression_Init(&input->mapComputerOn);
    LevelExpression_Init(&input->mapComputerUnavailable);
    input->lastPoseTime = -1;
    QTask* parent = task->parent;
    const int id = parent != nullptr ? LevelQTaskID_Find(parent) : -1;
    const int mission = Game_GetMissionID();
    if (id >= 0 && hpinput_switches.playback &&
        HumanPlayerInput_FormatFileName(input->playbackFile, sizeof(input->playbackFile),
                                        hpinput_switches.playbackBase, id, mission)) {
        input->isPlayback = Resource_Exists(input->playbackFile) || File_Exists(input->playbackFile) ? 1 : 0;
    } else if (id >= 0 && hpinput_switches.playback) {
        PC_Warning("HumanPlayerInput: the playback file name of human %d does not fit; no playback", id);
    }
    if (id >= 0 && hpinput_switches.record) {
        if (HumanPlayerInput_FormatFileName(input->recordFile, sizeof(input->recordFile),
                                            hpinput_switches.recordBase, id, mission)) {
            input->isRecord = 1;
        } else {
            PC_Warning("HumanPlayerInput: the record file name of human %d does not fit; no recording", id);
        }
    }
    if (input->isPlayback) HumanPlayerInput_LoadPlayback(input);
    if (input->isRecord) {
        input->recordBuffer = static_cast<float*>(
            Mem_Alloc(alignof(float), size_t(HUMANPLAYERINPUT_MAX_RECORDS) * HUMAN_CHANNELS * sizeof(float)));
        if (FileHandle* file = File_Open("w", input->recordFile)) File_Close(file);
    }
    if (parent != nullptr) {
        // After any input already first there: inputs keep their order through a save and a load.
        QTask* first = Task_GetFirstChild(parent);
        while (first != nullptr && first != task && TaskType_IsA(first->type, HumanPlayerInput_Type)) {
            first = Task_GetNextSibling(first);
        }
        if (first != nullptr && first != task) Task_MoveBefore(task, first);
    }
}

void HumanPlayerInput_DeleteHandler(QTask* task, void*) {
    HumanPlayerInput* input = AsInput(task);
    if (input->playbackData != nullptr && input->isPlaybackFromFile) {
        File_Free(const_cast<uint8_t*>(input->playbackData));
    } else if (input->playbackData != nullptr) {
        Resource_FreeByData(input->playbackData);
    }
    input->playbackData = nullptr;
    if (input->recordBuffer != nullptr) Mem_Free(input->recordBuffer);
    input->recordBuffer = nullptr;
    LevelExpression_Free(&input->mapComputerOn);
    LevelExpression_Free(&input->mapComputerUnavailable);
}

void HumanPlayerInput_UpdateInternalDataHandler(QTask* task, void*) {
    HumanPlayerInput* input = AsInput(task);
    LevelExpression_Compile(&input->mapComputerOn, task);
    LevelExpression_Compile(&input->mapComputerUnavailable, task);
}

void HumanPlayerInput_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = hpinput_params; }

/*
HumanPlayerInput_Record: one vector appended to the buffer and to the
file, which is opened, written at its end and closed again at once, so that a
run that ends without a shutdown keeps every step written. A file that
cannot be opened loses that step only.
*/
void HumanPlayerInput_Record(HumanPlayerInput* input, const float* channels) {
    if (input->recordsWritten >= HUMANPLAYERINPUT_MAX_RECORDS) return;
    std::memcpy(input->recordBuffer + size_t(input->recordsWritten) * HUMAN_CHANNELS, channels,
                HUMAN_CHANNELS * sizeof(float));
    uint8_t record[HUMANPLAYERINPUT_RECORD_BYTES];
    HumanPlayerInput_EncodeRecord(channels, record);
    // The file layer has no append mode: opened for update and written at its end.
    if (FileHandle* file = File_Open("r+", input->recordFile)) {
        if (File_Seek(file, 0, HPINPUT_SEEK_END) == 0) File_Write(file, record, sizeof(record));
        File_Close(file);
    }
    input->recordsWritten++;
    input->recordsCounted++;
}

/*
HumanPlayerInput_SendPose: the local player's pose to the server, by time
and by change: at the idle interval when nobody is near, at the update
interval otherwise, and in between when it moved far enough or its weapon
action changed.
*/
void HumanPlayerInput_SendPose(HumanPlayerInput* input, HumanPlayer* player) {
    if (!player->isDisplayPlayer) return;
    const Vec3d& position = player->human.bone.model.base.obj.position;
    const int32_t now = int32_t(Flow_GetTime());
    if (input->lastPoseTime != -1) {
        float nearDistance = 0.0f, farDistance = 0.0f;
        NetworkConfig_GetRelevanceDistances(&nearDistance, &farDistance);
        const int relevant = NetManager_IsAnyClientRelevant(float(nearDistance * HPINPUT_UNITS_PER_METRE),
                                                            float(farDistance * HPINPUT_UNITS_PER_METRE));
        const int32_t elapsed = now - input->lastPoseTime;
        if (elapsed <= 0) return;
        if (!relevant && elapsed < NetworkClient_GetIdleUpdateInterval(nullptr)) return;
        if (elapsed < NetworkClient_GetUpdateInterval(nullptr)) {
            const double dx = position.x - input->lastPositionSent.x, dy = position.y - input->lastPositionSent.y,
                         dz = position.z - input->lastPositionSent.z;
            const double moved = std::sqrt(dx * dx + dy * dy + dz * dz);
            input->lastPositionSent = position;
            const bool sendNow = HumanPlayer_TakeSendNow(player) != 0;
            if (!(moved >= double(NetworkClient_GetMoveThreshold(nullptr))) && !sendNow) return;
            input->diffSends++;
        } else {
            input->timeSends++;
        }
    }
    uint8_t message[HUMANPLAYERINPUT_POSE_BYTES] = {};
    Byte_WriteU32LE(message, HUMANPLAYERINPUT_POSE_CODE);
    Byte_WriteU32LE(message + 4, uint32_t(NetManager_GetNetTime()));
    message[8] = 1;
    message[12] = uint8_t(NetManager_GetLocalClientID(nullptr));
    HumanPlayer_GetNetPose(player, message);
    input->lastPositionSent = position;
    NetManager_SendMessage(message, HUMANPLAYERINPUT_POSE_BYTES, 0, 0, 2);
    input->lastPoseTime = now;
}

/*
HumanPlayerInput_RunHandler: one step: the channels (recorded, then live),
the recording, the map-computer conditions, the delivery to the human, and
in a network game the pose and the mode keys.
*/
void HumanPlayerInput_RunHandler(QTask* task, void*) {
    HumanPlayerInput* input = AsInput(task);
    float channels[HUMAN_CHANNELS];
    if (input->isPlayback && input->playbackData != nullptr && input->playbackIndex < input->playbackCount) {
        HumanPlayerInput_DecodeRecord(input->playbackData + size_t(input->playbackIndex) * HUMANPLAYERINPUT_RECORD_BYTES,
                                      channels);
        input->playbackIndex++;
    } else {
        HumanplayerInput_ReadChannels(channels, input);
    }
    if (input->isRecord && input->recordBuffer != nullptr) HumanPlayerInput_Record(input, channels);
    if (LevelExpression_IsValid(&input->mapComputerUnavailable) &&
        int32_t(LevelExpression_Evaluate(&input->mapComputerUnavailable, task)) != 0) {
        channels[HPINPUT_COMPUTER_MAP] = 0.0f;
        channels[HPINPUT_COMPUTER_LOG] = 0.0f;
        channels[HPINPUT_COMPUTER_OBJECTIVES] = 0.0f;
        channels[HPINPUT_COMPUTER_HQ] = 0.0f;
    }
    const LevelExpression* on = &input->mapComputerOn;
    Computer_SetMapOn(on->source == nullptr || on->source[0] == '\0'
                          ? 1
                          : int32_t(LevelExpression_Evaluate(&input->mapComputerOn, task)));
    QTask* human = HumanPlayerInput_Human(input);
    if (human == nullptr) return;
    const float* sent = channels;
    Task_SendEvent(human, Human_GetUpdateEvent(), &sent);
    if (!HumanPlayerInput_IsNetworkGame()) return;
    // The human may have gone in its update.
    human = HumanPlayerInput_Human(input);
    if (human != nullptr && HumanPlayer_IsHumanPlayer(human)) {
        HumanPlayer* player = reinterpret_cast<HumanPlayer*>(human);
        const int32_t mode = NetManager_GetLocalMode();
        const bool inPlay = mode == HPINPUT_MODE_PLAY_HELD || mode == HPINPUT_MODE_PLAY || mode == HPINPUT_MODE_DEAD ||
                            (mode == HPINPUT_MODE_SHOP && !player->human.isDead) || !player->human.isBodySettled;
        if (inPlay && NetManager_GetLocalClientID(nullptr) != 0) HumanPlayerInput_SendPose(input, player);
    }
    const InputPortState* port = InputPort_GetState(0);
    NetManager_HandleModeInput(port->newFlags, port->newBits);
}

// The input task among a human's children.
HumanPlayerInput* HumanPlayerInput_Of(QTask* human) {
    if (human == nullptr || HumanPlayerInput_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<HumanPlayerInput*>(Task_FindChild(human, HumanPlayerInput_Type));
}

}  // namespace

// --- Services -----------------------------------------------------------------------------
void HumanPlayerInput_IgnoreHeldButton() {
    HumanPlayer* local = HumanPlayer_GetLocal();
    HumanPlayerInput* input = local != nullptr ? HumanPlayerInput_Of(&local->human.bone.model.base.obj.task) : nullptr;
    if (input != nullptr) input->isIgnoreHeldFire = 1;
}

void HumanPlayerInput_GetLocalSendCounts(int32_t* timeSends, int32_t* diffSends) {
    HumanPlayer* local = HumanPlayer_GetLocal();
    HumanPlayerInput* input = local != nullptr ? HumanPlayerInput_Of(&local->human.bone.model.base.obj.task) : nullptr;
    *timeSends = input != nullptr ? input->timeSends : 0;
    *diffSends = input != nullptr ? input->diffSends : 0;
}

bool HumanPlayerInput_IsQuickLoadDown() { return (InputPort_GetState(0)->newBits & HPINPUT_B_QUICKLOAD) != 0; }

int HumanPlayerInput_GetMapComputerOn() { return Computer_IsMapOn(); }

// --- Registration -------------------------------------------------------------------------
/*
HumanPlayerInput_Register: the type, its two expression parameters, and the
Record: and Playback: switches of the command line.
*/
void HumanPlayerInput_Register() {
    HumanPlayerInput_Type =
        TaskType_Create(0, int32_t(sizeof(HumanPlayerInput)), "HumanPlayerInput", QTask_GetTypeID());
    const uint16_t t = HumanPlayerInput_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, HumanPlayerInput_CreateHandler);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, nullptr);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, HumanPlayerInput_RunHandler);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, HumanPlayerInput_DeleteHandler);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), HumanPlayerInput_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), HumanPlayerInput_UpdateInternalDataHandler);
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    if (hpinput_params != nullptr) ParamList_Free(hpinput_params);  // registered again (a test)
    hpinput_params = ParamList_Create(HPINPUT_PARAMS);
    const int text = ParamType_GetVarString();
    ParamList_Add(hpinput_params, "Mapcomputer on expression", text,
                  int(offsetof(HumanPlayerInput, mapComputerOn.source)), HPINPUT_PARAM_FLAGS, nullptr);
    ParamList_Add(hpinput_params, "Mapcomputer unavailable expression", text,
                  int(offsetof(HumanPlayerInput, mapComputerUnavailable.source)), HPINPUT_PARAM_FLAGS, nullptr);
    Computer_SetMapOn(1);
    HumanPlayerInput_ParseSwitches();
}

// The Record: and Playback: switches of the stored command line, from both off.
void HumanPlayerInput_ParseSwitches() {
    HumanPlayerInput_ClearSwitches();
    CommandLine_ParseStoredSwitch(HumanPlayerInput_OnRecord, "Record:");
    CommandLine_ParseStoredSwitch(HumanPlayerInput_OnPlayback, "Playback:");
}

void HumanPlayerInput_Unregister() {
    if (hpinput_params != nullptr) ParamList_Free(hpinput_params);
    hpinput_params = nullptr;
    TaskType_DeleteAndClear(&HumanPlayerInput_Type);
}
