// Player replication: message bodies, quantisers, pose entries and packed
// pose updates, team and model names, death texts, and the network
// manager's handlers and senders of the player messages.
#include "net/limiter.h"
#include "net/replication.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/byteorder.h"
#include "core/flowclock.h"
#include "core/random.h"
#include "core/timer.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "net/humanremote.h"
#include "net/mapcontrol.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netshop.h"
#include "net/networkconfig.h"
#include "net/session.h"
#include "net/teammanager.h"
#include "script/script_expr.h"
#include "weapons/gunpickup.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "game/netmission.h"

namespace {

// tan(pi/4): the view factor of a player who is not zoomed.
constexpr float NETREPL_UNZOOMED_VIEW = 1.0f;
// NetManager_SendServerStats leaves a client out until more than this many milliseconds have
// passed since its last STAT message. An age of exactly 8000 still waits, and 8001 sends.
constexpr int32_t NETREPL_SERVER_STAT_MS = 8000;

// The names of the teams and their bodies: the model base names.
constexpr const char* netrepl_teamNames[NETREPL_TEAM_NAME_COUNT] = {
    "VARNEX", "Vididudevi", "velko", "varnexagent", "csf", "resg", "les", "chn",
};

// Counts the calls of NetManager_DropWeapon, refused ones included, since
// NetReplication_RegisterHandlers last set it to 0.
int32_t drop_count;
// The weapon number of the latest NetManager_DropWeapon call, or -1 when there has been none since
// the handlers were registered.
int32_t drop_lastWeapon = -1;

// --- Field checks -------------------------------------------------------------------------
bool NetRepl_TeamValid(int32_t team) { return team >= NETREPL_TEAM_NONE && team <= 1; }

// A text field of `width` bytes that ends in a NUL within its width.
bool NetRepl_TextEnds(const uint8_t* at, int32_t width) { return std::memchr(at, 0, size_t(width)) != nullptr; }

// A weapon id the weapon list knows, else -1.
int32_t NetRepl_KnownWeapon(int32_t id) { return id >= 0 && WeaponType_GetFromID(id) != nullptr ? id : -1; }

// A text field of a peer's message, terminated and cleaned of control bytes.
void NetRepl_CopyText(char* out, const uint8_t* in, int32_t width) {
    // Copies the whole field, so `out` must have room for `width` bytes and `in` must hold that
    // many. The readers make sure of the second by checking the message size first.
    std::memcpy(out, in, size_t(width));
    // The terminator goes in before the cleaning, because Net_CleanText gets no length and has to
    // find the end of the text by itself.
    out[width - 1] = '\0';
    Net_CleanText(out);
}

// Writes no terminator of its own. The caller must have zeroed the field, as each writer does with
// a memset over the whole message, and at most width - 1 bytes are copied so that one zero is
// always left.
void NetRepl_PutText(uint8_t* out, const char* text, int32_t width) {
    const size_t n = strnlen(text, size_t(width - 1));
    std::memcpy(out, text, n);  // the rest of the field stays zero
}

// The header every reader starts with: enough bytes and the right code.
NetReplStatus NetRepl_Header(const uint8_t* bytes, int32_t size, int32_t need, uint32_t code) {
    // The size is checked before the code is read, so a body of fewer than 4 bytes, or one with a
    // negative size, is refused without being touched. More bytes than needed are accepted.
    if (bytes == nullptr || size < need) {
        return NETREPL_SHORT;
    }
    return Byte_ReadU32LE(bytes) == code ? NETREPL_OK : NETREPL_BAD_CODE;
}

// Signed fields travel as the same 32 bits in little-endian order, so -1 is sent as FF FF FF FF
// and comes back as -1 from NetRepl_GetI32.
void NetRepl_PutI32(uint8_t* at, int32_t value) { Byte_WriteU32LE(at, uint32_t(value)); }
int32_t NetRepl_GetI32(const uint8_t* at) { return int32_t(Byte_ReadU32LE(at)); }

/*
NetRepl_QuantizeLevels: x over +-range to a signed count of `levels` steps,
half away from zero. Limiting to the range first keeps infinities and huge
values away from the integer conversion; not a number and a range that is
not above 0 count as zero.
*/
int32_t NetRepl_QuantizeLevels(float value, float range, int32_t levels) {
    // The negated comparison also catches a range that is not a number, which `range <= 0.0f`
    // would let through to the division below.
    if (!(range > 0.0f) || std::isnan(value)) {
        return 0;
    }
    const float limited = value > range ? range : value < -range ? -range : value;
    // std::round takes halves away from zero. With 127 levels, 0.5 over a range of 1 gives 63.5
    // and so 64, and -0.5 gives -64.
    return int32_t(std::round(limited / range * float(levels)));
}

}  // namespace

// --- Quantisers ----------------------------------------------------------------------------

uint8_t NetManager_QuantizeToByte(float value, float range) {
    // Shifts the signed count of -127 to 127 up to 0 to 254, with 127 standing for zero. For a
    // range of 1, the value -1 gives 0, 0.5 gives 191 and 1 gives 254.
    const int32_t q = NetRepl_QuantizeLevels(value, range, 127) + 127;
    // The count is already within 0 to 254 here, so the limits only guard the narrowing to a byte.
    // The value 255 is never produced.
    return uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
}

// The same scheme as the byte form with 32767 steps to each side: zero is 32767, the lower end of
// the range is 0 and the upper end is 65534.
uint16_t NetManager_QuantizeToWord(float value, float range) {
    const int32_t q = NetRepl_QuantizeLevels(value, range, 32767) + 32767;
    return uint16_t(q < 0 ? 0 : q > 65535 ? 65535 : q);
}

// Reverses NetManager_QuantizeToByte and needs the same range. With a range of 1, 191 gives 64 /
// 127, about 0.504, for an original 0.5. The byte 255, which the quantiser does not make, would
// give slightly more than the range.
float NetManager_DequantizeByte(uint8_t q, float range) { return (float(q) - 127.0f) * range * (1.0f / 127.0f); }
float NetManager_DequantizeWord(uint16_t q, float range) {
    return (float(q) - 32767.0f) * range * (1.0f / 32767.0f);
}

// Sends the value through the quantiser and back and returns how far it moved. For a value outside
// the range this includes the part that was cut off: 3 over a range of 1 gives an error of 2.
float NetManager_ByteQuantizationError(float value, float range) {
    return std::fabs(value - NetManager_DequantizeByte(NetManager_QuantizeToByte(value, range), range));
}

// The word counterpart of NetManager_ByteQuantizationError. Within the range the steps are range /
// 32767 apart, so the error stays near half of that at most.
float NetManager_WordQuantizationError(float value, float range) {
    return std::fabs(value - NetManager_DequantizeWord(NetManager_QuantizeToWord(value, range), range));
}

// Each component x 100 in single precision as the sender computes it,
// truncated toward zero, kept within int32.
void NetManager_PackPosition(const Vec3d* metres, int32_t out[3]) {
    const double in[3] = {metres->x, metres->y, metres->z};
    for (int i = 0; i < 3; i++) {
        // The narrowing to float comes before the multiplication, and both steps affect the
        // result. From 16777216 hundredths on, about 167772 metres, a float can no longer hold
        // every whole number, so far positions move in steps coarser than one hundredth.
        const float hundredths = float(in[i]) * 100.0f;
        // Converting a float outside int32 is undefined in C++, so those cases are settled before
        // the cast. As a float, 2147483647 rounds up to 2147483648, which is why the test is >=. A
        // value of 12.349 metres gives 1234, and -12.349 gives -1234.
        out[i] = std::isnan(hundredths)             ? 0
                 : hundredths >= 2147483647.0f      ? INT32_MAX
                 : hundredths <= -2147483648.0f     ? INT32_MIN
                                                    : int32_t(hundredths);
    }
}

// Turns hundredths back into metres in double precision. What NetManager_PackPosition truncated
// stays lost: 12.349 metres comes back as 12.34.
void NetManager_UnpackPosition(const int32_t in[3], Vec3d* metres) {
    metres->x = double(in[0]) * 0.01;
    metres->y = double(in[1]) * 0.01;
    metres->z = double(in[2]) * 0.01;
}

const char* NetRepl_StatusText(NetReplStatus status) {
    switch (status) {
        case NETREPL_OK: return "ok";
        case NETREPL_SHORT: return "short";
        case NETREPL_BAD_CODE: return "bad code";
        case NETREPL_BAD_TEAM: return "bad team";
        case NETREPL_BAD_BODY: return "bad body";
        case NETREPL_BAD_TEXT: return "text without end";
        case NETREPL_NOT_FINITE: return "not a finite number";
        case NETREPL_BAD_WIDTH: return "bit width above 32";
    }
    // Reached only by a value outside the listed ones. The switch has no default, so that a
    // compiler can warn when a new status is added without a text.
    return "unknown";
}

// --- CRPL ---------------------------------------------------------------------------------

void NetCreatePlayer_Write(const NetCreatePlayerMessage* m, uint8_t out[NETMSG_CRPL_BYTES]) {
    // Zeroes the whole body first. The text fields get their terminators this way, and the bytes
    // no line below writes (16 to 23, 138 and 139) go out as 0 and not as leftover memory.
    std::memset(out, 0, size_t(NETMSG_CRPL_BYTES));
    Byte_WriteU32LE(out, NETMSG_CRPL_CODE);
    NetRepl_PutI32(out + 4, m->netTime);
    NetRepl_PutI32(out + 8, m->clientId);
    NetRepl_PutI32(out + 12, m->team);
    NetRepl_PutI32(out + 24, m->currentWeapon);
    // Two parallel tables, weapon ids from 28 and ammunition from 80. The 52 bytes between them
    // hold 13 slots, so a change of NETREPL_WEAPON_SLOTS moves every later offset here and in the
    // reader.
    for (int i = 0; i < NETREPL_WEAPON_SLOTS; i++) {
        NetRepl_PutI32(out + 28 + 4 * i, m->weapons[i]);
        NetRepl_PutI32(out + 80 + 4 * i, m->ammo[i]);
    }
    Byte_WriteF32LE(out + 132, m->viewFactor);
    out[136] = m->dead;
    out[137] = m->newPlayer;
    NetRepl_PutI32(out + 140, m->bandwidth);
    // A longer name is cut to fit its field. The field starts at 144 and must end before the model
    // at 208.
    NetRepl_PutText(out + 144, m->name, NETREPL_NAME_BYTES);
    NetRepl_PutText(out + 208, m->model, NETREPL_MODEL_BYTES);
}

