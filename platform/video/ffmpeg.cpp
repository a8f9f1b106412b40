// Video decoding over libavformat, libavcodec, libswscale and libswresample:
// the container is read through the caller's reader (never through the
// libraries' own protocols), the first picture and sound streams are decoded
// on one thread per running player (threads wait for the next player once
// theirs has stopped), pictures are converted to 32-bit frames in a
// small queue of slots, and sound is resampled to the mixer's stereo rate and
// handed to the audio layer's live feed.
// This file is the video decoder module (platform/video/videodecoder.h): it
// is built as a shared module of its own, loaded with the first video, and
// exports its table of entry points alone; the engine's audio calls come
// in the host table.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/audio.h"
#include "platform/video.h"
#include "platform/video/videodecoder.h"

namespace {

// Containers the player opens. Others (play lists, image sequences, raw
// streams guessed from a few bytes) are refused: they open further files or
// turn any damaged data into a "video".
constexpr const char* VIDEO_FORMATS = "avi,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,mpeg,mpegts,ogg,asf";
// The game's clips are AVI files: a file opening with the RIFF form of an AVI
// goes straight to that demuxer instead of
// through the libraries' probe, which asks every demuxer they hold. Other
// files are probed, and the whitelist above applies to both.
constexpr size_t VIDEO_RIFF_HEADER = 12;
constexpr int VIDEO_IO_BUFFER = 32768;
// Frame slots: the queue, the frame shown and the one being converted.
constexpr int VIDEO_SLOTS = PLAT_VIDEO_QUEUE_FRAMES + 2;
// The converter stores whole vectors of pixels: a row may be written up to
// the next multiple of this many bytes, and the last one beyond the frame, so
// slot rows are this far apart at least and each slot ends with one spare row.
constexpr int VIDEO_ROW_ALIGN = 64;
// Sound parameters outside these ranges are damaged data.
constexpr int VIDEO_MIN_SOUND_RATE = 1000;
constexpr int VIDEO_MAX_SOUND_RATE = 384000;
constexpr int VIDEO_MAX_SOUND_CHANNELS = 16;
// One sound frame of the decoder is resampled at most this many output frames at a time.
constexpr int VIDEO_MAX_RESAMPLED = 1 << 18;
// The feed's frames: stereo 16-bit.
constexpr size_t VIDEO_SOUND_FRAME_BYTES = 4;
constexpr size_t VIDEO_SOUND_RING_FRAMES = size_t(PLAT_AUDIO_RATE) * PLAT_VIDEO_SOUND_AHEAD_MS / 1000;
// A demuxer answering "again" this many times in a row has nothing more to give.
constexpr int VIDEO_MAX_RETRIES = 64;

std::atomic<PlatVideoClockFn> video_clock{nullptr};

// The engine's calls, given with the entry (the module links no engine code).
PlatVideoHost video_host{};

// What a picture converter was made for: the decoded frames' size and
// pixel format and the slots' size (the output is always BGRA).
struct VideoScaleKey {
    int width, height, format, outWidth, outHeight;
    bool operator==(const VideoScaleKey&) const = default;
};

// The picture converter of the last player closed, with what it was made
// for, kept for the next one: clips of a game share their size and pixel
// format, so setting one up is paid once rather than per clip.
std::mutex video_spareLock;
SwsContext* video_spareScale = nullptr;
VideoScaleKey video_spareScaleKey{};

SwsContext* Video_TakeSpareScale(VideoScaleKey* key) {
    std::lock_guard<std::mutex> guard(video_spareLock);
    SwsContext* scale = video_spareScale;
    *key = video_spareScaleKey;
    video_spareScale = nullptr;
    return scale;
}

void Video_KeepSpareScale(SwsContext* scale, const VideoScaleKey& key) {
    if (scale == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(video_spareLock);
        if (video_spareScale == nullptr) {
            video_spareScale = scale;
            video_spareScaleKey = key;
            return;
        }
    }
    sws_freeContext(scale);
}

// Blocks a closed player left (its frame slots, its sound ring), kept for
// the next player that needs blocks of the same size; they come back zeroed,
// as new ones do. Each block stays an allocation of its own. Blocks larger
// than VIDEO_SPARE_MAX_BYTES (frames of large clips) are freed at once
// rather than held after their player.
constexpr size_t VIDEO_SPARE_MAX_BYTES = size_t(4) << 20;
struct VideoSpareBlocks {
    void* blocks[VIDEO_SLOTS];
    int count;
    size_t bytes;
};
VideoSpareBlocks video_spareSlots{};  // under video_spareLock
VideoSpareBlocks video_spareRing{};

// A zeroed block of `bytes`; spares of another size are let go.
void* Video_TakeBlock(VideoSpareBlocks* spare, size_t bytes) {
    void* block = nullptr;
    VideoSpareBlocks other{};
    {
        std::lock_guard<std::mutex> guard(video_spareLock);
        if (spare->count > 0 && spare->bytes == bytes) {
            block = spare->blocks[--spare->count];
        } else if (spare->count > 0) {
            other = *spare;
            spare->count = 0;
        }
    }
    for (int i = 0; i < other.count; i++) {
        std::free(other.blocks[i]);
    }
    if (block == nullptr) {
        return std::calloc(1, bytes);
    }
    std::memset(block, 0, bytes);
    return block;
}

void Video_KeepBlock(VideoSpareBlocks* spare, void* block, size_t bytes) {
    if (block == nullptr) {
        return;
    }
    if (bytes <= VIDEO_SPARE_MAX_BYTES) {
        std::lock_guard<std::mutex> guard(video_spareLock);
        if (spare->count == 0) {
            spare->bytes = bytes;
        }
        if (spare->bytes == bytes && spare->count < VIDEO_SLOTS) {
            spare->blocks[spare->count++] = block;
            return;
        }
    }
    std::free(block);
}

uint32_t Video_SteadyMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t Video_Now() {
    PlatVideoClockFn clock = video_clock.load();
    return clock != nullptr ? clock() : Video_SteadyMs();
}

// a is at or after b on a wrapping millisecond clock.
bool Video_Reached(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 0; }

}  // namespace

