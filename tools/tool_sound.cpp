// tessavoor-tool subcommands over the sound layer: makesound (RIFF PCM to a
// sample file), sounds (what a sound folder registers) and mix (plays
// samples on the loopback output and writes the mix as a RIFF file).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/hash.h"
#include "platform/audio.h"
#include "script/objectfile_load.h"
#include "sound/sound.h"
#include "sound/soundinst.h"
#include "core/objectfile.h"
#include "core/qtask.h"
#include "sound/microphone.h"
#include "sound/sounddef.h"
#include "sound/soundres.h"
#include "tools/tool.h"
#include "tools/tool_soundsys.h"

namespace {

// Frames mixed per simulation step: 44,100 Hz at 30 steps a second.
constexpr int TOOL_MIX_STEP_FRAMES = 1470;
// This is 18,000 steps. At 1470 stereo 16-bit frames each, the longest mix holds 105,840,000
// bytes, which still fits the 32-bit sizes of a RIFF header.
constexpr int TOOL_MIX_MAX_STEPS = 30 * 60 * 10;  // ten minutes

// Returns 1 when the file was opened and the data went out in one write, otherwise 0. The caller
// reports the error, since only it knows which subcommand is running.
int Tool_WriteFile(const char* path, const void* data, size_t size) {
    FileHandle* out = File_Open("w", path);
    if (out == nullptr) {
        return 0;
    }
    // A zero size skips the write and counts as a success, leaving a file with nothing in it.
    int ok = size == 0 || File_Write(out, data, size) == 1;
    File_Close(out);
    return ok;
}

// Restarts the sound layer on the loopback output.
bool Tool_StartLoopback() {
    // The order matters: the output is chosen while the layer is down, so that the start-up after
    // it opens the loopback. A true result has to be paired with Tool_StopLoopback.
    Sound_Shutdown();
    Sound_SetOutput(PLAT_AUDIO_LOOPBACK);
    Sound_Startup();
    if (!Sound_IsStarted()) {
        std::fprintf(stderr, "tessavoor-tool: the sound layer did not start on the loopback output\n");
        return false;
    }
    Sound_CreatePlayNodes();
    return true;
}

// Takes the layer down in the reverse order of its set-up: play nodes, then the samples of each
// folder, then the layer itself. Pass the same folder names that were loaded, and drop every
// pointer to a sample before the call.
void Tool_StopLoopback(const std::vector<std::string>& folders) {
    Sound_FreePlayNodes();
    for (const std::string& folder : folders) {
        SoundRes_FreeFolder(folder.c_str());
    }
    Sound_Shutdown();
}

// One row of the listing. The key is a copy, so that rows can be sorted, while the sample is
// borrowed from the sample table and is valid only until its folder is freed.
struct ToolSampleLine {
    std::string key;
    const SoundSampleData* sample;
};

// Callback for HashTable_ForEach. `user` must be the vector of ToolSampleLine that the caller
// passed in; the cast has no way to check it.
void Tool_CollectSample(HashTable* table, void* key, void* value, void* user) {
    static_cast<std::vector<ToolSampleLine>*>(user)->push_back(
        ToolSampleLine{static_cast<const char*>(key), static_cast<const SoundSampleData*>(value)});
}

// The same pattern for the ".SYN" lists, with a vector of key and count pairs behind `user`.
void Tool_CollectSyn(const char* key, int32_t count, void* user) {
    static_cast<std::vector<std::pair<std::string, int32_t>>*>(user)->emplace_back(key, count);
}

// Reads exactly three finite numbers with commas between them and nothing after the last. "1,2,3"
// passes; "1,2" fails at the second number because no comma follows it, and "1,2,3," fails at the
// third. On failure `out` keeps its old value.
bool Tool_ParseVector(const char* text, Vec3d* out) {
    char* end = nullptr;
    double v[3];
    const char* p = text;
    for (int i = 0; i < 3; i++) {
        v[i] = std::strtod(p, &end);
        // `end == p` means that strtod found no number at all. The finite test is needed because
        // strtod also accepts words such as "inf" and "nan".
        if (end == p || (i < 2 && *end != ',') || (i == 2 && *end != '\0') || !std::isfinite(v[i])) {
            return false;
        }
        p = end + 1;
    }
    *out = Vec3d{v[0], v[1], v[2]};
    return true;
}

// A RIFF WAVE file of stereo 16-bit frames at the output rate.
std::vector<uint8_t> Tool_RiffImage(const std::vector<int16_t>& frames) {
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
        // Bytes go out lowest first, as RIFF wants, whatever the byte order of the machine:
        // 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&out](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // Copies exactly four characters and leaves out the terminator, so `t` has to be at least four
    // characters long.
    auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    uint32_t dataBytes = uint32_t(frames.size() * 2);
    tag("RIFF");
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 8 + 16 for the format
    // chunk and 8 for the data chunk's header make 36, and the samples come on top.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    // The format chunk is 16 bytes: PCM (1), two channels, the rate, bytes per second, bytes per
    // frame and bits per sample. A frame is 2 channels of 2 bytes, hence the 4 in both the byte
    // rate and the frame size.
    u32(16);
    u16(1);
    u16(2);
    u32(PLAT_AUDIO_RATE);
    u32(PLAT_AUDIO_RATE * 4);
    u16(4);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (int16_t s : frames) u16(uint16_t(s));
    return out;
}

}  // namespace