NetReplStatus NetCreatePlayer_Read(const uint8_t* bytes, int32_t size, NetCreatePlayerMessage* m) {
    // The header check covers the full message size, so the fixed offsets below need no further
    // bounds checks.
    const NetReplStatus header = NetRepl_Header(bytes, size, NETMSG_CRPL_BYTES, NETMSG_CRPL_CODE);
    if (header != NETREPL_OK) {
        return header;
    }
    const int32_t team = NetRepl_GetI32(bytes + 12);
    if (!NetRepl_TeamValid(team)) {
        return NETREPL_BAD_TEAM;
    }
    // Both texts are checked before the first write to `m`, so a refused message leaves the
    // caller's record as it was.
    if (!NetRepl_TextEnds(bytes + 144, NETREPL_NAME_BYTES) || !NetRepl_TextEnds(bytes + 208, NETREPL_MODEL_BYTES)) {
        return NETREPL_BAD_TEXT;
    }
    m->netTime = NetRepl_GetI32(bytes + 4);
    m->clientId = NetRepl_GetI32(bytes + 8);
    m->team = team;
    // An id this machine's weapon list does not know becomes -1 and does not refuse the message.
    // The same goes for the slots below, whose ammunition count is still kept.
    m->currentWeapon = NetRepl_KnownWeapon(NetRepl_GetI32(bytes + 24));
    for (int i = 0; i < NETREPL_WEAPON_SLOTS; i++) {
        m->weapons[i] = NetRepl_KnownWeapon(NetRepl_GetI32(bytes + 28 + 4 * i));
        m->ammo[i] = NetRepl_GetI32(bytes + 80 + 4 * i);
    }
    const float view = Byte_ReadF32LE(bytes + 132);
    // A zero, negative, infinite or not-a-number view factor is replaced by the unzoomed one, so
    // later code can count on a finite value above 0.
    m->viewFactor = std::isfinite(view) && view > 0.0f ? view : NETREPL_UNZOOMED_VIEW;
    m->dead = bytes[136];
    m->newPlayer = bytes[137];
    m->bandwidth = NetRepl_GetI32(bytes + 140);
    NetRepl_CopyText(m->name, bytes + 144, NETREPL_NAME_BYTES);
    NetRepl_CopyText(m->model, bytes + 208, NETREPL_MODEL_BYTES);
    return NETREPL_OK;
}

void NetCreatePlayer_FromCreateData(const NetworkClientCreateData* d, int32_t netTime, NetCreatePlayerMessage* m) {
    // Clears padding and unused text bytes too. The record is then filled from the creation data
    // field by field, with the time supplied by the caller.
    std::memset(m, 0, sizeof(*m));
    m->netTime = netTime;
    m->clientId = d->id;
    m->team = d->team;
    m->currentWeapon = d->currentWeapon;
    // The size comes from the message's array, so the array in the creation data must be at least
    // as long. The ammunition copy below has the same condition.
    std::memcpy(m->weapons, d->weapons, sizeof(m->weapons));
    std::memcpy(m->ammo, d->ammo, sizeof(m->ammo));
    m->viewFactor = d->viewFactor;
    m->dead = d->dead;
    m->newPlayer = d->newPlayer;
    m->bandwidth = d->bandwidth;
    // snprintf cuts a name that is too long and always terminates it, which NetRepl_PutText relies
    // on when the message is written.
    std::snprintf(m->name, sizeof(m->name), "%s", d->name);
    std::snprintf(m->model, sizeof(m->model), "%s", d->model);
}

// --- DEPL ---------------------------------------------------------------------------------

void NetDestroyPlayer_Write(const NetDestroyPlayerMessage* m, uint8_t out[NETMSG_DEPL_BYTES]) {
    // Only byte 12 of the last word carries the reason. The bytes after it stay 0.
    std::memset(out, 0, size_t(NETMSG_DEPL_BYTES));
    Byte_WriteU32LE(out, NETMSG_DEPL_CODE);
    NetRepl_PutI32(out + 4, m->netTime);
    NetRepl_PutI32(out + 8, m->clientId);
    out[12] = m->reason;
}

NetReplStatus NetDestroyPlayer_Read(const uint8_t* bytes, int32_t size, NetDestroyPlayerMessage* m) {
    const NetReplStatus header = NetRepl_Header(bytes, size, NETMSG_DEPL_BYTES, NETMSG_DEPL_CODE);
    if (header != NETREPL_OK) {
        return header;
    }
    m->netTime = NetRepl_GetI32(bytes + 4);
    m->clientId = NetRepl_GetI32(bytes + 8);
    // The reason is taken unchecked. NetManager_DestroyReasonKey turns a number it does not know
    // into a general key.
    m->reason = bytes[12];
    return NETREPL_OK;
}

const char* NetManager_DestroyReasonKey(int32_t reason) {
    static constexpr const char* keys[] = {"mp/kicked", "mp/left", "mp/lost", "mp/shutdown", "mp/idling"};
    // The reason is the index into the table: 0 gives "mp/kicked" and 4 gives "mp/idling". With
    // five keys, 5 or more and negative numbers give "mp/goneunknown". New reasons must go at the
    // end, because the number is what travels.
    return reason >= 0 && reason < int32_t(sizeof(keys) / sizeof(keys[0])) ? keys[reason] : "mp/goneunknown";
}

// --- INIT ---------------------------------------------------------------------------------

void NetInit_Write(const NetInitMessage* m, uint8_t out[NETMSG_INIT_BYTES]) {
    std::memset(out, 0, size_t(NETMSG_INIT_BYTES));
    Byte_WriteU32LE(out, NETMSG_INIT_CODE);
    NetRepl_PutI32(out + 4, m->netTime);
    // The word at 8 is not read by the receiver: 0.
    std::memcpy(out + 12, m->session, size_t(NETREPL_SESSION_BYTES));
}

NetReplStatus NetInit_Read(const uint8_t* bytes, int32_t size, NetInitMessage* m) {
    const NetReplStatus header = NetRepl_Header(bytes, size, NETMSG_INIT_BYTES, NETMSG_INIT_CODE);
    if (header != NETREPL_OK) {
        return header;
    }
    m->netTime = NetRepl_GetI32(bytes + 4);
    // The session record is carried as raw bytes. NetRepl_InitHandler decodes it with
    // NetworkSessionInfo_Read, which can still refuse it after this reader has returned ok.
    std::memcpy(m->session, bytes + 12, size_t(NETREPL_SESSION_BYTES));
    return NETREPL_OK;
}

// --- SETT ---------------------------------------------------------------------------------

void NetSettings_Write(const NetSettingsMessage* m, uint8_t out[NETMSG_SETT_BYTES]) {
    std::memset(out, 0, size_t(NETMSG_SETT_BYTES));
    Byte_WriteU32LE(out, NETMSG_SETT_CODE);
    NetRepl_PutI32(out + 4, m->netTime);
    NetRepl_PutI32(out + 8, m->clientId);
    NetRepl_PutI32(out + 12, m->team);
    NetRepl_PutI32(out + 16, m->body);
    NetRepl_PutI32(out + 20, m->skin);
    NetRepl_PutText(out + 24, m->name, NETREPL_NAME_BYTES);
}

NetReplStatus NetSettings_Read(const uint8_t* bytes, int32_t size, NetSettingsMessage* m) {
    const NetReplStatus header = NetRepl_Header(bytes, size, NETMSG_SETT_BYTES, NETMSG_SETT_CODE);
    if (header != NETREPL_OK) {
        return header;
    }
    // Team and body are checked before anything is stored, so `m` is complete or untouched.
    const int32_t team = NetRepl_GetI32(bytes + 12);
    const int32_t body = NetRepl_GetI32(bytes + 16);
    if (!NetRepl_TeamValid(team)) {
        return NETREPL_BAD_TEAM;
    }
    // The body has to be a valid index, because NetManager_FormatModelName computes a place in the
    // name table from it. The skin at 20 is only printed as a number there, and is taken as it
    // comes.
    if (body < 0 || body >= NETREPL_BODIES) {
        return NETREPL_BAD_BODY;
    }
    if (!NetRepl_TextEnds(bytes + 24, NETREPL_NAME_BYTES)) {
        return NETREPL_BAD_TEXT;
    }
    m->netTime = NetRepl_GetI32(bytes + 4);
    m->clientId = NetRepl_GetI32(bytes + 8);
    m->team = team;
    m->body = body;
    m->skin = NetRepl_GetI32(bytes + 20);
    NetRepl_CopyText(m->name, bytes + 24, NETREPL_NAME_BYTES);
    return NETREPL_OK;
}

// --- TSCR ---------------------------------------------------------------------------------

void NetTeamScore_Write(const NetTeamScoreMessage* m, uint8_t out[NETMSG_TSCR_BYTES]) {
    std::memset(out, 0, size_t(NETMSG_TSCR_BYTES));
    Byte_WriteU32LE(out, NETMSG_TSCR_CODE);
    NetRepl_PutI32(out + 4, m->netTime);
    NetRepl_PutI32(out + 8, m->score[0]);
    NetRepl_PutI32(out + 12, m->score[1]);
    NetRepl_PutI32(out + 16, m->round);
    NetRepl_PutI32(out + 20, m->mapEndTime);
    // The word at 24 is skipped by both writer and reader and goes out as 0, so the mission times
    // start at 28.
    NetRepl_PutI32(out + 28, m->missionStart);
    NetRepl_PutI32(out + 32, m->missionEnd);
    NetRepl_PutI32(out + 36, m->warmup);
    NetRepl_PutI32(out + 40, m->objtime);
    out[44] = m->loading;
}

NetReplStatus NetTeamScore_Read(const uint8_t* bytes, int32_t size, NetTeamScoreMessage* m) {
    const NetReplStatus header = NetRepl_Header(bytes, size, NETMSG_TSCR_BYTES, NETMSG_TSCR_CODE);
    if (header != NETREPL_OK) {
        return header;
    }
    m->netTime = NetRepl_GetI32(bytes + 4);
    m->score[0] = NetRepl_GetI32(bytes + 8);
    m->score[1] = NetRepl_GetI32(bytes + 12);
    m->round = NetRepl_GetI32(bytes + 16);
    m->mapEndTime = NetRepl_GetI32(bytes + 20);
    m->missionStart = NetRepl_GetI32(bytes + 28);
    m->missionEnd = NetRepl_GetI32(bytes + 32);
    m->warmup = NetRepl_GetI32(bytes + 36);
    m->objtime = NetRepl_GetI32(bytes + 40);
    m->loading = bytes[44];
    return NETREPL_OK;
}

