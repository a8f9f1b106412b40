// Fuzz entry: the sound-script writer on random definition trees. The input
// bytes build a tree of definitions (sounds, trigger-once sounds, graphs and
// nested groups with any names and finite values) under a system; the text
// written for it, run into a fresh system and written again, gives the same
// text, and the reloaded definitions hold the same names and values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_sound_support.h"
#include "fuzz_live.h"
#include "fuzz_seen.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
    // A finite float: any bit pattern, with the ones that are not finite read as 0.
    float Real() {
        uint32_t bits = uint32_t(Int());
        float v = 0.0f;
        std::memcpy(&v, &bits, sizeof(v));
        return std::isfinite(v) ? v : 0.0f;
    }
    // A name of up to 31 bytes, none of them 0.
    void Name(char* out) {
        int length = Byte() % SOUNDDEF_NAME_SIZE;
        int n = 0;
        for (int i = 0; i < length; i++) {
            uint8_t c = Byte();
            if (c != 0) out[n++] = char(c);
        }
        out[n] = '\0';
    }
};

// The fields every sample-playing record begins with: names, volume and falloff.
template <typename T>
void ReadHead(Reader& r, T& record) {
    r.Name(record.name);
    r.Name(record.sampleName);
    record.volumeA = r.Real();
    record.volumeB = record.pitchFactor = 1.0f;
    record.falloffBegin = r.Real();
    record.falloffEnd = r.Real();
}

// One definition under `parent` from the next bytes; groups nest up to depth 4.
void Build(Reader& r, QTask* parent, int depth) {
    const SoundSysTypes* types = SoundSys_GetTypes();
    switch (r.Byte() % 4) {
        case 0: {
            SoundDefSound record{};
            ReadHead(r, record);
            // A Falloff Begin that is written as 0 reads back as Falloff End x 0.02,
            // as the native and the editor store it.
            if (std::fabs(record.falloffBegin) < 0.5e-8f) {
                record.falloffBegin = record.falloffEnd * 0.02f;
            }
            record.volumeChannel = r.Int();
            record.pitchChannel = r.Int();
            record.soundChannel = r.Int();
            record.minPlayLength = r.Real();
            record.looped = r.Byte() & 1;
            SoundDefCreateData data{&record.base.header, 1};
            SoundDefSound* made = reinterpret_cast<SoundDefSound*>(Task_Create(types->sound, parent, &data));
            made->definitionPosition = Vec3d{r.Real(), r.Real(), r.Real()};
            break;
        }
        case 1: {
            SoundDefTriggerOnce record{};
            ReadHead(r, record);
            record.position = Vec3d{r.Real(), r.Real(), r.Real()};
            record.minPlayLength = r.Real();
            record.triggerChannel = r.Int();
            record.volumeChannel = r.Int();
            record.pitchChannel = r.Int();
            record.soundChannel = r.Int();
            record.looped = r.Byte() & 1;
            record.reversed = r.Byte() & 1;
            SoundDefCreateData data{&record.base.header, 1};
            Task_Create(types->triggerOnce, parent, &data);
            break;
        }
        case 2: {
            SoundDefGraph record{};
            ReadHead(r, record);
            record.position = Vec3d{r.Real(), r.Real(), r.Real()};
            record.volumeChannel = r.Int();
            record.pitchChannel = r.Int();
            record.soundChannel = r.Int();
            record.pitchOffsetChannel = r.Int();
            for (float& v : record.volumeEnvelope) v = r.Real();
            for (float& v : record.pitchEnvelope) v = r.Real();
            SoundDefCreateData data{&record.base.header, 1};
            Task_Create(types->graph, parent, &data);
            break;
        }
        default: {
            SoundDefGroup record{};
            r.Name(record.name);
            SoundDefCreateData data{&record.header, 1};
            QTask* group = Task_Create(types->group, parent, &data);
            int children = depth < 4 ? r.Byte() % 4 : 0;
            for (int i = 0; i < children && r.at < r.size; i++) {
                Build(r, group, depth + 1);
            }
            break;
        }
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzzsound::Start();
    QTask* root = nullptr;
    QTask* rootAgain = nullptr;
    try {
        QTask* system = fuzzsound::NewSystem(&root);
        Reader reader{data, size, 0};
        for (int i = 0; i < 64 && reader.at < reader.size; i++) {
            Build(reader, system, 1);
        }
        std::string written;
        SoundSys_WriteScript(system, &written);
        if (fuzzseen::SeenBefore(written)) {
            fuzzsound::Finish(root, rootAgain);
            return 0;  // a written script read back once before needs no second reading
        }
        QTask* again = fuzzsound::NewSystem(&rootAgain);
        fuzzsound::RunText(again, written, "written.qsc");
        fuzzsound::CheckTree(again);
        std::string rewritten;
        SoundSys_WriteScript(again, &rewritten);
        if (rewritten != written) {
            __builtin_trap();
        }
    } catch (const tv::FatalCaught&) {
        __builtin_trap();  // nothing here may end the program
    }
    fuzzsound::Finish(root, rootAgain);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
