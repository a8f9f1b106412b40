// Sound files: folders and archives, the first sample of a key wins, ".SYN"
// lists, freeing a folder while it plays, and files that are refused.
#include <fstream>

#include "core/file.h"
#include "core/resarchive.h"
#include "sound_test.h"

namespace {

// The entries borrow pointers into the strings of members, which must stay alive until the write
// returns. The function returns void because ASSERT_EQ needs that, and a failure there leaves this
// helper but not the calling test.
void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<ResArchiveEntry> entries;
    for (const auto& m : members) {
        entries.push_back(ResArchiveEntry{m.first.c_str(), m.second.data(), m.second.size(), nullptr});
    }
    ASSERT_EQ(ResArchive_Write(RESARCHIVE_IRES, path.c_str(), entries.data(), int(entries.size())), 1);
}

}  // namespace

TEST_F(SoundTest, AFolderWithAnArchiveRegistersItsMembersAndFreesThemPlayingOrNot) {
    std::string first = tv::MakeKzsf(16, 2, 44100, 44100);
    // 44100 frames of 16-bit stereo take 44100 * 4 = 176400 bytes after the header.
    EXPECT_EQ(first.size(), size_t(SOUND_KZSF_HEADER + 176400));
    std::string syn(40, '\0');
    // Sets the low byte of ten little-endian 32-bit integers, giving the values 1 to 10 in 40
    // bytes.
    for (int i = 0; i < 10; i++) syn[size_t(i) * 4] = char(i + 1);
    std::filesystem::create_directories("snd");
    // The third member has the same key, "a", but is 8-bit mono with 100 frames. The channel and
    // frame counts checked below therefore show which of the two was kept.
    WriteArchive("LOCAL:snd/sounds.res", {{"LOCAL:snd/a.WAV", first},
                                         {"LOCAL:snd/a.SYN", syn},
                                         {"LOCAL:snd/other/a.WAV", tv::MakeKzsf(8, 1, 11025, 100)}});
    EXPECT_GT(SoundRes_LoadFolder("LOCAL:snd"), 0);
    SoundSampleData* a = Sound_FindSample("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, SOUND_KIND_PCM);
    EXPECT_EQ(a->channels, 2);
    // The count is in frames, not single values: a stereo second at 44100 Hz is 44100, not 88200.
    EXPECT_EQ(a->count, 44100u);
    EXPECT_FLOAT_EQ(Sound_GetSampleLength(a), 1.0f);
    int32_t count = 0;
    const int32_t* values = SoundSyn_Find("A", &count);
    ASSERT_EQ(count, 10);
    EXPECT_EQ(values[9], 10);
    EXPECT_EQ(SoundSyn_Find("a", &count), values) << "the name is upper-cased for the lookup";

    SoundHandle handle;
    SoundHandle_Open("a", &handle, SOUND_LOOPED);
    SoundHandle_Play(&handle);
    ASSERT_TRUE(SoundHandle_IsPlaying(&handle));
    // The folder is freed while the looped sound plays. Its node and voice have to go with it, or
    // they would go on reading sample data that no longer exists.
    SoundRes_FreeFolder("LOCAL:snd");
    EXPECT_EQ(Sound_GetPlayingNodes(), nullptr);
    EXPECT_EQ(Sound_GetActiveVoices(), nullptr);
    EXPECT_EQ(Sound_FindSample("a"), nullptr);
    EXPECT_EQ(SoundSyn_Find("A", &count), nullptr);
    // A failed lookup also resets the count, which still held 10 from the lookups before.
    EXPECT_EQ(count, 0);
}

// A loose file gets a sample record of the stream kind with no data pointer, and it is not entered
// as a resource. Its length still comes out as 44100 / 44100 = 1 s.
TEST_F(SoundTest, LooseFilesAreStreamedAndNeverLoaded) {
    tv::WriteWholeFile("snd/music.wav", tv::MakeRiff(1, 44100, 44100));
    SoundRes_LoadFolder("LOCAL:snd");
    SoundSampleData* music = Sound_FindSample("MUSIC");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->kind, SOUND_KIND_STREAM);
    EXPECT_EQ(music->data, nullptr);
    EXPECT_FALSE(Resource_Find("LOCAL:snd/music.wav", nullptr));
    EXPECT_FLOAT_EQ(Sound_GetSampleLength(music), 1.0f);

    SoundHandle handle;
    SoundHandle_Open("music", &handle, SOUND_LOOPED);
    SoundHandle_Play(&handle);
    ASSERT_TRUE(SoundHandle_IsPlaying(&handle));
    double total = 0.0;
    for (int i = 0; i < 40; i++) {  // 1.3 s: past the end, so the loop restarts
        total += tv::Rms(Render(1470), 0);
    }
    // The average level shows that real sound came out, which the playing flag alone would not
    // prove.
    EXPECT_GT(total / 40, 1000.0);
    EXPECT_TRUE(SoundHandle_IsPlaying(&handle));
    SoundRes_FreeFolder("LOCAL:snd");
    EXPECT_EQ(Sound_FindSample("MUSIC"), nullptr);
}