// --- STAT ---------------------------------------------------------------------------------

int32_t NetStats_Write(int32_t netTime, const NetworkClientStats* blocks, int32_t count, uint8_t* out, int32_t room) {
    // The sum is done in 64 bits so that a huge count cannot wrap round and seem to fit. A return
    // of 0 means nothing was written, while a count of 0 is valid and gives a bare header.
    if (count < 0 || int64_t(NETMSG_STAT_HEADER_BYTES) + int64_t(NETMSG_STAT_BLOCK_BYTES) * count > room) {
        return 0;
    }
    const int32_t size = NETMSG_STAT_HEADER_BYTES + NETMSG_STAT_BLOCK_BYTES * count;
    std::memset(out, 0, size_t(size));
    Byte_WriteU32LE(out, NETMSG_STAT_CODE);
    NetRepl_PutI32(out + 4, netTime);
    NetRepl_PutI32(out + 8, count);
    for (int32_t i = 0; i < count; i++) {
        NetworkClientStats_Write(&blocks[i], out + NETMSG_STAT_HEADER_BYTES + NETMSG_STAT_BLOCK_BYTES * i);
    }
    return size;
}

int32_t NetStats_Count(const uint8_t* bytes, int32_t size) {
    // Gives -1 for a message that is no STAT at all, and 0 for a valid one without blocks. Callers
    // depend on the difference.
    if (NetRepl_Header(bytes, size, NETMSG_STAT_HEADER_BYTES, NETMSG_STAT_CODE) != NETREPL_OK) {
        return -1;
    }
    const int32_t count = NetRepl_GetI32(bytes + 8);
    const int32_t whole = (size - NETMSG_STAT_HEADER_BYTES) / NETMSG_STAT_BLOCK_BYTES;
    // Takes the smaller of the stated count and the blocks wholly present. A message that states 5
    // but holds two and a half blocks gives 2, so a caller that loops up to this count stays
    // inside the message.
    return count < 0 ? 0 : count < whole ? count : whole;
}

// Does no bounds check of its own: `index` must be below the count that NetStats_Count returned
// for the same message.
void NetStats_ReadBlock(const uint8_t* bytes, int32_t index, NetworkClientStats* block) {
    const uint8_t* at = bytes + NETMSG_STAT_HEADER_BYTES + NETMSG_STAT_BLOCK_BYTES * index;
    NetworkClientStats_Read(at, NETMSG_STAT_BLOCK_BYTES, block);
    // The loss is a float from another machine. An infinity or not-a-number would spread through
    // later sums and displays, so it becomes 0.
    if (!std::isfinite(block->lossPercent)) {
        block->lossPercent = 0.0f;
    }
}

// --- EQUI ---------------------------------------------------------------------------------

void NetEquip_Write(const NetEquipMessage* m, uint8_t out[NETMSG_EQUI_BYTES]) {
    std::memset(out, 0, size_t(NETMSG_EQUI_BYTES));
    Byte_WriteU32LE(out, NETMSG_EQUI_CODE);
    NetRepl_PutI32(out + 4, m->netTime);
    // The kind takes one byte and the next three stay 0, which keeps the following integers at
    // multiples of 4.
    out[8] = m->kind;
    NetRepl_PutI32(out + 12, m->value);
    NetRepl_PutI32(out + 16, m->amount);
    NetRepl_PutI32(out + 20, m->clientId);
}

NetReplStatus NetEquip_Read(const uint8_t* bytes, int32_t size, NetEquipMessage* m) {
    const NetReplStatus header = NetRepl_Header(bytes, size, NETMSG_EQUI_BYTES, NETMSG_EQUI_CODE);
    if (header != NETREPL_OK) {
        return header;
    }
    m->netTime = NetRepl_GetI32(bytes + 4);
    m->kind = bytes[8];
    m->value = NetRepl_GetI32(bytes + 12);
    m->amount = NetRepl_GetI32(bytes + 16);
    m->clientId = NetRepl_GetI32(bytes + 20);
    // The value is a weapon id only for kind 0, so only then is it checked against the weapon
    // list. For other kinds it passes unchanged.
    if (m->kind == 0) {
        m->value = NetRepl_KnownWeapon(m->value);
    }
    return NETREPL_OK;
}

// --- DROP and RQDR ----------------------------------------------------------------------------

void NetDrop_Write(const NetDropMessage* m, uint8_t out[NETMSG_DROP_BYTES]) {
    std::memset(out, 0, size_t(NETMSG_DROP_BYTES));
    Byte_WriteU32LE(out, NETMSG_DROP_CODE);
    NetRepl_PutI32(out + 4, m->netTime);
    // The position is sent as three doubles, unlike the hundredths of the pose entries, so clients
    // get the exact spot the server used.
    Byte_WriteF64LE(out + 8, m->position.x);
    Byte_WriteF64LE(out + 16, m->position.y);
    Byte_WriteF64LE(out + 24, m->position.z);
    for (int i = 0; i < 3; i++) {
        Byte_WriteF32LE(out + 32 + 4 * i, m->angles[i]);
    }
    Byte_WriteF32LE(out + 44, m->yaw);
    NetRepl_PutI32(out + 48, m->weaponId);
    Byte_WriteU32LE(out + 52, uint32_t(m->itemId));
    NetRepl_PutI32(out + 56, m->loadedRounds);
    NetRepl_PutI32(out + 60, m->ammo[0]);
    NetRepl_PutI32(out + 64, m->ammo[1]);
    NetRepl_PutI32(out + 68, m->clientId);
}

NetReplStatus NetDrop_Read(const uint8_t* bytes, int32_t size, NetDropMessage* m) {
    const NetReplStatus header = NetRepl_Header(bytes, size, NETMSG_DROP_BYTES, NETMSG_DROP_CODE);
    if (header != NETREPL_OK) {
        return header;
    }
    const Vec3d position{Byte_ReadF64LE(bytes + 8), Byte_ReadF64LE(bytes + 16), Byte_ReadF64LE(bytes + 24)};
    float angles[3];
    for (int i = 0; i < 3; i++) {
        angles[i] = Byte_ReadF32LE(bytes + 32 + 4 * i);
    }
    const float yaw = Byte_ReadF32LE(bytes + 44);
    // All seven numbers are read into locals and tested first, so one bad value refuses the whole
    // message and leaves `m` alone.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
        !std::isfinite(angles[0]) || !std::isfinite(angles[1]) || !std::isfinite(angles[2]) || !std::isfinite(yaw)) {
        return NETREPL_NOT_FINITE;
    }
    m->netTime = NetRepl_GetI32(bytes + 4);
    m->position = position;
    std::memcpy(m->angles, angles, sizeof(angles));
    m->yaw = yaw;
    m->weaponId = NetRepl_KnownWeapon(NetRepl_GetI32(bytes + 48));
    // The item id is a 16-bit number sent in a 32-bit word. The upper half is masked off and does
    // not count as an error.
    m->itemId = uint16_t(Byte_ReadU32LE(bytes + 52) & 0xFFFFu);
    m->loadedRounds = NetRepl_GetI32(bytes + 56);
    m->ammo[0] = NetRepl_GetI32(bytes + 60);
    m->ammo[1] = NetRepl_GetI32(bytes + 64);
    m->clientId = NetRepl_GetI32(bytes + 68);
    return NETREPL_OK;
}

// Uses the same offsets as DROP for the weapon (48) and the player (68). The fields between them
// do not apply to a request and stay 0.
void NetRequestDrop_Write(const NetRequestDropMessage* m, uint8_t out[NETMSG_RQDR_BYTES]) {
    std::memset(out, 0, size_t(NETMSG_RQDR_BYTES));
    Byte_WriteU32LE(out, NETMSG_RQDR_CODE);
    NetRepl_PutI32(out + 4, m->netTime);
    NetRepl_PutI32(out + 48, m->weaponId);
    NetRepl_PutI32(out + 68, m->clientId);
}

// Passes the weapon id on as received, without the check against the weapon list that NetDrop_Read
// makes.
bool NetRequestDrop_Read(const uint8_t* bytes, int32_t size, NetRequestDropMessage* m) {
    if (NetRepl_Header(bytes, size, NETMSG_RQDR_BYTES, NETMSG_RQDR_CODE) != NETREPL_OK) {
        return false;
    }
    m->netTime = NetRepl_GetI32(bytes + 4);
    m->weaponId = NetRepl_GetI32(bytes + 48);
    m->clientId = NetRepl_GetI32(bytes + 68);
    return true;
}

// --- Pose entries -------------------------------------------------------------------------------

void NetPoseEntry_Write(const NetPoseEntry* e, uint8_t out[NETMSG_POSE_ENTRY_BYTES]) {
    // Bytes 1 to 3 and 19 are gaps between the fields, so clearing the entry gives them a fixed
    // value of 0.
    std::memset(out, 0, size_t(NETMSG_POSE_ENTRY_BYTES));
    out[0] = e->clientId;
    for (int i = 0; i < 3; i++) {
        NetRepl_PutI32(out + 4 + 4 * i, e->position[i]);
        out[16 + i] = e->bytes[i];
    }
    Byte_WriteU16LE(out + 20, e->words[0]);
    Byte_WriteU16LE(out + 22, e->words[1]);
    // The copy's length comes from the state array, so the entry must have that many bytes from 24
    // on. NetPoseEntry_Read copies the same number back.
    std::memcpy(out + 24, e->state, sizeof(e->state));
}

void NetPoseEntry_Read(const uint8_t in[NETMSG_POSE_ENTRY_BYTES], NetPoseEntry* e) {
    e->clientId = in[0];
    for (int i = 0; i < 3; i++) {
        e->position[i] = NetRepl_GetI32(in + 4 + 4 * i);
        e->bytes[i] = in[16 + i];
    }
    e->words[0] = Byte_ReadU16LE(in + 20);
    e->words[1] = Byte_ReadU16LE(in + 22);
    std::memcpy(e->state, in + 24, sizeof(e->state));
}

