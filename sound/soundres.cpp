// Sound files and sample resources: sound folders, their archives, sample
// files ("KZSF"), loose RIFF and MP3 files, and ".SYN" value lists.
#include "sound/soundres.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/hash.h"
#include "core/mem.h"
#include "core/pattern.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "core/text.h"
#include "game/game.h"
#include "platform/audio.h"
#include "sound/sound.h"
#include "sound/soundinst.h"

namespace {

// Turns sound files into sample records and ".SYN" lists into value blocks, and takes both down
// again. A folder walk hands loose files to Sound_OpenSample for streaming and archives to
// SoundRes_LoadArchive, whose members come back through SoundFile_Load as in-memory data. Sample
// records go into the table that Sound_GetSampleTable returns, value blocks into sound_synTable,
// which exists only between the first list loaded and the last one freed. In-memory samples keep
// pointing into their resource, so samples must be freed before the archive that holds them.
HashTable* sound_synTable;

uint16_t Kzsf_U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Kzsf_U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The extension of a name from its last '.', upper-cased, at most `limit` characters; empty when none.
void SoundRes_Extension(const char* name, char* out, size_t limit) {
    // Callers need room for limit + 1 characters. "step.old.wav" gives ".WAV"; an extension longer
    // than the limit is cut, which cannot make it equal to one of the four-character extensions
    // compared here.
    out[0] = '\0';
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) {
        return;
    }
    size_t length = std::strlen(dot);
    if (length > limit) {
        length = limit;
    }
    std::memcpy(out, dot, length);
    out[length] = '\0';
    Text_ToUpper(out);
}

// A copy of the name without its device prefix, from the memory manager.
char* SoundRes_CopyFileName(const char* name) {
    const char* bare = File_StripDevice(name);
    size_t length = std::strlen(bare);
    // The copy belongs to the sample record, which frees it in Sound_FreeSample or on the failure
    // path of Sound_OpenSample.
    char* copy = static_cast<char*>(Mem_Alloc(1, length + 1));
    std::memcpy(copy, bare, length + 1);
    return copy;
}

// The ".SYN" key: the file name without folder, cut at its last '.', upper-cased.
void SoundSyn_Key(const char* name, char* key, size_t size) {
    // "Engine.low.syn" becomes "ENGINE.LOW": only the last extension goes, and a name without a
    // dot stays whole.
    File_GetFileName(name, key, size);
    char* dot = std::strrchr(key, '.');
    if (dot != nullptr) {
        *dot = '\0';
    }
    Text_ToUpper(key);
}

// Releases the resource an in-memory registration fetched.
void SoundRes_Release(const char* name, int inMemory) {
    // Streamed files fetched no resource, so for them this does nothing and callers need not tell
    // the two cases apart.
    if (inMemory) {
        Resource_Free(name);
    }
}

// Makes the mixer buffer of PCM sample data; 8-bit mono is widened to 16 bits so it can play in 3D.
uint32_t SoundRes_MakeBuffer(SoundSampleData* record) {
    // count is per channel: 1000 samples of 16-bit stereo are 2 * 1000 * 2 = 4000 bytes.
    size_t bytes = size_t(record->bits) / 8 * size_t(record->count) * size_t(record->channels);
    if (record->bits == 8 && record->channels == 1) {
        auto* wide = static_cast<int16_t*>(Mem_Alloc(2, size_t(record->count) * 2));
        for (uint32_t i = 0; i < record->count; i++) {
            // 8-bit samples are unsigned around 128, 16-bit ones signed around 0. So 128 becomes
            // 0, and 255 becomes 127 * 256 = 32512.
            wide[i] = int16_t((int(record->data[i]) - 128) << 8);
        }
        uint32_t buffer = Plat_AudioBufferCreate(16, 1, int(record->rate), wide, size_t(record->count) * 2);
        Mem_Free(wide);
        // bits keeps the depth of the file while bufferBits tells that of the mixer buffer; after
        // widening the two differ.
        record->bufferBits = 16;
        return buffer;
    }
    record->bufferBits = record->bits;
    return Plat_AudioBufferCreate(record->bits, record->channels, int(record->rate), record->data, bytes);
}