struct PlatVideoDecoder {
    PlatVideoReader reader;
    int readerOpen;
    int64_t position;
    AVIOContext* io;
    AVFormatContext* format;
    AVCodecContext* picture;
    AVCodecContext* sound;
    int pictureStream;
    int soundStream;
    AVRational pictureTimeBase;
    SwsContext* scale;
    VideoScaleKey scaleKey;  // what `scale` converts
    SwrContext* resample;
    int resampleRate;
    int resampleFormat;
    AVChannelLayout resampleLayout;
    AVPacket* packet;
    AVFrame* frame;
    int16_t* soundScratch;
    int soundScratchFrames;
    PlatVideoInfo info;

    // Decoder thread only: timing of the frames.
    int64_t firstTimestamp;
    uint32_t lastDue;
    int haveLastDue;
    uint32_t intervalMs;

    // Shared with the decoder thread and the feed, under the lock.
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable settled;  // the decoder waits for a slot, or has ended
    std::condition_variable done;  // the decoder thread has left the player
    int decoding;  // a decoder thread works for the player
    std::atomic<bool> stop;
    int started;
    uint32_t startClock;
    uint32_t* slots[VIDEO_SLOTS];
    size_t slotBytes;
    int slotPitch;  // bytes a row
    uint32_t slotDue[VIDEO_SLOTS];
    int freeSlots[VIDEO_SLOTS];
    int freeCount;
    int queue[VIDEO_SLOTS];
    int queueHead;
    int queueCount;
    int current;       // slot of the newest frame due, -1 before the first
    int currentNew;    // not handed out yet
    uint32_t serial;
    uint32_t pictureEnd;  // ms: the end of the last frame decoded
    int decoderEnded;
    int decoderWaiting;  // for a free slot, since the last slot was freed
    int completeSent;
    int16_t* ring;     // sound for the feed
    size_t ringHead;   // frames
    size_t ringCount;
    uint32_t feedId;
    PlatVideoStats stats;
    std::atomic<uint32_t> refused;  // counted by the decoder thread outside the lock
    std::atomic<uint32_t> converters;  // likewise
};

namespace {

// --- Reading through the caller's reader ---------------------------------------

int Video_IoRead(void* opaque, uint8_t* buffer, int size) {
    PlatVideoDecoder* video = static_cast<PlatVideoDecoder*>(opaque);
    if (size <= 0) {
        return 0;
    }
    size_t got = video->reader.read(video->reader.user, buffer, static_cast<size_t>(size));
    if (got == 0 || got > static_cast<size_t>(size)) {
        return AVERROR_EOF;
    }
    video->position += static_cast<int64_t>(got);
    return static_cast<int>(got);
}

int64_t Video_IoSeek(void* opaque, int64_t offset, int whence) {
    PlatVideoDecoder* video = static_cast<PlatVideoDecoder*>(opaque);
    const int64_t size = video->reader.size;
    if (whence & AVSEEK_SIZE) {
        return size >= 0 ? size : AVERROR(ENOSYS);
    }
    whence &= ~AVSEEK_FORCE;
    int64_t target;
    if (whence == SEEK_SET) {
        target = offset;
    } else if (whence == SEEK_CUR) {
        target = video->position + offset;
    } else if (whence == SEEK_END && size >= 0) {
        target = size + offset;
    } else {
        return AVERROR(EINVAL);
    }
    // Positions outside the file are refused before the reader sees them.
    if (target < 0 || (size >= 0 && target > size) || video->reader.seek == nullptr ||
        video->reader.seek(video->reader.user, target) != 0) {
        return AVERROR(EINVAL);
    }
    video->position = target;
    return target;
}

// The AVI demuxer for a file whose first bytes are an AVI's RIFF form, else NULL (probe).
const AVInputFormat* Video_NamedFormat(const uint8_t* head, size_t size) {
    if (size < VIDEO_RIFF_HEADER || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0) {
        return nullptr;
    }
    return av_find_input_format("avi");
}

// Containers that name further files (play lists, references) get none.
int Video_RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// The libraries' long loops give up when the player is being stopped.
int Video_Interrupted(void* opaque) { return static_cast<PlatVideoDecoder*>(opaque)->stop.load() ? 1 : 0; }

void Video_Error(char* error, size_t size, const char* text) {
    if (error != nullptr && size > 0) {
        std::snprintf(error, size, "%s", text);
    }
}

// --- Decoders ---------------------------------------------------------------------

AVCodecContext* Video_OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) {
        return nullptr;
    }
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    // The player is already a thread of its own; one is frugal and repeatable.
    context->thread_count = 1;
    context->max_pixels = int64_t(PLAT_VIDEO_MAX_SIDE) * PLAT_VIDEO_MAX_SIDE;
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

