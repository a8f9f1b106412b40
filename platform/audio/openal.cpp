// Audio output over OpenAL Soft: the device (default or loopback), its
// context, the fixed set of sources, buffers, and streamed sources that one
// audio thread keeps topped up (the loopback output tops them up before each
// render instead, so that a render is repeatable).
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/audio.h"
#include "platform/audio/mp3.h"

#ifndef AL_STEREO_ANGLES
// Older OpenAL headers lack this enum. Defining it only lets the code compile; whether the running
// library takes it is asked at open time and kept in stereoAngles.
#define AL_STEREO_ANGLES 0x1030
#endif

namespace {

// One streamed source: its file, decoder and queued buffers.
struct AudioStream {
    // The slot holds live resources only while this is set. Stream_CloseLocked returns at once
    // when it is 0, so a half-built stream has to be undone by hand.
    int open;
    // Set by Plat_AudioSourcePlay; it lets the top-up tell a source stopped by an underrun from
    // one that nobody has started.
    int playRequested;
    int finished;      // decoder at its end and every queued buffer played
    int ended;         // decoder at its end
    int looped;
    int codec;
    // The stream's own copy. The MP3 decoder is opened on this copy's address, so a slot must not
    // be moved while it is open.
    PlatAudioReader reader;
    Mp3Stream* mp3;
    PlatWavInfo wav;
    uint64_t wavLeft;  // data bytes not yet read
    ALenum format;
    int rate;
    // Bytes of one sample across all channels: 4 for 16-bit stereo, 1 for 8-bit mono.
    int frameBytes;
    ALuint buffers[PLAT_AUDIO_STREAM_BUFFERS];
};

// The live feed: its own source, topped up from its producer.
struct AudioFeedState {
    // Also the caller's handle: each public feed call compares its id with this one, so a handle
    // to a replaced feed has no effect.
    uint32_t id;  // 0: closed
    PlatAudioFeed feed;
    ALuint buffers[PLAT_AUDIO_FEED_BUFFERS];
    // Used as a stack: entries 0 to idleCount - 1 are free buffers, and the rest of the array is
    // stale.
    ALuint idle[PLAT_AUDIO_FEED_BUFFERS];  // buffers not queued
    int idleCount;
    // Latched when the source first starts and cleared only when the feed closes.
    int played;
    uint64_t framesTaken;
};

// The one output this module can hold. A non-null context means it is open, and the public
// functions test that before touching OpenAL.
struct AudioState {
    ALCdevice* device;
    ALCcontext* context;
    int output;
    int hrtf;
    int stereoAngles;
    ALuint sources[PLAT_AUDIO_SOURCES];
    AudioStream streams[PLAT_AUDIO_SOURCES];
    ALuint feedSource;
    AudioFeedState feed;
    // Kept across feed closes and device closes, so that a new feed does not get the id its
    // predecessor had.
    uint32_t lastFeedId;
    // Looked up for the loopback output only, and used by Plat_AudioRender alone.
    LPALCRENDERSAMPLESSOFT render;
    // Null when the device has no ALC_SOFT_HRTF, which makes it double as the HRTF availability
    // flag.
    LPALCRESETDEVICESOFT reset;
    std::thread thread;
    std::mutex lock;  // the streams, between the main thread and the audio thread
    std::condition_variable wake;
    bool quit;
};

AudioState audio;
// Shared by all streams and the feed, so it may only be touched with the lock held. Four bytes a
// frame fits 16-bit stereo, the widest format used here. The feed pulls PLAT_AUDIO_FEED_FRAMES
// into it too, so that count must not exceed PLAT_AUDIO_STREAM_FRAMES.
uint8_t audio_scratch[PLAT_AUDIO_STREAM_FRAMES * 4];

bool Audio_ValidSource(int source) { return audio.context != nullptr && source >= 0 && source < PLAT_AUDIO_SOURCES; }

// Only 8 bits and 1 channel are tested for; any other value falls to 16 bits or stereo, so callers
// must have checked the numbers first. For example 16 and 1 give AL_FORMAT_MONO16.
ALenum Audio_Format(int bits, int channels) {
    if (bits == 8) {
        return channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
    }
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// --- Streams (called with the lock held) ------------------------------------

void Stream_CloseLocked(AudioStream* stream, ALuint source) {
    if (!stream->open) {
        return;
    }
    alSourceStop(source);
    // Detaching buffer 0 empties the whole queue of a stopped source. OpenAL refuses to delete
    // buffers that are still queued, so this has to come between the stop and the delete.
    alSourcei(source, AL_BUFFER, 0);
    alDeleteBuffers(PLAT_AUDIO_STREAM_BUFFERS, stream->buffers);
    // The decoder goes before its reader, because it was opened on that reader.
    Mp3Stream_Close(stream->mp3);
    if (stream->reader.close != nullptr) {
        stream->reader.close(stream->reader.user);
    }
    // Clears open as well, which makes a second close of the same slot do nothing.
    std::memset(static_cast<void*>(stream), 0, sizeof(*stream));
}

// Decodes one buffer's worth; at the end of a looped file starts it again.
size_t Stream_Decode(AudioStream* stream) {
    // With 16-bit stereo this is PLAT_AUDIO_STREAM_FRAMES * 4, exactly the size of the scratch
    // buffer.
    size_t want = size_t(PLAT_AUDIO_STREAM_FRAMES) * size_t(stream->frameBytes);
    // Two passes at most: one for what is left, one after going back to the start. A looped file
    // that yields nothing even from its start returns 0 instead of spinning here with the lock
    // held.
    for (int pass = 0; pass < 2; pass++) {
        size_t got = 0;
        if (stream->codec == PLAT_AUDIO_CODEC_MP3) {
            got = Mp3Stream_Read(stream->mp3, audio_scratch, want);
        } else if (stream->wavLeft > 0) {
            // The last read is cut to what the data chunk still holds, so that chunks following it
            // in the file are not played as sound.
            size_t n = stream->wavLeft < want ? size_t(stream->wavLeft) : want;
            got = stream->reader.read(stream->reader.user, audio_scratch, n);
            got -= got % size_t(stream->frameBytes);
            // A read that gives no whole frame counts as the end of the data, even if the header
            // promised more; a looped stream then starts over.
            stream->wavLeft = got == 0 ? 0 : stream->wavLeft - got;
        }
        if (got > 0 || !stream->looped || pass == 1) {
            return got;
        }
        // A looped stream goes back to its start.
        if (stream->codec == PLAT_AUDIO_CODEC_MP3) {
            if (!Mp3Stream_Rewind(stream->mp3)) {
                return 0;
            }
        } else {
            if (stream->reader.seek(stream->reader.user, int64_t(stream->wav.dataOffset)) != 0) {
                return 0;
            }
            stream->wavLeft = stream->wav.dataBytes;
        }
    }
    return 0;
}

// Refills the played buffers of one stream and restarts a source that ran dry.
void Stream_TopUpLocked(AudioStream* stream, ALuint source) {
    if (!stream->open || stream->finished) {
        return;
    }
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // Only buffers already played can be unqueued, and they come off oldest first, so refilling
    // and requeueing them in turn keeps the sound in order.
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        // After the end, played buffers are only taken off the queue. Their names stay in
        // stream->buffers, so closing the stream still deletes them.
        if (stream->ended) {
            continue;
        }
        size_t got = Stream_Decode(stream);
        if (got == 0) {
            stream->ended = 1;
            continue;
        }
        alBufferData(buffer, stream->format, audio_scratch, ALsizei(got), stream->rate);
        alSourceQueueBuffers(source, 1, &buffer);
    }
    ALint queued = 0;
    // Read after the refill, so it counts what is still waiting or playing. With four buffers, two
    // of them played and refilled, it is 4 again; at the end of the file it falls towards 0.
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // The last buffers may finish between the processed count above and this point, leaving them
    // queued on a stopped source. The second test catches that, so the restart below does not play
    // the tail again.
    if (queued == 0 || (stream->ended && state == AL_STOPPED)) {
        stream->finished = 1;
        return;
    }
    // A paused source is left alone. Played buffers were taken off above, so a restart begins with
    // sound not yet heard.
    if (stream->playRequested && state != AL_PLAYING && state != AL_PAUSED) {
        alSourcePlay(source);  // an underrun stopped it
    }
}

// --- The live feed (called with the lock held) --------------------------------

void Feed_CloseLocked() {
    AudioFeedState* feed = &audio.feed;
    if (feed->id == 0) {
        return;
    }
    alSourceStop(audio.feedSource);
    // As with streams, the queue must be emptied before its buffers can be deleted.
    alSourcei(audio.feedSource, AL_BUFFER, 0);
    alDeleteBuffers(PLAT_AUDIO_FEED_BUFFERS, feed->buffers);
    // Sets id to 0 and with it the played flag and the frame count. The producer is not called;
    // what its user pointer refers to remains the caller's to release.
    std::memset(static_cast<void*>(feed), 0, sizeof(*feed));
}

/*
Feed_TopUpLocked: played buffers come back to the idle list; each idle
buffer takes what the producer holds (whole frames) until it has no more;
a source that ran dry starts again once something is queued.
*/
void Feed_TopUpLocked() {
    AudioFeedState* feed = &audio.feed;
    if (feed->id == 0) {
        return;
    }
    ALint processed = 0;
    alGetSourcei(audio.feedSource, AL_BUFFERS_PROCESSED, &processed);
    // The second condition keeps the idle stack inside its array.
    while (processed-- > 0 && feed->idleCount < PLAT_AUDIO_FEED_BUFFERS) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(audio.feedSource, 1, &buffer);
        feed->idle[feed->idleCount++] = buffer;
    }
    constexpr size_t frameBytes = 4;
    while (feed->idleCount > 0) {
        // Called with the lock held, on the audio thread or inside Plat_AudioRender. The producer
        // must not call back into a function here that takes the lock, as the mutex is not
        // recursive, and a slow pull delays all streams.
        size_t got = feed->feed.pull(feed->feed.user, audio_scratch, size_t(PLAT_AUDIO_FEED_FRAMES) * frameBytes);
        got -= got % frameBytes;
        // The idle buffer is popped only after sound has arrived, so a producer with nothing to
        // give leaves the stack as it was until the next top-up.
        if (got == 0) {
            break;
        }
        ALuint buffer = feed->idle[--feed->idleCount];
        // The format is fixed: the producer must deliver 16-bit stereo at PLAT_AUDIO_RATE, as
        // nothing is converted here.
        alBufferData(buffer, AL_FORMAT_STEREO16, audio_scratch, ALsizei(got), PLAT_AUDIO_RATE);
        alSourceQueueBuffers(audio.feedSource, 1, &buffer);
        feed->framesTaken += got / frameBytes;
    }
    ALint queued = 0;
    alGetSourcei(audio.feedSource, AL_BUFFERS_QUEUED, &queued);
    ALint state = AL_STOPPED;
    alGetSourcei(audio.feedSource, AL_SOURCE_STATE, &state);
    // Covers both the first start, when the source has never played, and a restart after an
    // underrun. An empty queue is not started, since it would stop again at once.
    if (queued > 0 && state != AL_PLAYING) {
        alSourcePlay(audio.feedSource);
        feed->played = 1;
    }
}