// Describes an archive member as a directory entry so that SoundFile_Load and SoundFile_Free can
// take it. Name lists and nested archives answer 0 and are passed over. The entry borrows the
// member's name, so it must not outlive the info it was made from.
int SoundRes_MemberToFile(const ResourceInfo* info, DirEntry* entry) {
    if (info->kind == RESOURCE_NAME_LIST || info->kind == RESOURCE_ARCHIVE) {
        return 0;
    }
    entry->name = info->name;
    entry->size = static_cast<uint32_t>(info->size);
    entry->isDirectory = 0;
    return 1;
}

void SoundRes_LoadMember(const ResourceInfo* info, void* user) {
    DirEntry entry;
    if (SoundRes_MemberToFile(info, &entry)) {
        SoundFile_Load(&entry, user);
    }
}

void SoundRes_FreeMember(const ResourceInfo* info, void* user) {
    DirEntry entry;
    if (SoundRes_MemberToFile(info, &entry)) {
        SoundFile_Free(&entry, user);
    }
}

// Frees the value block alone and leaves the entry in place, so the table must be destroyed right
// after the walk that calls this.
void SoundSyn_FreeEntry(HashTable* table, void* key, void* value, void* user) { Mem_Free(value); }

// Carries the caller's callback and its user pointer through the single user argument of
// HashTable_ForEach. It lives on the stack of SoundSyn_ForEach for the length of the walk.
struct SynWalk {
    SoundSynForEachFn fn;
    void* user;
};

void SoundSyn_Visit(HashTable* table, void* key, void* value, void* user) {
    auto* walk = static_cast<SynWalk*>(user);
    // The first integer of a block is its count, so the callback gets the number of values and not
    // the values themselves.
    walk->fn(static_cast<const char*>(key), *static_cast<const int32_t*>(value), walk->user);
}

}  // namespace

// --- Sample files -------------------------------------------------------------------

/*
SoundKzsf_Parse: the 20-byte header and its data. A wrong magic or a kind
other than 1 is skipped without a word; a header that does not fit its
data, an unsupported format or a rate outside 8000..192000 Hz is refused
with a reason.
*/
int SoundKzsf_Parse(const void* data, size_t size, SoundKzsfHeader* out, const char** reason, int* skipSilently) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    *skipSilently = 0;
    *reason = nullptr;
    // The size is tested before the magic is compared, so a shorter block is never read past its
    // end.
    if (data == nullptr || size < 4 || std::memcmp(bytes, "KZSF", 4) != 0) {
        *skipSilently = 1;
        *reason = "not a sample file";
        return 0;
    }
    if (size < SOUND_KZSF_HEADER) {
        *reason = "file shorter than its header";
        return 0;
    }
    // The fields are stored before they are checked, so out may be partly or wholly filled even
    // when the answer is 0. Bytes 10 and 11 are not read.
    out->kind = int16_t(Kzsf_U16(bytes + 4));
    out->bits = int16_t(Kzsf_U16(bytes + 6));
    out->channels = int16_t(Kzsf_U16(bytes + 8));
    out->rate = Kzsf_U32(bytes + 12);
    out->count = Kzsf_U32(bytes + 16);
    // The kind is tested before the format, so a file of another kind is skipped silently even if
    // its bits or channels would be refused too.
    if (out->kind != 1) {
        *skipSilently = 1;
        *reason = "sample kind is not PCM";
        return 0;
    }
    if ((out->bits != 8 && out->bits != 16) || (out->channels != 1 && out->channels != 2)) {
        *reason = "bits or channels other than 8/16 and 1/2";
        return 0;
    }
    if (out->rate < uint32_t(PLAT_AUDIO_MIN_RATE) || out->rate > uint32_t(PLAT_AUDIO_MAX_RATE)) {
        *reason = "sample rate outside 8000..192000 Hz";
        return 0;
    }
    if (out->count == 0) {
        *reason = "no samples";
        return 0;
    }
    // Worked out in 64 bits because a large count times four bytes can pass 32 bits. The
    // subtraction below cannot wrap, as size is at least the header by now. A 44-byte file of
    // 16-bit stereo holds 24 data bytes: a count of 6 fits exactly, 7 needs 28 and is refused.
    // Surplus data is accepted.
    uint64_t bytesNeeded = uint64_t(out->bits) / 8 * out->count * uint64_t(out->channels);
    if (bytesNeeded > size - SOUND_KZSF_HEADER) {
        *reason = "data shorter than its header says";
        return 0;
    }
    return 1;
}

