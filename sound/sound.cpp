// Sound driver layer over the platform audio output.
#include "sound/sound.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/file.h"
#include "core/core.h"
#include "core/hash.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "platform/audio.h"
#include "script/debugconsole.h"
#include "sound/soundinst.h"
#include "sound/soundres.h"

namespace {

// The provider every start-up must find; the menus offer the table's names.
constexpr const char* SOUND_REQUIRED_PROVIDER = "Miles Fast 2D Positional Audio";
// Fastest movement the mixer is told of, in metres per millisecond.
constexpr double SOUND_MAX_SPEED = 0.165;
// The share of the maximum distance that stands in for a minimum distance of 0.
constexpr double SOUND_MIN_REFERENCE_SHARE = 0.02;
constexpr double SOUND_UNITS_PER_METRE = 4096.0;

struct SoundDriver {
    int32_t started;
    int32_t output;
    HashTable* samples;
    SoundProvider providers[SOUND_MAX_PROVIDERS];
    int32_t providerCount;
    int32_t currentProvider;
    int32_t defaultProvider;
    int32_t speakerType;
    SoundSample* voices;
    SoundSample* freeList;
    SoundSample* activeList;
    Matrix33 listenerOrientation;
    Vec3d listenerPosition;
    Vec3d listenerVelocity;
    float musicA;
    float musicB;
    float effects;
    int32_t stepsPerSecond;
    int32_t streams;  // active voices that play a stream
};

SoundDriver sound = {0, 0, nullptr, {}, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                     {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {}, {}, 1.0f, 1.0f, 1.0f, SOUND_DEFAULT_FREQUENCY, 0};

// One line on the sound log console.
void Sound_Log(const char* text) {
    int32_t channel = SoundInfo_GetLogChannel();
    if (channel != 0 && DebugConsole_Exists(channel) && DebugConsole_Push(channel)) {
        DebugConsole_Printf("%s\n", text);
        DebugConsole_Pop();
    }
    PC_DebugPrintf("%s\n", text);
}

void Voice_Unlink(SoundSample** head, SoundSample* voice) {
    if (voice->previous != nullptr) {
        voice->previous->next = voice->next;
    } else {
        *head = voice->next;
    }
    if (voice->next != nullptr) {
        voice->next->previous = voice->previous;
    }
    voice->next = nullptr;
    voice->previous = nullptr;
}

void Voice_PushHead(SoundSample** head, SoundSample* voice) {
    voice->previous = nullptr;
    voice->next = *head;
    if (*head != nullptr) {
        (*head)->previous = voice;
    }
    *head = voice;
}

// Frees one sample record of the table (its mixer buffer and file-name copy).
void Sound_FreeSampleRecord(HashTable* table, void* key, void* value, void* user) {
    auto* sample = static_cast<SoundSampleData*>(value);
    Plat_AudioBufferDelete(sample->buffer);
    if (sample->fileName != nullptr) {
        Mem_Free(sample->fileName);
    }
    Mem_Free(sample);
}

// Rate at the given pitch, truncated, as a ratio of the sample's own rate.
float Sound_PitchRatio(const SoundSampleData* sample, float pitch) {
    uint32_t rate = sample->rate != 0 ? sample->rate : sample->playRate;
    if (rate == 0) {
        return 1.0f;
    }
    int32_t played = static_cast<int32_t>(static_cast<float>(rate) * pitch);
    return played > 0 ? static_cast<float>(played) / static_cast<float>(rate) : 1.0f;
}

// A file of the game folder as a stream reads it: the file layer reads a
// whole count or nothing, so reads are cut to what is left of the file.
struct SoundFileReader {
    FileHandle* handle;
    int64_t position;
    int64_t size;
};

size_t Sound_StreamRead(void* user, void* buffer, size_t count) {
    auto* file = static_cast<SoundFileReader*>(user);
    int64_t left = file->size - file->position;
    size_t n = left <= 0 ? 0 : (static_cast<uint64_t>(left) < count ? static_cast<size_t>(left) : count);
    if (n == 0 || File_Read(file->handle, buffer, n) != 1) {
        return 0;
    }
    file->position += static_cast<int64_t>(n);
    return n;
}

// A seek the device refuses, or one that lands elsewhere (the devices answer
// 0 whatever happened), fails: reading on would take bytes from the wrong place.
int Sound_StreamSeek(void* user, int64_t position) {
    auto* file = static_cast<SoundFileReader*>(user);
    if (position < 0 || position > file->size) {
        return -1;
    }
    if (File_Seek(file->handle, position, 0) != 0 || File_Tell(file->handle) != position) {
        return -1;
    }
    file->position = position;
    return 0;
}

void Sound_StreamClose(void* user) {
    auto* file = static_cast<SoundFileReader*>(user);
    File_Close(file->handle);
    Mem_Free(file);
}

}  // namespace

/*
Sound_OpenReader: a reader over a file of the game folder, for streams and
header scans; 0 when the file cannot be opened.
*/
int Sound_OpenReader(const char* fileName, PlatAudioReader* out) {
    FileHandle* handle = File_Open("r", fileName);
    if (handle == nullptr) {
        return 0;
    }
    auto* file = static_cast<SoundFileReader*>(Mem_Alloc(8, sizeof(SoundFileReader)));
    file->handle = handle;
    file->position = 0;
    file->size = File_GetSize(handle);
    out->user = file;
    out->size = file->size;
    out->read = Sound_StreamRead;
    out->seek = Sound_StreamSeek;
    out->close = Sound_StreamClose;
    return 1;
}

// --- Start-up and output ------------------------------------------------------------

void Sound_SetOutput(int output) { sound.output = output == PLAT_AUDIO_LOOPBACK ? PLAT_AUDIO_LOOPBACK : PLAT_AUDIO_DEVICE; }
int Sound_GetOutput() { return sound.output; }
int Sound_IsStarted() { return sound.started; }

/*
Sound_Startup: the sample table, the output (one log line and no sound when
there is none), the provider table with the required entry current, and the
32 voices each with its own mixer source.
*/
void Sound_Startup() {
    if (App_IsDedicated() || sound.started) {
        return;
    }
    sound.samples = HashTable_Create(256, Hash_StringNoCase, HashTable_CompareNoCase, HashTable_CopyKey, 1);
    char error[256] = "";
    if (!Plat_AudioOpen(sound.output, error, sizeof(error))) {
        char line[320];
        std::snprintf(line, sizeof(line), "Sound: not started: %s", error);
        Sound_Log(line);
        HashTable_Destroy(sound.samples);
        sound.samples = nullptr;
        return;
    }
    sound.providerCount = 0;
    sound.providers[sound.providerCount++] = SoundProvider{SOUND_REQUIRED_PROVIDER, 0};
    if (Plat_AudioHrtfAvailable()) {
        sound.providers[sound.providerCount++] = SoundProvider{"HRTF", 1};
    }
    sound.currentProvider = -1;
    for (int i = 0; i < sound.providerCount; i++) {
        if (std::strcmp(sound.providers[i].name, SOUND_REQUIRED_PROVIDER) == 0) {
            sound.currentProvider = i;
            sound.defaultProvider = i;
        }
    }
    if (sound.currentProvider < 0) {
        PC_FatalError("Could not find 3D sound provider");
        return;
    }
    sound.voices = static_cast<SoundSample*>(Mem_Alloc(8, sizeof(SoundSample) * SOUND_VOICES));
    std::memset(static_cast<void*>(sound.voices), 0, sizeof(SoundSample) * SOUND_VOICES);
    sound.freeList = nullptr;
    sound.activeList = nullptr;
    for (int i = SOUND_VOICES - 1; i >= 0; i--) {
        sound.voices[i].source = i;
        Voice_PushHead(&sound.freeList, &sound.voices[i]);
    }
    sound.started = 1;
}

/*
Sound_Shutdown: stops every sound, frees the samples, closes the output and
frees the voices; the layer is not started afterwards, so late calls do nothing.
*/
void Sound_Shutdown() {
    if (App_IsDedicated() || !sound.started) {
        return;
    }
    Sound_StopAll();
    for (SoundSample* voice = sound.activeList; voice != nullptr;) {
        SoundSample* next = voice->next;
        Sound_ReleaseSample(voice);
        voice = next;
    }
    if (sound.samples != nullptr) {
        HashTable_ForEach(sound.samples, Sound_FreeSampleRecord, nullptr);
        HashTable_Destroy(sound.samples);
        sound.samples = nullptr;
    }
    SoundSyn_FreeAll();
    Plat_AudioClose();
    Mem_Free(sound.voices);
    sound.voices = nullptr;
    sound.freeList = nullptr;
    sound.activeList = nullptr;
    sound.providerCount = 0;
    sound.streams = 0;
    sound.started = 0;
}

int Sound_Render(int16_t* out, int frames) {
    if (!sound.started) {
        return 0;
    }
    return Plat_AudioRender(out, frames);
}

// --- Providers and speakers ---------------------------------------------------------------

/*
Sound_Select3DProvider: 0 when the index is out of range or already
current. Every sound stops first (3D voices would keep handles of the old
set-up), then the device is reset with head-related filtering on or off;
a failed reset falls back to the default provider and answers 1.
*/
int Sound_Select3DProvider(int index) {
    if (!sound.started || index < 0 || index >= sound.providerCount || index == sound.currentProvider) {
        return 0;
    }
    Sound_StopAll();
    sound.currentProvider = index;
    int hrtf = sound.providers[index].hrtf;
    if (!hrtf && !Plat_AudioHrtfAvailable()) {
        return 0;
    }
    if (Plat_AudioSetHrtf(hrtf)) {
        return 0;
    }
    Sound_Select3DProvider(sound.defaultProvider);
    return 1;
}

// Headphones (type 1) turn head-related filtering on; the other types are
// stored and leave the filtering as the current provider has it (the output
// layout comes from the audio library's own configuration).
void Sound_SetSpeakerType(int type) {
    if (!sound.started) {
        return;
    }
    sound.speakerType = type;
    if (Plat_AudioHrtfAvailable()) {
        Plat_AudioSetHrtf(type == 1 || sound.providers[sound.currentProvider].hrtf);
    }
}

int Sound_GetSpeakerType() { return sound.speakerType; }
int Sound_GetProviderCount() { return sound.started ? sound.providerCount : 0; }
const char* Sound_GetProviderName(int index) {
    return (sound.started && index >= 0 && index < sound.providerCount) ? sound.providers[index].name : nullptr;
}
int Sound_GetCurrentProvider() { return sound.currentProvider; }

// --- Voices -----------------------------------------------------------------------------

int Sound_SampleType(int bits, int channels) {
    if (bits == 8 && channels == 1) return 0;
    if (bits == 16 && channels == 1) return 1;
    if (bits == 8 && channels == 2) return 2;
    if (bits == 16 && channels == 2) return 3;
    return -1;
}

/*
Sound_SetupSample: takes the head of the free list and binds it to the
sample by kind: streams (kinds 0 and 4), a 3D source (kind 1, mono, flag 2),
a 2D source (kind 1 otherwise, kind 5). Null with the lists unchanged when
no voice is free or the sample cannot be played.
*/
SoundSample* Sound_SetupSample(uint32_t flags, SoundSampleData* sample, const SoundParams* params) {
    if (!sound.started || sample == nullptr || sound.freeList == nullptr) {
        return nullptr;
    }
    SoundParams defaults;
    if (params == nullptr) {
        SoundParams_Init(&defaults);
        params = &defaults;
    }
    SoundSample* voice = sound.freeList;
    int source = voice->source;
    bool looped = (flags & SOUND_LOOPED) != 0;
    bool oneShot = (flags & SOUND_ONESHOT) != 0;
    voice->stream = 0;
    voice->namedFile = 0;
    voice->handle2D = 0;
    voice->handle3D = 0;
    voice->sampleType = -1;
    switch (sample->kind) {
    case SOUND_KIND_STREAM:
    case SOUND_KIND_MP3_STREAM: {
        if (sound.streams >= SOUND_MAX_STREAMS) {
            // Warned once per sample: a looped handle asks again every step.
            if (!sample->streamRefused) {
                sample->streamRefused = 1;
                PC_Warning("Sound file '%s': %d streams play already; not played.",
                           sample->fileName != nullptr ? sample->fileName : "", SOUND_MAX_STREAMS);
            }
            return nullptr;
        }
        PlatAudioReader reader;
        if (sample->fileName == nullptr || !Sound_OpenReader(sample->fileName, &reader)) {
            return nullptr;
        }
        int codec = sample->kind == SOUND_KIND_MP3_STREAM ? PLAT_AUDIO_CODEC_MP3 : PLAT_AUDIO_CODEC_WAV;
        if (!Plat_AudioStreamOpen(source, reader, codec, !oneShot && looped)) {
            return nullptr;
        }
        voice->stream = source + 1;
        sound.streams++;
        break;
    }
    case SOUND_KIND_PCM:
        if (sample->buffer == 0) {
            return nullptr;
        }
        if ((flags & SOUND_3D) != 0 && sample->channels == 1) {
            Plat_AudioSourceBind(source, sample->buffer, looped, 1);
            uint32_t rate = sample->rate;
            Plat_AudioSourceSetByteOffset(source, static_cast<int32_t>(static_cast<float>(rate) * params->playPosition) * 2);
            voice->handle3D = source + 1;
        } else {
            voice->sampleType = Sound_SampleType(sample->bits, sample->channels);
            if (voice->sampleType < 0) {
                PC_FatalError("Unsupported sound format");
                return nullptr;
            }
            Plat_AudioSourceBind(source, sample->buffer, !oneShot && looped, 0);
            Plat_AudioSourceSetSecOffset(source, static_cast<float>(static_cast<int32_t>(params->playPosition * 1000.0f)) * 0.001f);
            voice->handle2D = source + 1;
        }
        break;
    case SOUND_KIND_MP3:
        if (sample->buffer == 0) {
            return nullptr;
        }
        Plat_AudioSourceBind(source, sample->buffer, !oneShot && looped, 0);
        Plat_AudioSourceSetSecOffset(source, static_cast<float>(static_cast<int32_t>(params->playPosition * 1000.0f)) * 0.001f);
        voice->handle2D = source + 1;
        voice->namedFile = 1;
        break;
    default:
        return nullptr;
    }
    voice->flags = flags;
    voice->sample = sample;
    Voice_Unlink(&sound.freeList, voice);
    Voice_PushHead(&sound.activeList, voice);
    return voice;
}

SoundSample* Sound_StartSample(SoundParams* params, SoundSampleData* sample, uint32_t flags) {
    SoundParams defaults;
    if (params == nullptr) {
        SoundParams_Init(&defaults);
        params = &defaults;
    }
    SoundSample* voice = Sound_SetupSample(flags, sample, params);
    if (voice == nullptr) {
        return nullptr;
    }
    Sound_ApplyParams(voice, params);
    Plat_AudioSourcePlay(voice->source);
    return voice;
}

/*
Sound_ApplyParams: volume with its class's factors, pan, rate from pitch,
and for 3D voices the listener-relative position and velocity in metres.
The mixer's frame is right-handed with forward -z: (x', z', -y').
*/
void Sound_ApplyParams(SoundSample* voice, SoundParams* params) {
    if (!sound.started || voice == nullptr || params == nullptr) {
        return;
    }
    float pitch = params->pitch < 0.5f ? 0.5f : (params->pitch > 2.0f ? 2.0f : params->pitch);
    float volume = (voice->flags & SOUND_MUSIC) != 0 ? params->volume * sound.musicB * sound.musicA
                                                     : params->volume * sound.effects;
    int source = voice->source;
    const SoundSampleData* sample = voice->sample;
    if (voice->stream != 0) {
        Plat_AudioSourceSetGain(source, volume);
        Plat_AudioSourceSetPan(source, params->pan, sample->channels == 2);
        return;
    }
    if (voice->handle3D != 0) {
        const float* m = sound.listenerOrientation.m;
        double dx = params->position.x - sound.listenerPosition.x;
        double dy = params->position.y - sound.listenerPosition.y;
        double dz = params->position.z - sound.listenerPosition.z;
        double x = (m[0] * dx + m[3] * dy + m[6] * dz) / SOUND_UNITS_PER_METRE;
        double y = (m[1] * dx + m[4] * dy + m[7] * dz) / SOUND_UNITS_PER_METRE;
        double z = (m[2] * dx + m[5] * dy + m[8] * dz) / SOUND_UNITS_PER_METRE;
        double vx = params->velocity.x - sound.listenerVelocity.x;
        double vy = params->velocity.y - sound.listenerVelocity.y;
        double vz = params->velocity.z - sound.listenerVelocity.z;
        double scale = sound.stepsPerSecond * 0.001 / SOUND_UNITS_PER_METRE;
        double rx = (m[0] * vx + m[3] * vy + m[6] * vz) * scale;
        double ry = (m[1] * vx + m[4] * vy + m[7] * vz) * scale;
        double rz = (m[2] * vx + m[5] * vy + m[8] * vz) * scale;
        double speed = std::sqrt(rx * rx + ry * ry + rz * rz);
        if (speed > SOUND_MAX_SPEED) {
            double shrink = SOUND_MAX_SPEED / speed;
            rx *= shrink;
            ry *= shrink;
            rz *= shrink;
        }
        const float position[3] = {float(x), float(z), float(-y)};
        // Metres per millisecond to metres per second.
        const float velocity[3] = {float(rx * 1000.0), float(rz * 1000.0), float(-ry * 1000.0)};
        // The distances go over unchanged: full loudness within the minimum,
        // minimum / distance beyond it. Only a minimum of 0 (no full-loudness
        // zone, which the mixer would render silent) takes 2 % of the maximum,
        // as a script's Falloff Begin of 0 does.
        double maxDistance = params->maxDistance;
        double reference = params->minDistance;
        if (reference <= 0.0) {
            reference = maxDistance * SOUND_MIN_REFERENCE_SHARE;
        }
        if (reference <= 0.0) {
            reference = 1e-3;
        }
        if (maxDistance < reference) {
            maxDistance = reference;
        }
        Plat_AudioSourceSet3D(source, position, velocity, float(reference), float(maxDistance));
        Plat_AudioSourceSetGain(source, volume);
        if (!voice->namedFile) {
            Plat_AudioSourceSetPitch(source, Sound_PitchRatio(sample, pitch));
        }
        if ((voice->flags & SOUND_POSITION_DRIVEN) != 0) {
            Plat_AudioSourceSetByteOffset(source, static_cast<int32_t>(static_cast<float>(sample->rate) * params->playPosition) * 2);
        } else if (sample->rate != 0) {
            params->playPosition = static_cast<float>(Plat_AudioSourceGetByteOffset(source)) /
                                   (static_cast<float>(sample->rate) * 2.0f);
        }
        return;
    }
    if (voice->handle2D != 0) {
        Plat_AudioSourceSetGain(source, volume);
        Plat_AudioSourceSetPan(source, params->pan, sample->channels == 2);
        if (!voice->namedFile) {
            Plat_AudioSourceSetPitch(source, Sound_PitchRatio(sample, pitch));
        }
        if ((voice->flags & SOUND_POSITION_DRIVEN) != 0) {
            Plat_AudioSourceSetSecOffset(source, static_cast<float>(static_cast<int32_t>(params->playPosition * 1000.0f)) * 0.001f);
        } else {
            int32_t ms = static_cast<int32_t>(Plat_AudioSourceGetSecOffset(source) * 1000.0f);
            params->playPosition = static_cast<float>(ms) * 0.001f;
        }
    }
}

void Sound_ReleaseSample(SoundSample* voice) {
    if (!sound.started || voice == nullptr) {
        return;
    }
    Plat_AudioSourceStop(voice->source);
    if (voice->stream != 0) {
        sound.streams--;
    }
    voice->stream = 0;
    voice->handle2D = 0;
    voice->handle3D = 0;
    voice->sample = nullptr;
    Voice_Unlink(&sound.activeList, voice);
    Voice_PushHead(&sound.freeList, voice);
}

bool Sound_IsSamplePlaying(const SoundSample* voice) {
    if (!sound.started || voice == nullptr || (voice->stream == 0 && voice->handle2D == 0 && voice->handle3D == 0)) {
        return false;
    }
    return Plat_AudioSourceIsPlaying(voice->source) != 0;
}

SoundSample* Sound_GetFreeVoices() { return sound.freeList; }
SoundSample* Sound_GetActiveVoices() { return sound.activeList; }
int Sound_GetStreamCount() { return sound.streams; }

// --- Samples ----------------------------------------------------------------------------

SoundSampleData* Sound_FindSample(const char* key) {
    if (!sound.started || sound.samples == nullptr || key == nullptr) {
        return nullptr;
    }
    return static_cast<SoundSampleData*>(HashTable_Lookup(sound.samples, key));
}

HashTable* Sound_GetSampleTable() { return sound.started ? sound.samples : nullptr; }

/*
Sound_NormaliseName: the text between the last separator ('/', '\\', ':')
before the first '.' and that dot. No dot or no separator: the empty key.
A key over 31 characters does not fit: the empty key and -1.
*/
int Sound_NormaliseName(const char* path, char* key) {
    key[0] = '\0';
    const char* dot = std::strchr(path, '.');
    if (dot == nullptr) {
        return 0;
    }
    const char* start = dot;
    while (start > path && start[-1] != '/' && start[-1] != '\\' && start[-1] != ':') {
        start--;
    }
    if (start == path) {
        return 0;
    }
    size_t length = static_cast<size_t>(dot - start);
    if (length > SOUND_KEY_SIZE - 1) {
        return -1;
    }
    std::memcpy(key, start, length);
    key[length] = '\0';
    return static_cast<int>(length);
}

/*
Sound_GetSampleLength: seconds. In-memory MP3 by its first frame header;
the rest by frames over rate, where streamed files carry the rate and
length read from their headers at registration.
*/
float Sound_GetSampleLength(const SoundSampleData* sample) {
    if (sample == nullptr) {
        return 0.0f;
    }
    if (sample->kind == SOUND_KIND_MP3) {
        return static_cast<float>(Sound_GetMp3Length(sample->data, sample->count)) * 0.001f;
    }
    if (sample->kind == SOUND_KIND_PCM && sample->rate != 0) {
        return static_cast<float>(sample->count) / static_cast<float>(sample->rate);
    }
    if (sample->playRate == 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(sample->playFrames) / sample->playRate);
}

/*
Sound_GetMp3Length: milliseconds from the first frame header's bit rate and
the whole size. An ID3v2 tag in front is skipped; a reserved layer, bit-rate
index 0 or 15 or data too short for a header give 0.
*/
int Sound_GetMp3Length(const void* data, size_t size) {
    static const int bitRates[2][3][16] = {
        {// MPEG-2: layers I, II, III
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
        {// MPEG-1: layers I, II, III
         {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}}};
    if (data == nullptr) {
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t offset = 0;
    if (size >= 10 && std::memcmp(bytes, "ID3", 3) == 0) {
        // Tag size: four 7-bit bytes, plus the header and an optional footer.
        size_t tag = (size_t(bytes[6] & 0x7F) << 21) | (size_t(bytes[7] & 0x7F) << 14) | (size_t(bytes[8] & 0x7F) << 7) |
                     size_t(bytes[9] & 0x7F);
        offset = 10 + tag + ((bytes[5] & 0x10) != 0 ? 10 : 0);
    }
    if (offset > size || size - offset < 4) {
        return 0;
    }
    uint32_t h = (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) |
                 (uint32_t(bytes[offset + 2]) << 8) | uint32_t(bytes[offset + 3]);
    uint32_t version = (h >> 19) & 3;
    uint32_t layer = (0u - (h >> 17)) & 3;
    uint32_t index = (h >> 12) & 15;
    if (layer == 0) {
        return 0;
    }
    int set = version == 2 ? 0 : 1;
    if (version == 0) {
        index = 8;
    }
    int kbits = bitRates[set][layer - 1][index];
    if (kbits == 0) {
        return 0;
    }
    double ms = static_cast<double>(size) * 8000.0 / (kbits * 1000.0);
    return ms > 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

// --- Listener, volumes, frequency -----------------------------------------------------------

void Sound_SetListener(const Matrix33* orientation, const Vec3d* position, const Vec3d* velocity) {
    if (!sound.started) {
        return;
    }
    sound.listenerOrientation = *orientation;
    sound.listenerPosition = *position;
    sound.listenerVelocity = *velocity;
}

void Sound_GetListener(Matrix33* orientation, Vec3d* position, Vec3d* velocity) {
    if (orientation != nullptr) {
        *orientation = sound.listenerOrientation;
    }
    if (position != nullptr) {
        *position = sound.listenerPosition;
    }
    if (velocity != nullptr) {
        *velocity = sound.listenerVelocity;
    }
}

void Sound_SetMixerVolume(float a, float b) {
    sound.musicA = a;
    sound.musicB = b;
}

void Sound_SetEffectsVolume(float volume) { sound.effects = volume; }

void Sound_SetFrequency(int stepsPerSecond) { sound.stepsPerSecond = stepsPerSecond; }
int Sound_GetFrequency() { return sound.stepsPerSecond; }
