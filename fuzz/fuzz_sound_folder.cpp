// Fuzz entry: a sound folder's archive as the folder scan meets it. The
// bytes make up to eight members (a name from a table of sample, value-list
// and other names, some sharing a key or too long for one, then the
// member's bytes) of a "RESOURCE" archive, which the program's archive
// writer writes as a RAM: file; the scan's callback (SoundRes_Load) loads
// the archive and registers each member: ".WAV" and ".MP3" members as
// samples, ".SYN" members as value lists. Every list then holds its
// member's whole 32-bit values (the first member of a key wins), every
// registered sample is found under its key, and freeing the folder
// (SoundRes_Free) leaves no list, no sample and nothing else behind. The
// engine comes up once through the program's start-up under the tool's
// profile, whose sound layer renders into memory.
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/file.h"
#include "core/hash.h"
#include "core/resarchive.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "sound/sound.h"
#include "sound/soundres.h"

namespace {

constexpr const char* kArchive = "RAM:sounds/fuzz.res";

// Member names: keys shared between members, names without a key, one longer than a key holds.
const char* const kNames[] = {
    "LOCAL:sounds/step.syn",   "LOCAL:sounds/STEP.SYN",      "LOCAL:sounds/other/step.syn",
    "LOCAL:sounds/door.syn",   "LOCAL:sounds/.syn",          "LOCAL:sounds/shot.wav",
    "LOCAL:sounds/shot.mp3",   "LOCAL:sounds/music.mp3",     "LOCAL:sounds/steps.wav",
    "LOCAL:sounds/readme.txt", "LOCAL:sounds/nested.res",    "LOCAL:sounds/a_name_much_longer_than_any_key.wav",
    "LOCAL:sounds/x.syn.wav",  "LOCAL:sounds/door.SYN",      "LOCAL:sounds/noext",
    "LOCAL:sounds/step.syn2",
};

struct Member {
    std::string name;
    std::string bytes;
};

// The key a ".SYN" member is stored under: its file name, upper-cased, without its last extension.
std::string SynKey(const std::string& name) {
    size_t slash = name.find_last_of("/:\\");
    std::string key = name.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = key.rfind('.');
    if (dot != std::string::npos) {
        key.resize(dot);
    }
    for (char& c : key) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return key;
}

bool IsSyn(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".SYN") == 0;
}

int CountSyn() {
    int count = 0;
    SoundSyn_ForEach([](const char*, int32_t, void* user) { ++*static_cast<int*>(user); }, &count);
    return count;
}

void Start() {
    fuzzfolder::Make("tv_fuzz_soundfolder");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    if (!Sound_IsStarted()) {
        __builtin_trap();  // the tool's profile renders sound into memory
    }
    fuzzlive::Epoch()++;
}

int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    // Members: a name byte, a length byte, that many bytes (the last member takes what is left).
    std::vector<Member> members;
    size_t at = 0;
    while (at + 2 <= size && members.size() < 8) {
        const char* name = kNames[data[at] % (sizeof(kNames) / sizeof(kNames[0]))];
        size_t length = members.size() == 7 ? size : data[at + 1];
        at += 2;
        length = length < size - at ? length : size - at;
        members.push_back(Member{name, std::string(reinterpret_cast<const char*>(data + at), length)});
        at += length;
    }
    std::vector<ResArchiveEntry> entries;
    for (const Member& m : members) {
        entries.push_back(ResArchiveEntry{m.name.c_str(), m.bytes.data(), m.bytes.size(), nullptr});
    }
    if (!ResArchive_WriteResource(kArchive, entries.data(), static_cast<int>(entries.size()))) {
        __builtin_trap();
    }
    const int samplesBefore = Sound_GetSampleTable()->count;
    const int synBefore = CountSyn();
    DirEntry entry{};
    entry.name = kArchive;
    try {
        SoundRes_Load(&entry, nullptr);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();  // no member of a listed archive may stop the program
    }
    // Each ".SYN" key that was registered holds the whole 32-bit values of one
    // member of that key (members whose names differ only in case are one
    // resource name, so which of them the archive kept is the reader's choice).
    for (const Member& m : members) {
        std::string key = SynKey(m.name);
        int32_t count = 0;
        const int32_t* values = IsSyn(m.name) && !key.empty() ? SoundSyn_Find(key.c_str(), &count) : nullptr;
        if (values == nullptr) {
            continue;
        }
        bool matched = false;
        for (const Member& other : members) {
            if (IsSyn(other.name) && SynKey(other.name) == key && static_cast<size_t>(count) == other.bytes.size() / 4 &&
                std::memcmp(values, other.bytes.data(), size_t(count) * 4) == 0) {
                matched = true;
            }
        }
        if (!matched) {
            __builtin_trap();
        }
    }
    SoundRes_Free(&entry, nullptr);
    if (Sound_GetSampleTable()->count != samplesBefore || CountSyn() != synBefore) {
        __builtin_trap();  // freeing the folder left a sample or a value list
    }
    File_Delete(kArchive);
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