// The counterpart of SoundKzsf_Parse: the same offsets, low byte first whatever the machine's own
// byte order. out must have room for SOUND_KZSF_HEADER bytes; the fields are written unchecked,
// and bytes 10 and 11 are set to zero.
void SoundKzsf_WriteHeader(uint8_t* out, const SoundKzsfHeader& header) {
    auto put16 = [](uint8_t* p, uint16_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    };
    auto put32 = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; i++) {
            p[i] = uint8_t(v >> (8 * i));
        }
    };
    std::memcpy(out, "KZSF", 4);
    put16(out + 4, uint16_t(header.kind));
    put16(out + 6, uint16_t(header.bits));
    put16(out + 8, uint16_t(header.channels));
    put16(out + 10, 0);
    put32(out + 12, header.rate);
    put32(out + 16, header.count);
}

// --- Registration ---------------------------------------------------------------------

/*
Sound_OpenSample: registers one sample under its key; the first file
registered under a key wins. Files that cannot be played are not
registered and say why; a wrong magic or kind is skipped silently.
*/
int Sound_OpenSample(const char* name, size_t size, int inMemory) {
    if (!Sound_IsStarted()) {
        return 0;
    }
    int matchLength = 0;
    int captures = 0;
    // The name alone decides the format. Anything not matching is read as a "KZSF" file when in
    // memory and as RIFF when streamed.
    bool mp3 = Pattern_MatchWildcard("*.MP3", &matchLength, &captures, name, 1) != 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    SoundKzsfHeader header{};
    if (inMemory) {
        // From here on the resource is held, so each early return below has to release it.
        data = static_cast<const uint8_t*>(Resource_Load(name, &dataSize));
        if (data == nullptr) {
            return 0;
        }
        if (!mp3) {
            const char* reason = nullptr;
            int silent = 0;
            if (!SoundKzsf_Parse(data, dataSize, &header, &reason, &silent)) {
                if (!silent) {
                    PC_Warning("Sound file '%s': %s; not registered.", name, reason);
                }
                SoundRes_Release(name, inMemory);
                return 0;
            }
        }
    }
    char key[SOUND_KEY_SIZE];
    int keyLength = Sound_NormaliseName(name, key);
    if (keyLength <= 0) {
        PC_Warning("Sound file '%s': %s; not registered.", name,
                   keyLength < 0 ? "its name is longer than 31 characters" : "it has no sample name");
        SoundRes_Release(name, inMemory);
        return 0;
    }
    // Tested before anything is allocated or decoded, so a duplicate costs no mixer buffer and
    // leaves the registered record untouched.
    if (HashTable_Lookup(Sound_GetSampleTable(), key) != nullptr) {
        SoundRes_Release(name, inMemory);
        return 0;
    }
    auto* record = static_cast<SoundSampleData*>(Mem_Alloc(8, sizeof(SoundSampleData)));
    // The failure path reads buffer and fileName whatever step was reached, so both must start out
    // as zero.
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    const char* failure = nullptr;
    if (mp3) {
        record->kind = inMemory ? SOUND_KIND_MP3 : SOUND_KIND_MP3_STREAM;
        // For MP3 and streamed files count holds the file size in bytes, not samples as for PCM.
        // playRate and playFrames are the fields that mean the same for every kind.
        record->count = uint32_t(size);
        record->data = data;
        record->fileName = SoundRes_CopyFileName(name);
        if (inMemory) {
            int16_t* pcm = nullptr;
            size_t frames = 0;
            int rate = 0;
            int channels = 0;
            if (!Plat_Mp3Decode(data, dataSize, &pcm, &frames, &rate, &channels)) {
                failure = "MP3 data without a frame";
            } else {
                record->bits = 16;
                record->channels = int16_t(channels);
                record->playRate = uint32_t(rate);
                record->playFrames = frames;
                // The size is in bytes: 1152 frames of stereo are 1152 * 2 * 2 = 4608.
                record->buffer = Plat_AudioBufferCreate(16, channels, rate, pcm, frames * size_t(channels) * 2);
                record->bufferBits = 16;
                Plat_AudioFree(pcm);
                if (record->buffer == 0) {
                    failure = "the mixer refused its buffer";
                }
            }
        } else {
            PlatAudioReader reader;
            int rate = 0;
            int channels = 0;
            uint64_t frames = 0;
            // A streamed file is opened here only to learn its format and length. The reader is
            // closed again whether or not the scan succeeds, and no mixer buffer is made.
            if (!Sound_OpenReader(record->fileName, &reader)) {
                failure = "cannot be opened";
            } else {
                if (!Plat_Mp3Scan(&reader, &rate, &channels, &frames)) {
                    failure = "MP3 data without a frame";
                }
                reader.close(reader.user);
                record->bits = 16;
                record->channels = int16_t(channels);
                record->playRate = uint32_t(rate);
                record->playFrames = frames;
            }
        }
    } else if (inMemory) {
        std::memcpy(record->magic, data, 4);
        record->kind = header.kind;
        record->bits = header.bits;
        record->channels = header.channels;
        record->rate = header.rate;
        record->count = header.count;
        // Points into the loaded resource and is not a copy, so the resource must stay loaded as
        // long as the record lives. Sound_FreeSample gives it back last.
        record->data = data + SOUND_KZSF_HEADER;
        record->playRate = header.rate;
        record->playFrames = header.count;
        record->info3D = Sound3DInfo{1, record->data, header.count * 2, int32_t(header.rate), 16, header.channels,
                                     header.count, 0, nullptr};
        record->buffer = SoundRes_MakeBuffer(record);
        if (record->buffer == 0) {
            failure = "the mixer refused its buffer";
        }
    } else {
        record->kind = SOUND_KIND_STREAM;
        record->count = uint32_t(size);
        record->fileName = SoundRes_CopyFileName(name);
        PlatAudioReader reader;
        PlatWavInfo info{};
        if (!Sound_OpenReader(record->fileName, &reader)) {
            failure = "cannot be opened";
        } else {
            const char* reason = nullptr;
            if (!Plat_WavParse(&reader, &info, &reason)) {
                failure = reason;
            }
            reader.close(reader.user);
            // These lines also run after a failed parse. The record is then thrown away below, and
            // info started out zeroed, so nothing undefined is read.
            record->bits = int16_t(info.bits);
            record->channels = int16_t(info.channels);
            record->playRate = uint32_t(info.rate);
            // Bytes per frame: 16-bit stereo gives 16 / 8 * 2 = 4, so 176400 data bytes are 44100
            // frames. A format that comes to zero gives zero frames instead of a division by zero.
            uint64_t block = uint64_t(info.bits / 8 * info.channels);
            record->playFrames = block != 0 ? info.dataBytes / block : 0;
        }
    }
    // The shared way out for failures found once the record exists. It undoes the buffer, the file
    // name, the record and the resource; nothing has reached the table yet.
    if (failure != nullptr) {
        PC_Warning("Sound file '%s': %s; not registered.", name, failure);
        Plat_AudioBufferDelete(record->buffer);
        if (record->fileName != nullptr) {
            Mem_Free(record->fileName);
        }
        Mem_Free(record);
        SoundRes_Release(name, inMemory);
        return 0;
    }
    // Inserted last, so a lookup can only find records that are complete.
    HashTable_Insert(Sound_GetSampleTable(), key, record);
    return 1;
}

