// The multiplayer settings: the NetworkConfig record, its setting table, the
// script functions that publish it with their rights and result lines, the
// menu list functions and the "networkconfig.cfg" reader and writer.
#include "net/networkconfig.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "menus/inputbox.h"
#include "menus/language.h"
#include "menus/listbox.h"
#include "net/bandwidth.h"
#include "net/menunatives.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/networkcommand.h"
#include "script/script_symbols.h"
#include "game/netmission.h"

// Keeps the multiplayer settings in one static record and drives every way of reading or changing
// them from one constant table. Each row gives a setting's script names, kind, rights, default,
// range and byte offset in the record, so the script functions, the defaults and the lookups need
// no code per setting. Script setters pass through NetworkConfig_Call, which checks rights,
// parses, clamps, stores and answers with a result line. Loading resets the record and runs each
// file line as a command, which comes back through the same setters. Saving walks a separate
// layout list and writes such lines. ServerConfig_Register has to run before a file is loaded,
// since the lines call the functions it registers.
uint16_t ServerConfig_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The one copy of the settings, which the table rows address by offset. NetworkConfig_Get hands
// out a writable pointer to it, so a write made that way passes no rights check and no clamping.
NetworkConfig netcfg_record;
// Kept outside the record on purpose of lifetime: NetworkConfig_SetDefaults does not clear it and
// NetworkConfig_Save does not write it.
char netcfg_sessionPassword[NETWORKCONFIG_TEXT_SIZE];

// Ranges of the settings whose Parts give no bound of their own: money of
// one account or reward, a time in minutes (whose milliseconds still fit 32
// bits), a time in seconds, and a time in milliseconds (an hour).
constexpr int32_t NETCFG_MONEY_MAX = 1000000;
// 10080 minutes are one week, or 604800000 ms, which is below the signed 32-bit limit of
// 2147483647.
constexpr int32_t NETCFG_MINUTES_MAX = 10080;
// 86400 seconds are one day, or 86400000 ms, which also fits 32 bits.
constexpr int32_t NETCFG_SECONDS_MAX = 86400;
constexpr int32_t NETCFG_MS_MAX = 3600000;

// Builds a row for a plain integer: remote callers need admin rights, and low and high are both
// inclusive because NetworkConfig_Clamp accepts the ends. The field must be an int32_t of
// NetworkConfig, since it is read and written through its offset.
#define NETCFG_INT(key, setter, getter, field, value, low, high)                                           \
    NetworkConfigSetting {                                                                                 \
        key, setter, getter, NETWORKCONFIG_INT, NETWORKCONFIG_RIGHTS_ADMIN, NETWORKCONFIG_PLAIN,           \
            offsetof(NetworkConfig, field), value, nullptr, low, high                                      \
    }
// Builds a row for a true or false setting, the one macro that lets the row choose its rights. The
// full 32-bit range is only filler, because NetworkConfig_Call answers a flag before it reaches
// the clamp.
#define NETCFG_FLAG(key, setter, getter, field, value, rights)                                             \
    NetworkConfigSetting {                                                                                 \
        key, setter, getter, NETWORKCONFIG_FLAG, rights, NETWORKCONFIG_PLAIN, offsetof(NetworkConfig, field), \
            value, nullptr, INT32_MIN, INT32_MAX                                                           \
    }
// Builds a row for a text. The field must be a char array of NETWORKCONFIG_TEXT_SIZE bytes, the
// size NetConfig_CopyText writes up to. The kind decides whether the text is shown in result lines
// or treated as a secret.
#define NETCFG_TEXT(key, setter, getter, kind, field, text)                                                \
    NetworkConfigSetting {                                                                                 \
        key, setter, getter, kind, NETWORKCONFIG_RIGHTS_ADMIN, NETWORKCONFIG_PLAIN,                        \
            offsetof(NetworkConfig, field), 0, text, INT32_MIN, INT32_MAX                                  \
    }
// Builds an integer row that also carries a special mark. NetworkConfig_Call switches on that mark
// to do more than store the value.
#define NETCFG_SPECIAL(key, setter, getter, field, value, special, low, high)                              \
    NetworkConfigSetting {                                                                                 \
        key, setter, getter, NETWORKCONFIG_INT, NETWORKCONFIG_RIGHTS_ADMIN, special,                       \
            offsetof(NetworkConfig, field), value, nullptr, low, high                                      \
    }