/*
Tool_MakeSound: reads a RIFF PCM file (8 or 16 bits, mono or stereo) and
writes its samples behind a sample-file header.
*/
int Tool_MakeSound(int argc, char** argv) {
    if (argc != 2) {
        return Tool_UsageError("makesound");
    }
    size_t size = 0;
    void* data = File_Load(argv[0], &size);
    if (data == nullptr) {
        std::fprintf(stderr, "tessavoor-tool makesound: cannot read '%s'\n", argv[0]);
        return 1;
    }
    PlatWavInfo info{};
    const char* reason = nullptr;
    if (!Plat_WavParseMemory(data, size, &info, &reason)) {
        std::fprintf(stderr, "tessavoor-tool makesound: '%s': %s\n", argv[0], reason);
        File_Free(data);
        return 1;
    }
    // A frame is one sample for every channel: at 16 bits stereo it takes 4 bytes, so 400 bytes of
    // data make 100 frames. The division relies on the parser accepting only files with a usable
    // bit depth and channel count.
    uint64_t frames = info.dataBytes / uint64_t(info.bits / 8 * info.channels);
    // The frame count is stored in 32 bits, so a larger one is refused here before the cast below
    // could cut it.
    if (frames > 0xFFFFFFFFu) {
        std::fprintf(stderr, "tessavoor-tool makesound: '%s': too long for a sample file\n", argv[0]);
        File_Free(data);
        return 1;
    }
    SoundKzsfHeader header{1, int16_t(info.bits), int16_t(info.channels), uint32_t(info.rate), uint32_t(frames)};
    // The vector starts at the header's size, the header is written into that space, and the
    // samples are appended behind it byte for byte without conversion.
    std::vector<uint8_t> out(SOUND_KZSF_HEADER);
    SoundKzsf_WriteHeader(out.data(), header);
    const uint8_t* pcm = static_cast<const uint8_t*>(data) + info.dataOffset;
    out.insert(out.end(), pcm, pcm + info.dataBytes);
    // `pcm` points into this buffer, so it can be freed only once the samples have been copied.
    File_Free(data);
    if (!Tool_WriteFile(argv[1], out.data(), out.size())) {
        std::fprintf(stderr, "tessavoor-tool makesound: cannot write '%s'\n", argv[1]);
        return 1;
    }
    std::printf("sample %d %d %d %u\n", info.bits, info.channels, info.rate, unsigned(frames));
    return 0;
}