void NetPoseEntry_CheckStates(NetPoseEntry* e) {
    // Only the movement and action bytes are checked, as these two hold player state numbers. The
    // other state bytes pass unchanged.
    for (int i : {NETREPL_STATE_MOVEMENT, NETREPL_STATE_ACTION}) {
        // A number at or above HUMANPLAYER_STATE_COUNT is replaced by NETREPL_STATE_NONE, so the
        // rest of the pose can still be used. NetRepl_ReceivePose runs this before it hands the
        // entry on.
        if (e->state[i] >= HUMANPLAYER_STATE_COUNT) {
            e->state[i] = NETREPL_STATE_NONE;
        }
    }
}

int32_t NetPoseUpdate_Write(int32_t netTime, const NetPoseEntry* entries, int32_t count, uint8_t* out, int32_t room) {
    // The count is bounded before the size is computed, which also rules out an overflow there.
    // Zero entries are allowed, unlike in the packed form.
    if (count < 0 || count > NETREPL_MAX_POSE_ENTRIES) {
        return 0;
    }
    const int32_t size = NETMSG_HNUP_HEADER_BYTES + NETMSG_POSE_ENTRY_BYTES * count + NETMSG_POSE_TRAILER_BYTES;
    if (size > room) {
        return 0;
    }
    // This also fills the trailer after the last entry, which no later line writes.
    std::memset(out, 0, size_t(size));
    Byte_WriteU32LE(out, NETMSG_HNUP_CODE);
    NetRepl_PutI32(out + 4, netTime);
    out[8] = uint8_t(count);
    for (int32_t i = 0; i < count; i++) {
        NetPoseEntry_Write(&entries[i], out + NETMSG_HNUP_HEADER_BYTES + NETMSG_POSE_ENTRY_BYTES * i);
    }
    return size;
}

int32_t NetPoseUpdate_Read(const uint8_t* bytes, int32_t size, int32_t* netTime, NetPoseEntry* entries, int32_t max) {
    if (NetRepl_Header(bytes, size, NETMSG_HNUP_HEADER_BYTES, NETMSG_HNUP_CODE) != NETREPL_OK) {
        return -1;
    }
    *netTime = NetRepl_GetI32(bytes + 4);
    int32_t count = bytes[8];
    // The trailer is not subtracted here, because the stated count below already keeps it from
    // being taken for an entry. A message that lost its trailer can still be read.
    const int32_t whole = (size - NETMSG_HNUP_HEADER_BYTES) / NETMSG_POSE_ENTRY_BYTES;
    count = count < whole ? count : whole;
    // Entries beyond the caller's array are dropped without an error. The result is the number
    // actually stored, which can be less than the message states.
    count = count < max ? count : max;
    for (int32_t i = 0; i < count; i++) {
        NetPoseEntry_Read(bytes + NETMSG_HNUP_HEADER_BYTES + NETMSG_POSE_ENTRY_BYTES * i, &entries[i]);
    }
    return count;
}

// --- ZNUP ------------------------------------------------------------------------------------

namespace {

// The packed entry: id, the three bytes, the two words, the five state bytes, a zero.
void NetRepl_WritePacked(const NetPoseEntry* e, uint8_t out[NETMSG_ZNUP_ENTRY_BYTES]) {
    out[0] = e->clientId;
    // The first three bytes move up against the id, since the packed form leaves out the position.
    // The position goes into the bit stream behind all entries.
    std::memcpy(out + 1, e->bytes, 3);
    Byte_WriteU16LE(out + 4, e->words[0]);
    Byte_WriteU16LE(out + 6, e->words[1]);
    // Writes exactly five state bytes, at 8 to 12. NetRepl_ReadPacked must use the same number.
    std::memcpy(out + 8, e->state, 5);
    out[13] = 0;
}

// Leaves the position in `e` unset. NetPackedPoseUpdate_Read fills it from the bit stream right
// after this call.
void NetRepl_ReadPacked(const uint8_t in[NETMSG_ZNUP_ENTRY_BYTES], NetPoseEntry* e) {
    e->clientId = in[0];
    std::memcpy(e->bytes, in + 1, 3);
    e->words[0] = Byte_ReadU16LE(in + 4);
    e->words[1] = Byte_ReadU16LE(in + 6);
    std::memcpy(e->state, in + 8, 5);
}

// The stream's bytes for `bits` bits: padded to whole bytes.
int64_t NetRepl_StreamBytes(int64_t bits) { return (bits + 7) / 8; }

/*
NetRepl_PutBits / NetRepl_GetBits: the stream is little-endian 32-bit words,
low bits first; a field may span two words. Going bit by bit through the
words' little-endian byte layout gives the same bits and never touches a
byte beyond the stream's whole bytes, which need not fill the last word.
*/
void NetRepl_PutBits(uint8_t* stream, int64_t at, int32_t width, uint32_t value) {
    for (int32_t i = 0; i < width; i++) {
        // Only ones are written, so the stream must be zero beforehand. For the value 1011 in
        // binary with width 4 at bit 6, the bits land in bits 6 and 7 of byte 0 and bit 1 of byte
        // 1, and the zero is skipped.
        if ((value >> i) & 1u) {
            const int64_t bit = at + i;
            stream[bit / 8] = uint8_t(stream[bit / 8] | (1u << (bit % 8)));
        }
    }
}

// The width must not exceed 32, because a larger one would shift past the 32-bit result. A width
// of 0 reads no byte and returns 0.
uint32_t NetRepl_GetBits(const uint8_t* stream, int64_t at, int32_t width) {
    uint32_t value = 0;
    for (int32_t i = 0; i < width; i++) {
        const int64_t bit = at + i;
        value |= uint32_t((stream[bit / 8] >> (bit % 8)) & 1u) << i;
    }
    return value;
}

}  // namespace

void NetPackedPoseUpdate_Plan(const NetPoseEntry* entries, int32_t count, uint8_t widths[3], int32_t base[3]) {
    for (int axis = 0; axis < 3; axis++) {
        // Finds the lowest and highest value on this axis. The lowest becomes the base, so each
        // entry only needs its distance above it. Without entries both are 0.
        int32_t lo = count > 0 ? entries[0].position[axis] : 0;
        int32_t hi = lo;
        for (int32_t i = 1; i < count; i++) {
            lo = entries[i].position[axis] < lo ? entries[i].position[axis] : lo;
            hi = entries[i].position[axis] > hi ? entries[i].position[axis] : hi;
        }
        // Unsigned subtraction gives the right distance even when it does not fit an int32: from
        // -2000000000 to 2000000000 it is 4000000000, where a signed difference would overflow.
        const uint32_t spread = uint32_t(hi) - uint32_t(lo);
        uint8_t n = 1;
        // Looks for the smallest width whose highest number reaches the spread: 255 needs 8 bits
        // and 256 needs 9. An axis on which all players are equal still gets 1 bit, and 32 always
        // suffices. The 64-bit shift keeps the arithmetic clear of the word's limit.
        while (n < 32 && ((uint64_t(1) << n) - 1) < uint64_t(spread)) {
            n++;
        }
        widths[axis] = n;
        base[axis] = lo;
    }
}

int32_t NetPackedPoseUpdate_Write(int32_t netTime, const NetPoseEntry* entries, int32_t count, uint8_t* out,
                                  int32_t room) {
    // An empty update has no base to measure from and is refused. The upper bound keeps the count
    // within the caller's agreed maximum.
    if (count < 1 || count > NETREPL_MAX_POSE_ENTRIES) {
        return 0;
    }
    uint8_t widths[3];
    int32_t base[3];
    NetPackedPoseUpdate_Plan(entries, count, widths, base);
    const int64_t bitsPerEntry = int64_t(widths[0]) + widths[1] + widths[2];
    // The fields of all entries run on without gaps, and only the end of the stream is padded.
    // Widths of 10, 9 and 6 give 25 bits per entry, so 3 entries take 75 bits, which is 10 bytes.
    const int64_t streamBytes = NetRepl_StreamBytes(bitsPerEntry * count);
    const int64_t size =
        NETMSG_ZNUP_HEADER_BYTES + int64_t(NETMSG_ZNUP_ENTRY_BYTES) * count + streamBytes + NETMSG_POSE_TRAILER_BYTES;
    if (size > room) {
        return 0;
    }
    // NetRepl_PutBits only sets ones, so the stream area must be zero before the first call.
    std::memset(out, 0, size_t(size));
    Byte_WriteU32LE(out, NETMSG_ZNUP_CODE);
    NetRepl_PutI32(out + 4, netTime);
    out[8] = uint8_t(count);
    std::memcpy(out + 9, widths, 3);
    for (int axis = 0; axis < 3; axis++) {
        NetRepl_PutI32(out + 12 + 4 * axis, base[axis]);
    }
    // The stream starts after all fixed entries. Entry and stream are filled in the same loop, but
    // at separate places in the message.
    uint8_t* stream = out + NETMSG_ZNUP_HEADER_BYTES + NETMSG_ZNUP_ENTRY_BYTES * count;
    int64_t at = 0;
    for (int32_t i = 0; i < count; i++) {
        NetRepl_WritePacked(&entries[i], out + NETMSG_ZNUP_HEADER_BYTES + NETMSG_ZNUP_ENTRY_BYTES * i);
        for (int axis = 0; axis < 3; axis++) {
            // Writes the distance from the base in the order x, y, z. It fits the width because
            // NetPackedPoseUpdate_Plan chose both from these same entries.
            NetRepl_PutBits(stream, at, widths[axis], uint32_t(entries[i].position[axis]) - uint32_t(base[axis]));
            at += widths[axis];
        }
    }
    return int32_t(size);
}