double Video_Seconds(AVRational rate) {
    return rate.num > 0 && rate.den > 0 ? double(rate.num) / double(rate.den) : 0.0;
}

// The stream's declared frame interval in ms (1/30 s when it declares none), within 1 ms .. the largest gap.
uint32_t Video_IntervalMs(const AVStream* stream) {
    double fps = Video_Seconds(stream->avg_frame_rate);
    if (!(fps > 0.0)) {
        fps = Video_Seconds(stream->r_frame_rate);
    }
    double ms = fps > 0.0 ? 1000.0 / fps : 1000.0 / 30.0;
    if (!(ms >= 1.0)) {
        return 1;
    }
    return ms > double(PLAT_VIDEO_MAX_FRAME_GAP_MS) ? PLAT_VIDEO_MAX_FRAME_GAP_MS : static_cast<uint32_t>(ms);
}

// True when every stream has a codec and the container's headers give each
// picture stream its size and each sound stream its rate and channels.
bool Video_HeadersSuffice(const AVFormatContext* format) {
    if (format->nb_streams == 0) {
        return false;
    }
    for (unsigned i = 0; i < format->nb_streams; i++) {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        if (parameters->codec_id == AV_CODEC_ID_NONE) {
            return false;
        }
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && (parameters->width <= 0 || parameters->height <= 0)) {
            return false;
        }
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO &&
            (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0)) {
            return false;
        }
    }
    return true;
}

// Seconds as the container declares them, else the picture stream's
// declared length in its time base; 0 when neither is known.
double Video_Duration(const AVFormatContext* format, int pictureStream) {
    if (format->duration > 0) {
        return double(format->duration) / AV_TIME_BASE;
    }
    if (pictureStream >= 0) {
        const AVStream* stream = format->streams[pictureStream];
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
            const double seconds = double(stream->duration) * Video_Seconds(stream->time_base);
            return seconds > 0.0 ? seconds : 0.0;
        }
    }
    return 0.0;
}

/*
Video_DueTime: a frame's time on the player's clock, from its timestamp
relative to the first frame's, held within the previous frame's time and
the largest gap after it; a frame without a timestamp follows the previous
one by the declared interval.
*/
uint32_t Video_DueTime(PlatVideoDecoder* video, int64_t timestamp) {
    double ms;
    if (timestamp == AV_NOPTS_VALUE) {
        ms = video->haveLastDue ? double(video->lastDue) + video->intervalMs : 0.0;
    } else {
        if (video->firstTimestamp == AV_NOPTS_VALUE) {
            video->firstTimestamp = timestamp;
        }
        // In doubles: damaged timestamps may be anywhere in 64 bits.
        ms = (double(timestamp) - double(video->firstTimestamp)) * Video_Seconds(video->pictureTimeBase) * 1000.0;
    }
    const double low = video->haveLastDue ? double(video->lastDue) : 0.0;
    const double high = low + double(video->haveLastDue ? PLAT_VIDEO_MAX_FRAME_GAP_MS : 0);
    if (!(ms >= low)) {
        ms = low;  // also NaN
    }
    if (ms > high) {
        ms = high;
    }
    video->lastDue = static_cast<uint32_t>(ms);
    video->haveLastDue = 1;
    return video->lastDue;
}

// A free slot for the next frame; -1 when the player is being stopped. A
// caller settling is woken with the lock released, so that it need not wait
// for the lock on waking.
int Video_AcquireSlot(PlatVideoDecoder* video) {
    std::unique_lock<std::mutex> guard(video->lock);
    while (video->freeCount == 0 && !video->stop.load()) {
        if (!video->decoderWaiting) {
            video->decoderWaiting = 1;
            guard.unlock();
            video->settled.notify_all();
            guard.lock();
            continue;  // the caller may have freed slots meanwhile
        }
        video->wake.wait_for(guard, std::chrono::milliseconds(20));
    }
    if (video->stop.load()) {
        return -1;
    }
    return video->freeSlots[--video->freeCount];
}

