// The multiplayer settings of this machine: the one NetworkConfig record, the
// setting table (console key, long setter and getter names, kind, rights and
// default of every setting), the script functions that publish it, the
// evaluation of one setting call with its result line and rights, the menu
// list functions, and the "networkconfig.cfg" reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScriptValue;

// Texts hold at most 63 characters and the terminator.
constexpr int NETWORKCONFIG_TEXT_SIZE = 64;
// Lines of the file are read up to this many characters.
constexpr int NETWORKCONFIG_LINE_MAX = 1023;
// The most players a server admits: "maxplayers" ranges over 1..this.
constexpr int32_t NETWORKCONFIG_MAX_PLAYERS = 32;
constexpr int32_t NETWORKCONFIG_BANDWIDTH_MAX = 1000;

// The record, fields in the settings' order.
struct NetworkConfig {
    char serverName[NETWORKCONFIG_TEXT_SIZE];
    char joinPassword[NETWORKCONFIG_TEXT_SIZE];
    char adminPassword[NETWORKCONFIG_TEXT_SIZE];
    int32_t serverPort;
    int32_t serverInterface;
    int32_t clientPort;
    int32_t maxPlayers;
    int32_t spectateMode;
    int32_t moneyStart;
    int32_t moneyCap;
    int32_t moneyKill;
    int32_t moneyTeamKill;
    int32_t moneyPlayerObjWin;
    int32_t moneyTeamObjWin;
    int32_t moneyTeamObjLost;
    int32_t moneyMissionWin;
    int32_t moneyMissionLost;
    int32_t mapRounds;
    int32_t mapTime;
    int32_t mapTeamScore;
    int32_t objectiveTime;
    int32_t bombTime;
    int32_t spawnCost;
    int32_t spawnTimer;
    int32_t spawnSafeTime;
    int32_t timeOut;
    int32_t autoKick;
    int32_t nearDistance;   // metres
    int32_t farDistance;    // metres
    int32_t nearDistance2;  // metres
    int32_t farDistance2;   // metres
    int32_t smoothPercent;
    int32_t teamDamage;     // flags: 0 off, else on (a signed byte's value)
    int32_t isPublic;
    int32_t autoBalance;
    int32_t warmup;
    int32_t packetLoss;
    int32_t allowSniperRifles;
    int32_t forceFirstSpec;
    int32_t bombReposTime;
    int32_t plossMax;
    int32_t pingMax;
    int32_t goutMax;
    int32_t idleMax;
    int32_t fillPercent;
    int32_t choke;
    char playerName[NETWORKCONFIG_TEXT_SIZE];
    char playerPassword[NETWORKCONFIG_TEXT_SIZE];
    int32_t bandwidth;
};

enum NetworkConfigKind : int32_t {
    NETWORKCONFIG_INT = 0,
    NETWORKCONFIG_FLAG = 1,
    NETWORKCONFIG_STRING = 2,
    NETWORKCONFIG_SECRET = 3,  // a password: never shown in a result line
};

enum NetworkConfigRights : int32_t {
    NETWORKCONFIG_RIGHTS_ADMIN = 0,  // a remote caller needs remote-admin rights, even to ask
    NETWORKCONFIG_RIGHTS_LOCAL = 1,  // only local evaluation may set it
};

// Special behaviour of a setting's setters.
enum NetworkConfigSpecial : int32_t {
    NETWORKCONFIG_PLAIN = 0,
    NETWORKCONFIG_MAXPLAYERS = 1,  // 1..32 like the other ranges
    NETWORKCONFIG_BANDWIDTH = 2,   // clamped to 0..1000 and applied at once
    NETWORKCONFIG_WARMUP = 3,      // the short key applies it to a running warm-up
};

struct NetworkConfigSetting {
    const char* key;         // console key, NULL for the player password
    const char* longSetter;  // ServerConfig_Set... / ClientConfig_Set...
    const char* getter;      // NULL where none exists
    NetworkConfigKind kind;
    NetworkConfigRights rights;
    NetworkConfigSpecial special;
    size_t offset;           // field in NetworkConfig
    int32_t defaultValue;
    const char* defaultText;
    int32_t low;             // range of an integer setting; a value outside is brought to the nearer end
    int32_t high;
};