/*
netcfg_settings: every setting with a key or a long name, in record order.
Passwords are secrets: no built-in value (an empty remote-admin password
refuses every remote-admin login) and never shown in a result line.
*/
constexpr NetworkConfigSetting netcfg_settings[] = {
    NETCFG_TEXT("svname", "ServerConfig_SetName", "ServerConfig_GetName", NETWORKCONFIG_STRING, serverName,
                "VARNEX2 Server"),
    NETCFG_TEXT("svoggyjack", "ServerConfig_SetPassword", "ServerConfig_GetPassword", NETWORKCONFIG_SECRET,
                joinPassword, ""),
    NETCFG_TEXT("rconpass", "ServerConfig_SetRZirPass", nullptr, NETWORKCONFIG_SECRET, adminPassword, ""),
    NETCFG_INT("svport", "ServerConfig_SetPort", "ServerConfig_GetPort", serverPort, 26001, 1, 65535),
    NETCFG_INT("svinterface", "ServerConfig_SetInterface", "ServerConfig_GetInterface", serverInterface, 0, 0, 255),
    NETCFG_INT("clport", "ServerConfig_SetClientPort", "ServerConfig_GetClientPort", clientPort, 26015, 0, 65535),
    NETCFG_SPECIAL("maxplayers", "ServerConfig_SetMaxPlayers", "ServerConfig_GetMaxPlayers", maxPlayers, 16,
                   NETWORKCONFIG_MAXPLAYERS, 1, NETWORKCONFIG_MAX_PLAYERS),
    NETCFG_INT("specmode", "ServerConfig_SetSpectateMode", "ServerConfig_GetSpectateMode", spectateMode, 1, 0, 2),
    NETCFG_INT("moneystart", "ServerConfig_SetMoneyStart", "ServerConfig_GetMoneyStart", moneyStart, 1000, 0,
               NETCFG_MONEY_MAX),
    NETCFG_INT("moneycap", "ServerConfig_SetMoneyCap", "ServerConfig_GetMoneyCap", moneyCap, 15000, 0,
               NETCFG_MONEY_MAX),
    NETCFG_INT("moneykill", "ServerConfig_SetMoneyKill", "ServerConfig_GetMoneyKill", moneyKill, 800,
               -NETCFG_MONEY_MAX, NETCFG_MONEY_MAX),
    NETCFG_INT("moneyteamkill", "ServerConfig_SetMoneyTeamKill", "ServerConfig_GetMoneyTeamKill", moneyTeamKill,
               -4000, -NETCFG_MONEY_MAX, NETCFG_MONEY_MAX),
    NETCFG_INT("moneyplayerobjwin", "ServerConfig_SetMoneyObjectivePlayerWin",
               "ServerConfig_GetMoneyObjectivePlayerWin", moneyPlayerObjWin, 1000, -NETCFG_MONEY_MAX, NETCFG_MONEY_MAX),
    NETCFG_INT("moneyteamobjwin", "ServerConfig_SetMoneyObjectiveTeamWin", "ServerConfig_GetMoneyObjectiveTeamWin",
               moneyTeamObjWin, 2250, -NETCFG_MONEY_MAX, NETCFG_MONEY_MAX),
    NETCFG_INT("moneyteamobjlost", "ServerConfig_SetMoneyObjectiveTeamLost",
               "ServerConfig_GetMoneyObjectiveTeamLost", moneyTeamObjLost, 1250, -NETCFG_MONEY_MAX, NETCFG_MONEY_MAX),
    NETCFG_INT("moneymissionwin", "ServerConfig_SetMoneyMissionWin", "ServerConfig_GetMoneyMissionWin",
               moneyMissionWin, 1250, -NETCFG_MONEY_MAX, NETCFG_MONEY_MAX),
    NETCFG_INT("moneymissionlost", "ServerConfig_SetMoneyMissionLost", "ServerConfig_GetMoneyMissionLost",
               moneyMissionLost, 750, -NETCFG_MONEY_MAX, NETCFG_MONEY_MAX),
    NETCFG_INT("maprounds", "ServerConfig_SetMapMaxRounds", "ServerConfig_GetMapMaxRounds", mapRounds, 0, 0, 127),
    NETCFG_INT("maptime", "ServerConfig_SetMapMaxTime", "ServerConfig_GetMapMaxTime", mapTime, 0, 0,
               NETCFG_MINUTES_MAX),
    NETCFG_INT("mapteamscore", "ServerCongig_SetMapMaxTeamScore", "ServerConfig_GetMapMaxTeamScore", mapTeamScore,
               3, 0, 127),
    NETCFG_INT("objtime", "ServerConfig_SetObjectiveMaxTime", "ServerConfig_GetObjectiveMaxTime", objectiveTime, 15,
               0, NETCFG_MINUTES_MAX),
    NETCFG_INT("bombtime", "ServerConfig_SetBombTime", "ServerConfig_GetBombTime", bombTime, 90, 0, NETCFG_SECONDS_MAX),
    NETCFG_INT("spawncost", "ServerConfig_SetSpawnMaxCost", "ServerConfig_GetSpawnMaxCost", spawnCost, 1000, 0,
               NETCFG_MONEY_MAX),
    NETCFG_INT("spawntimer", "ServerConfig_SetSpawnTimeToFree", "ServerConfig_GetSpawnTimeToFree", spawnTimer, 20, 0,
               NETCFG_SECONDS_MAX),
    NETCFG_INT("spawnsafetimer", "ServerConfig_SetSpawnSafeTime", "ServerConfig_GetSpawnSafeTime", spawnSafeTime,
               10, 0, NETCFG_SECONDS_MAX),
    NETCFG_INT("timeout", "ServerConfig_SetTimeOut", "ServerConfig_GetTimeOut", timeOut, 90, 5, NETCFG_SECONDS_MAX),
    NETCFG_INT("autokick", "ServerConfig_SetAutoKick", "ServerConfig_GetAutoKick", autoKick, 300, 0,
               NETCFG_SECONDS_MAX),
    NETCFG_INT("smooth", "ServerConfig_SetSmoothPercent", "ServerConfig_GetSmoothPercent", smoothPercent, 100, 0, 100),
    NETCFG_FLAG("teamdamage", "ServerConfig_SetTeamDamage", "ServerConfig_GetTeamDamage", teamDamage, 0,
                NETWORKCONFIG_RIGHTS_ADMIN),
    NETCFG_FLAG("public", "ServerConfig_SetPublic", "ServerConfig_GetPublic", isPublic, 1, NETWORKCONFIG_RIGHTS_ADMIN),
    NETCFG_FLAG("autobalance", "ServerConfig_SetAutoBalance", "ServerConfig_GetAutoBalance", autoBalance, 0,
                NETWORKCONFIG_RIGHTS_ADMIN),
    NETCFG_SPECIAL("warmup", "ServerConfig_SetWarmup", "ServerConfig_GetWarmup", warmup, 0, NETWORKCONFIG_WARMUP, 0,
                   NETCFG_SECONDS_MAX),
    NETCFG_INT("wasiq", "ServerConfig_SetPacketLoss", "ServerConfig_GetPacketLoss", packetLoss, 0, 0, 100),
    NETCFG_FLAG("allowsniperrifles", "ServerConfig_SetAllowSniperRifles", "ServerConfig_GetAllowSniperRifles",
                allowSniperRifles, 1, NETWORKCONFIG_RIGHTS_LOCAL),
    NETCFG_FLAG("forcefirstspec", "ServerConfig_SetForceFirstSpec", "ServerConfig_GetForceFirstSpec",
                forceFirstSpec, 0, NETWORKCONFIG_RIGHTS_ADMIN),
    NETCFG_INT("bombrepostime", "ServerConfig_SetBombReposTime", "ServerConfig_GetBombReposTime", bombReposTime, 0,
               0, NETCFG_SECONDS_MAX),
    NETCFG_INT("plossmax", "ServerConfig_SetPlossMax", "ServerConfig_GetPlossMax", plossMax, 150, 0, 1000),
    NETCFG_INT("pingmax", "ServerConfig_SetPingMax", "ServerConfig_GetPingMax", pingMax, 400, 0, NETCFG_MS_MAX),
    NETCFG_INT("goutmax", "ServerConfig_SetGoutMax", "ServerConfig_GetGoutMax", goutMax, 45, 0, NETWORK_SEND_QUEUE_MAX),
    NETCFG_INT("idlemax", "ServerConfig_SetIdleMax", "ServerConfig_GetIdleMax", idleMax, 3000, 0, NETCFG_MS_MAX),
    NETCFG_INT("fillpercent", "ServerConfig_SetFillPercent", "ServerConfig_GetFillPercent", fillPercent, 60, 0, 100),
    NETCFG_INT("choke", "ServerConfig_SetChoke", "ServerConfig_GetChoke", choke, 12, 0, NETWORKCONFIG_BANDWIDTH_MAX),
    NETCFG_TEXT("playername", "ClientConfig_SetPlayerName", "ClientConfig_GetPlayerName", NETWORKCONFIG_STRING,
                playerName, "Velko"),
    NETCFG_TEXT(nullptr, "ClientConfig_SetPlayerPassword", "ClientConfig_GetPlayerPassword", NETWORKCONFIG_SECRET,
                playerPassword, ""),
    NETCFG_SPECIAL("bandwidth", "ClientConfig_SetBandwidth", "ClientConfig_GetBandwidth", bandwidth, 400,
                   NETWORKCONFIG_BANDWIDTH, 0, NETWORKCONFIG_BANDWIDTH_MAX),
};
// Derived from the table itself, so a new row is counted without a change here.
constexpr int NETCFG_COUNT = static_cast<int>(sizeof(netcfg_settings) / sizeof(netcfg_settings[0]));