void Video_HandPicture(PlatVideoDecoder* video, const AVFrame* frame) {
    const int width = frame->width, height = frame->height;
    if (width <= 0 || height <= 0 || width > PLAT_VIDEO_MAX_SIDE || height > PLAT_VIDEO_MAX_SIDE ||
        frame->format < 0 || frame->data[0] == nullptr) {
        video->refused++;
        return;
    }
    // A converter is made again only when the frames' size or format
    // changes. The library's own cached set-up cannot tell: it compares the
    // settings the converter ended with, which it may have changed itself
    // (an odd width turns on full chroma), and so made a new converter for
    // every frame of such a clip.
    const VideoScaleKey key{width, height, frame->format, video->info.width, video->info.height};
    if (video->scale == nullptr) {
        video->scale = Video_TakeSpareScale(&video->scaleKey);
    }
    if (video->scale == nullptr || !(video->scaleKey == key)) {
        sws_freeContext(video->scale);
        video->scale = sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), video->info.width,
                                      video->info.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        video->scaleKey = key;
        video->converters++;
    }
    if (video->scale == nullptr) {
        video->refused++;
        return;
    }
    int slot = Video_AcquireSlot(video);
    if (slot < 0) {
        return;
    }
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(video->slots[slot]), nullptr, nullptr, nullptr};
    int strides[4] = {video->slotPitch, 0, 0, 0};
    sws_scale(video->scale, frame->data, frame->linesize, 0, height, planes, strides);
    uint32_t due = Video_DueTime(video, frame->best_effort_timestamp);
    std::lock_guard<std::mutex> guard(video->lock);
    video->slotDue[slot] = due;
    video->queue[(video->queueHead + video->queueCount) % VIDEO_SLOTS] = slot;
    video->queueCount++;
    video->pictureEnd = due + video->intervalMs;
    video->stats.framesDecoded++;
}

// The frame's channel layout, or the default one for its channel count when it names no order.
void Video_FrameLayout(const AVFrame* frame, AVChannelLayout* out) {
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(out, frame->ch_layout.nb_channels);
    } else {
        av_channel_layout_copy(out, &frame->ch_layout);
    }
}

bool Video_PrepareResampler(PlatVideoDecoder* video, const AVFrame* frame) {
    AVChannelLayout layout{};
    Video_FrameLayout(frame, &layout);
    if (video->resample != nullptr && video->resampleRate == frame->sample_rate &&
        video->resampleFormat == frame->format && av_channel_layout_compare(&layout, &video->resampleLayout) == 0) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    swr_free(&video->resample);
    av_channel_layout_uninit(&video->resampleLayout);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&video->resample, &stereo, AV_SAMPLE_FMT_S16, PLAT_AUDIO_RATE, &layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(video->resample) < 0) {
        swr_free(&video->resample);
        av_channel_layout_uninit(&layout);
        return false;
    }
    video->resampleRate = frame->sample_rate;
    video->resampleFormat = frame->format;
    video->resampleLayout = layout;
    return true;
}