int32_t NetPackedPoseUpdate_Read(const uint8_t* bytes, int32_t size, int32_t* netTime, NetPoseEntry* entries,
                                 int32_t max, NetReplStatus* status) {
    *status = NetRepl_Header(bytes, size, NETMSG_ZNUP_HEADER_BYTES, NETMSG_ZNUP_CODE);
    if (*status != NETREPL_OK) {
        return -1;
    }
    const uint8_t widths[3] = {bytes[9], bytes[10], bytes[11]};
    // NetRepl_GetBits can return no more than 32 bits, so a greater width refuses the message
    // before any output other than the status is written.
    if (widths[0] > NETMSG_ZNUP_MAX_WIDTH || widths[1] > NETMSG_ZNUP_MAX_WIDTH || widths[2] > NETMSG_ZNUP_MAX_WIDTH) {
        *status = NETREPL_BAD_WIDTH;
        return -1;
    }
    *netTime = NetRepl_GetI32(bytes + 4);
    const int32_t count = bytes[8];
    int32_t base[3];
    for (int axis = 0; axis < 3; axis++) {
        base[axis] = NetRepl_GetI32(bytes + 12 + 4 * axis);
    }
    const int64_t bitsPerEntry = int64_t(widths[0]) + widths[1] + widths[2];
    const int64_t streamStart = NETMSG_ZNUP_HEADER_BYTES + int64_t(NETMSG_ZNUP_ENTRY_BYTES) * count;
    // The stream's bits that the message holds: none when it ends inside the fixed entries.
    const int64_t streamBits = size > streamStart ? (int64_t(size) - streamStart) * 8 : 0;
    // If the message ends within the fixed entries, the pointer is put at its end and streamBits
    // is 0. No pointer beyond the message is formed.
    const uint8_t* stream = bytes + (size > streamStart ? streamStart : size);
    int32_t taken = 0;
    for (int32_t i = 0; i < count && taken < max; i++) {
        const int64_t fixedEnd = NETMSG_ZNUP_HEADER_BYTES + int64_t(NETMSG_ZNUP_ENTRY_BYTES) * (i + 1);
        // Entry i is taken only if both its fixed part and its share of the stream are present.
        // With 25 bits per entry and 9 stream bytes, 72 bits, the first two entries pass and the
        // third, which ends at bit 75, stops the loop.
        if (fixedEnd > size || bitsPerEntry * (i + 1) > streamBits) {
            break;  // the entry is not whole in the message
        }
        NetPoseEntry& e = entries[taken++];
        NetRepl_ReadPacked(bytes + NETMSG_ZNUP_HEADER_BYTES + NETMSG_ZNUP_ENTRY_BYTES * i, &e);
        // The place in the stream follows from the entry's index, as every entry has the same
        // number of bits.
        int64_t at = bitsPerEntry * i;
        for (int axis = 0; axis < 3; axis++) {
            // Adds in unsigned arithmetic, the reverse of the subtraction in the writer. Any sum
            // wraps in a defined way, even for a base and distance that no writer would produce.
            e.position[axis] = int32_t(uint32_t(base[axis]) + NetRepl_GetBits(stream, at, widths[axis]));
            at += widths[axis];
        }
    }
    return taken;
}

// --- Team names and model names ---------------------------------------------------------------

const char* NetManager_TeamBaseName(int32_t index) {
    // An index outside the table gives an empty string and never a null pointer, so callers can
    // print the result directly.
    return index >= 0 && index < NETREPL_TEAM_NAME_COUNT ? netrepl_teamNames[index] : "";
}

void NetManager_FormatModelName(int32_t skin, int32_t body, char out[NETREPL_MODEL_BYTES], int32_t team) {
    // For a player without a team or an unknown body `out` is left untouched, so the caller must
    // already have put something usable there.
    if ((team != 0 && team != 1) || body < 0 || body >= NETREPL_BODIES) {
        return;
    }
    // The table holds two team names and then three bodies for each team. Team 0 with body 0 is
    // entry 2, and skin 1 gives "velko1_1". Team 1 with body 2 is entry 7, and skin 1 gives
    // "chn1_1".
    std::snprintf(out, size_t(NETREPL_MODEL_BYTES), "%s%d_1", NetManager_TeamBaseName(2 + 3 * team + body), skin);
}

// --- Death texts ------------------------------------------------------------------------------

NetKillText NetManager_KillText(const NetKillFacts* f) {
    // The order of the tests decides which text wins. A spawn kill comes before everything else,
    // even if killer and victim are the same.
    if (f->spawnKill) {
        return NetKillText{"mp/spawnkilled", 1, 1};
    }
    // This test comes before the one for a negative killer, so a victim that is its own killer
    // gets the fall or suicide text whatever the other facts say.
    if (f->killer == f->victim) {
        return NetKillText{f->cause == 2 ? "mp/felldeath" : "mp/suicided", 1, 0};
    }
    // A negative killer means that no player did it, so the cause alone chooses the text. Causes
    // without a text of their own use the fall text.
    if (f->killer < 0) {
        const char* key = f->cause == 0 ? "mp/sentrygun" : f->cause == 1 ? "mp/blown" : f->cause == 4 ? "mp/mine"
                                                                                                        : "mp/felldeath";
        return NetKillText{key, 1, 0};
    }
    // A kill within the team gets the same colour number as the notices above, and any other kill
    // gets 3.
    const int32_t colour = f->sameTeam ? 1 : 3;
    const char* key;
    const int32_t part = f->bodyPart;
    // Explosion, knife and cause 3 are settled before the body part is looked at, so the part
    // matters only for the remaining causes.
    if (f->cause == 1) {
        key = "mp/was_blown";
    } else if (f->knife) {
        key = "mp/was_stabbed";
    } else if (f->cause == 3) {
        key = "mp/was_pummeled_to_death_by";
    } else if ((part >= 3 && part <= 5) || (part >= 9 && part <= 11)) {
        key = "mp/was_shot_arm";
    } else if (part == 12 || part == 13) {
        key = "mp/was_shot_chest";
    } else if (part == 14) {
        key = "mp/was_shot_back";
    } else if (part == 15) {
        key = "mp/was_shot_groin";
    } else if (part == 16) {
        key = "mp/was_shot_head";
    } else if (part > 16) {
        key = "mp/maimed";
    } else {
        // Takes whatever the tests above leave: parts 0 to 2 and 6 to 8, and any negative number.
        key = "mp/was_shot_leg";
    }
    return NetKillText{key, colour, 0};
}

// --- Handlers and senders -------------------------------------------------------------------

namespace {

int32_t NetRepl_LocalId() { return NetManager_GetLocalClientID(nullptr); }
// The manager is checked first, so without one the answer is false and the local id is not asked
// for.
bool NetRepl_IsServer() { return NetManager_Get() != nullptr && NetRepl_LocalId() == 0; }

// The body of a received message (from its code on) and its size.
const uint8_t* NetRepl_Body(const NetGameMessageEvent* ev, int32_t* size) {
    *size = ev->length - NETMESSAGE_PREFIX_BYTES;
    // A message shorter than the prefix gives a negative size. NetRepl_Header then refuses it
    // before the pointer is used.
    return ev->message + NETMESSAGE_PREFIX_BYTES;
}

/*
NetRepl_NamesSender: on the server a client speaks only for itself; a
message from a client that names another player (or the server) is
dropped with a log line, whatever handler would take it.
*/
bool NetRepl_NamesSender(const char* what, int32_t sender, int32_t named) {
    // On a client every name passes, because the server relays messages about other players there.
    // On the server, id 0 may name anyone.
    if (!NetRepl_IsServer() || sender == 0 || named == sender) {
        return true;
    }
    NetManager_Log("Dropped %s from client [%d] naming player [%d]\n", what, sender, named);
    return false;
}

// Server-only messages: only the server's id sends them.
bool NetRepl_FromServer(const char* what, int32_t sender) {
    if (sender == 0) {
        return true;
    }
    NetManager_Log("Dropped %s from client [%d]: only the server sends it\n", what, sender);
    return false;
}

void NetRepl_LogRefused(const char* what, int32_t sender, NetReplStatus status) {
    NetManager_Log("Dropped %s from [%d]: %s\n", what, sender, NetRepl_StatusText(status));
}

/*
NetRepl_Take: the body of a received message through its reader; a refused
one is logged. Each handler starts here.
*/
template <typename Message>
bool NetRepl_Take(const NetGameMessageEvent* ev, const char* what,
                  NetReplStatus (*read)(const uint8_t*, int32_t, Message*), Message* m) {
    int32_t size = 0;
    const uint8_t* body = NetRepl_Body(ev, &size);
    // Message and reader must belong together, and the template enforces it: the reader's last
    // parameter fixes the type of `m`.
    const NetReplStatus status = read(body, size, m);
    if (status != NETREPL_OK) {
        NetRepl_LogRefused(what, ev->sender, status);
        return false;
    }
    return true;
}

// The language text of a notice key with its argument; a missing text shows its key and the argument.
void NetRepl_FormatNotice(const char* key, const char* argument, char* out, int size) {
    // The key is looked up first so that a missing translation still gives a readable line, such
    // as "mp/left [3][name]".
    if (Language_FindText(key) != nullptr) {
        Language_FormatText(key, out, size, argument, nullptr, nullptr);
    } else {
        std::snprintf(out, size_t(size), "%s %s", key, argument);
    }
}

// Sends `bytes` from the server to every player other than `except` (and other than id 0).
void NetRepl_SendToClients(const uint8_t* bytes, int32_t size, int32_t kind, int32_t except) {
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id != 0 && c->id != except) {
            NetManager_SendMessage(bytes, size, 0, c->id, kind);
        }
    }
}

void NetRepl_CreateDataFromMessage(const NetCreatePlayerMessage* m, NetworkClientCreateData* d) {
    // Sets every field to its starting value, so that those the message does not carry are
    // defined. It must come before the assignments below.
    NetworkClientCreateData_Init(d, m->clientId, 0);
    d->team = m->team;
    std::snprintf(d->name, sizeof(d->name), "%s", m->name);
    std::snprintf(d->model, sizeof(d->model), "%s", m->model);
    // Only teams 0 and 1 have a base name here. For a player without a team the field keeps what
    // the initialisation gave it.
    if (m->team == 0 || m->team == 1) {
        std::snprintf(d->teamBaseName, sizeof(d->teamBaseName), "%s", NetManager_TeamBaseName(m->team));
    }
    d->dead = m->dead;
    d->newPlayer = m->newPlayer;
    std::memcpy(d->weapons, m->weapons, sizeof(d->weapons));
    std::memcpy(d->ammo, m->ammo, sizeof(d->ammo));
    d->currentWeapon = m->currentWeapon;
    d->bandwidth = m->bandwidth;
    d->viewFactor = m->viewFactor;
}