/*
Tool_Sounds: loads a sound folder and prints each sample (sorted by key)
and each ".SYN" list.
*/
int Tool_Sounds(int argc, char** argv) {
    if (argc != 1) {
        return Tool_UsageError("sounds");
    }
    if (!Tool_StartLoopback()) {
        return 1;
    }
    SoundRes_LoadFolder(argv[0]);
    std::vector<ToolSampleLine> samples;
    HashTable_ForEach(Sound_GetSampleTable(), Tool_CollectSample, &samples);
    // A hash table gives no useful order, so sorting by key keeps the listing the same from run to
    // run.
    std::sort(samples.begin(), samples.end(), [](const ToolSampleLine& a, const ToolSampleLine& b) { return a.key < b.key; });
    for (const ToolSampleLine& line : samples) {
        const SoundSampleData* s = line.sample;
        // A sample with no rate of its own is listed with its play rate.
        uint32_t rate = s->rate != 0 ? s->rate : s->playRate;
        std::printf("sample %s %d %d %d %u %u %d\n", line.key.c_str(), s->kind, s->bits, s->channels, rate, s->count,
                    int(Sound_GetSampleLength(s) * 1000.0f));
    }
    std::vector<std::pair<std::string, int32_t>> syns;
    SoundSyn_ForEach(Tool_CollectSyn, &syns);
    std::sort(syns.begin(), syns.end());
    for (const auto& syn : syns) {
        std::printf("syn %s %d\n", syn.first.c_str(), syn.second);
    }
    // The rows still point at the folder's samples, so the folder is freed only after everything
    // has been printed.
    Tool_StopLoopback({argv[0]});
    return 0;
}