// Sound frames go into the feed's ring; without a feed, or with the ring full, they are only counted.
void Video_HandSound(PlatVideoDecoder* video, const AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    if (frame->sample_rate < VIDEO_MIN_SOUND_RATE || frame->sample_rate > VIDEO_MAX_SOUND_RATE || channels < 1 ||
        channels > VIDEO_MAX_SOUND_CHANNELS || frame->format < 0 || frame->nb_samples <= 0 ||
        !Video_PrepareResampler(video, frame)) {
        video->refused++;
        return;
    }
    int capacity = swr_get_out_samples(video->resample, frame->nb_samples);
    if (capacity <= 0) {
        return;
    }
    capacity = capacity > VIDEO_MAX_RESAMPLED ? VIDEO_MAX_RESAMPLED : capacity;
    if (capacity > video->soundScratchFrames) {
        int16_t* grown = static_cast<int16_t*>(av_realloc(video->soundScratch, size_t(capacity) * VIDEO_SOUND_FRAME_BYTES));
        if (grown == nullptr) {
            return;
        }
        video->soundScratch = grown;
        video->soundScratchFrames = capacity;
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(video->soundScratch);
    int made = swr_convert(video->resample, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                           frame->nb_samples);
    if (made <= 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(video->lock);
    video->stats.soundFrames += uint64_t(made);
    if (video->feedId == 0 || video->ring == nullptr) {
        return;
    }
    size_t room = VIDEO_SOUND_RING_FRAMES - video->ringCount;
    size_t take = size_t(made) < room ? size_t(made) : room;
    video->stats.soundDropped += uint64_t(size_t(made) - take);
    // At most two runs: up to the ring's end, then from its start.
    const size_t at = (video->ringHead + video->ringCount) % VIDEO_SOUND_RING_FRAMES;
    const size_t first = take < VIDEO_SOUND_RING_FRAMES - at ? take : VIDEO_SOUND_RING_FRAMES - at;
    std::memcpy(video->ring + at * 2, video->soundScratch, first * VIDEO_SOUND_FRAME_BYTES);
    std::memcpy(video->ring, video->soundScratch + first * 2, (take - first) * VIDEO_SOUND_FRAME_BYTES);
    video->ringCount += take;
}

// Sends one packet (NULL: the end) and hands on every frame the decoder gives back.
void Video_Decode(PlatVideoDecoder* video, AVCodecContext* context, const AVPacket* packet, bool picture) {
    int sent = avcodec_send_packet(context, packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
        if (sent != AVERROR_EOF) {
            video->refused++;
        }
        return;
    }
    for (;;) {
        int got = avcodec_receive_frame(context, video->frame);
        if (got < 0) {
            if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) {
                video->refused++;
            }
            break;
        }
        if (picture) {
            Video_HandPicture(video, video->frame);
        } else {
            Video_HandSound(video, video->frame);
        }
        av_frame_unref(video->frame);
        if (video->stop.load()) {
            break;
        }
    }
}

/*
Video_DecoderMain: packets in file order to their decoders until the end
of the file, a read error or a stop; then the decoders give what they
held back, and the player learns that decoding has ended.
*/
void Video_DecoderMain(PlatVideoDecoder* video) {
    int retries = 0;
    while (!video->stop.load()) {
        int read = av_read_frame(video->format, video->packet);
        if (read == AVERROR(EAGAIN) && ++retries < VIDEO_MAX_RETRIES) {
            continue;
        }
        if (read < 0) {
            break;
        }
        retries = 0;
        if (video->packet->stream_index == video->pictureStream && video->picture != nullptr) {
            Video_Decode(video, video->picture, video->packet, true);
        } else if (video->packet->stream_index == video->soundStream && video->sound != nullptr) {
            Video_Decode(video, video->sound, video->packet, false);
        }
        av_packet_unref(video->packet);
    }
    if (!video->stop.load()) {
        if (video->picture != nullptr) {
            Video_Decode(video, video->picture, nullptr, true);
        }
        if (video->sound != nullptr) {
            Video_Decode(video, video->sound, nullptr, false);
        }
    }
    {
        std::lock_guard<std::mutex> guard(video->lock);
        video->decoderEnded = 1;
        video->stats.decoderEnded = 1;
    }
    video->settled.notify_all();
}

// Decoder threads outlive their players: one that has left a player waits
// for the next player's run instead of ending, so that a thread is started
// only when every one is busy. The pool is never destroyed (its threads
// wait in it until the process ends).
struct VideoWorkers {
    std::mutex lock;
    std::condition_variable work;
    PlatVideoDecoder* jobs[64];
    int jobCount;
    int idle;
};

VideoWorkers& Video_Workers() {
    static VideoWorkers* workers = new VideoWorkers();
    return *workers;
}

// One player's decoding; the player learns under its lock that the thread
// has left it, and the thread touches it no more.
void Video_Work(PlatVideoDecoder* video) {
    Video_DecoderMain(video);
    std::lock_guard<std::mutex> guard(video->lock);
    video->decoding = 0;
    video->done.notify_all();
}

void Video_WorkerMain(PlatVideoDecoder* first) {
    VideoWorkers& workers = Video_Workers();
    Video_Work(first);
    for (;;) {
        PlatVideoDecoder* video;
        {
            std::unique_lock<std::mutex> guard(workers.lock);
            workers.idle++;
            workers.work.wait(guard, [&workers] { return workers.jobCount > 0; });
            video = workers.jobs[--workers.jobCount];
        }
        Video_Work(video);
    }
}

// Hands the player to a waiting decoder thread, or starts one.
void Video_StartDecoder(PlatVideoDecoder* video) {
    VideoWorkers& workers = Video_Workers();
    {
        std::lock_guard<std::mutex> guard(workers.lock);
        if (workers.idle > 0 && workers.jobCount < int(sizeof(workers.jobs) / sizeof(workers.jobs[0]))) {
            workers.idle--;
            workers.jobs[workers.jobCount++] = video;
            workers.work.notify_one();
            return;
        }
    }
    std::thread(Video_WorkerMain, video).detach();
}

// The feed's producer side: what the ring holds, oldest first.
size_t Video_FeedPull(void* user, void* buffer, size_t bytes) {
    PlatVideoDecoder* video = static_cast<PlatVideoDecoder*>(user);
    std::lock_guard<std::mutex> guard(video->lock);
    size_t frames = bytes / VIDEO_SOUND_FRAME_BYTES;
    frames = frames < video->ringCount ? frames : video->ringCount;
    // At most two runs: up to the ring's end, then from its start.
    int16_t* out = static_cast<int16_t*>(buffer);
    const size_t toEnd = VIDEO_SOUND_RING_FRAMES - video->ringHead;
    const size_t first = frames < toEnd ? frames : toEnd;
    std::memcpy(out, video->ring + video->ringHead * 2, first * VIDEO_SOUND_FRAME_BYTES);
    std::memcpy(out + first * 2, video->ring, (frames - first) * VIDEO_SOUND_FRAME_BYTES);
    video->ringHead = (video->ringHead + frames) % VIDEO_SOUND_RING_FRAMES;
    video->ringCount -= frames;
    return frames * VIDEO_SOUND_FRAME_BYTES;
}

/*
Video_AdvanceLocked: frames that fell due leave the queue; the newest
becomes the current frame, and any it replaced before it was handed out
counts as skipped. True when slots were freed: the caller wakes the decoder
once it has released the lock (Video_WakeDecoder), so that the decoder does
not wake only to wait for the lock.
*/
bool Video_AdvanceLocked(PlatVideoDecoder* video, uint32_t now) {
    bool freed = false;
    while (video->queueCount > 0) {
        int slot = video->queue[video->queueHead];
        if (!Video_Reached(now, video->slotDue[slot])) {
            break;
        }
        video->queueHead = (video->queueHead + 1) % VIDEO_SLOTS;
        video->queueCount--;
        if (video->current >= 0) {
            if (video->currentNew) {
                video->stats.framesSkipped++;
            }
            video->freeSlots[video->freeCount++] = video->current;
            freed = true;
        }
        video->current = slot;
        video->currentNew = 1;
    }
    if (freed) {
        video->decoderWaiting = 0;
    }
    return freed;
}

void Video_WakeDecoder(PlatVideoDecoder* video, bool freed) {
    if (freed) {
        video->wake.notify_all();
    }
}

uint32_t VideoDecoder_GetTime(PlatVideoDecoder* video);

// Brings the queue up to the player's clock and runs `then` under the same
// lock; the decoder is woken after the lock is released.
template <typename Then>
int Video_AdvanceThen(PlatVideoDecoder* video, Then then) {
    const uint32_t now = VideoDecoder_GetTime(video);
    bool freed;
    int result;
    {
        std::lock_guard<std::mutex> guard(video->lock);
        freed = Video_AdvanceLocked(video, now);
        result = then(now);
    }
    Video_WakeDecoder(video, freed);
    return result;
}

// Frees what VideoDecoder_Open made (also after a failed open).
void Video_CloseStreams(PlatVideoDecoder* video) {
    avcodec_free_context(&video->picture);
    avcodec_free_context(&video->sound);
    if (video->format != nullptr) {
        avformat_close_input(&video->format);
    }
    if (video->io != nullptr) {
        av_freep(&video->io->buffer);
        avio_context_free(&video->io);
    }
    Video_KeepSpareScale(video->scale, video->scaleKey);
    video->scale = nullptr;
    swr_free(&video->resample);
    av_channel_layout_uninit(&video->resampleLayout);
    av_packet_free(&video->packet);
    av_frame_free(&video->frame);
    av_freep(&video->soundScratch);
    video->soundScratchFrames = 0;
    for (uint32_t*& slot : video->slots) {
        Video_KeepBlock(&video_spareSlots, slot, video->slotBytes);
        slot = nullptr;
    }
    Video_KeepBlock(&video_spareRing, video->ring, VIDEO_SOUND_RING_FRAMES * VIDEO_SOUND_FRAME_BYTES);
    video->ring = nullptr;
    if (video->readerOpen && video->reader.close != nullptr) {
        video->reader.close(video->reader.user);
    }
    video->readerOpen = 0;
}

// --- Interface ----------------------------------------------------------------------

void VideoDecoder_SetClock(PlatVideoClockFn clock) { video_clock.store(clock); }

PlatVideoDecoder* VideoDecoder_Create() {
    // The libraries report damaged data on standard error; the player's
    // callers learn of failures through its results alone.
    av_log_set_level(AV_LOG_QUIET);
    PlatVideoDecoder* video = new (std::nothrow) PlatVideoDecoder();
    if (video == nullptr) {
        return nullptr;
    }
    video->pictureStream = -1;
    video->soundStream = -1;
    video->current = -1;
    video->firstTimestamp = AV_NOPTS_VALUE;
    video->stop.store(false);
    video->refused.store(0);
    video->converters.store(0);
    return video;
}

/*
VideoDecoder_Open: the container through the reader (whitelisted formats,
bounded probing, no nested files), the first picture stream whose frames
have a size within the limit and the first sound stream the decoders know,
the frame slots and, with a sound stream, the feed's ring.
*/
int VideoDecoder_Open(PlatVideoDecoder* video, PlatVideoReader reader, char* error, size_t errorSize) {
    if (video == nullptr || video->readerOpen || video->format != nullptr || reader.read == nullptr) {
        if (reader.close != nullptr) {
            reader.close(reader.user);
        }
        Video_Error(error, errorSize, video == nullptr ? "no player" : "the player already holds a file");
        return 0;
    }
    video->reader = reader;
    video->readerOpen = 1;
    video->position = 0;
    // The container's kind from its first bytes, read before the libraries
    // read anything; the reader is set back to the start (without a seek, the
    // file is probed).
    const AVInputFormat* named = nullptr;
    if (reader.seek != nullptr) {
        uint8_t head[VIDEO_RIFF_HEADER];
        size_t got = reader.read(reader.user, head, sizeof(head));
        if (reader.seek(reader.user, 0) != 0) {
            Video_CloseStreams(video);
            Video_Error(error, errorSize, "the file cannot be read");
            return 0;
        }
        named = Video_NamedFormat(head, got <= sizeof(head) ? got : 0);
    }
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(VIDEO_IO_BUFFER));
    video->io = buffer != nullptr ? avio_alloc_context(buffer, VIDEO_IO_BUFFER, 0, video, Video_IoRead, nullptr,
                                                       reader.seek != nullptr ? Video_IoSeek : nullptr)
                                  : nullptr;
    video->format = avformat_alloc_context();
    video->packet = av_packet_alloc();
    video->frame = av_frame_alloc();
    if (video->io == nullptr || video->format == nullptr || video->packet == nullptr || video->frame == nullptr) {
        if (video->io == nullptr) {
            av_free(buffer);
        }
        Video_CloseStreams(video);
        Video_Error(error, errorSize, "out of memory");
        return 0;
    }
    video->format->pb = video->io;
    video->format->probesize = PLAT_VIDEO_PROBE_BYTES;
    video->format->max_analyze_duration = PLAT_VIDEO_PROBE_MICROSECONDS;
    video->format->interrupt_callback.callback = Video_Interrupted;
    video->format->interrupt_callback.opaque = video;
    video->format->io_open = Video_RefuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", VIDEO_FORMATS, 0);
    int opened = avformat_open_input(&video->format, nullptr, named, &options);
    av_dict_free(&options);
    if (opened < 0) {
        video->format = nullptr;  // freed by the failed open
        Video_CloseStreams(video);
        Video_Error(error, errorSize, "not a video container the player reads");
        return 0;
    }
    // An AVI's stream headers already give what the player takes from a
    // stream (the codec, a picture's size, a sound's rate and channels; the
    // frames bring their pixel and sample formats with them), so the
    // libraries' read-ahead, which opens a decoder of its own for each stream
    // and decodes the first frames with it, is left out for such a file.
    if (!(named != nullptr && Video_HeadersSuffice(video->format)) &&
        avformat_find_stream_info(video->format, nullptr) < 0) {
        Video_CloseStreams(video);
        Video_Error(error, errorSize, "the streams cannot be read");
        return 0;
    }
    for (unsigned i = 0; i < video->format->nb_streams; i++) {
        AVStream* stream = video->format->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && video->picture == nullptr &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && parameters->width > 0 &&
            parameters->height > 0 && parameters->width <= PLAT_VIDEO_MAX_SIDE &&
            parameters->height <= PLAT_VIDEO_MAX_SIDE) {
            video->picture = Video_OpenDecoder(stream);
            if (video->picture != nullptr) {
                video->pictureStream = int(i);
                video->pictureTimeBase = stream->time_base;
                video->info.width = parameters->width;
                video->info.height = parameters->height;
                video->intervalMs = Video_IntervalMs(stream);
                video->info.frameInterval = video->intervalMs / 1000.0;
            }
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && video->sound == nullptr) {
            video->sound = Video_OpenDecoder(stream);
            video->soundStream = video->sound != nullptr ? int(i) : -1;
        }
    }
    if (video->picture == nullptr && video->sound == nullptr) {
        Video_CloseStreams(video);
        Video_Error(error, errorSize, "no stream the decoders know");
        return 0;
    }
    video->info.hasPicture = video->picture != nullptr ? 1 : 0;
    video->info.hasSound = video->sound != nullptr ? 1 : 0;
    video->info.duration = Video_Duration(video->format, video->pictureStream);
    if (video->picture != nullptr) {
        video->slotPitch = (video->info.width * 4 + VIDEO_ROW_ALIGN - 1) / VIDEO_ROW_ALIGN * VIDEO_ROW_ALIGN;
        video->slotBytes = size_t(video->slotPitch) * (size_t(video->info.height) + 1);
        for (int i = 0; i < VIDEO_SLOTS; i++) {
            video->slots[i] = static_cast<uint32_t*>(Video_TakeBlock(&video_spareSlots, video->slotBytes));
            if (video->slots[i] == nullptr) {
                Video_CloseStreams(video);
                Video_Error(error, errorSize, "out of memory");
                return 0;
            }
            video->freeSlots[i] = i;
        }
        video->freeCount = VIDEO_SLOTS;
    }
    return 1;
}