/*
NetRepl_CreatePlayerHandler (CRPL, every machine): a duplicate is logged and
ignored. The server settles the newcomer's team, passes the message on to
the other players, describes every existing player and the session to the
newcomer; every machine then creates the player; the server finally sends
the newcomer its settings.
*/
void NetRepl_CreatePlayerHandler(QTask*, void* data) {
    const auto* ev = static_cast<const NetGameMessageEvent*>(data);
    NetCreatePlayerMessage m;
    if (!NetRepl_Take(ev, "CRPL", NetCreatePlayer_Read, &m) || !NetRepl_NamesSender("CRPL", ev->sender, m.clientId)) {
        return;
    }
    // The id comes from the network. It is checked before the lookup and before anything is sent
    // on.
    if (m.clientId < 0 || m.clientId > NETMANAGER_MAX_CLIENT_ID) {
        NetManager_Log("Createplayer: bad client id[%d]\n", m.clientId);
        return;
    }
    const int32_t local = NetRepl_LocalId();
    // The duplicate check comes before the server's part, so a repeated message neither sends
    // anything again nor counts the player twice.
    if (NetManager_FindClient(m.clientId) != nullptr) {
        if (m.clientId == local) {
            NetManager_Log("Host received create message on self[%d]\n", m.clientId);
        } else {
            NetManager_Log("Createplayer: Client already exists[%d]\n", m.clientId);
        }
        return;
    }
    const bool server = local == 0;
    if (server) {
        // Replaces the sender's time with the server's. The messages passed on and the
        // descriptions of existing players all carry this one.
        m.netTime = NetManager_GetNetTime();
        const int32_t team = TeamManager_ChooseTeam(m.team);
        if (team != m.team) {
            m.team = team;
            // The requested model belongs to the team that was not granted, so it is replaced by
            // body 0 and skin 1 of the new team. For team 1 that is "resg1_1".
            NetManager_FormatModelName(1, 0, m.model, team);
        }
        NetManager_UpdateServerInfo();
        uint8_t bytes[NETMSG_CRPL_BYTES];
        NetCreatePlayer_Write(&m, bytes);
        // The newcomer is not in the client list yet, so this loop reaches only the players who
        // were there before.
        for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
            if (c->id != local) {
                NetManager_SendMessage(bytes, NETMSG_CRPL_BYTES, 0, c->id, NETMESSAGE_GUARANTEED);
            }
        }
        // The server's own player is included here if it has one, as the newcomer has to know
        // every player. The newcomer itself is not yet listed and is not described.
        for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
            NetworkClientCreateData existing;
            NetworkClient_FillCreateData(c, &existing);
            NetCreatePlayerMessage describe;
            NetCreatePlayer_FromCreateData(&existing, m.netTime, &describe);
            uint8_t out[NETMSG_CRPL_BYTES];
            NetCreatePlayer_Write(&describe, out);
            // The newcomer is addressed by the id from the message, since it has no client record
            // on the server until further down.
            NetManager_SendMessage(out, NETMSG_CRPL_BYTES, 0, m.clientId, NETMESSAGE_GUARANTEED);
        }
        NetManager_UpdateServerInfo();
        NetInitMessage init{};
        init.netTime = NetManager_GetNetTime();
        NetworkSessionInfo_Write(NetManager_GetSessionInfo(), init.session);
        uint8_t out[NETMSG_INIT_BYTES];
        NetInit_Write(&init, out);
        NetManager_SendMessage(out, NETMSG_INIT_BYTES, 0, m.clientId, NETMESSAGE_GUARANTEED);
    }
    NetworkClientCreateData create;
    NetRepl_CreateDataFromMessage(&m, &create);
    // When creation fails the handler stops before the player count is raised and before the
    // settings are sent.
    if (NetworkClient_Create(nullptr, &create) == nullptr) {
        NetManager_Log("Createplayer: could not create client[%d]\n", m.clientId);
        return;
    }
    NetworkSessionInfo* session = NetManager_GetSessionInfo();
    // Comes after the INIT message was sent, so the record in that message does not yet count the
    // newcomer.
    session->players = uint8_t(session->players + 1);
    NetManager_Log("Client[%d][%s] created locally\n", m.clientId, m.name);
    if (server) {
        // Body 0 and skin 1 match the model the server formats when it changes a team. The team
        // sent is the one the server settled on, which can differ from the one the newcomer asked
        // for.
        NetSettingsMessage settings{};
        settings.netTime = NetManager_GetNetTime();
        settings.clientId = m.clientId;
        settings.team = m.team;
        settings.body = 0;
        settings.skin = 1;
        std::snprintf(settings.name, sizeof(settings.name), "%s", m.name);
        uint8_t out[NETMSG_SETT_BYTES];
        NetSettings_Write(&settings, out);
        NetManager_SendMessage(out, NETMSG_SETT_BYTES, 0, m.clientId, NETMESSAGE_GUARANTEED);
    }
}

/*
NetRepl_DestroyPlayerHandler (DEPL, every machine): the server forgets
targets on the player, passes the notice to every client (the leaver
included, which waits for it) and sends at once; then every machine shows
the reason and deletes the player.
*/
void NetRepl_DestroyPlayerHandler(QTask*, void* data) {
    const auto* ev = static_cast<const NetGameMessageEvent*>(data);
    NetDestroyPlayerMessage m;
    if (!NetRepl_Take(ev, "DEPL", NetDestroyPlayer_Read, &m) || !NetRepl_NamesSender("DEPL", ev->sender, m.clientId)) {
        return;
    }
    if (NetRepl_IsServer()) {
        NetManager_ForgetTarget(m.clientId);
        m.netTime = NetManager_GetNetTime();
        uint8_t out[NETMSG_DEPL_BYTES];
        NetDestroyPlayer_Write(&m, out);
        // The sending must come before NetManager_RemoveClient below. The loop goes over the
        // client list, and the leaver would no longer be in it.
        NetRepl_SendToClients(out, NETMSG_DEPL_BYTES, NETMESSAGE_GUARANTEED, -1);
        if (NetManager* manager = NetManager_Get()) {
            manager->inInterrupt = 0;
        }
        NetManager_NetworkStep("DestroyPlayerHandler");
        NetManager_NetworkStep("DestroyPlayerHandler");
    }
    NetworkClient* client = NetManager_FindClient(m.clientId);
    if (client == nullptr) {
        NetManager_Log("NetManager:DestroyPlayerHandler: No client found for [%d]\n", m.clientId);
        return;
    }
    char who[96];
    // The name is copied into the text while the record still exists. After
    // NetManager_RemoveClient the `client` pointer must not be used.
    std::snprintf(who, sizeof(who), "[%d][%s]", m.clientId, client->name);
    char text[256];
    NetRepl_FormatNotice(NetManager_DestroyReasonKey(m.reason), who, text, int(sizeof(text)));
    StatusScreen_AddStatusMessage(text, 0);
    NetManager_Log("%s\r\n", text);
    NetManager_RemoveClient(m.clientId);
}

/*
NetRepl_InitHandler (INIT, client): the server's session record becomes this
machine's; the players count stays what this machine holds (the record was
filled before the server counted the newcomer); the scores and the current
objective go to their keepers, and the local sight overlay goes.
*/
void NetRepl_InitHandler(QTask*, void* data) {
    const auto* ev = static_cast<const NetGameMessageEvent*>(data);
    // Refuses messages from clients with a log line, and skips the server's own without one, as
    // the server already holds the original record.
    if (!NetRepl_FromServer("INIT", ev->sender) || NetRepl_IsServer()) {
        return;
    }
    NetInitMessage m;
    if (!NetRepl_Take(ev, "INIT", NetInit_Read, &m)) {
        return;
    }
    NetworkSessionInfo* session = NetManager_GetSessionInfo();
    // Decodes straight into the live session record. When that fails nothing is passed to the
    // shop, map, mission or score keepers.
    if (!NetworkSessionInfo_Read(m.session, NETREPL_SESSION_BYTES, session)) {
        return;
    }
    session->players = uint8_t(NetManager_CountClients());
    Netshop_Fill(session->medipackSale);
    MapControl_ReadSettings(session);
    NetMission_SetCurrentObjective(session->currentObjective);
    NetMission_SetTimes(session->missionStartTime, session->missionEndTime);
    TeamManager_SetScore(0, session->teamScore[0]);
    TeamManager_SetScore(1, session->teamScore[1]);
    NetManager_RemoveLocalOverlay();
}

// TSCR (client): scores, the map state, the mission's times and two settings.
void NetRepl_TeamScoreHandler(QTask*, void* data) {
    const auto* ev = static_cast<const NetGameMessageEvent*>(data);
    if (!NetRepl_FromServer("TSCR", ev->sender) || NetRepl_IsServer()) {
        return;
    }
    NetTeamScoreMessage m;
    if (!NetRepl_Take(ev, "TSCR", NetTeamScore_Read, &m)) {
        return;
    }
    TeamManager_SetScore(0, m.score[0]);
    TeamManager_SetScore(1, m.score[1]);
    // The round, the map's end time and the loading flag are handed over together, as
    // MapControl_GetScoreState supplied them on the server.
    MapControl_TakeScoreState(m.round, m.mapEndTime, m.loading);
    NetMission_SetTimes(m.missionStart, m.missionEnd);
    NetworkSessionInfo* session = NetManager_GetSessionInfo();
    // Only these two settings are updated in the session record. The other session fields keep
    // what INIT brought.
    session->warmup = m.warmup;
    session->objectiveTimeSetting = m.objtime;
}