/*
Tool_Mix: plays samples on the loopback output step by step (refresh the
loops, update the instances, mix one step) and writes the mix. With an
object file the folders' sound systems are made in order, the objects are
loaded under a Level with a microphone at the listener, and the Level's
tree runs every step.
*/
int Tool_Mix(int argc, char** argv) {
    std::vector<std::string> folders;
    std::vector<std::string> plays;
    std::vector<std::pair<std::string, Vec3d>> loops;
    Vec3d listener{0, 0, 0};
    int steps = 30;
    const char* out = nullptr;
    const char* objects = nullptr;
    for (int i = 0; i < argc; i++) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--folder" && hasValue) {
            folders.emplace_back(argv[++i]);
        } else if (arg == "--objects" && hasValue) {
            objects = argv[++i];
        } else if (arg == "--play" && hasValue) {
            plays.emplace_back(argv[++i]);
        } else if (arg == "--loop" && hasValue) {
            std::string value = argv[++i];
            // The last '@' splits the value, so a name may contain one itself: "a@b@1,2,3" is the
            // sample "a@b" at 1,2,3.
            size_t at = value.rfind('@');
            Vec3d position{};
            if (at == std::string::npos || !Tool_ParseVector(value.c_str() + at + 1, &position)) {
                std::fprintf(stderr, "tessavoor-tool mix: --loop takes NAME@X,Y,Z, not '%s'\n", value.c_str());
                return 2;
            }
            loops.emplace_back(value.substr(0, at), position);
        } else if (arg == "--listener" && hasValue) {
            if (!Tool_ParseVector(argv[++i], &listener)) {
                std::fprintf(stderr, "tessavoor-tool mix: --listener takes X,Y,Z, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (arg == "--steps" && hasValue) {
            long n = 0;
            if (!Tool_ParseLong(argv[++i], 1, TOOL_MIX_MAX_STEPS, &n)) {
                std::fprintf(stderr, "tessavoor-tool mix: --steps takes 1..%d, not '%s'\n", TOOL_MIX_MAX_STEPS, argv[i]);
                return 2;
            }
            steps = int(n);
        } else if (out == nullptr && arg.rfind("--", 0) != 0) {
            out = argv[i];
        } else {
            // An unknown option, an option without its value or a second output path ends up here.
            // Clearing `out` turns each of them into the usage error below.
            out = nullptr;
            break;
        }
    }
    if (out == nullptr) {
        return Tool_UsageError("mix");
    }
    if (!Tool_StartLoopback()) {
        return 1;
    }
    for (const std::string& folder : folders) {
        SoundRes_LoadFolder(folder.c_str());
    }
    Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    Vec3d still{0, 0, 0};
    Sound_SetListener(&identity, &listener, &still);
    int result = 0;
    // The level stays null without --objects, and the later tests of it decide whether there is a
    // tree to run and to stop.
    ToolSoundSys objectSet{};
    if (objects != nullptr) {
        ToolSoundSys_Start(&objectSet);
        for (const std::string& folder : folders) {
            SoundSys_Create(objectSet.level, folder.c_str());
        }
        // A missing object file makes the exit code 1 but does not end the run: the microphone is
        // still made and the mix still written. The same goes for a missing sample below.
        if (!File_Exists(objects)) {
            std::fprintf(stderr, "Couldn't load object file: %s\n", objects);
            result = 1;
        } else {
            Task_LoadObjectFile(objects, objectSet.level, 0);
        }
        SoundSysMicrophone_Create(objectSet.level, nullptr, &listener, &identity, nullptr);
    }
    for (const std::string& name : plays) {
        if (Sound_FindSample(name.c_str()) == nullptr) {
            std::fprintf(stderr, "tessavoor-tool mix: no sample '%s'\n", name.c_str());
            result = 1;
        }
        Sound_PlaySample(nullptr, 0, name.c_str());
    }
    // Sized once and never grown, so each handle keeps its address for the whole run.
    std::vector<SoundHandle> handles(loops.size());
    for (size_t i = 0; i < loops.size(); i++) {
        SoundHandle_Open(loops[i].first.c_str(), &handles[i], SOUND_LOOPED | SOUND_3D);
        if (handles[i].sample == nullptr) {
            std::fprintf(stderr, "tessavoor-tool mix: no sample '%s'\n", loops[i].first.c_str());
            result = 1;
        }
        handles[i].params.position = loops[i].second;
        handles[i].params.minDistance = 1.0;
        handles[i].params.maxDistance = 100.0;
    }
    std::vector<int16_t> mix;
    mix.reserve(size_t(steps) * TOOL_MIX_STEP_FRAMES * 2);
    std::vector<int16_t> step(size_t(TOOL_MIX_STEP_FRAMES) * 2);
    // Each pass is a thirtieth of a second, so the default 30 steps give 44,100 frames, one second
    // of sound. The level runs before the update and the render, so that what its objects do in a
    // step comes before that step is mixed.
    for (int s = 0; s < steps; s++) {
        for (SoundHandle& handle : handles) {
            SoundHandle_Play(&handle);
        }
        if (objectSet.level != nullptr) {
            Task_SendEventNoArg(objectSet.level, QTASK_EVENT_RUN);
        }
        Sound_UpdateAll();
        Sound_Render(step.data(), TOOL_MIX_STEP_FRAMES);
        mix.insert(mix.end(), step.begin(), step.end());
    }
    double sum[2] = {0.0, 0.0};
    for (size_t i = 0; i < mix.size(); i++) {
        // Samples alternate between the two channels, so the lowest bit of the index picks the
        // channel. The sums are doubles because two full-scale squares (32768 squared, twice)
        // already pass the range of a 32-bit int.
        sum[i & 1] += double(mix[i]) * double(mix[i]);
    }
    size_t frames = mix.size() / 2;
    if (objectSet.level != nullptr) {
        if (ToolSoundSys_Errors() != 0) {
            result = 1;
        }
        // The level goes first, while the sound layer that its objects use is still up.
        ToolSoundSys_Stop(&objectSet);
    }
    Tool_StopLoopback(folders);
    std::vector<uint8_t> image = Tool_RiffImage(mix);
    if (!Tool_WriteFile(out, image.data(), image.size())) {
        std::fprintf(stderr, "tessavoor-tool mix: cannot write '%s'\n", out);
        return 1;
    }
    // Prints the root mean square of each channel: a channel that holds 1000 throughout gives
    // 1000.0. There is at least one step, so `frames` is not zero.
    std::printf("mix %zu %.1f %.1f\n", frames, std::sqrt(sum[0] / double(frames)), std::sqrt(sum[1] / double(frames)));
    return result;
}
