// Sound files: loose ".WAV" and ".MP3" files and ".RES" archives of sound
// folders become samples in the driver's table under their keys; ".SYN"
// members (lists of 32-bit values) go to a table of their own.
#pragma once

#include <cstddef>
#include <cstdint>

struct DirEntry;

constexpr int SOUND_KZSF_HEADER = 20;
constexpr int SOUND_SYN_BUCKETS = 32;

// A sample file's header.
struct SoundKzsfHeader {
    int16_t kind;
    int16_t bits;
    int16_t channels;
    uint32_t rate;
    uint32_t count;
};

// Checks a sample file held in memory. Returns 1 when it can be registered;
// 0 with reason when not. *skipSilently is set for a wrong magic or kind.
int SoundKzsf_Parse(const void* data, size_t size, SoundKzsfHeader* out, const char** reason, int* skipSilently);
// Writes the 20-byte header into out.
void SoundKzsf_WriteHeader(uint8_t* out, const SoundKzsfHeader& header);

int SoundRes_Load(const DirEntry* entry, void* user);
int SoundRes_Free(const DirEntry* entry, void* user);
int SoundRes_LoadArchive(const char* path);
void SoundRes_FreeArchive(const char* path);
int SoundFile_Load(const DirEntry* entry, void* user);
int SoundFile_Free(const DirEntry* entry, void* user);
int Sound_OpenSample(const char* name, size_t size, int inMemory);
void Sound_FreeSample(const char* name);
void SoundSyn_Load(const char* name, size_t size);
void SoundSyn_Free(const char* name);
// The values of the ".SYN" data named like the sound; count 0 and null when absent.
const int32_t* SoundSyn_Find(const char* name, int32_t* outCount);
// Calls back for each ".SYN" entry (key, count).
using SoundSynForEachFn = void (*)(const char* key, int32_t count, void* user);
void SoundSyn_ForEach(SoundSynForEachFn fn, void* user);
void SoundSyn_FreeAll();
int SoundRes_LoadFolder(const char* path);
int SoundRes_FreeFolder(const char* path);