/*
NetRepl_StatsHandler (STAT, every machine): the local player's block gives
its loss over the last counted window; another player's block is taken
into that player's record.
*/
void NetRepl_StatsHandler(QTask*, void* data) {
    const auto* ev = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = NetRepl_Body(ev, &size);
    const int32_t count = NetStats_Count(body, size);
    if (count < 0) {
        NetRepl_LogRefused("STAT", ev->sender, NETREPL_SHORT);
        return;
    }
    const int32_t local = NetRepl_LocalId();
    for (int32_t i = 0; i < count; i++) {
        NetworkClientStats block;
        NetStats_ReadBlock(body, i, &block);
        // On the server a client may report only on itself, and the first block about someone else
        // ends the handling.
        if (!NetRepl_NamesSender("STAT", ev->sender, block.id)) {
            return;
        }
        NetworkClient* client = NetManager_FindClient(block.id);
        // A block for a player this machine does not know is passed over, and the following blocks
        // are still used.
        if (client == nullptr) {
            continue;
        }
        NetworkClientStats& s = client->stats;
        if (block.id == local) {
            // The sum is done in 64 bits because the counters are read from the network and could
            // overflow together. Duplicates do not count as bad.
            const int64_t bad = int64_t(block.lost) + block.outOfOrder + block.otherCount;
            const int64_t total = bad + block.messagesReceived;
            // The loss is computed only once more than 200 messages were counted, as fewer would
            // make it jump. With 12 lost, 3 out of order and 285 received, the total is 300 and
            // the loss 5 percent.
            if (total > 200) {
                // Starts a new window by clearing the local counters. While the total is 200 or
                // less they are left to go on growing.
                s.messagesSent = s.messagesReceived = s.lost = s.duplicates = s.outOfOrder = s.otherCount = 0;
                s.lossPercent = float(100.0 * double(bad) / double(total));
            }
            continue;
        }
        s.rttLatest = block.rttLatest;
        s.rttLow = block.rttLow;
        s.rttMiddle = block.rttMiddle;
        s.rttHigh = block.rttHigh;
        s.lossPercent = block.lossPercent;
        s.messagesSent = block.messagesSent;
        s.messagesReceived = block.messagesReceived;
        s.lost = block.lost;
        s.duplicates = block.duplicates;
        s.outOfOrder = block.outOfOrder;
        s.otherCount = block.otherCount;
        s.bytesSent = block.bytesSent;
        s.bytesReceived = block.bytesReceived;
        // The bandwidth is a figure from another machine, so it is limited before it is stored.
        s.bandwidth = NetworkClient_ClampBandwidth(block.bandwidth);
        // The server does not take frags, deaths and objectives from a client's report. Clients do
        // take them, since for them the server's figures count.
        if (local != 0) {
            s.frags = block.frags;
            s.deaths = block.deaths;
            s.objectives = block.objectives;
        }
    }
}

// One received pose entry to its player's pose receiver.
void NetRepl_ReceivePose(NetPoseEntry* e, int32_t poseTime, const char* localLine, bool logUnknown) {
    NetPoseEntry_CheckStates(e);
    // The local player moves by its own input, so a received pose for it is logged and not
    // applied.
    if (e->clientId == NetRepl_LocalId()) {
        NetManager_Log("%s", localLine);
        return;
    }
    NetworkClient* client = NetManager_FindClient(e->clientId);
    if (client == nullptr) {
        if (logUnknown) {
            NetManager_Log("Received pos update from server on unknown player[%d]\n", e->clientId);
        }
        return;
    }
    // A player whose network human is missing (its level is not loaded here)
    // takes no pose: the pose receiver requires one.
    QTask* human = NetworkClient_GetHuman(&client->header);
    if (human == nullptr || !TaskType_IsA(human->type, HumanRemote_Type)) {
        return;
    }
    uint8_t entry[NETMSG_POSE_ENTRY_BYTES];
    // NetworkClient_ReceivePose takes an entry in its message form, so the checked entry is
    // written out again. This way plain and packed updates reach it in the same layout.
    NetPoseEntry_Write(e, entry);
    NetworkClient_ReceivePose(client, NetManager_GetNetTime(), poseTime, entry);
}

void NetRepl_PoseUpdateHandler(QTask*, void* data) {
    const auto* ev = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = NetRepl_Body(ev, &size);
    NetPoseEntry entries[NETREPL_MAX_POSE_ENTRIES];
    int32_t netTime = 0;
    const int32_t count = NetPoseUpdate_Read(body, size, &netTime, entries, NETREPL_MAX_POSE_ENTRIES);
    if (count < 0) {
        NetRepl_LogRefused("HNUP", ev->sender, NETREPL_SHORT);
        return;
    }
    // All names are checked before the first pose is applied, so an update with one foreign entry
    // has no effect at all.
    for (int32_t i = 0; i < count; i++) {
        if (!NetRepl_NamesSender("HNUP", ev->sender, entries[i].clientId)) {
            return;
        }
    }
    for (int32_t i = 0; i < count; i++) {
        NetRepl_ReceivePose(&entries[i], netTime, "Received pos update to local player\n", true);
    }
}

void NetRepl_PackedPoseUpdateHandler(QTask*, void* data) {
    const auto* ev = static_cast<const NetGameMessageEvent*>(data);
    if (!NetRepl_FromServer("ZNUP", ev->sender)) {
        return;
    }
    int32_t size = 0;
    const uint8_t* body = NetRepl_Body(ev, &size);
    NetPoseEntry entries[NETREPL_MAX_POSE_ENTRIES];
    int32_t netTime = 0;
    NetReplStatus status = NETREPL_OK;
    const int32_t count = NetPackedPoseUpdate_Read(body, size, &netTime, entries, NETREPL_MAX_POSE_ENTRIES, &status);
    if (count < 0) {
        NetRepl_LogRefused("ZNUP", ev->sender, status);
        return;
    }
    // No sender check per entry is needed here: NetRepl_FromServer above has already limited this
    // message to the server, which may name every player.
    for (int32_t i = 0; i < count; i++) {
        NetRepl_ReceivePose(&entries[i], netTime, "Received pos Zupdate to local player\n", false);
    }
}

// The time of the last score broadcast. It means nothing while netrepl_hasScoreBroadcast is false.
uint32_t netrepl_lastScoreBroadcast;
// A separate flag is needed because every value of the time, 0 included, is a possible clock
// reading.
bool netrepl_hasScoreBroadcast;

}  // namespace

void NetReplication_RegisterHandlers(uint16_t managerType) {
    struct Row {
        uint32_t code;
        QTaskHandler handler;
    };
    const Row rows[] = {
        {NETMSG_CRPL_CODE, NetRepl_CreatePlayerHandler}, {NETMSG_DEPL_CODE, NetRepl_DestroyPlayerHandler},
        {NETMSG_INIT_CODE, NetRepl_InitHandler},         {NETMSG_TSCR_CODE, NetRepl_TeamScoreHandler},
        {NETMSG_STAT_CODE, NetRepl_StatsHandler},        {NETMSG_HNUP_CODE, NetRepl_PoseUpdateHandler},
        {NETMSG_ZNUP_CODE, NetRepl_PackedPoseUpdateHandler},
    };
    for (const Row& row : rows) {
        const uint16_t event = NetManager_GetGameMessageEvent(row.code);
        // A code without an event number gets no handler, and the remaining rows are still
        // registered.
        if (event != NETMESSAGE_NO_EVENT) {
            TaskType_SetHandler(managerType, event, row.handler);
        }
    }
    // Lets the next NetManager_BroadcastTeamScoreWhenDue call send at once, whatever time was
    // stored earlier.
    netrepl_hasScoreBroadcast = false;
    drop_count = 0;
    drop_lastWeapon = -1;
}

/*
NetReplication_CheckSender: the message layer asks before it dispatches a
client's message on the server; the handlers of other task types (SETT,
RQDR) rely on it.
*/
int NetReplication_CheckSender(const uint8_t* body, int32_t size, int32_t sender) {
    // The result 1 lets a message through and 0 stops it. A body too short for a code names nobody
    // and is left to the readers to refuse.
    if (size < 4) {
        return 1;
    }
    const uint32_t code = Byte_ReadU32LE(body);
    // These three kinds all have the player's id at 8, so 12 bytes are enough to check it, even if
    // the message is too short for its reader.
    if ((code == NETMSG_CRPL_CODE || code == NETMSG_DEPL_CODE || code == NETMSG_SETT_CODE) && size >= 12) {
        return NetRepl_NamesSender("a message", sender, NetRepl_GetI32(body + 8)) ? 1 : 0;
    }
    if (code == NETMSG_RQDR_CODE && size >= NETMSG_RQDR_BYTES) {
        return NetRepl_NamesSender("RQDR", sender, NetRepl_GetI32(body + 68)) ? 1 : 0;
    }
    if (code == NETMSG_STAT_CODE) {
        const int32_t count = NetStats_Count(body, size);
        // A refused STAT header gives a count of -1 and the loop does not run. The id is the first
        // word of each block.
        for (int32_t i = 0; i < count; i++) {
            const uint8_t* block = body + NETMSG_STAT_HEADER_BYTES + NETMSG_STAT_BLOCK_BYTES * i;
            if (!NetRepl_NamesSender("STAT", sender, NetRepl_GetI32(block))) {
                return 0;
            }
        }
    }
    if (code == NETMSG_HNUP_CODE && size >= NETMSG_HNUP_HEADER_BYTES) {
        const int32_t whole = (size - NETMSG_HNUP_HEADER_BYTES) / NETMSG_POSE_ENTRY_BYTES;
        // Uses the smaller of the stated count and the whole entries present, the same rule as
        // NetPoseUpdate_Read, so the entries checked here cover those the handler will read. The
        // id is the first byte of each entry.
        const int32_t count = body[8] < whole ? body[8] : whole;
        for (int32_t i = 0; i < count; i++) {
            if (!NetRepl_NamesSender("HNUP", sender, body[NETMSG_HNUP_HEADER_BYTES + NETMSG_POSE_ENTRY_BYTES * i])) {
                return 0;
            }
        }
    }
    return 1;
}

void NetManager_BroadcastTeamScore() {
    NetTeamScoreMessage m{};
    m.netTime = NetManager_GetNetTime();
    m.score[0] = TeamManager_GetScore(0);
    m.score[1] = TeamManager_GetScore(1);
    int loading = 0;
    MapControl_GetScoreState(&m.round, &m.mapEndTime, &loading);
    // Any value other than 0 becomes 1, so the narrowing to a byte cannot turn a set flag into 0.
    m.loading = uint8_t(loading != 0);
    // If the mission has no times to give, both are set to -1, so that clients do not take
    // leftover or half-filled values for real times.
    if (!NetMission_GetTimes(&m.missionStart, &m.missionEnd)) {
        m.missionStart = m.missionEnd = -1;
    }
    const NetworkConfig* config = NetworkConfig_Get();
    m.warmup = config->warmup;
    m.objtime = config->objectiveTime;
    uint8_t out[NETMSG_TSCR_BYTES];
    NetTeamScore_Write(&m, out);
    NetRepl_SendToClients(out, NETMSG_TSCR_BYTES, NETMESSAGE_GUARANTEED, -1);
}

void NetManager_BroadcastTeamScoreWhenDue(uint32_t now) {
    if (!NetRepl_IsServer()) {
        return;
    }
    // The first call always sends. After that the difference between the two clock readings must
    // reach the interval, which is asked for anew each time and so can change during play.
    if (netrepl_hasScoreBroadcast && Timer_Diff(now, netrepl_lastScoreBroadcast) < int32_t(MapControl_GetScoreInterval())) {
        return;
    }
    netrepl_lastScoreBroadcast = now;
    netrepl_hasScoreBroadcast = true;
    NetManager_BroadcastTeamScore();
}