int VideoDecoder_GetInfo(PlatVideoDecoder* video, PlatVideoInfo* out) {
    if (video == nullptr || !video->readerOpen) {
        std::memset(out, 0, sizeof(*out));
        return 0;
    }
    *out = video->info;
    return 1;
}

/*
VideoDecoder_Run: the clock starts now; with a sound stream and an audio
output the feed opens with its ring; the decoder thread starts.
*/
int VideoDecoder_Run(PlatVideoDecoder* video) {
    if (video == nullptr || !video->readerOpen) {
        return 0;
    }
    if (video->started) {
        return 1;
    }
    if (video->sound != nullptr && video_host.audioIsOpen()) {
        video->ring = static_cast<int16_t*>(
            Video_TakeBlock(&video_spareRing, VIDEO_SOUND_RING_FRAMES * VIDEO_SOUND_FRAME_BYTES));
        if (video->ring != nullptr) {
            video->feedId = video_host.audioFeedOpen(PlatAudioFeed{video, Video_FeedPull});
        }
    }
    video->startClock = Video_Now();
    video->started = 1;
    video->decoding = 1;
    Video_StartDecoder(video);
    return 1;
}

// The completion event once the decoder has ended and the clock passed the end of the picture and the sound.
int Video_EventLocked(PlatVideoDecoder* video, uint32_t now) {
    if (!video->decoderEnded || video->completeSent) {
        return PLAT_VIDEO_EVENT_NONE;
    }
    // The sound decoded lasts this long at the mixer's rate.
    const uint64_t soundMs = video->stats.soundFrames * 1000 / PLAT_AUDIO_RATE;
    const uint32_t soundEnd = soundMs > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<uint32_t>(soundMs);
    const uint32_t end = Video_Reached(video->pictureEnd, soundEnd) ? video->pictureEnd : soundEnd;
    if (!Video_Reached(now, end)) {
        return PLAT_VIDEO_EVENT_NONE;
    }
    video->completeSent = 1;
    return PLAT_VIDEO_EVENT_COMPLETE;
}