// The single top-up step for both outputs: the audio thread repeats it, and Plat_AudioRender runs
// it once before mixing. The caller holds the lock.
void Stream_TopUpAllLocked() {
    for (int i = 0; i < PLAT_AUDIO_SOURCES; i++) {
        Stream_TopUpLocked(&audio.streams[i], audio.sources[i]);
    }
    Feed_TopUpLocked();
}

// Holds the lock except while waiting, so quit is read safely and the main thread gets its turn in
// the gaps. An early wake-up only means one extra top-up. The 10 ms pause must stay well below the
// playing time of the queued buffers, or sources run dry.
void Audio_ThreadMain() {
    std::unique_lock<std::mutex> guard(audio.lock);
    while (!audio.quit) {
        Stream_TopUpAllLocked();
        audio.wake.wait_for(guard, std::chrono::milliseconds(10));
    }
}

ALCint Audio_HrtfAttribute(int on) { return on ? ALC_TRUE : ALC_FALSE; }

}  // namespace

// --- Device ---------------------------------------------------------------------

/*
Plat_AudioOpen: the device at 44,100 Hz (or the loopback device rendering
stereo 16-bit), a current context, the fixed sources, and for the device
output the stream thread.
*/
int Plat_AudioOpen(int output, char* error, size_t errorSize) {
    // A second open succeeds without changing anything, even if it asks for the other kind of
    // output.
    if (audio.context != nullptr) {
        return 1;
    }
    // An attribute list is made of key and value pairs ended by a 0. HRTF starts off, in step with
    // audio.hrtf below.
    const ALCint deviceAttributes[] = {ALC_FREQUENCY, PLAT_AUDIO_RATE, ALC_HRTF_SOFT, ALC_FALSE, 0};
    if (output == PLAT_AUDIO_LOOPBACK) {
        // Asked of the null device because the loopback entry points are needed before any device
        // exists.
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
            std::snprintf(error, errorSize, "the audio library offers no loopback device");
            return 0;
        }
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        audio.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        audio.device = open != nullptr ? open(nullptr) : nullptr;
        if (audio.device == nullptr || audio.render == nullptr) {
            std::snprintf(error, errorSize, "the loopback device could not be opened");
            audio.device = nullptr;
            return 0;
        }
        const ALCint loopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_SHORT_SOFT, ALC_FREQUENCY, PLAT_AUDIO_RATE, ALC_HRTF_SOFT,
                                             ALC_FALSE, 0};
        audio.context = alcCreateContext(audio.device, loopbackAttributes);
    } else {
        audio.device = alcOpenDevice(nullptr);
        if (audio.device == nullptr) {
            std::snprintf(error, errorSize, "no audio output device could be opened");
            return 0;
        }
        audio.context = alcCreateContext(audio.device, deviceAttributes);
    }
    if (audio.context == nullptr || alcMakeContextCurrent(audio.context) != ALC_TRUE) {
        std::snprintf(error, errorSize, "the audio device refused a mixing context");
        if (audio.context != nullptr) {
            // The context is destroyed before its device is closed; a device that still has
            // contexts cannot be closed.
            alcDestroyContext(audio.context);
        }
        alcCloseDevice(audio.device);
        audio.context = nullptr;
        audio.device = nullptr;
        return 0;
    }
    audio.output = output;
    audio.hrtf = 0;
    audio.stereoAngles = alIsExtensionPresent("AL_EXT_STEREO_ANGLES") ? 1 : 0;
    audio.reset = alcIsExtensionPresent(audio.device, "ALC_SOFT_HRTF")
                      ? reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(audio.device, "alcResetDeviceSOFT"))
                      : nullptr;
    // Gain is reference / (reference + rolloff * (distance - reference)), with the distance held
    // between the reference and maximum distance. Reference 1, rolloff 1 and distance 4 give 1 /
    // (1 + 3) = 0.25; rolloff 0 gives 1 at any distance.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alGenSources(PLAT_AUDIO_SOURCES, audio.sources);
    if (alGetError() != AL_NO_ERROR) {
        std::snprintf(error, errorSize, "the audio device refused %d sources", PLAT_AUDIO_SOURCES);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(audio.context);
        alcCloseDevice(audio.device);
        audio.context = nullptr;
        audio.device = nullptr;
        return 0;
    }
    // All slots must read as closed before the audio thread starts walking them.
    std::memset(static_cast<void*>(audio.streams), 0, sizeof(audio.streams));
    std::memset(static_cast<void*>(&audio.feed), 0, sizeof(audio.feed));
    audio.feedSource = 0;
    alGenSources(1, &audio.feedSource);
    if (alGetError() != AL_NO_ERROR) {
        audio.feedSource = 0;  // no feed: a video plays silent
    } else {
        // Placed on the listener and free of distance loss, so the feed's level depends on its
        // gain alone.
        alSourcei(audio.feedSource, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(audio.feedSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(audio.feedSource, AL_ROLLOFF_FACTOR, 0.0f);
    }
    // Must be cleared before the thread starts: a previous close left it set, and the new thread
    // would return at once.
    audio.quit = false;
    if (output != PLAT_AUDIO_LOOPBACK) {
        audio.thread = std::thread(Audio_ThreadMain);
    }
    return 1;
}

void Plat_AudioClose() {
    if (audio.context == nullptr) {
        return;
    }
    // The loopback output has no thread, so there is nothing to join.
    if (audio.thread.joinable()) {
        {
            // The inner scope lets go of the lock before the join. The thread needs it to come out
            // of its wait and see quit, so joining with the lock held would never end.
            std::lock_guard<std::mutex> guard(audio.lock);
            audio.quit = true;
        }
        audio.wake.notify_all();
        audio.thread.join();
    }
    {
        std::lock_guard<std::mutex> guard(audio.lock);
        for (int i = 0; i < PLAT_AUDIO_SOURCES; i++) {
            Stream_CloseLocked(&audio.streams[i], audio.sources[i]);
            alSourceStop(audio.sources[i]);
            alSourcei(audio.sources[i], AL_BUFFER, 0);
        }
        Feed_CloseLocked();
    }
    // Sources go after their streams, which still stop and detach them, and before the context
    // that owns them.
    alDeleteSources(PLAT_AUDIO_SOURCES, audio.sources);
    if (audio.feedSource != 0) {
        alDeleteSources(1, &audio.feedSource);
        audio.feedSource = 0;
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(audio.context);
    alcCloseDevice(audio.device);
    audio.context = nullptr;
    audio.device = nullptr;
    audio.render = nullptr;
    audio.reset = nullptr;
}

int Plat_AudioIsOpen() { return audio.context != nullptr ? 1 : 0; }

// Tops up once and then mixes `frames` frames of 16-bit stereo, so out needs room for frames * 4
// bytes. Nothing is refilled during the mix, so a request longer than the queued sound runs the
// streams dry within the call.
int Plat_AudioRender(int16_t* out, int frames) {
    if (audio.context == nullptr || audio.output != PLAT_AUDIO_LOOPBACK || frames <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    Stream_TopUpAllLocked();
    audio.render(audio.device, out, frames);
    return 1;
}

int Plat_AudioHrtfAvailable() { return audio.reset != nullptr ? 1 : 0; }

int Plat_AudioSetHrtf(int on) {
    if (audio.reset == nullptr) {
        return 0;
    }
    // Sized for the longer loopback list copied in below: four pairs and the ending 0 make nine
    // entries.
    ALCint attributes[] = {ALC_HRTF_SOFT, Audio_HrtfAttribute(on), 0, 0, 0, 0, 0, 0, 0};
    if (audio.output == PLAT_AUDIO_LOOPBACK) {
        // A reset of a loopback device has to state its render format again, so the format given
        // at open is repeated with only the HRTF value changed.
        const ALCint loopback[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                   ALC_FREQUENCY, PLAT_AUDIO_RATE, ALC_HRTF_SOFT, Audio_HrtfAttribute(on), 0};
        std::memcpy(attributes, loopback, sizeof(loopback));
    }
    if (!audio.reset(audio.device, attributes)) {
        return 0;
    }
    audio.hrtf = on ? 1 : 0;
    return 1;
}

int Plat_AudioStereoPanAvailable() { return audio.stereoAngles; }

// --- Buffers --------------------------------------------------------------------

uint32_t Plat_AudioBufferCreate(int bits, int channels, int rate, const void* data, size_t bytes) {
    // The upper limit is the largest ALsizei, a signed 32-bit count; a bigger size would turn
    // negative in the cast.
    if (audio.context == nullptr || (bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate <= 0 ||
        bytes == 0 || bytes > 0x7FFFFFFF) {
        return 0;
    }
    // Drops an error left by some earlier call, so the check below speaks only for this buffer.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, Audio_Format(bits, channels), data, ALsizei(bytes), rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

void Plat_AudioBufferDelete(uint32_t buffer) {
    if (audio.context != nullptr && buffer != 0) {
        alDeleteBuffers(1, &buffer);
    }
}

// --- Sources --------------------------------------------------------------------

void Plat_AudioSourceBind(int source, uint32_t buffer, int looped, int positional) {
    if (!Audio_ValidSource(source)) {
        return;
    }
    ALuint id = audio.sources[source];
    // OpenAL refuses to change the buffer of a playing or paused source, so the stop must come
    // first.
    alSourceStop(id);
    alSourceRewind(id);
    alSourcei(id, AL_BUFFER, ALint(buffer));
    alSourcei(id, AL_LOOPING, looped ? AL_TRUE : AL_FALSE);
    // Positions are measured from the listener, so 0, 0, 0 is at the listener itself.
    alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(id, AL_GAIN, 1.0f);
    alSourcef(id, AL_PITCH, 1.0f);
    alSource3f(id, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(id, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSourcef(id, AL_ROLLOFF_FACTOR, positional ? 1.0f : 0.0f);
    alSourcef(id, AL_REFERENCE_DISTANCE, 1.0f);
    // The largest float, which in effect leaves the distance without an upper clamp.
    alSourcef(id, AL_MAX_DISTANCE, 3.402823e38f);
    if (audio.stereoAngles) {
        // Left at +30 and right at -30 degrees, in radians; positive angles turn
        // counter-clockwise, towards the left. This undoes a pan left by the source's previous
        // use.
        const ALfloat angles[2] = {float(M_PI / 6.0), float(-M_PI / 6.0)};
        alSourcefv(id, AL_STEREO_ANGLES, angles);
    }
}

void Plat_AudioSourceStop(int source) {
    if (!Audio_ValidSource(source)) {
        return;
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    // Does nothing when no stream is open here; the two calls after it serve a source with a plain
    // buffer.
    Stream_CloseLocked(&audio.streams[source], audio.sources[source]);
    alSourceStop(audio.sources[source]);
    alSourcei(audio.sources[source], AL_BUFFER, 0);
}

void Plat_AudioSourcePlay(int source) {
    if (!Audio_ValidSource(source)) {
        return;
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    audio.streams[source].playRequested = 1;
    alSourcePlay(audio.sources[source]);
}

int Plat_AudioSourceIsPlaying(int source) {
    if (!Audio_ValidSource(source)) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    const AudioStream& stream = audio.streams[source];
    if (stream.open) {
        // An underrun stops the OpenAL source for a moment, so a stream is judged by its own flags
        // and goes on counting as playing until its last buffer is done.
        return stream.playRequested && !stream.finished ? 1 : 0;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(audio.sources[source], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING ? 1 : 0;
}

void Plat_AudioSourceSetGain(int source, float gain) {
    if (Audio_ValidSource(source)) {
        // OpenAL rejects a negative gain and would keep the old one, so it is turned into silence.
        alSourcef(audio.sources[source], AL_GAIN, gain < 0.0f ? 0.0f : gain);
    }
}

void Plat_AudioSourceSetPitch(int source, float ratio) {
    if (Audio_ValidSource(source) && ratio > 0.0f) {
        alSourcef(audio.sources[source], AL_PITCH, ratio);
    }
}

void Plat_AudioSourceSetLooping(int source, int looped) {
    if (Audio_ValidSource(source)) {
        alSourcei(audio.sources[source], AL_LOOPING, looped ? AL_TRUE : AL_FALSE);
    }
}

/*
Plat_AudioSourceSetPan: a mono source goes on a half circle in front of the
listener, from the left (-1) to the right (1); a stereo one turns its two
channel angles together towards the side.
*/
void Plat_AudioSourceSetPan(int source, float pan, int stereo) {
    if (!Audio_ValidSource(source)) {
        return;
    }
    // Also keeps 1 - pan * pan from going negative under the square root below.
    pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    ALuint id = audio.sources[source];
    alSourcef(id, AL_ROLLOFF_FACTOR, 0.0f);
    if (stereo) {
        if (audio.stereoAngles) {
            const float side = float(M_PI / 2.0);
            const float base = float(M_PI / 6.0);
            // Both angles move linearly and meet at the side. At pan 0.5 left goes from 30 to 30 -
            // 0.5 * 120 = -30 degrees and right from -30 to -30 - 0.5 * 60 = -60; at pan 1 both
            // are -90, fully right.
            float left = pan >= 0.0f ? base + pan * (-side - base) : base + (-pan) * (side - base);
            float right = pan >= 0.0f ? -base + pan * (-side + base) : -base + (-pan) * (side + base);
            const ALfloat angles[2] = {left, right};
            alSourcefv(id, AL_STEREO_ANGLES, angles);
        }
        return;
    }
    // The point stays at distance 1, with -z in front: pan 0.6 gives x 0.6 and z -0.8, pan 0
    // straight ahead, pan 1 directly to the right.
    alSource3f(id, AL_POSITION, pan, 0.0f, -std::sqrt(1.0f - pan * pan));
}

// Turns distance loss back on, which a pan switches off. For a source bound here the position is
// relative to the listener. With reference 2 and distance 8 the gain becomes 2 / (2 + 6) = 0.25.
void Plat_AudioSourceSet3D(int source, const float position[3], const float velocity[3], float referenceDistance,
                           float maxDistance) {
    if (!Audio_ValidSource(source)) {
        return;
    }
    ALuint id = audio.sources[source];
    alSourcefv(id, AL_POSITION, position);
    alSourcefv(id, AL_VELOCITY, velocity);
    alSourcef(id, AL_REFERENCE_DISTANCE, referenceDistance);
    alSourcef(id, AL_MAX_DISTANCE, maxDistance);
    alSourcef(id, AL_ROLLOFF_FACTOR, 1.0f);
}

void Plat_AudioSourceSetByteOffset(int source, int bytes) {
    if (Audio_ValidSource(source) && bytes >= 0) {
        alGetError();
        alSourcei(audio.sources[source], AL_BYTE_OFFSET, bytes);
        alGetError();  // an offset past the end is refused and leaves the position
    }
}

// On a streamed source OpenAL counts from the start of the buffers still queued, not from the
// start of the file. An invalid source gives 0.
int Plat_AudioSourceGetByteOffset(int source) {
    ALint bytes = 0;
    if (Audio_ValidSource(source)) {
        alGetSourcei(audio.sources[source], AL_BYTE_OFFSET, &bytes);
    }
    return bytes;
}

void Plat_AudioSourceSetSecOffset(int source, float seconds) {
    if (Audio_ValidSource(source) && seconds >= 0.0f) {
        alGetError();
        alSourcef(audio.sources[source], AL_SEC_OFFSET, seconds);
        alGetError();
    }
}

float Plat_AudioSourceGetSecOffset(int source) {
    ALfloat seconds = 0.0f;
    if (Audio_ValidSource(source)) {
        alGetSourcef(audio.sources[source], AL_SEC_OFFSET, &seconds);
    }
    return seconds;
}

void Plat_AudioSourceGetState(int source, PlatAudioSourceState* out) {
    // Cleared first, so an invalid source reads as all zeros and a source without a buffer reports
    // zero buffer fields.
    std::memset(out, 0, sizeof(*out));
    if (!Audio_ValidSource(source)) {
        return;
    }
    ALuint id = audio.sources[source];
    alGetSourcef(id, AL_GAIN, &out->gain);
    alGetSourcef(id, AL_PITCH, &out->pitch);
    alGetSourcefv(id, AL_POSITION, out->position);
    alGetSourcefv(id, AL_VELOCITY, out->velocity);
    alGetSourcef(id, AL_REFERENCE_DISTANCE, &out->referenceDistance);
    alGetSourcef(id, AL_MAX_DISTANCE, &out->maxDistance);
    alGetSourcef(id, AL_ROLLOFF_FACTOR, &out->rolloff);
    ALint value = 0;
    alGetSourcei(id, AL_SOURCE_RELATIVE, &value);
    out->relative = value;
    alGetSourcei(id, AL_LOOPING, &value);
    out->looping = value;
    alGetSourcei(id, AL_SOURCE_STATE, &value);
    out->playing = value == AL_PLAYING ? 1 : 0;
    ALint buffer = 0;
    alGetSourcei(id, AL_BUFFER, &buffer);
    if (buffer != 0) {
        alGetBufferi(ALuint(buffer), AL_BITS, &out->bufferBits);
        alGetBufferi(ALuint(buffer), AL_CHANNELS, &out->bufferChannels);
        alGetBufferi(ALuint(buffer), AL_FREQUENCY, &out->bufferFrequency);
    }
}

// --- Streams --------------------------------------------------------------------

/*
Plat_AudioStreamOpen: reads the file's header, primes the four buffers and
queues them on the source; the source starts with Plat_AudioSourcePlay.
*/
int Plat_AudioStreamOpen(int source, PlatAudioReader reader, int codec, int looped) {
    // The reader belongs to this function from the call on: each failing path closes it, and a
    // successful open leaves that to Stream_CloseLocked.
    if (!Audio_ValidSource(source)) {
        if (reader.close != nullptr) {
            reader.close(reader.user);
        }
        return 0;
    }
    // Held through the header parse and the first decodes, as they use the slot and the shared
    // scratch buffer. A slow reader therefore holds up the audio thread too.
    std::lock_guard<std::mutex> guard(audio.lock);
    AudioStream* stream = &audio.streams[source];
    ALuint id = audio.sources[source];
    Stream_CloseLocked(stream, id);
    stream->reader = reader;
    stream->codec = codec;
    stream->looped = looped ? 1 : 0;
    int channels = 0;
    int bits = 16;
    if (codec == PLAT_AUDIO_CODEC_MP3) {
        // Given the address of the slot's copy, not of the parameter, which is gone once this
        // function returns.
        stream->mp3 = Mp3Stream_Open(&stream->reader, &stream->rate, &channels);
        if (stream->mp3 == nullptr) {
            // open is still 0, so Stream_CloseLocked would skip this slot; the reader is closed
            // and the slot cleared here instead.
            if (reader.close != nullptr) {
                reader.close(reader.user);
            }
            std::memset(static_cast<void*>(stream), 0, sizeof(*stream));
            return 0;
        }
    } else {
        if (!Plat_WavParse(&stream->reader, &stream->wav, nullptr) ||
            reader.seek(reader.user, int64_t(stream->wav.dataOffset)) != 0) {
            if (reader.close != nullptr) {
                reader.close(reader.user);
            }
            std::memset(static_cast<void*>(stream), 0, sizeof(*stream));
            return 0;
        }
        stream->rate = stream->wav.rate;
        channels = stream->wav.channels;
        bits = stream->wav.bits;
        stream->wavLeft = stream->wav.dataBytes;
    }
    stream->format = Audio_Format(bits, channels);
    stream->frameBytes = bits / 8 * channels;
    // From here on Stream_CloseLocked does the whole cleanup, including for the empty file below.
    stream->open = 1;
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
    // Looping is done by Stream_Decode going back to the start. With AL_LOOPING set, OpenAL would
    // repeat the queue and never report a buffer as processed, so nothing would be refilled.
    alSourcei(id, AL_LOOPING, AL_FALSE);
    alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(id, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(id, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(id, AL_GAIN, 1.0f);
    alSourcef(id, AL_PITCH, 1.0f);
    alGenBuffers(PLAT_AUDIO_STREAM_BUFFERS, stream->buffers);
    int queued = 0;
    for (ALuint buffer : stream->buffers) {
        size_t got = Stream_Decode(stream);
        if (got == 0) {
            // A short file fills fewer buffers than there are. The unused ones stay out of the
            // queue, and the top-up knows not to decode again.
            stream->ended = 1;
            break;
        }
        alBufferData(buffer, stream->format, audio_scratch, ALsizei(got), stream->rate);
        alSourceQueueBuffers(id, 1, &buffer);
        queued++;
    }
    if (queued == 0) {
        Stream_CloseLocked(stream, id);
        return 0;
    }
    return 1;
}

int Plat_AudioStreamIsOpen(int source) {
    if (!Audio_ValidSource(source)) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    return audio.streams[source].open;
}

// --- The live feed ----------------------------------------------------------------

/*
Plat_AudioFeedOpen: the feed's source gets its buffers, all idle; the audio
thread fills and starts them as the producer hands sound over.
*/
uint32_t Plat_AudioFeedOpen(PlatAudioFeed feed) {
    if (audio.context == nullptr || audio.feedSource == 0 || feed.pull == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    // There is one feed source, so a new feed replaces the old one, whose id then matches nothing.
    Feed_CloseLocked();
    alGetError();
    AudioFeedState* state = &audio.feed;
    alGenBuffers(PLAT_AUDIO_FEED_BUFFERS, state->buffers);
    if (alGetError() != AL_NO_ERROR) {
        std::memset(static_cast<void*>(state), 0, sizeof(*state));
        return 0;
    }
    for (int i = 0; i < PLAT_AUDIO_FEED_BUFFERS; i++) {
        // All buffers start idle, so the next top-up asks the producer for sound right away.
        state->idle[i] = state->buffers[i];
    }
    state->idleCount = PLAT_AUDIO_FEED_BUFFERS;
    state->feed = feed;
    alSourcef(audio.feedSource, AL_GAIN, 1.0f);
    alSourcef(audio.feedSource, AL_PITCH, 1.0f);
    alSourcei(audio.feedSource, AL_LOOPING, AL_FALSE);
    // 0 means no feed, so the counter steps over it when it wraps: after 0xFFFFFFFF comes 1.
    audio.lastFeedId = audio.lastFeedId + 1 != 0 ? audio.lastFeedId + 1 : 1;
    state->id = audio.lastFeedId;
    return state->id;
}

void Plat_AudioFeedClose(uint32_t id) {
    if (audio.context == nullptr || id == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    if (audio.feed.id == id) {
        Feed_CloseLocked();
    }
}

int Plat_AudioFeedIsPlaying(uint32_t id) {
    if (audio.context == nullptr || id == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    // True from the first start until the feed closes, so a gap in the producer's sound does not
    // turn it off.
    return audio.feed.id == id && audio.feed.played ? 1 : 0;
}

uint64_t Plat_AudioFeedFramesTaken(uint32_t id) {
    if (audio.context == nullptr || id == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(audio.lock);
    // Counts frames queued, not frames heard; it runs ahead of the ear by whatever is still
    // waiting in the queue.
    return audio.feed.id == id ? audio.feed.framesTaken : 0;
}