// The two pairs of update distances without a key, in metres.
constexpr int32_t NETCFG_NEAR_METRES = 20;
constexpr int32_t NETCFG_FAR_METRES = 100;

// One line of the connection list: choosing it sets bandwidth and choke together.
struct NetcfgBandwidthChoice {
    const char* name;
    int32_t bandwidth;
    int32_t choke;
};
// The position in this table is the list index used by the fill, set and get functions, so
// reordering rows changes what an index means. The bound is fixed by
// NETWORKCONFIG_BANDWIDTH_CHOICES: with fewer rows than that, the rest would have a null name.
constexpr NetcfgBandwidthChoice netcfg_bandwidthChoices[NETWORKCONFIG_BANDWIDTH_CHOICES] = {
    {"56K_MODEM", 100, 7}, {"ISDN", 200, 8}, {"ADSL", 500, 16}, {"MORE_THAN_1Mb", 700, 125}};

// The offset counts bytes, so the record's address is turned into a char pointer before it is
// added. Call it only for a row that is not a text; otherwise characters would be read as a
// number.
int32_t* NetConfig_IntField(const NetworkConfigSetting* setting) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&netcfg_record) + setting->offset);
}

// The counterpart of NetConfig_IntField for text rows, returning the array inside the record and
// not a copy. The pointer stays valid, but its content changes with the next setter call or reset.
char* NetConfig_TextField(const NetworkConfigSetting* setting) {
    return reinterpret_cast<char*>(&netcfg_record) + setting->offset;
}

// Secrets are texts too: they are stored and copied alike and differ only in what is shown and to
// whom.
bool NetConfig_IsText(const NetworkConfigSetting* setting) {
    return setting->kind == NETWORKCONFIG_STRING || setting->kind == NETWORKCONFIG_SECRET;
}

// Cuts the text to NETWORKCONFIG_TEXT_SIZE - 1 characters and always ends it with a NUL; null
// becomes an empty text. The target must have the full size. Source and target must not overlap,
// as snprintf does not allow it.
void NetConfig_CopyText(char* out, const char* text) {
    std::snprintf(out, NETWORKCONFIG_TEXT_SIZE, "%s", text != nullptr ? text : "");
}

}  // namespace

// ---------------------------------------------------------------------------
// The record and the table

NetworkConfig* NetworkConfig_Get() { return &netcfg_record; }

// Puts the whole record back to its built-in state, dropping all earlier changes to it. It only
// writes memory: neither NetManager_SetLocalBandwidth nor NetMission_ApplyWarmup is called.
void NetworkConfig_SetDefaults() {
    // Clears the fields that no table row covers, and the unused tail of each text array, before
    // the defaults go in.
    netcfg_record = NetworkConfig{};
    for (const NetworkConfigSetting& setting : netcfg_settings) {
        if (NetConfig_IsText(&setting)) {
            NetConfig_CopyText(NetConfig_TextField(&setting), setting.defaultText);
        } else {
            *NetConfig_IntField(&setting) = setting.defaultValue;
        }
    }
    // The four distances have no table row, so the loop above cannot reach them and they are set
    // by hand. They would stay 0 otherwise.
    netcfg_record.nearDistance = NETCFG_NEAR_METRES;
    netcfg_record.farDistance = NETCFG_FAR_METRES;
    netcfg_record.nearDistance2 = NETCFG_NEAR_METRES;
    netcfg_record.farDistance2 = NETCFG_FAR_METRES;
}

int NetworkConfig_GetSettingCount() { return NETCFG_COUNT; }

// An index outside 0 to count - 1 gives null, so a caller may walk the table until null comes
// back.
const NetworkConfigSetting* NetworkConfig_GetSetting(int index) {
    return (index >= 0 && index < NETCFG_COUNT) ? &netcfg_settings[index] : nullptr;
}

// Compares exactly, with case, against the short keys. Rows without a key, such as the player
// password, are skipped and cannot be found here; null or an unknown key gives null.
const NetworkConfigSetting* NetworkConfig_FindSetting(const char* key) {
    if (key == nullptr) {
        return nullptr;
    }
    for (const NetworkConfigSetting& setting : netcfg_settings) {
        if (setting.key != nullptr && std::strcmp(setting.key, key) == 0) {
            return &setting;
        }
    }
    return nullptr;
}

// Gives 0 for a null row or a text row, so the caller cannot tell that from a stored 0.
int32_t NetworkConfig_GetInt(const NetworkConfigSetting* setting) {
    if (setting == nullptr || NetConfig_IsText(setting)) {
        return 0;
    }
    int32_t value = *NetConfig_IntField(setting);
    // A flag may be stored as any nonzero number, for example -1. It is brought to 1 here, so the
    // getter and the saved file show only 0 or 1.
    return setting->kind == NETWORKCONFIG_FLAG ? (value != 0 ? 1 : 0) : value;
}

