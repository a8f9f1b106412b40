// Audio output: one output device with its mixing context, a fixed set of
// sources (voices), sample buffers, streamed sources refilled by one audio
// thread, RIFF PCM reading and MP3 decoding.
//
// The sound driver layer is the only caller. Sources are numbered
// 0..PLAT_AUDIO_SOURCES-1; a source plays either one buffer or one stream.
// Positional sources take listener-relative metres in the mixer's
// right-handed frame (x right, y up, -z forward); the listener never moves.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PLAT_AUDIO_SOURCES = 32;
constexpr int PLAT_AUDIO_RATE = 44100;
// Sample rates a loose RIFF file may declare: telephone quality up to studio
// rates. Outside them a rate is a damaged header, and step lengths and pitch
// ratios computed from it would overflow.
constexpr int PLAT_AUDIO_MIN_RATE = 8000;
constexpr int PLAT_AUDIO_MAX_RATE = 192000;
// Buffers a stream keeps queued, and the frames each holds.
constexpr int PLAT_AUDIO_STREAM_BUFFERS = 4;
constexpr int PLAT_AUDIO_STREAM_FRAMES = 8192;

enum PlatAudioOutput : int {
    PLAT_AUDIO_DEVICE = 0,    // the default output device
    PLAT_AUDIO_LOOPBACK = 1,  // rendered into memory by Plat_AudioRender (stereo 16-bit)
};

// --- Device -------------------------------------------------------------------

// Opens the output; 0 when no device could be opened (the reason goes to `error`).
int Plat_AudioOpen(int output, char* error, size_t errorSize);
void Plat_AudioClose();
int Plat_AudioIsOpen();
// Loopback output only: tops the streams up, then mixes `frames` stereo 16-bit frames into out.
int Plat_AudioRender(int16_t* out, int frames);
// Head-related filtering: whether the device offers it, and switching it (resets the device).
int Plat_AudioHrtfAvailable();
int Plat_AudioSetHrtf(int on);
// Whether stereo buffers can be panned (stereo angles).
int Plat_AudioStereoPanAvailable();

// --- Buffers ------------------------------------------------------------------

// A buffer of interleaved PCM (8-bit unsigned or 16-bit signed, 1 or 2 channels); 0 on failure.
uint32_t Plat_AudioBufferCreate(int bits, int channels, int rate, const void* data, size_t bytes);
void Plat_AudioBufferDelete(uint32_t buffer);

// --- Sources ------------------------------------------------------------------

// Binds a buffer: stopped, rewound, looping as asked; positional sources get
// the clamped inverse distance model, others sit at the listener.
void Plat_AudioSourceBind(int source, uint32_t buffer, int looped, int positional);
// Stops the source and detaches its buffer or stream.
void Plat_AudioSourceStop(int source);
void Plat_AudioSourcePlay(int source);
// Playing: the source is playing, or (a stream) still has data to play.
int Plat_AudioSourceIsPlaying(int source);
void Plat_AudioSourceSetGain(int source, float gain);
void Plat_AudioSourceSetPitch(int source, float ratio);
void Plat_AudioSourceSetLooping(int source, int looped);
// Places a non-positional source on the left-right axis (pan -1 .. 1).
void Plat_AudioSourceSetPan(int source, float pan, int stereo);
void Plat_AudioSourceSet3D(int source, const float position[3], const float velocity[3], float referenceDistance,
                           float maxDistance);
// Play position in bytes of the bound buffer, or in seconds.
void Plat_AudioSourceSetByteOffset(int source, int bytes);
int Plat_AudioSourceGetByteOffset(int source);
void Plat_AudioSourceSetSecOffset(int source, float seconds);
float Plat_AudioSourceGetSecOffset(int source);

// What the mixer holds for a source (tests and tools read it back).
struct PlatAudioSourceState {
    float gain;
    float pitch;
    float position[3];
    float velocity[3];
    float referenceDistance;
    float maxDistance;
    float rolloff;
    int relative;
    int looping;
    int playing;
    int bufferBits;      // of the bound buffer, 0 when none
    int bufferChannels;
    int bufferFrequency;
};
void Plat_AudioSourceGetState(int source, PlatAudioSourceState* out);

// --- Streams ------------------------------------------------------------------

// Where a stream reads its file: read returns the bytes read (0 at the end),
// seek sets an absolute position (0 on success), close releases the file;
// size is the file's length in bytes.
struct PlatAudioReader {
    void* user;
    int64_t size;
    size_t (*read)(void* user, void* buffer, size_t count);
    int (*seek)(void* user, int64_t position);
    void (*close)(void* user);
};

enum PlatAudioCodec : int { PLAT_AUDIO_CODEC_WAV = 0, PLAT_AUDIO_CODEC_MP3 = 1 };

// Starts feeding a stream through the source (it takes the reader, and closes
// it also on failure); 0 when the file cannot be decoded.
int Plat_AudioStreamOpen(int source, PlatAudioReader reader, int codec, int looped);
int Plat_AudioStreamIsOpen(int source);

// --- The live feed ---------------------------------------------------------------

// One source apart from the voices plays sound that a producer hands over as
// it decodes it (a video's sound track): interleaved 16-bit PCM, stereo at
// PLAT_AUDIO_RATE. `pull` copies up to `bytes` of what the producer holds
// now and returns the count (0: nothing yet, the feed waits for more); it
// runs on the audio thread (or in Plat_AudioRender) and never after
// Plat_AudioFeedClose returned. Buffers the feed keeps queued, and the frames
// each holds (short, so that the sound keeps close to the picture).
constexpr int PLAT_AUDIO_FEED_BUFFERS = 4;
constexpr int PLAT_AUDIO_FEED_FRAMES = 1024;
struct PlatAudioFeed {
    void* user;
    size_t (*pull)(void* user, void* buffer, size_t bytes);
};
// Starts the feed (replacing one already open); its id, 0 without an output.
uint32_t Plat_AudioFeedOpen(PlatAudioFeed feed);
// Stops the feed with that id (another one's id does nothing).
void Plat_AudioFeedClose(uint32_t id);
// Whether the feed has had sound to play since it opened, and the frames it took.
int Plat_AudioFeedIsPlaying(uint32_t id);
uint64_t Plat_AudioFeedFramesTaken(uint32_t id);

// --- RIFF PCM -------------------------------------------------------------------

struct PlatWavInfo {
    int channels;
    int bits;
    int rate;
    uint64_t dataOffset;  // from the file's start
    uint64_t dataBytes;   // whole frames only
};
// Reads a RIFF WAVE header (PCM, 8 or 16 bits, 1 or 2 channels); 0 with the reason otherwise.
int Plat_WavParse(PlatAudioReader* reader, PlatWavInfo* out, const char** reason);
// The same over a block in memory.
int Plat_WavParseMemory(const void* data, size_t size, PlatWavInfo* out, const char** reason);

// --- MP3 ----------------------------------------------------------------------

// Decodes a whole MP3 held in memory to interleaved 16-bit PCM (malloc'ed,
// released with Plat_AudioFree); 0 when it holds no frame.
int Plat_Mp3Decode(const void* data, size_t size, int16_t** outPcm, size_t* outFrames, int* outRate,
                   int* outChannels);
// Rate, channels and length in frames of an MP3 file read through the reader (not closed); 0 when none.
int Plat_Mp3Scan(PlatAudioReader* reader, int* outRate, int* outChannels, uint64_t* outFrames);
void Plat_AudioFree(void* block);