/*
Sound_FreeSample: stops every sound that plays the sample, then removes it
and frees its record and its file's resource.
*/
void Sound_FreeSample(const char* name) {
    char key[SOUND_KEY_SIZE];
    if (Sound_NormaliseName(name, key) <= 0) {
        return;
    }
    SoundSampleData* sample = Sound_FindSample(key);
    if (sample == nullptr) {
        return;
    }
    // Must come first: a sound still playing would go on using the buffer and the record freed
    // below.
    Sound_StopSample(sample);
    HashTable_RemoveKey(Sound_GetSampleTable(), key);
    Plat_AudioBufferDelete(sample->buffer);
    if (sample->fileName != nullptr) {
        Mem_Free(sample->fileName);
    }
    // Read before the record is freed. Only these two kinds hold a resource; streamed ones own
    // just a file name.
    bool loaded = sample->kind == SOUND_KIND_PCM || sample->kind == SOUND_KIND_MP3;
    Mem_Free(sample);
    if (loaded && Resource_Exists(name)) {
        Resource_Free(name);
    }
}

// --- Folders and archives -------------------------------------------------------------------

int SoundRes_Load(const DirEntry* entry, void* user) {
    // Called for each entry of a sound folder. Subfolders are not entered, and loose ".WAV" and
    // ".MP3" files are registered for streaming, hence the final 0. A loose ".SYN" file is ignored
    // here; such lists are taken only through SoundFile_Load.
    if (entry->isDirectory) {
        return 0;
    }
    char extension[10];
    SoundRes_Extension(entry->name, extension, 9);
    if (std::strcmp(extension, ".RES") == 0) {
        SoundRes_LoadArchive(entry->name);
    } else if (std::strcmp(extension, ".WAV") == 0 || std::strcmp(extension, ".MP3") == 0) {
        Sound_OpenSample(entry->name, entry->size, 0);
    }
    return 0;
}