// The one record (never NULL).
NetworkConfig* NetworkConfig_Get();
void NetworkConfig_SetDefaults();
int NetworkConfig_GetSettingCount();
const NetworkConfigSetting* NetworkConfig_GetSetting(int index);
// The value brought into the setting's range, with a warning when it was outside.
int32_t NetworkConfig_Clamp(const NetworkConfigSetting* setting, int32_t value);
// By console key; NULL when none.
const NetworkConfigSetting* NetworkConfig_FindSetting(const char* key);
// A setting's current integer value (flags as 0 or 1) or text.
int32_t NetworkConfig_GetInt(const NetworkConfigSetting* setting);
const char* NetworkConfig_GetText(const NetworkConfigSetting* setting);

// How a setter was called.
enum NetworkConfigCall : int32_t {
    NETWORKCONFIG_CALL_KEY = 0,   // the short key: an integer expression
    NETWORKCONFIG_CALL_LONG = 1,  // the long setter: a text of up to 64 characters
};

// A string setting may hold none of '"', '\\' and control characters: such a
// text is refused (a file line could otherwise carry script of its own).
bool NetworkConfig_IsSafeText(const char* text);

/*
NetworkConfig_Call: one setter call with the caller rights of the remote
console. arg is NULL for a call without an argument (which answers the
current value and changes nothing); for integer short keys it is the value's
decimal text. Leaves the result line (NetworkCommand_SetResultText) and fills
*result with the script value. Refused calls answer "Not authorized" or
"Local only"; 1 when the value was answered, 0 when refused.
*/
int NetworkConfig_Call(const NetworkConfigSetting* setting, NetworkConfigCall call, const char* arg,
                       ScriptValue* result);

// The file: Load sets the defaults and runs every line that begins with
// neither '/' nor an end of line as a remote-console line ("lo key value");
// it gives the number of lines run, -1 when the file could not be opened.
// Save writes the file with CR LF lines; a file that cannot be made is a
// warning ("Could not create config file %s."), 0, and the game goes on.
// afterLine, when given, is called after each line run with its line number.
using NetworkConfigLineFn = void (*)(int lineNumber, const char* line, void* user);
// The program's file, in the player's folder.
constexpr const char* NETWORKCONFIG_FILE = "PLAYER:networkconfig.cfg";
int NetworkConfig_Load(const char* path);
int NetworkConfig_LoadEach(const char* path, NetworkConfigLineFn afterLine, void* user);
int NetworkConfig_Save(const char* path);

// Accessors the flow and the other modules use.
void NetworkConfig_SetPlayerName(const char* name);
const char* NetworkConfig_GetPlayerName();
const char* NetworkConfig_GetJoinPassword();
const char* NetworkConfig_GetAdminPassword();
// The remote-admin password ("rconpass"); empty: remote administration is off.
const char* NetworkConfig_GetRemoteAdminPassword();
void NetworkConfig_SetRemoteAdminPassword(const char* password);
const char* NetworkConfig_GetPlayerPassword();
// The session password comes from the command line, lives in memory only and is never saved.
void NetworkConfig_SetSessionPassword(const char* password);
const char* NetworkConfig_GetSessionPassword();
// The first pair of update distances, in metres.
void NetworkConfig_GetRelevanceDistances(float* nearMetres, float* farMetres);
// The added packet loss in per mille ("wasiq").
int ServerConfig_GetPacketLoss();
void ServerConfig_SetPacketLoss(int perMille);
// The server's bomb time (the "bombtime" setting, whole seconds, 90 by
// default): how long a planted bomb counts down to its explosion.
int32_t ServerConfig_GetBombTime();
void ServerConfig_SetBombTime(int32_t seconds);

// The bandwidth choices of the menu list: value and choke of each.
constexpr int NETWORKCONFIG_BANDWIDTH_CHOICES = 4;
void ClientConfig_SetBandwidthFromList(int32_t index);
int32_t ClientConfig_GetBandwidthFromList();

extern uint16_t ServerConfig_Type;
// Publishes every setting's script functions (and the menu functions); the
// record gets its defaults. Unregister removes them.
void ServerConfig_Register();
void ServerConfig_Unregister();