// Most rows damage one header field of a good file: the magic at byte 0, the kind at 4, the bits
// at 6, the channels at 8 or the rate at 12. A wrong magic or kind is refused silently; the other
// rows must give a warning that names the file.
TEST_F(SoundTest, RefusedFilesAreNotRegistered) {
    std::string good = tv::MakeKzsf(16, 1, 22050, 100);
    std::string wrongMagic = good;
    wrongMagic[0] = 'X';
    std::string wrongKind = good;
    wrongKind[4] = 2;
    // Two bytes less is one 16-bit mono frame missing, enough for the data to fall short of what
    // the header says.
    std::string shortData = good.substr(0, good.size() - 2);
    std::string bits12 = tv::MakeKzsf(16, 1, 22050, 100);
    bits12[6] = 12;
    std::string channels3 = good;
    channels3[8] = 3;
    std::string rate0 = good;
    std::memset(rate0.data() + 12, 0, 4);
    std::string rate1 = good;  // a rate of 1 Hz: a damaged header, and step lengths would overflow
    // 22050 is stored as 22 56 00 00 in hexadecimal, low byte first, so changing the first two
    // bytes to 1 and 0 leaves a rate of exactly 1.
    rate1[12] = 1;
    rate1[13] = 0;
    const struct {
        const char* name;
        std::string bytes;
        bool warned;
    } cases[] = {
        {"LOCAL:t/magic.wav", wrongMagic, false},
        {"LOCAL:t/kind.wav", wrongKind, false},
        {"LOCAL:t/short.wav", shortData, true},
        {"LOCAL:t/header.wav", good.substr(0, 12), true},
        {"LOCAL:t/bits.wav", bits12, true},
        {"LOCAL:t/channels.wav", channels3, true},
        {"LOCAL:t/rate.wav", rate0, true},
        {"LOCAL:t/rate1.wav", rate1, true},
        {"LOCAL:t/abcdefghijklmnopqrstuvwxyz0123456.wav", good, true},
        {"LOCAL:t/.wav", good, true},
        {"LOCAL:t/noframe.mp3", std::string(4000, 'x'), true},
    };
    for (const auto& c : cases) {
        // The count is taken anew for each row, so a warning from an earlier row cannot pass for
        // this one's.
        size_t before = reports().warnings.size();
        EXPECT_EQ(AddMember(c.name, c.bytes), nullptr) << c.name;
        EXPECT_EQ(reports().warnings.size() > before, c.warned) << c.name;
        // The second condition keeps back() away from an empty list when the expected warning did
        // not come.
        if (c.warned && reports().warnings.size() > before) {
            EXPECT_NE(reports().warnings.back().find(c.name), std::string::npos) << reports().warnings.back();
        }
    }
    EXPECT_EQ(Sound_GetSampleTable()->count, 0);
}