// The current frame when it has not been handed out yet.
int Video_TakeFrameLocked(PlatVideoDecoder* video, PlatVideoFrame* out) {
    if (video->current < 0 || !video->currentNew) {
        return 0;
    }
    video->currentNew = 0;
    video->stats.framesShown++;
    out->pixels = video->slots[video->current];
    out->width = video->info.width;
    out->height = video->info.height;
    out->pitch = video->slotPitch;
    out->time = video->slotDue[video->current];
    out->serial = ++video->serial;
    return 1;
}

int VideoDecoder_GetEvent(PlatVideoDecoder* video) {
    if (video == nullptr || !video->started) {
        return PLAT_VIDEO_EVENT_NONE;
    }
    return Video_AdvanceThen(video, [video](uint32_t now) { return Video_EventLocked(video, now); });
}

int VideoDecoder_TakeFrame(PlatVideoDecoder* video, PlatVideoFrame* out) {
    if (video == nullptr || !video->started || video->picture == nullptr) {
        return 0;
    }
    return Video_AdvanceThen(video, [video, out](uint32_t) { return Video_TakeFrameLocked(video, out); });
}

void VideoDecoder_Stop(PlatVideoDecoder* video) {
    if (video == nullptr) {
        return;
    }
    video->stop.store(true);
    video->wake.notify_all();
    {
        std::unique_lock<std::mutex> guard(video->lock);
        video->done.wait(guard, [video] { return video->decoding == 0; });
    }
    // After the close the feed pulls no more, so the ring may go.
    video_host.audioFeedClose(video->feedId);
    video->feedId = 0;
}