// Mirrors SoundRes_Load and must accept the same extensions, or what one registers the other would
// leave behind.
int SoundRes_Free(const DirEntry* entry, void* user) {
    if (entry->isDirectory) {
        return 0;
    }
    char extension[10];
    SoundRes_Extension(entry->name, extension, 9);
    if (std::strcmp(extension, ".RES") == 0) {
        SoundRes_FreeArchive(entry->name);
    } else if (std::strcmp(extension, ".WAV") == 0 || std::strcmp(extension, ".MP3") == 0) {
        Sound_FreeSample(entry->name);
    }
    return 0;
}

/*
SoundRes_LoadArchive: loads the archive once (a listed archive that cannot
be read is fatal) and registers each of its members.
*/
int SoundRes_LoadArchive(const char* path) {
    ResourceNode* node = nullptr;
    bool known = Resource_Find(path, &node) != 0;
    // An archive neither loaded nor on disk is passed over quietly with 0. Only a file that exists
    // but cannot be read reaches the fatal error.
    if (!known && !File_Exists(path)) {
        return 0;
    }
    if (known) {
        node->used = 1;
    } else {
        // Done only ahead of a real read from disk; an archive already known skips both the poll
        // and the load.
        Game_PollNetworkWhileLoading("Resource_Load...");
        size_t size = 0;
        void* data = File_Load(path, &size);
        if (data == nullptr) {
            PC_FatalError("Failed to load resource: '%s'", path);
            return 0;
        }
        Resource_ParseFile(data, size, path);
    }
    // Runs for a known archive too. Samples and lists whose keys are already registered are turned
    // away by the duplicate checks, so they are not replaced.
    Resource_ForEachMember(path, SoundRes_LoadMember, nullptr);
    return 1;
}

void SoundRes_FreeArchive(const char* path) {
    // Members go first because their samples point into the archive's memory. A negative result
    // ends the call with nothing freed.
    if (Resource_ForEachMember(path, SoundRes_FreeMember, nullptr) < 0) {
        return;
    }
    Resource_Free(path);
}

// Takes files whose data is reached through the resource system, such as archive members, so
// samples are opened with inMemory set to 1.
int SoundFile_Load(const DirEntry* entry, void* user) {
    char extension[32];
    SoundRes_Extension(entry->name, extension, 31);
    if (std::strcmp(extension, ".WAV") == 0 || std::strcmp(extension, ".MP3") == 0) {
        Sound_OpenSample(entry->name, entry->size, 1);
    } else if (std::strcmp(extension, ".SYN") == 0) {
        SoundSyn_Load(entry->name, entry->size);
    }
    return 0;
}

// The same extensions as SoundFile_Load, so each member that was loaded finds its way to the
// matching release.
int SoundFile_Free(const DirEntry* entry, void* user) {
    char extension[32];
    SoundRes_Extension(entry->name, extension, 31);
    if (std::strcmp(extension, ".WAV") == 0 || std::strcmp(extension, ".MP3") == 0) {
        Sound_FreeSample(entry->name);
    } else if (std::strcmp(extension, ".SYN") == 0) {
        SoundSyn_Free(entry->name);
    }
    return 0;
}