TEST_F(SoundTest, RefusedLooseFilesAreNotRegistered) {
    std::string riff = tv::MakeRiff(1, 22050, 1000);
    // A data chunk that says 12,000 bytes and holds 8,000: the file was cut short.
    std::string cutShort = tv::MakeRiff(1, 22050, 6000).substr(0, 44 + 8000);
    const struct {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"float.wav", tv::MakeRiff(1, 22050, 1000, 3)},
        {"cut.wav", riff.substr(0, 30)},
        {"nodata.wav", riff.substr(0, 36)},
        {"text.wav", "hello"},
        {"noframe.mp3", std::string(3000, '\0')},
        {"cutshort.wav", cutShort},
        {"rate1.wav", tv::MakeRiff(1, 1, 1000)},
        {"rate7999.wav", tv::MakeRiff(1, 7999, 1000)},
        {"rate192001.wav", tv::MakeRiff(1, 192001, 1000)},
    };
    for (const auto& c : cases) {
        // The files are written before the folder is loaded, so a single load meets them together
        // and must give exactly one warning per file.
        tv::WriteWholeFile(std::string("bad/") + c.file, c.bytes);
    }
    size_t before = reports().warnings.size();
    SoundRes_LoadFolder("LOCAL:bad");
    EXPECT_EQ(Sound_GetSampleTable()->count, 0);
    ASSERT_EQ(reports().warnings.size() - before, std::size(cases));
    for (const auto& c : cases) {
        bool named = false;
        // The new warnings are searched by name, so the result does not depend on the order in
        // which the folder is read.
        for (size_t i = before; i < reports().warnings.size(); i++) {
            named = named || reports().warnings[i].find(std::string("bad/") + c.file) != std::string::npos;
        }
        EXPECT_TRUE(named) << "no warning names " << c.file;
    }

    // The ends of the rate range are taken.
    tv::WriteWholeFile("good/low.wav", tv::MakeRiff(1, 8000, 100));
    tv::WriteWholeFile("good/high.wav", tv::MakeRiff(1, 192000, 100));
    SoundRes_LoadFolder("LOCAL:good");
    EXPECT_NE(Sound_FindSample("low"), nullptr);
    EXPECT_NE(Sound_FindSample("high"), nullptr);
}

// A handle finds its sample by name again when the old record has gone. That lets it survive a
// freed folder and pick up a new sample of the same name without being opened again.
TEST_F(SoundTest, AHandleOutlivesTheFolderOfItsSample) {
    tv::WriteWholeFile("lvl/theme.wav", tv::MakeRiff(1, 22050, 22050));
    SoundRes_LoadFolder("LOCAL:lvl");
    SoundHandle handle;
    SoundHandle_Open("theme", &handle, SOUND_LOOPED | SOUND_MUSIC);
    SoundHandle_Play(&handle);
    ASSERT_TRUE(SoundHandle_IsPlaying(&handle));

    // The level ends: its folder (and the sample record) is freed under the live handle.
    SoundRes_FreeFolder("LOCAL:lvl");
    EXPECT_EQ(Sound_GetPlayingNodes(), nullptr);
    // The handle is asked to play on several updates, as a game loop would do, and must stay
    // silent on each without touching the freed record.
    for (int step = 0; step < 3; step++) {
        SoundHandle_Play(&handle);
        Sound_UpdateAll();
        Render(1470);
    }
    EXPECT_FALSE(SoundHandle_IsPlaying(&handle));
    EXPECT_EQ(SoundHandle_GetSample(&handle), nullptr);
    EXPECT_EQ(Sound_GetPlayingNodes(), nullptr) << "nothing plays a freed sample";
    EXPECT_EQ(Sound_GetActiveVoices(), nullptr);

    // The next level registers the name again: the same handle plays the new sample.
    SoundRes_LoadFolder("LOCAL:lvl");
    SoundHandle_Play(&handle);
    EXPECT_TRUE(SoundHandle_IsPlaying(&handle));
    // The handle has to point at the newly registered record, not at the address it held before.
    EXPECT_EQ(SoundHandle_GetSample(&handle), Sound_FindSample("theme"));
    EXPECT_GT(tv::Rms(Render(1470), 0), 100.0);
    SoundRes_FreeFolder("LOCAL:lvl");
}