void VideoDecoder_Destroy(PlatVideoDecoder* video) {
    if (video == nullptr) {
        return;
    }
    VideoDecoder_Stop(video);
    Video_CloseStreams(video);
    delete video;
}

void VideoDecoder_GetStats(PlatVideoDecoder* video, PlatVideoStats* out) {
    if (video == nullptr) {
        std::memset(out, 0, sizeof(*out));
        return;
    }
    std::lock_guard<std::mutex> guard(video->lock);
    *out = video->stats;
    out->packetsRefused = video->refused.load();
    out->convertersMade = video->converters.load();
}

int VideoDecoder_Settle(PlatVideoDecoder* video, uint32_t timeoutMs) {
    if (video == nullptr || !video->started) {
        return 0;
    }
    std::unique_lock<std::mutex> guard(video->lock);
    return video->settled.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                   [video] { return video->decoderWaiting != 0 || video->decoderEnded != 0; })
               ? 1
               : 0;
}

uint32_t VideoDecoder_GetTime(PlatVideoDecoder* video) {
    if (video == nullptr || !video->started) {
        return 0;
    }
    return Video_Now() - video->startClock;
}

// The table of the entry points, filled in the order of PlatVideoDecoderApi.
constexpr PlatVideoDecoderApi video_api = {
    PLAT_VIDEO_DECODER_VERSION,
    sizeof(PlatVideoDecoderApi),
    sizeof(PlatVideoInfo),
    sizeof(PlatVideoFrame),
    sizeof(PlatVideoStats),
    sizeof(PlatVideoReader),
    VideoDecoder_Create,
    VideoDecoder_Open,
    VideoDecoder_GetInfo,
    VideoDecoder_Run,
    VideoDecoder_GetEvent,
    VideoDecoder_TakeFrame,
    VideoDecoder_Stop,
    VideoDecoder_Destroy,
    VideoDecoder_GetStats,
    VideoDecoder_Settle,
    VideoDecoder_GetTime,
    VideoDecoder_SetClock,
};

}  // namespace

/*
PlatVideoDecoder_Entry: the module's one exported symbol. A host table of
another shape (or with a call missing) is refused: the decoder would call
through it from its threads.
*/
extern "C" __attribute__((visibility("default"))) const PlatVideoDecoderApi* PlatVideoDecoder_Entry(
    const PlatVideoHost* host) {
    if (host == nullptr || host->size != sizeof(PlatVideoHost) || host->audioIsOpen == nullptr ||
        host->audioFeedOpen == nullptr || host->audioFeedClose == nullptr) {
        return nullptr;
    }
    video_host = *host;
    return &video_api;
}
