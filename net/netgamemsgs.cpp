// The damage, kill and activation game messages, written and read field by field.
#include "net/netgamemsgs.h"

#include <cstring>

#include "core/byteorder.h"
#include "net/netmessage.h"

// --- Damage and kill ------------------------------------------------------------------------
void NetDamage_Write(const NetDamageMessage* m, uint8_t out[NETMSG_DAMG_BYTES]) {
    // Bytes 28 to 31 get no field below, so this clear is what makes the reserved gap go out as
    // zeros and not as leftover memory.
    std::memset(out, 0, size_t(NETMSG_DAMG_BYTES));
    // The code is a number written low byte first: 0x44414D47 leaves as 47 4D 41 44, so the
    // letters appear reversed in the buffer.
    Byte_WriteU32LE(out, NETMSG_DAMG_CODE);
    // The cast keeps the bit pattern of a signed value: -1 travels as FF FF FF FF and the reader's
    // cast back to int32_t gives -1 again.
    Byte_WriteU32LE(out + 4, uint32_t(m->netTime));
    Byte_WriteF32LE(out + 8, m->damage);
    Byte_WriteU32LE(out + 12, uint32_t(m->bodyPart));
    Byte_WriteU32LE(out + 16, uint32_t(m->cause));
    Byte_WriteU32LE(out + 20, uint32_t(m->victim));
    Byte_WriteU32LE(out + 24, uint32_t(m->shooter));
    Byte_WriteF64LE(out + 32, m->point.x);
    Byte_WriteF64LE(out + 40, m->point.y);
    Byte_WriteF64LE(out + 48, m->point.z);
    Byte_WriteF32LE(out + 56, m->direction.x);
    Byte_WriteF32LE(out + 60, m->direction.y);
    Byte_WriteF32LE(out + 64, m->direction.z);
    Byte_WriteU32LE(out + 68, uint32_t(m->weaponId));
}

bool NetDamage_Read(const uint8_t* bytes, int32_t size, NetDamageMessage* m) {
    // The size test must come before the code is read, since that read needs four bytes. A longer
    // buffer passes and its tail is ignored.
    if (bytes == nullptr || size < NETMSG_DAMG_BYTES || Byte_ReadU32LE(bytes) != NETMSG_DAMG_CODE) {
        return false;
    }
    // Only size and code are checked; ids, body part and floats are taken as they arrive, so range
    // checks are left to the caller.
    m->netTime = int32_t(Byte_ReadU32LE(bytes + 4));
    m->damage = Byte_ReadF32LE(bytes + 8);
    m->bodyPart = int32_t(Byte_ReadU32LE(bytes + 12));
    m->cause = int32_t(Byte_ReadU32LE(bytes + 16));
    m->victim = int32_t(Byte_ReadU32LE(bytes + 20));
    m->shooter = int32_t(Byte_ReadU32LE(bytes + 24));
    m->point = Vec3d{Byte_ReadF64LE(bytes + 32), Byte_ReadF64LE(bytes + 40), Byte_ReadF64LE(bytes + 48)};
    m->direction = Vec3{Byte_ReadF32LE(bytes + 56), Byte_ReadF32LE(bytes + 60), Byte_ReadF32LE(bytes + 64)};
    m->weaponId = int32_t(Byte_ReadU32LE(bytes + 68));
    return true;
}

void NetKill_Write(const NetKillMessage* m, uint8_t out[NETMSG_KILL_BYTES]) {
    // Only byte 28 of the last four is set below; the clear gives bytes 29 to 31 their zeros.
    std::memset(out, 0, size_t(NETMSG_KILL_BYTES));
    Byte_WriteU32LE(out, NETMSG_KILL_CODE);
    Byte_WriteU32LE(out + 4, uint32_t(m->netTime));
    Byte_WriteU32LE(out + 8, uint32_t(m->killer));
    Byte_WriteU32LE(out + 12, uint32_t(m->victim));
    Byte_WriteU32LE(out + 16, uint32_t(m->bodyPart));
    Byte_WriteU32LE(out + 20, uint32_t(m->cause));
    Byte_WriteU32LE(out + 24, uint32_t(m->weaponId));
    out[28] = m->spawnKill;
}

bool NetKill_Read(const uint8_t* bytes, int32_t size, NetKillMessage* m) {
    // On a refusal the record keeps its old contents, because nothing is stored before this test
    // passes.
    if (bytes == nullptr || size < NETMSG_KILL_BYTES || Byte_ReadU32LE(bytes) != NETMSG_KILL_CODE) {
        return false;
    }
    m->netTime = int32_t(Byte_ReadU32LE(bytes + 4));
    m->killer = int32_t(Byte_ReadU32LE(bytes + 8));
    m->victim = int32_t(Byte_ReadU32LE(bytes + 12));
    m->bodyPart = int32_t(Byte_ReadU32LE(bytes + 16));
    m->cause = int32_t(Byte_ReadU32LE(bytes + 20));
    m->weaponId = int32_t(Byte_ReadU32LE(bytes + 24));
    // The byte is copied as it is, not reduced to 0 or 1, so test it against zero.
    m->spawnKill = bytes[28];
    return true;
}

// --- Activation -------------------------------------------------------------------------------
/*
NetActivate_Write: the 24 bytes of an activation message, each field
written little-endian in its place; nothing when the room is short.
*/
int32_t NetActivate_Write(const NetActivateMessage* message, uint8_t* out, int32_t room) {
    // No clear is needed after this check: six four-byte fields fill all 24 bytes.
    if (message == nullptr || out == nullptr || room < NETMSG_ACTI_BYTES) return 0;
    Byte_WriteU32LE(out, NetMessage_Code("ACTI"));
    Byte_WriteU32LE(out + 4, uint32_t(message->netTime));
    Byte_WriteU32LE(out + 8, uint32_t(message->action));
    Byte_WriteU32LE(out + 12, uint32_t(message->levelIndex));
    Byte_WriteU32LE(out + 16, uint32_t(message->clientId));
    Byte_WriteU32LE(out + 20, uint32_t(message->value));
    return NETMSG_ACTI_BYTES;
}

// NetActivate_Read: the fields of an activation message of exactly 24 bytes.
int NetActivate_Read(const uint8_t* data, int32_t size, NetActivateMessage* out) {
    // Unlike the damage and kill readers, this one also refuses a longer buffer: 25 bytes fail as
    // 23 do.
    if (data == nullptr || out == nullptr || size != NETMSG_ACTI_BYTES ||
        Byte_ReadU32LE(data) != NetMessage_Code("ACTI")) {
        return 0;
    }
    // These offsets mirror NetActivate_Write, so a layout change must be made in both.
    out->netTime = int32_t(Byte_ReadU32LE(data + 4));
    out->action = int32_t(Byte_ReadU32LE(data + 8));
    out->levelIndex = int32_t(Byte_ReadU32LE(data + 12));
    out->clientId = int32_t(Byte_ReadU32LE(data + 16));
    out->value = int32_t(Byte_ReadU32LE(data + 20));
    return 1;
}