// Returns the record's own text, secrets included, without a rights check; the caller decides who
// may see it. A null row or a number row gives an empty text, never null.
const char* NetworkConfig_GetText(const NetworkConfigSetting* setting) {
    return (setting != nullptr && NetConfig_IsText(setting)) ? NetConfig_TextField(setting) : "";
}

// True when the text can stand between double quotes in a script line without ending them or
// breaking the line. An empty text passes. The pointer must not be null, since it is read at once.
bool NetworkConfig_IsSafeText(const char* text) {
    // Read as unsigned so that bytes from 128 up, such as accented letters, pass. As signed chars
    // they would be negative and fall under the test for values below 32.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; p++) {
        if (*p == '"' || *p == '\\' || *p < 32 || *p == 127) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// One setter call

/*
NetConfig_ParseInt: a decimal integer with optional blanks around it and a
sign; anything else (or a value outside 32 bits) is no number.
*/
static bool NetConfig_ParseInt(const char* text, int32_t* out) {
    while (*text == ' ' || *text == '\t') {
        text++;
    }
    // strtoll reports overflow through errno but does not clear it on success, so a value left
    // from an earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    // end == text means that no digit was found, as in an empty text. Parsing in 64 bits lets
    // 3000000000 be read in full and then refused, where a 32-bit conversion would alter it.
    if (end == text || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    while (*end == ' ' || *end == '\t') {
        end++;
    }
    // Whatever follows the number and its blanks makes the text no number: "12 " gives 12, but
    // "12abc" fails and leaves out untouched.
    if (*end != '\0') {
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

// Leaves the same value twice, as the readable result line and as the script result. The longest
// line, "Value = -2147483648", needs 20 bytes with its NUL and fits the buffer.
static void NetConfig_AnswerInt(int32_t value, ScriptValue* result) {
    char line[40];
    std::snprintf(line, sizeof(line), "Value = %d", value);
    NetworkCommand_SetResultText(line);
    Script_SetIntValue(result, value);
}

// Nonzero counts as true, so a flag stored as -1 still answers 1.
static void NetConfig_AnswerFlag(int32_t value, ScriptValue* result) {
    NetworkCommand_SetResultText(value != 0 ? "Value is true" : "Value is false");
    Script_SetIntValue(result, value != 0 ? 1 : 0);
}

/*
NetConfig_Refused: the rights rule. A remote caller never reaches a
local-only setting; for the others it needs remote-admin rights, even to
ask for the value.
*/
static bool NetConfig_Refused(NetworkConfigRights rights, ScriptValue* result) {
    // Local callers, the menus and the console among them, pass whatever rights the setting asks
    // for.
    if (!NetworkCommand_IsRemote()) {
        return false;
    }
    if (rights == NETWORKCONFIG_RIGHTS_LOCAL) {
        NetworkCommand_SetResultText("Local only");
    } else if (!NetworkCommand_IsAuthorized()) {
        NetworkCommand_SetResultText("Not authorized");
    } else {
        return false;
    }
    // On a refusal both the result line and the script value are already set, so the caller has
    // only to return.
    Script_SetIntValue(result, 0);
    return true;
}

/*
NetworkConfig_Clamp: a value outside its setting's range is brought to the
nearer end with a warning naming the setting and the range, so that what
the console answers, what the server reports and what the file keeps is
one value, the one in force.
*/
int32_t NetworkConfig_Clamp(const NetworkConfigSetting* setting, int32_t value) {
    // Both ends are allowed. The row must not be null, as its range is read without a check.
    if (value >= setting->low && value <= setting->high) {
        return value;
    }
    // Only values outside the range get here, so one comparison picks the end. For "timeout", with
    // range 5 to 86400, a 2 becomes 5 and 100000 becomes 86400.
    const int32_t kept = value < setting->low ? setting->low : setting->high;
    // A row without a short key is named by its long setter, so the warning never prints a null
    // text.
    PC_Warning("Setting %s: %d is outside %d..%d, %d is kept",
               setting->key != nullptr ? setting->key : setting->longSetter, value, setting->low, setting->high, kept);
    return kept;
}

// Only the low byte is kept, read as a signed number: 1 stays 1, 255 is stored as -1 and still
// reads as true, and 256 is stored as 0.
static void NetConfig_StoreFlag(int32_t* field, int32_t value) { *field = static_cast<int8_t>(value & 0xFF); }

// The common path of the long setters and the short keys. A null arg asks for the current value,
// anything else tries to set it. Returns 0 only when the rights or the text check refuse the call,
// and 1 otherwise, even if arg was no number and nothing changed. Neither setting nor result may
// be null.
int NetworkConfig_Call(const NetworkConfigSetting* setting, NetworkConfigCall call, const char* arg,
                       ScriptValue* result) {
    // Set first so that the refusal of an unsuitable text below can return at once with 0 as the
    // script value.
    Script_SetIntValue(result, 0);
    if (NetConfig_Refused(setting->rights, result)) {
        return 0;
    }
    if (NetConfig_IsText(setting)) {
        char* field = NetConfig_TextField(setting);
        if (arg != nullptr) {
            // Checked before the copy, so a refused text leaves the old one in force. This matters
            // because NetworkConfig_Save writes these texts between quotes.
            if (!NetworkConfig_IsSafeText(arg)) {
                NetworkCommand_SetResultText("Refused: quote, backslash or control");
                return 0;
            }
            NetConfig_CopyText(field, arg);
        }
        // The line is taken from the field after the copy, so a text that was too long is answered
        // as it was cut. A secret answers with an empty line, even to a local caller.
        NetworkCommand_SetResultText(setting->kind == NETWORKCONFIG_SECRET ? "" : field);
        Script_SetIntValue(result, 1);
        return 1;
    }
    int32_t* field = NetConfig_IntField(setting);
    int32_t value = 0;
    bool given = false;
    if (arg != nullptr) {
        given = NetConfig_ParseInt(arg, &value);
        // With the long setter, "fast" therefore sets the bandwidth to 0, while for the other
        // integer settings such a text changes nothing and only shows the current value.
        if (!given && setting->special == NETWORKCONFIG_BANDWIDTH && call == NETWORKCONFIG_CALL_LONG) {
            value = 0;  // the long bandwidth setter counts a text that is no number as 0
            given = true;
        }
    }
    // Flags leave here, before the clamp, because each number has a meaning for them. Without a
    // usable number the flag is only reported.
    if (setting->kind == NETWORKCONFIG_FLAG) {
        if (given) {
            NetConfig_StoreFlag(field, value);
        }
        NetConfig_AnswerFlag(*field, result);
        return 1;
    }
    // Covers both a call without an argument and one whose text is no number: the stored value is
    // answered unchanged.
    if (!given) {
        NetConfig_AnswerInt(*field, result);
        return 1;
    }
    // From here on only the clamped number is used, so the special actions, the record and the
    // answer agree.
    value = NetworkConfig_Clamp(setting, value);
    switch (setting->special) {
        // The network manager is told as well as the record, so the new bandwidth does not rest on
        // the stored number alone.
        case NETWORKCONFIG_BANDWIDTH:
            NetManager_SetLocalBandwidth(value);
            *field = value;
            break;
        case NETWORKCONFIG_WARMUP:
            *field = value;
            // Only the short key applies the warmup at once; the long setter just stores it. The
            // field is written first, so the new value is already in the record when
            // NetMission_ApplyWarmup runs. A "lo warmup" line in the file takes this path too.
            if (call == NETWORKCONFIG_CALL_KEY) {
                NetMission_ApplyWarmup();
            }
            break;
        // Plain integers end up here, and so does the maxplayers mark, which needs nothing beyond
        // its clamp in this function.
        default:
            *field = value;
            break;
    }
    NetConfig_AnswerInt(*field, result);
    return 1;
}

// ---------------------------------------------------------------------------
// Script functions

static const NetworkConfigSetting* NetConfig_FromWord(uintptr_t word) {
    return reinterpret_cast<const NetworkConfigSetting*>(word);
}

// The long setter: its argument read as a text of up to 64 characters.
static ScriptValue* NetConfig_LongSetter(ScriptValue* result, uintptr_t word, ScriptCallContext* ctx) {
    char text[NETWORKCONFIG_TEXT_SIZE + 1];
    const char* arg = nullptr;
    if (Script_GetArgCount(ctx) >= 1) {
        arg = Script_GetStringArg(0, ctx, text, sizeof(text));
    }
    NetworkConfig_Call(NetConfig_FromWord(word), NETWORKCONFIG_CALL_LONG, arg, result);
    return result;
}

// The short key of an integer setting: its argument an integer expression.
static ScriptValue* NetConfig_KeySetter(ScriptValue* result, uintptr_t word, ScriptCallContext* ctx) {
    char text[16];
    const char* arg = nullptr;
    if (Script_GetArgCount(ctx) >= 1) {
        std::snprintf(text, sizeof(text), "%d", Script_GetIntArg(0, ctx));
        arg = text;
    }
    NetworkConfig_Call(NetConfig_FromWord(word), NETWORKCONFIG_CALL_KEY, arg, result);
    return result;
}

/*
NetConfig_Getter: the value, and its text for the menu input box being set
up (flags give only the value). The name getters also leave the result line.
Secrets are given to local callers only.
*/
static ScriptValue* NetConfig_Getter(ScriptValue* result, uintptr_t word, ScriptCallContext*) {
    const NetworkConfigSetting* setting = NetConfig_FromWord(word);
    Script_SetIntValue(result, 0);
    // The row of a secret asks only for admin rights, which is enough to set it. Reading needs the
    // stricter local rule, so even an authorized remote caller is refused here.
    NetworkConfigRights rights = setting->kind == NETWORKCONFIG_SECRET ? NETWORKCONFIG_RIGHTS_LOCAL : setting->rights;
    if (NetConfig_Refused(rights, result)) {
        return result;
    }
    if (NetConfig_IsText(setting)) {
        const char* text = NetConfig_TextField(setting);
        InputBox_SetText(text);
        if (setting->kind == NETWORKCONFIG_STRING) {
            NetworkCommand_SetResultText(text);
        }
        Script_SetStringValue(result, text);
        // Written after the string so that the integer part is 1 whatever the call above left
        // there. These functions are registered as SCRIPT_TYPE_INT, so a script can use the 1 as
        // success.
        result->i = 1;
        return result;
    }
    int32_t value = NetworkConfig_GetInt(setting);
    if (setting->kind != NETWORKCONFIG_FLAG) {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", value);
        InputBox_SetText(text);
    }
    return Script_SetIntValue(result, value);
}

// Menu functions.
static ScriptValue* NetConfig_FillSpectateModeList(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    static constexpr const char* names[3] = {"None", "Team only", "All"};
    for (int32_t i = 0; i < 3; i++) {
        ListBox_AddItem(i, Language_GetText(names[i]));
    }
    return Script_SetIntValue(result, 1);
}

// Stores the chosen mode and returns the one in force; without an argument it only returns it. It
// writes the record directly, so no "Value = " line is left as the "specmode" key would do.
static ScriptValue* NetConfig_SetSpectateModeFromList(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (NetConfig_Refused(NETWORKCONFIG_RIGHTS_ADMIN, result)) {
        return result;
    }
    if (Script_GetArgCount(ctx) >= 1) {
        // The range comes from the table row, so it is stated once: index 5 becomes 2. The key
        // must stay in the table, because NetworkConfig_Clamp reads the row it gets without a null
        // check.
        netcfg_record.spectateMode = NetworkConfig_Clamp(NetworkConfig_FindSetting("specmode"), Script_GetIntArg(0, ctx));
    }
    return Script_SetIntValue(result, netcfg_record.spectateMode);
}

static ScriptValue* NetConfig_GetSpectateModeFromList(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    if (NetConfig_Refused(NETWORKCONFIG_RIGHTS_ADMIN, result)) {
        return result;
    }
    return Script_SetIntValue(result, netcfg_record.spectateMode);
}

static ScriptValue* NetConfig_FillBandwidthList(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    for (int32_t i = 0; i < NETWORKCONFIG_BANDWIDTH_CHOICES; i++) {
        ListBox_AddItem(i, Language_GetText(netcfg_bandwidthChoices[i].name));
    }
    return Script_SetIntValue(result, 1);
}

// Sets both numbers of the chosen row: index 2 gives bandwidth 500 and choke 16. An index outside
// the list changes neither.
void ClientConfig_SetBandwidthFromList(int32_t index) {
    if (index < 0 || index >= NETWORKCONFIG_BANDWIDTH_CHOICES) {
        return;
    }
    netcfg_record.bandwidth = netcfg_bandwidthChoices[index].bandwidth;
    netcfg_record.choke = netcfg_bandwidthChoices[index].choke;
}

// Looks for the row by bandwidth alone; choke is not compared. A bandwidth that is in no row gives
// 0, the first item: this happens with the default of 400, as the rows hold 100, 200, 500 and 700.
int32_t ClientConfig_GetBandwidthFromList() {
    for (int32_t i = 0; i < NETWORKCONFIG_BANDWIDTH_CHOICES; i++) {
        if (netcfg_bandwidthChoices[i].bandwidth == netcfg_record.bandwidth) {
            return i;
        }
    }
    return 0;
}

// Takes a list index but returns the bandwidth now in the record, not the index. After an index
// outside the list that is the old bandwidth.
static ScriptValue* NetConfig_SetBandwidthFromListNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (NetConfig_Refused(NETWORKCONFIG_RIGHTS_ADMIN, result)) {
        return result;
    }
    if (Script_GetArgCount(ctx) >= 1) {
        ClientConfig_SetBandwidthFromList(Script_GetIntArg(0, ctx));
    }
    return Script_SetIntValue(result, netcfg_record.bandwidth);
}

// The answer is a list index, which the menu can use to mark the current item, unlike the set
// function above, which answers a bandwidth.
static ScriptValue* NetConfig_GetBandwidthFromListNative(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    if (NetConfig_Refused(NETWORKCONFIG_RIGHTS_ADMIN, result)) {
        return result;
    }
    return Script_SetIntValue(result, ClientConfig_GetBandwidthFromList());
}

namespace {
// A menu function that belongs to no single setting, so it has no table row to be registered from.
struct NetcfgMenuNative {
    const char* name;
    ScriptNative fn;
};
// Registration and removal both walk this list, so a function added here is also taken away again.
// The texts are the names scripts must use, so changing a spelling breaks the menus that call it.
constexpr NetcfgMenuNative netcfg_menuNatives[] = {
    {"ServerConfig_FillSpectateModeListBox", NetConfig_FillSpectateModeList},
    {"ServerConfig_SetSpectateModeFromList", NetConfig_SetSpectateModeFromList},
    {"ServerConfig_GetSpecateModeFromList", NetConfig_GetSpectateModeFromList},
    {"ClientConfig_FillBandwidthListBox", NetConfig_FillBandwidthList},
    {"ClientConfig_SetBandwidthFromList", NetConfig_SetBandwidthFromListNative},
    {"ClientConfig_GetBandwidthFromList", NetConfig_GetBandwidthFromListNative},
};
}  // namespace

// Passes the row's address as the extra word of the symbol. This is how three shared functions
// serve all settings: each call gets the word back and finds its row with NetConfig_FromWord.
static void NetConfig_RegisterFunction(const char* name, ScriptNative fn, const NetworkConfigSetting* setting) {
    Script_RegisterSymbol(name, fn, reinterpret_cast<uintptr_t>(setting), -1, SCRIPT_SYMBOL_FUNCTION,
                          SCRIPT_TYPE_INT, 0);
}

/*
ServerConfig_Register: the record gets its defaults, and every setting its
long setter, short key and getter. A string setting's short key is its long
setter; the short key of a flag, like an integer's, takes an integer
expression, so that "lo teamdamage 1" and teamdamage(1) set it.
*/
void ServerConfig_Register() {
    ServerConfig_Type = TaskType_Create(0, sizeof(QTask), "ServerConfig", QTask_GetTypeID());
    // The defaults come before the first symbol is registered, so a script that calls a getter
    // right away reads a filled record.
    NetworkConfig_SetDefaults();
    for (const NetworkConfigSetting& setting : netcfg_settings) {
        NetConfig_RegisterFunction(setting.longSetter, NetConfig_LongSetter, &setting);
        if (setting.key != nullptr) {
            NetConfig_RegisterFunction(setting.key, NetConfig_IsText(&setting) ? NetConfig_LongSetter : NetConfig_KeySetter,
                                       &setting);
        }
        if (setting.getter != nullptr) {
            NetConfig_RegisterFunction(setting.getter, NetConfig_Getter, &setting);
        }
    }
    for (const NetcfgMenuNative& native : netcfg_menuNatives) {
        // These functions ignore the extra word, so they are registered without one.
        Script_RegisterIntFunction(native.name, native.fn, -1);
    }
}

// Removes exactly the names that ServerConfig_Register added, with the same tests for a missing
// key or getter, and drops the task type last. The record keeps its values.
void ServerConfig_Unregister() {
    for (const NetcfgMenuNative& native : netcfg_menuNatives) {
        Script_RemoveSymbol(native.name);
    }
    for (const NetworkConfigSetting& setting : netcfg_settings) {
        Script_RemoveSymbol(setting.longSetter);
        if (setting.key != nullptr) {
            Script_RemoveSymbol(setting.key);
        }
        if (setting.getter != nullptr) {
            Script_RemoveSymbol(setting.getter);
        }
    }
    TaskType_DeleteAndClear(&ServerConfig_Type);
}

// ---------------------------------------------------------------------------
// Accessors

void NetworkConfig_SetPlayerName(const char* name) {
    // The name is written into the file: characters that could end its quoted text are left out.
    char safe[NETWORKCONFIG_TEXT_SIZE];
    // n counts the characters kept, not those read, so dropped ones take no room. The loop stops
    // one short of the buffer to leave a place for the NUL.
    size_t n = 0;
    for (const char* p = name != nullptr ? name : ""; *p != '\0' && n + 1 < sizeof(safe); p++) {
        char one[2] = {*p, '\0'};
        // Each character is tested as a text of its own, so the rule is the same one the setters
        // use. There a bad character refuses the whole text; here it is only dropped: ab"c becomes
        // abc.
        if (NetworkConfig_IsSafeText(one)) {
            safe[n++] = *p;
        }
    }
    safe[n] = '\0';
    NetConfig_CopyText(netcfg_record.playerName, safe);
}

const char* NetworkConfig_GetPlayerName() { return netcfg_record.playerName; }
const char* NetworkConfig_GetJoinPassword() { return netcfg_record.joinPassword; }
// Reads the same field as NetworkConfig_GetRemoteAdminPassword: there is one admin password under
// two names.
const char* NetworkConfig_GetAdminPassword() { return netcfg_record.adminPassword; }
const char* NetworkConfig_GetRemoteAdminPassword() { return netcfg_record.adminPassword; }
// An unsuitable text is ignored without a message and the old password stays. Null counts as empty
// and clears it.
void NetworkConfig_SetRemoteAdminPassword(const char* password) {
    if (NetworkConfig_IsSafeText(password != nullptr ? password : "")) {
        NetConfig_CopyText(netcfg_record.adminPassword, password);
    }
}
const char* NetworkConfig_GetPlayerPassword() { return netcfg_record.playerPassword; }
// The text is not checked for quotes or control characters, as it is not written to the config
// file.
void NetworkConfig_SetSessionPassword(const char* password) { NetConfig_CopyText(netcfg_sessionPassword, password); }
const char* NetworkConfig_GetSessionPassword() { return netcfg_sessionPassword; }

// Reports the first pair of distances only; the second pair is read from the record. Both pointers
// must be valid.
void NetworkConfig_GetRelevanceDistances(float* nearMetres, float* farMetres) {
    *nearMetres = static_cast<float>(netcfg_record.nearDistance);
    *farMetres = static_cast<float>(netcfg_record.farDistance);
}

int ServerConfig_GetPacketLoss() { return netcfg_record.packetLoss; }
void ServerConfig_SetPacketLoss(int perMille) { netcfg_record.packetLoss = perMille; }
int32_t ServerConfig_GetBombTime() { return NetworkConfig_Get()->bombTime; }
// Stores the number as given, without the rights check, clamp and result line of the script
// setter, so the caller has to keep it within 0 to 86400.
void ServerConfig_SetBombTime(int32_t seconds) { NetworkConfig_Get()->bombTime = seconds; }

// ---------------------------------------------------------------------------
// The file

/*
NetworkConfig_LoadEach: the defaults, then every line of the file that
begins with neither '/' nor a line end, run as a remote-console line with
local rights. A line longer than 1023 characters is cut there and its rest
skipped: the rest is not a line of its own.
*/
int NetworkConfig_LoadEach(const char* path, NetworkConfigLineFn afterLine, void* user) {
    // Done before the file is looked at, so a missing or unreadable file still leaves the built-in
    // settings, and a setting missing from the file does not keep its earlier value.
    NetworkConfig_SetDefaults();
    if (!File_IsInitialised() || !File_Exists(path)) {
        return -1;
    }
    size_t size = 0;
    char* data = static_cast<char*>(File_Load(path, &size));
    if (data == nullptr) {
        return -1;
    }
    int lines = 0;
    int lineNumber = 0;
    std::string line;
    auto runLine = [&]() {
        // Every line is counted, comments and empty ones too, so the number matches what a text
        // editor shows. With "//a", an empty line and "lo svport 26001", the callback gets 3 while
        // lines is 1.
        lineNumber++;
        // Lines end in CR LF and are split at the LF, so an empty one arrives as a lone CR. On
        // other lines the CR stays at the end of the text that is run.
        if (!line.empty() && line[0] != '/' && line[0] != '\r') {
            NetworkCommand_RunLine(line.c_str());
            lines++;
            if (afterLine != nullptr) {
                afterLine(lineNumber, line.c_str(), user);
            }
        }
        // Cleared for skipped lines too, or a comment would run on into the next line.
        line.clear();
    };
    for (size_t i = 0; i < size; i++) {
        char c = data[i];
        if (c == '\n') {
            runLine();
            continue;
        }
        if (c == '\0') {
            c = ' ';  // a NUL would end the line early for the evaluator but not for the reader
        }
        // Extra characters are dropped but the loop goes on to the next LF, so what follows the
        // cut is not run as a command.
        if (line.size() < static_cast<size_t>(NETWORKCONFIG_LINE_MAX)) {
            line.push_back(c);
        }
    }
    // Runs a last line that has no LF behind it. A file that ends in LF leaves nothing here, so no
    // extra line is counted.
    if (!line.empty()) {
        runLine();
    }
    // The buffer from File_Load belongs to this function. The callback gets text from the line
    // string, not from this buffer.
    File_Free(data);
    return lines;
}

int NetworkConfig_Load(const char* path) { return NetworkConfig_LoadEach(path, nullptr, nullptr); }

namespace {

// Items of the file's layout: a comment, an empty comment, a string or integer setting, the map cycle.
enum NetcfgItemKind : int32_t { NETCFG_C, NETCFG_E, NETCFG_S, NETCFG_I, NETCFG_MAPS };

// One step of the saved file. What text means depends on kind: printed as it stands for comments,
// looked up in the setting table for strings and integers.
struct NetcfgItem {
    NetcfgItemKind kind;
    const char* text;  // comment text or key
};

// The order here is the order in the file. Every setting with a short key has a row, so a new one
// needs a row too, or it falls back to its default at the next load. A key must match the table
// exactly: an unknown one would be written as 0 or as an empty text. Flags use the integer kind.
// The player password has no key and is not saved.
constexpr NetcfgItem netcfg_layout[] = {
    {NETCFG_C, "  VARNEX2 NETWORK CONFIG FILE"},
    {NETCFG_E, ""},
    {NETCFG_E, ""},
    {NETCFG_C, " Some settings are commented in this file."},
    {NETCFG_C, " Please see supplied text files in the main game directory for a more complete description"},
    {NETCFG_E, ""},
    {NETCFG_C, " If you have messed up this config file, delete it, and "},
    {NETCFG_C, " a new config file with default settings will be created."},
    {NETCFG_E, ""},
    {NETCFG_C, " Any line in this file starting with a '/' is a comment and won't affect the configuration."},
    {NETCFG_C, " The server name (if you run any)"},
    {NETCFG_S, "svname"},
    {NETCFG_E, ""},
    {NETCFG_C, " Password needed to connect to your server (if any). Set to \"\" to disable"},
    {NETCFG_S, "svoggyjack"},
    {NETCFG_E, ""},
    {NETCFG_C, " Password needed to get super user rights. CHANGE THE DEFAULT!"},
    {NETCFG_S, "rconpass"},
    {NETCFG_E, ""},
    {NETCFG_C, " Your server will try to use this local port."},
    {NETCFG_C, " Configure any firewalls et.c. accordingly."},
    {NETCFG_I, "svport"},
    {NETCFG_E, ""},
    {NETCFG_C, " Only effective on servers with several IP addresses. See mp-commands.txt for help."},
    {NETCFG_I, "svinterface"},
    {NETCFG_E, ""},
    {NETCFG_C, " Your client will use this local port. Configure any firewalls et.c. accordingly."},
    {NETCFG_I, "clport"},
    {NETCFG_E, ""},
    {NETCFG_I, "maxplayers"},
    {NETCFG_I, "specmode"},
    {NETCFG_I, "teamdamage"},
    {NETCFG_I, "autobalance"},
    {NETCFG_I, "warmup"},
    {NETCFG_I, "public"},
    {NETCFG_E, ""},
    {NETCFG_C, " Below are the maps currently in your active map cycle."},
    {NETCFG_C, " Enable a map with the command 'lo activatemap <mapID>'"},
    {NETCFG_C, " where <mapID> is the identifaction number for the map."},
    {NETCFG_C, " Some maps and their IDs:"},
    {NETCFG_E, ""},
    {NETCFG_C, " 01 - Zudezoro"},
    {NETCFG_C, " 02 - Forestraid"},
    {NETCFG_C, " 03 - Sandstorm"},
    {NETCFG_C, " 04 - Timberland"},
    {NETCFG_C, " 05 - Chinese Temple"},
    {NETCFG_E, ""},
    {NETCFG_MAPS, "activatemap"},
    {NETCFG_E, ""},
    {NETCFG_I, "moneystart"},
    {NETCFG_I, "moneycap"},
    {NETCFG_I, "moneykill"},
    {NETCFG_I, "moneyteamkill"},
    {NETCFG_I, "moneyplayerobjwin"},
    {NETCFG_I, "moneyteamobjwin"},
    {NETCFG_I, "moneyteamobjlost"},
    {NETCFG_I, "moneymissionwin"},
    {NETCFG_I, "moneymissionlost"},
    {NETCFG_E, ""},
    {NETCFG_C, " Number of map rounds to be played before map change."},
    {NETCFG_C, " Set to 0 to disable the round limit."},
    {NETCFG_I, "maprounds"},
    {NETCFG_E, ""},
    {NETCFG_C, " Time to play map before map change."},
    {NETCFG_C, " Set to 0 to disable the timer."},
    {NETCFG_I, "maptime"},
    {NETCFG_E, ""},
    {NETCFG_C, " Change map when a team has this many points."},
    {NETCFG_C, " Set to 0 to disable the score limit."},
    {NETCFG_I, "mapteamscore"},
    {NETCFG_E, ""},
    {NETCFG_I, "objtime"},
    {NETCFG_I, "bombtime"},
    {NETCFG_I, "spawncost"},
    {NETCFG_I, "spawntimer"},
    {NETCFG_I, "spawnsafetimer"},
    {NETCFG_I, "allowsniperrifles"},
    {NETCFG_I, "smooth"},
    {NETCFG_I, "bandwidth"},
    {NETCFG_I, "choke"},
    {NETCFG_I, "fillpercent"},
    {NETCFG_I, "timeout"},
    {NETCFG_I, "autokick"},
    {NETCFG_I, "wasiq"},
    {NETCFG_S, "playername"},
    {NETCFG_I, "bombrepostime"},
    {NETCFG_I, "forcefirstspec"},
    {NETCFG_I, "pingmax"},
    {NETCFG_I, "plossmax"},
    {NETCFG_I, "idlemax"},
    {NETCFG_I, "goutmax"},
};

}  // namespace

/*
NetworkConfig_Save: the file in its fixed layout, CR LF lines. It holds the
passwords, so it is made readable by its owner only before anything is
written into it. A file that cannot be made is a warning: a read-only folder
must not end a running game.
*/
int NetworkConfig_Save(const char* path) {
    // Without the file system no open is tried, and null then leads to the same warning and return
    // as a failed open.
    FileHandle* file = File_IsInitialised() ? File_Open("w", path) : nullptr;
    if (file == nullptr) {
        PC_Warning("Could not create config file %s.", path);
        return 0;
    }
    // Must stay before the first File_Printf, so that no password is in the file while others
    // could still read it.
    File_Control(file, FILE_CONTROL_OWNER_ONLY);
    for (const NetcfgItem& item : netcfg_layout) {
        switch (item.kind) {
            // Both kinds print "//" and their text, which is empty for an empty comment. The
            // leading '/' is what makes NetworkConfig_LoadEach skip the line.
            case NETCFG_C:
            case NETCFG_E:
                File_Printf(file, "//%s\r\n", item.text);
                break;
            // Texts are written as a call with quotes, for example lo svname("VARNEX2 Server"); so
            // that blanks stay inside one argument.
            case NETCFG_S:
            {
                // A text that could end its quotes is never written: it would run as script at the next start.
                const char* text = NetworkConfig_GetText(NetworkConfig_FindSetting(item.text));
                // Still checked here because the record can be written through the pointer from
                // NetworkConfig_Get, past the checks of the setters. Such a text is saved as
                // empty.
                File_Printf(file, "lo %s(\"%s\");\r\n", item.text, NetworkConfig_IsSafeText(text) ? text : "");
            }
                break;
            // Numbers and flags are written without quotes, as in "lo svport 26001", and come back
            // through the short key, which clamps them again on loading.
            case NETCFG_I:
                File_Printf(file, "lo %s %d\r\n", item.text,
                            NetworkConfig_GetInt(NetworkConfig_FindSetting(item.text)));
                break;
            // The map cycle is not part of the record, so the network manager writes its own lines
            // at this place, using the command name from the layout.
            case NETCFG_MAPS:
                NetManager_WriteActiveMaps(item.text, file);
                break;
        }
    }
    // A result of 0 from the close counts as a failed save, so the caller is not told that the
    // settings were kept.
    if (File_Close(file) == 0) {
        PC_Warning("Could not create config file %s.", path);
        return 0;
    }
    return 1;
}