void NetManager_SendServerStats() {
    if (!NetRepl_IsServer()) {
        return;
    }
    // One place for each possible id from 0 to NETMANAGER_MAX_CLIENT_ID. The loop's bound on count
    // keeps the writes inside the array.
    NetworkClientStats blocks[NETMANAGER_MAX_CLIENT_ID + 1];
    int32_t count = 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr && count <= NETMANAGER_MAX_CLIENT_ID;
         c = NetManager_NextClient(c)) {
        blocks[count] = c->stats;
        // The id is set from the client record, since receivers use it to find the player and the
        // copied statistics need not hold it.
        blocks[count].id = c->id;
        count++;
    }
    uint8_t out[NETMSG_STAT_HEADER_BYTES + NETMSG_STAT_BLOCK_BYTES * (NETMANAGER_MAX_CLIENT_ID + 1)];
    const int32_t size = NetStats_Write(NetManager_GetNetTime(), blocks, count, out, int32_t(sizeof(out)));
    const uint32_t now = Flow_GetTime();
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        // A lastStatTime of -1 means that nothing was sent to this client yet, so it is served at
        // once. The server's own id is always skipped.
        if (c->id == 0 || (c->lastStatTime != -1 && Timer_Diff(now, uint32_t(c->lastStatTime)) <= NETREPL_SERVER_STAT_MS)) {
            continue;
        }
        NetManager_SendMessage(out, size, 0, c->id, NETMESSAGE_UNGUARANTEED);
        // Each client has its own time, so a player who joins later gets its messages in its own
        // rhythm.
        c->lastStatTime = int32_t(now);
    }
}

void NetManager_SendClientStats() {
    NetworkClient* local = NetManager_GetLocalClient();
    // The server has no use for this message: NetManager_SendServerStats already includes its own
    // record.
    if (local == nullptr || local->id == 0) {
        return;
    }
    NetworkClientStats block = local->stats;
    block.id = local->id;
    uint8_t out[NETMSG_STAT_HEADER_BYTES + NETMSG_STAT_BLOCK_BYTES];
    const int32_t size = NetStats_Write(NetManager_GetNetTime(), &block, 1, out, int32_t(sizeof(out)));
    // Sent without a guarantee, as a lost report is replaced by the next one.
    NetManager_SendMessage(out, size, local->id, 0, NETMESSAGE_UNGUARANTEED);
}

void NetManager_RemoveLocalOverlay() {
    NetworkClient* local = NetManager_GetLocalClient();
    QTask* task = local != nullptr ? NetworkClient_GetHuman(&local->header) : nullptr;
    // The type check must come before the cast to Human, because a client's task can be absent or
    // of another kind.
    if (task == nullptr || !TaskType_IsA(task->type, Human_GetTypeID())) {
        return;
    }
    WeaponHandler* handler = reinterpret_cast<Human*>(task)->pWeaponHandler;
    // The zoom is reset only when an overlay is present, so a player without one is left alone.
    if (handler != nullptr && handler->overlay != nullptr) {
        WeaponHandler_SetZoom(handler, 0);
    }
}

/*
AddEquipment: a weapon item of the shop goes to the player. A dead player
loses another weapon of that slot first; a living one who already carries
the new weapon drops the slot's weapon. Every player hears of it.
*/
void AddEquipment(int32_t clientId, int32_t itemId) {
    NetManager_Log("AddEquipment: Adding itemID=%d to client[%d]\n", itemId, clientId);
    int32_t kind = 0, value = -1, amount = 0;
    if (!Netshop_FindItem(itemId, &kind, &value, &amount)) {
        NetManager_Log("AddEquipment: unknown itemID=%d\n", itemId);
        return;
    }
    // Only kind 0 is a weapon. For other items the slot handling is skipped and the message is
    // still sent.
    if (kind == 0) {
        QTask* task = NetManager_GetClientHuman(clientId);
        WeaponType* weapon = WeaponType_GetFromID(value);
        if (task != nullptr && weapon != nullptr && TaskType_IsA(task->type, Human_GetTypeID())) {
            Human* human = reinterpret_cast<Human*>(task);
            WeaponHandler* handler = human->pWeaponHandler;
            WeaponItem* held = handler != nullptr ? WeaponHandler_FindItemByCategory(handler, weapon->category) : nullptr;
            // If the slot already holds the very weapon that was bought, it stays and nothing is
            // taken or dropped.
            if (held != nullptr && held->weapon != nullptr && held->weapon != weapon) {
                if (human->isDead) {
                    // Takes the old weapon away without leaving a pickup on the ground and without
                    // a DROP message, unlike the case of a living player below.
                    WeaponHandler_TakeWeapon(held->weapon->weaponId, handler, 1);
                } else if (WeaponHandler_IsCarried(handler, weapon->weaponId)) {
                    NetManager_DropWeapon(clientId, held->weaponTypeId);
                }
            }
        }
    }
    NetEquipMessage m{};
    m.netTime = NetManager_GetNetTime();
    m.kind = uint8_t(kind);
    m.value = value;
    // An item without a positive amount is sent with 10000, so the receivers always get an amount
    // above 0.
    m.amount = amount > 0 ? amount : 10000;
    m.clientId = clientId;
    uint8_t out[NETMSG_EQUI_BYTES];
    NetEquip_Write(&m, out);
    NetRepl_SendToClients(out, NETMSG_EQUI_BYTES, NETMESSAGE_GUARANTEED, -1);
    // NetRepl_SendToClients leaves out id 0, so a dedicated server sends itself the message
    // separately.
    if (App_IsDedicated()) {
        NetManager_SendMessage(out, NETMSG_EQUI_BYTES, 0, 0, NETMESSAGE_GUARANTEED);
    }
}

/*
NetManager_DropWeapon: the server turns a player's weapon into a pickup on
the ground, within 45 degrees of the player's heading, and tells every
client where it lies and what it holds.
*/
void NetManager_DropWeapon(int32_t clientId, int32_t weaponId) {
    // Both records are updated before any check, so they also show requests that are refused
    // below.
    drop_count++;
    drop_lastWeapon = weaponId;
    QTask* task = NetManager_GetClientHuman(clientId);
    WeaponType* weapon = WeaponType_GetFromID(weaponId);
    Human* human = task != nullptr && TaskType_IsA(task->type, Human_GetTypeID()) ? reinterpret_cast<Human*>(task)
                                                                                      : nullptr;
    WeaponHandler* handler = human != nullptr ? human->pWeaponHandler : nullptr;
    // Note the two meanings of weaponId: the parameter is the number sent in messages, while
    // weapon->weaponId is the text the weapon handler works with.
    if (weapon == nullptr || handler == nullptr || !WeaponHandler_CanUseWeapon(weapon->weaponId, handler)) {
        NetManager_Log("NetManager_DropWeapon: Player[%d] trying to drop weapon[%s], which he does not have\n", clientId,
                       weapon != nullptr ? weapon->weaponId : "?");
        return;
    }
    const Vec3d position = human->bone.model.base.obj.position;
    const Matrix33& orientation = human->bone.model.orientation;
    float angles[3] = {0.0f, 0.0f, 0.0f};
    Matrix_ToAngles(orientation, &angles[0], &angles[1], &angles[2]);
    // Keeps 16 bits, so r runs from 0 to 65535.
    const uint32_t r = Random_Next(Game_GetLevelRandom()) & 0xFFFFu;
    // Spreads r over a quarter turn centred on the heading in angles[2]. In radians, r = 0 gives
    // 45 degrees to one side, 32768 gives the heading itself, and 65535 ends just short of 45
    // degrees to the other side.
    const float yaw = angles[2] - 0.78539816f + float(r) / 65536.0f * 1.5707963f;
    QTask* dropped = GunPickup_DropWeapon(weapon, task, &position, &orientation, yaw, 1);
    NetDropMessage m{};
    m.netTime = NetManager_GetNetTime();
    // The message carries the same position and yaw the pickup was created with, so clients do not
    // have to repeat the random choice.
    m.position = position;
    std::memcpy(m.angles, angles, sizeof(angles));
    m.yaw = yaw;
    m.weaponId = weaponId;
    m.clientId = clientId;
    // Without a pickup the item id, the loaded rounds and both ammunition counts stay 0, and the
    // message is still sent.
    if (dropped != nullptr) {
        const GunPickup* pickup = reinterpret_cast<const GunPickup*>(dropped);
        m.itemId = uint16_t(pickup->iGameItemID);
        m.loadedRounds = pickup->nAmmoInClip;
        m.ammo[0] = pickup->anAmmoForFiretype[0];
        m.ammo[1] = pickup->anAmmoForFiretype[1];
    }
    // The weapon leaves the player whether or not a pickup was made, so what the server holds
    // agrees with the message that follows.
    WeaponHandler_TakeWeapon(weapon->weaponId, handler, 1);
    uint8_t out[NETMSG_DROP_BYTES];
    NetDrop_Write(&m, out);
    NetRepl_SendToClients(out, NETMSG_DROP_BYTES, NETMESSAGE_GUARANTEED, -1);
}

int NetManager_GetDropCount() { return drop_count; }
int32_t NetManager_GetLastDroppedWeapon() { return drop_lastWeapon; }

/*
NetManager_RequestDrop: the client's drop request for the local player's
weapon of type weaponId; the knife is never dropped.
*/
void NetManager_RequestDrop(int32_t weaponId) {
    // The knife's number is looked up by name in the script. The sign test comes first, so a
    // negative id returns without that lookup.
    if (weaponId < 0 || weaponId == Script_EvalIntText("WEAPON_ID_KNIFE")) {
        return;
    }
    NetRequestDropMessage m{NetManager_GetNetTime(), weaponId, NetManager_GetLocalClientID(nullptr)};
    uint8_t bytes[NETMSG_RQDR_BYTES];
    NetRequestDrop_Write(&m, bytes);
    // Only asks the server and changes nothing here. The player keeps the weapon on this machine
    // until the server's answer arrives.
    NetManager_SendMessage(bytes, NETMSG_RQDR_BYTES, m.clientId, 0, NETMESSAGE_GUARANTEED);
}
