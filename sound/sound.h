// Sound driver layer: the only door to the audio output. It opens the
// output, keeps the provider table, a fixed pool of 32 voices and the table
// of loaded samples, holds the listener and the volume factors, and turns a
// parameter record into mixer calls. Not started (a dedicated server, no
// output): every operation returns at once with its empty result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"

struct HashTable;
struct PlatAudioReader;
struct SoundParams;

constexpr int SOUND_VOICES = 32;
constexpr int SOUND_KEY_SIZE = 32;  // a sample key and its terminator
constexpr int SOUND_MAX_PROVIDERS = 8;
constexpr int SOUND_DEFAULT_FREQUENCY = 30;
// Streams playing at once. Each holds a file handle of its device for its
// whole life, and the local device has 16: half of them stay free for the
// rest of the engine (saves, textures, the warning log), so a stream beyond
// this bound is refused with a warning instead of starving them.
constexpr int SOUND_MAX_STREAMS = 8;

// Voice and request flags.
enum : uint32_t {
    SOUND_ONESHOT = 0x01,
    SOUND_3D = 0x02,
    SOUND_LOOPED = 0x10,
    SOUND_MUSIC = 0x20,
    SOUND_POSITION_DRIVEN = 0x40,
};

// Sample kinds.
enum : int16_t {
    SOUND_KIND_STREAM = 0,     // sample file streamed by name
    SOUND_KIND_PCM = 1,        // PCM in memory
    SOUND_KIND_MP3_STREAM = 4, // MP3 streamed from its file
    SOUND_KIND_MP3 = 5,        // MP3 in memory
};

// The description of a 3D sample: always 16-bit PCM.
struct Sound3DInfo {
    int32_t format;  // 1 = PCM
    const void* data;
    uint32_t length;  // sample count x 2
    int32_t rate;
    int32_t bits;
    int32_t channels;
    uint32_t samples;
    int32_t blockSize;
    const void* initialData;
};

// One loaded sample, owned by its entry in the sample table.
struct SoundSampleData {
    // The file header's first 20 bytes (for MP3 and streamed files only the kind counts).
    char magic[4];
    int16_t kind;
    int16_t bits;
    int16_t channels;
    int16_t reserved;
    uint32_t rate;
    uint32_t count;  // samples per channel; the file size for kinds 0, 4 and 5
    char* fileName;  // kinds 0, 4, 5: the path without its device prefix
    const uint8_t* data;  // kinds 1 and 5: inside the resource's memory
    Sound3DInfo info3D;   // kind 1
    // Mixer side.
    uint32_t buffer;        // kinds 1 and 5: made at registration
    int32_t bufferBits;     // what the buffer holds (8-bit mono is widened to 16)
    // Rate and length in frames read from the file (all kinds), so that lengths never divide by 0.
    uint32_t playRate;
    uint64_t playFrames;
    uint8_t streamRefused;  // a stream of it was refused over the bound (warned once)
};

// A driver voice.
struct SoundSample {
    SoundSample* next;
    SoundSample* previous;
    uint32_t flags;
    SoundSampleData* sample;
    int32_t handle2D;  // mixer source + 1 while the voice plays a 2D sample
    int32_t handle3D;  // mixer source + 1 while the voice plays a 3D sample
    int32_t stream;    // mixer source + 1 while the voice plays a stream
    int32_t namedFile; // an MP3 held in memory: never re-rated
    int32_t sampleType;  // 2D: 0 mono 8, 1 mono 16, 2 stereo 8, 3 stereo 16; -1 otherwise
    int32_t source;      // the voice's mixer source
};

struct SoundProvider {
    const char* name;
    int32_t hrtf;
};

// --- Start-up and output ---------------------------------------------------------

// Chooses the output for the next start-up (0 the default device, 1 the loopback device).
void Sound_SetOutput(int output);
int Sound_GetOutput();
void Sound_Startup();
void Sound_Shutdown();
int Sound_IsStarted();
// Loopback output: mixes `frames` stereo 16-bit frames into out; 0 when not started on loopback.
int Sound_Render(int16_t* out, int frames);

// --- Providers and speakers --------------------------------------------------------

int Sound_Select3DProvider(int index);
void Sound_SetSpeakerType(int type);
int Sound_GetSpeakerType();
int Sound_GetProviderCount();
const char* Sound_GetProviderName(int index);
int Sound_GetCurrentProvider();

// --- Voices ----------------------------------------------------------------------

SoundSample* Sound_SetupSample(uint32_t flags, SoundSampleData* sample, const SoundParams* params);
SoundSample* Sound_StartSample(SoundParams* params, SoundSampleData* sample, uint32_t flags);
void Sound_ApplyParams(SoundSample* voice, SoundParams* params);
void Sound_ReleaseSample(SoundSample* voice);
bool Sound_IsSamplePlaying(const SoundSample* voice);
// The voice lists (tests and tools walk them).
SoundSample* Sound_GetFreeVoices();
SoundSample* Sound_GetActiveVoices();
// Voices that play a stream now (at most SOUND_MAX_STREAMS).
int Sound_GetStreamCount();
// The 2D sample type of a bits and channels pair; -1 when unsupported.
int Sound_SampleType(int bits, int channels);

// --- Samples ---------------------------------------------------------------------

SoundSampleData* Sound_FindSample(const char* key);
// Writes the key of a path into key[SOUND_KEY_SIZE]; returns its length, -1 (empty key) when over 31 characters.
int Sound_NormaliseName(const char* path, char* key);
HashTable* Sound_GetSampleTable();
// A reader over a file of the game folder (streams, header scans); 0 when it cannot be opened.
int Sound_OpenReader(const char* fileName, PlatAudioReader* out);
float Sound_GetSampleLength(const SoundSampleData* sample);
int Sound_GetMp3Length(const void* data, size_t size);

// --- Listener, volumes, frequency ------------------------------------------------------

void Sound_SetListener(const Matrix33* orientation, const Vec3d* position, const Vec3d* velocity);
// The listener as last set (any output may be NULL).
void Sound_GetListener(Matrix33* orientation, Vec3d* position, Vec3d* velocity);
void Sound_SetMixerVolume(float a, float b);
void Sound_SetEffectsVolume(float volume);
void Sound_SetFrequency(int stepsPerSecond);
int Sound_GetFrequency();