TEST_F(SoundTest, StreamsNeverTakeTheFileHandlesTheEngineNeeds) {
    // This must be greater than SOUND_MAX_STREAMS, so that some handles are refused.
    constexpr int kLoops = 20;
    for (int i = 0; i < kLoops; i++) {
        tv::WriteWholeFile("loops/tone" + std::to_string(i) + ".wav", tv::MakeRiff(1, 22050, 22050));
    }
    SoundRes_LoadFolder("LOCAL:loops");
    ASSERT_EQ(Sound_GetSampleTable()->count, kLoops);
    size_t before = reports().warnings.size();
    // The vector gets its full size at once, so the handles keep the addresses that
    // SoundHandle_Open was given.
    std::vector<SoundHandle> handles(kLoops);
    for (int i = 0; i < kLoops; i++) {
        SoundHandle_Open(("tone" + std::to_string(i)).c_str(), &handles[size_t(i)], SOUND_LOOPED);
    }
    for (int step = 0; step < 3; step++) {
        // Handles that were refused ask again in each of the three rounds, which gives a repeated
        // warning the chance to show up in the count below.
        for (SoundHandle& handle : handles) SoundHandle_Play(&handle);
        Sound_UpdateAll();
        Render(1470);
    }
    int playing = 0;
    for (const SoundHandle& handle : handles) playing += SoundHandle_IsPlaying(&handle) ? 1 : 0;
    EXPECT_EQ(playing, SOUND_MAX_STREAMS);
    EXPECT_EQ(Sound_GetStreamCount(), SOUND_MAX_STREAMS);
    // Each refused stream is named once, however often its handle asks again.
    ASSERT_EQ(reports().warnings.size() - before, size_t(kLoops - SOUND_MAX_STREAMS));
    EXPECT_NE(reports().warnings.back().find("loops/tone"), std::string::npos) << reports().warnings.back();

    // While they play, a save, a texture read and the warning log still open.
    tv::WriteWholeFile("textures/wall.tga", "not really a texture");
    FileHandle* save = File_Open("w", "LOCAL:save0.sav");
    ASSERT_NE(save, nullptr) << "the streams starve the engine of file handles";
    // The result is 1 for five bytes written, so it is not a byte count.
    EXPECT_EQ(File_Write(save, "state", 5), 1u);
    FileHandle* texture = File_Open("r", "LOCAL:textures/wall.tga");
    EXPECT_NE(texture, nullptr);
    FileHandle* log = File_Open("w", "LOCAL:warninglog.txt");
    EXPECT_NE(log, nullptr);
    // The save has to be closed before it is read back below, so that its buffered bytes are in
    // the file. The null check is there because a failed EXPECT_NE does not stop the test.
    for (FileHandle* file : {save, texture, log}) {
        if (file != nullptr) File_Close(file);
    }
    EXPECT_EQ(tv::ReadWholeFile("save0.sav"), "state");

    // A stream that stops gives its place to the next.
    for (int i = 0; i < kLoops; i++) {
        if (SoundHandle_IsPlaying(&handles[size_t(i)])) {
            // Playing a handle at volume 0 stops its stream. The break limits this to one handle,
            // so exactly one place becomes free.
            handles[size_t(i)].params.volume = 0.0f;
            SoundHandle_Play(&handles[size_t(i)]);
            break;
        }
    }
    EXPECT_EQ(Sound_GetStreamCount(), SOUND_MAX_STREAMS - 1);
    // The silenced handle still has volume 0 and does not come back, so the free place goes to one
    // that was refused before. The others find the limit reached again.
    for (SoundHandle& handle : handles) SoundHandle_Play(&handle);
    EXPECT_EQ(Sound_GetStreamCount(), SOUND_MAX_STREAMS);
    Sound_StopAll();
    EXPECT_EQ(Sound_GetStreamCount(), 0);
    SoundRes_FreeFolder("LOCAL:loops");
}

// A folder need not have an archive, so loading a missing one returns 0 and raises no fatal error.
TEST_F(SoundTest, AMissingArchiveIsNotAnError) {
    EXPECT_EQ(SoundRes_LoadArchive("LOCAL:none/sounds.res"), 0);
    EXPECT_TRUE(reports().fatals.empty());
}