int SoundRes_LoadFolder(const char* path) { return File_DirList(path, SoundRes_Load, nullptr); }
int SoundRes_FreeFolder(const char* path) { return File_DirList(path, SoundRes_Free, nullptr); }

// --- ".SYN" value lists ----------------------------------------------------------------------

/*
SoundSyn_Load: copies the values (count = size / 4) into a block of their
own; a second list with the same key is ignored.
*/
void SoundSyn_Load(const char* name, size_t size) {
    size_t dataSize = 0;
    const void* data = Resource_Load(name, &dataSize);
    if (data == nullptr) {
        return;
    }
    // The size comes from the entry and may exceed what was loaded; the smaller one keeps the copy
    // inside the data.
    if (size > dataSize) {
        size = dataSize;
    }
    char key[256];
    SoundSyn_Key(name, key, sizeof(key));
    if (sound_synTable == nullptr) {
        // Created on first use. The keys handed in are local arrays that end with the call, so the
        // table is given HashTable_CopyKey.
        sound_synTable = HashTable_Create(SOUND_SYN_BUCKETS, Hash_String, HashTable_CompareString, HashTable_CopyKey, 1);
    }
    if (key[0] == '\0' || HashTable_Lookup(sound_synTable, key) != nullptr) {
        Resource_Free(name);
        return;
    }
    // One leading integer for the count, then the values. A size of 10 gives a count of 2 in a
    // block of 14 bytes; the two odd bytes are copied but not counted. The resource can go at
    // once, as the block is a copy.
    auto* block = static_cast<int32_t*>(Mem_Alloc(4, size + 4));
    block[0] = int32_t(size / 4);
    std::memcpy(block + 1, data, size);
    Resource_Free(name);
    HashTable_Insert(sound_synTable, key, block);
}

void SoundSyn_Free(const char* name) {
    if (sound_synTable == nullptr) {
        return;
    }
    char key[256];
    SoundSyn_Key(name, key, sizeof(key));
    void* block = HashTable_Lookup(sound_synTable, key);
    // The table does not free the block here, so it is looked up first and freed after its key is
    // gone. Pointers that SoundSyn_Find gave out for it end with it.
    if (block != nullptr) {
        HashTable_RemoveKey(sound_synTable, key);
        Mem_Free(block);
    }
    // Checked even when the name was not found. The table goes with its last entry, and the next
    // SoundSyn_Load makes a new one.
    if (sound_synTable->count == 0) {
        HashTable_Destroy(sound_synTable);
        sound_synTable = nullptr;
    }
}

const int32_t* SoundSyn_Find(const char* name, int32_t* outCount) {
    *outCount = 0;
    if (sound_synTable == nullptr || name == nullptr) {
        return nullptr;
    }
    char key[256];
    // Unlike SoundSyn_Key this strips neither folder nor extension, so the caller passes the bare
    // name: "engine" finds the list of "ENGINE.SYN", while "engine.syn" does not. Names over 255
    // characters are cut.
    std::snprintf(key, sizeof(key), "%s", name);
    Text_ToUpper(key);
    auto* block = static_cast<const int32_t*>(HashTable_Lookup(sound_synTable, key));
    if (block == nullptr) {
        return nullptr;
    }
    *outCount = block[0];
    // Skips the count. The values stay owned by the table and are valid until the list is freed.
    return block + 1;
}

void SoundSyn_ForEach(SoundSynForEachFn fn, void* user) {
    if (sound_synTable != nullptr) {
        SynWalk walk{fn, user};
        // The callback must not free lists, since that would change or destroy the table during
        // the walk.
        HashTable_ForEach(sound_synTable, SoundSyn_Visit, &walk);
    }
}

void SoundSyn_FreeAll() {
    if (sound_synTable != nullptr) {
        // The blocks have to go before the table, which holds the only pointers to them. Clearing
        // the pointer afterwards lets a later load start afresh.
        HashTable_ForEach(sound_synTable, SoundSyn_FreeEntry, nullptr);
        HashTable_Destroy(sound_synTable);
        sound_synTable = nullptr;
    }
}
