// Tool commands over the sound layer: makesound, sounds and mix, run as a
// separate program in a fresh game folder.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../sound/sound_test.h"
#include "tool_run.h"

// Checks converting, listing, mixing and script saving by what a caller sees: exit status,
// standard output, standard error and the files left behind. The tests write their input under
// relative paths, run one or more commands through tv::RunTool and compare the results, so a later
// command can read what an earlier one wrote. Refusals are mostly tables of arguments, expected
// status and a piece of the message. The tests on the sample sounds first call CopySampleSounds,
// so that saving changes a copy.
class ToolSoundTest : public TempDirTest {};

// Each step feeds the next: makesound's output is packed into sounds.res, the listing reads that
// package beside a loose file, and the mix plays one sound from each. A failed command therefore
// stops the test by ASSERT.
TEST_F(ToolSoundTest, MakeSoundListAndMix) {
    tv::WriteWholeFile("src/beep.wav", tv::MakeRiff(1, 22050, 2205));
    tv::ToolRun made = tv::RunTool("makesound src/beep.wav src/beep_kzsf.wav");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "sample 16 1 22050 2205\n");
    std::string sample = tv::ReadWholeFile("src/beep_kzsf.wav");
    // One channel of 16-bit samples takes 2 bytes a frame, so 2205 frames are 4410 bytes after the
    // header.
    ASSERT_EQ(sample.size(), size_t(SOUND_KZSF_HEADER + 2205 * 2));
    EXPECT_EQ(sample.substr(0, 4), "KZSF");

    // The empty file makes the snd folder exist before pack writes sounds.res into it.
    tv::WriteWholeFile("snd/.keep", "");
    tv::WriteWholeFile("src/beep.syn", std::string(12, '\1'));
    tv::ToolRun packed = tv::RunTool(
        "pack --format ires snd/sounds.res LOCAL:snd/beep.wav=src/beep_kzsf.wav LOCAL:snd/beep.syn=src/beep.syn");
    ASSERT_EQ(packed.status, 0) << packed.err;
    tv::WriteWholeFile("snd/stream.wav", tv::MakeRiff(2, 44100, 4410));
    tv::ToolRun listed = tv::RunTool("sounds LOCAL:snd");
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The packed sample comes out as BEEP with its 2205 frames. The loose file keeps its case and
    // shows its whole size, 44 + 4410 * 4 = 17684 bytes. Both last 100 ms: 2205 / 22050 and 4410 /
    // 44100 of a second.
    EXPECT_EQ(listed.out,
              "sample BEEP 1 16 1 22050 2205 100\n"
              "sample stream 0 16 2 44100 17684 100\n"
              "syn BEEP 3\n");

    // The packed sound was listed as BEEP but is asked for as beep, so the lookup must not depend
    // on case.
    tv::ToolRun mixed = tv::RunTool("mix --folder LOCAL:snd --play beep --loop stream@0,0,0 --steps 3 out.wav");
    ASSERT_EQ(mixed.status, 0) << mixed.err;
    double left = 0.0;
    double right = 0.0;
    // The frame count is part of the format: 3 steps of 1470 frames give 4410. Another count stops
    // the match before the two levels are read, and the result is not 2.
    ASSERT_EQ(std::sscanf(mixed.out.c_str(), "mix 4410 %lf %lf", &left, &right), 2) << mixed.out;
    EXPECT_GT(left, 500.0);
    EXPECT_GT(right, 500.0);
    std::string wav = tv::ReadWholeFile("out.wav");
    // A 44-byte header, then 4 bytes a frame: two channels of 16 bits.
    EXPECT_EQ(wav.size(), size_t(44 + 4410 * 4));
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
}

TEST_F(ToolSoundTest, BadInputIsRefusedWithAMessage) {
    tv::WriteWholeFile("float.wav", tv::MakeRiff(1, 22050, 100, 3));
    // Status 2 stands for arguments the command cannot take, such as a position with two
    // coordinates or zero steps; status 1 for well-formed calls that fail on a file or a sample
    // name.
    const struct {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"makesound float.wav out.wav", 1, "'float.wav': not PCM"},
        {"makesound missing.wav out.wav", 1, "cannot read 'missing.wav'"},
        {"makesound one", 2, "usage: tessavoor-tool makesound"},
        {"mix --loop x@1,2 out.wav", 2, "--loop takes NAME@X,Y,Z"},
        {"mix --steps 0 out.wav", 2, "--steps takes"},
        {"mix --play nothing --steps 1 out.wav", 1, "no sample 'nothing'"},
        {"sounds", 2, "usage: tessavoor-tool sounds"},
    };
    for (const auto& c : cases) {
        tv::ToolRun run = tv::RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
    }
}

namespace {

// The sample sound folder and the sound level, copied from the repository's game folder.
void CopySampleSounds() {
    const std::string data = std::string(TV_SOURCE_DIR) + "/data/";
    for (const char* name : {"common/sounds/sounds.res", "common/sounds/sounds.qsc", "common/sounds/sounds.qvm",
                             "levels/sounddemo/objects.qsc"}) {
        // The relative path stays the same, so LOCAL:common/sounds finds the copies and --save
        // leaves the repository's script alone.
        tv::WriteWholeFile(name, tv::ReadWholeFile(data + name));
    }
}

}  // namespace

TEST_F(ToolSoundTest, SoundSysPrintsTheDefinitionsAndTheSampleScriptIsItsOwnSave) {
    CopySampleSounds();
    // Read before the run, because --save writes to this same file.
    const std::string before = tv::ReadWholeFile("common/sounds/sounds.qsc");
    tv::ToolRun run = tv::RunTool("soundsys LOCAL:common/sounds --save");
    ASSERT_EQ(run.status, 0) << run.err;
    // The sample definitions first, then the human body sounds: every name the
    // concrete material gives for walking, running and body falls, wading and coughing.
    const std::string samples =
              "system LOCAL:common/sounds/sounds.qsc\n"
              "sound \"menu_high\" \"menu_high\" 0 0 0 0.8 1 50 -1 -1 -1 -1 1\n"
              "trigger \"menu_click\" \"menu_sel\" 0 0 0 1 0 20 0.5 0 -1 -1 -1 0 0\n"
              "graph \"menu_hum\" \"menu_cancel\" 0 0 4096 0.6 0 30 0 1 -1 2 0 0.2 0.4 0.55 0.7 0.8 0.9 0.95 1 1 1 "
              "0.8 0.85 0.9 0.95 1 1.05 1.1 1.2 1.3 1.4 1.5\n"
              "group \"menu_all\"\n"
              "  sound \"menu_all_high\" \"menu_high\" 0 0 0 1 0.8 40 -1 -1 -1 -1 1\n"
              "  group \"menu_all_clicks\"\n"
              "    trigger \"menu_all_sel\" \"menu_sel\" 0 0 0 1 0 20 -1 0 -1 -1 -1 0 0\n"
              "    trigger \"menu_all_cancel\" \"menu_cancel\" 0 0 0 1 0 20 -1 0 -1 -1 -1 0 1\n";
    // Only the start of the output is compared in full; the definitions after it are looked up by
    // name below.
    EXPECT_EQ(run.out.substr(0, samples.size()), samples);
    std::vector<std::string> bodySounds = {"concrete_body0", "concrete_body1", "concrete_body2", "wade_01", "wade_02",
                                           "cough"};
    for (int k = 0; k < 8; k++) {
        bodySounds.push_back("concrete_walk" + std::to_string(k));
        bodySounds.push_back("concrete_run" + std::to_string(k));
    }
    for (const std::string& name : bodySounds) {
        // The leading line break ties the match to a line's start, so a sound indented inside a
        // group would not count.
        EXPECT_NE(run.out.find("\nsound \"" + name + "\" \"" + name + "\" 0 0 0 "), std::string::npos) << name;
    }
    // The last line is 37 characters long, its line break included.
    EXPECT_EQ(run.out.substr(run.out.size() - 37), "saved LOCAL:common/sounds/sounds.qsc\n");
    EXPECT_EQ(tv::ReadWholeFile("common/sounds/sounds.qsc"), before) << "the committed script is the writer's text";
}

TEST_F(ToolSoundTest, TheSampleLevelIsLouderOnTheSideOfTheSound) {
    CopySampleSounds();
    // The listener moves from one side of x = 0 to the other and the louder channel must swap,
    // which a fixed imbalance between the channels could not pass.
    const struct {
        const char* listener;
        bool rightLouder;
    } cases[] = {{"-8192,0,0", true}, {"8192,0,0", false}};
    for (const auto& c : cases) {
        tv::ToolRun run = tv::RunTool(std::string("mix --folder LOCAL:common/sounds --objects levels/sounddemo/objects.qsc "
                                                  "--listener ") + c.listener + " --steps 10 out.wav");
        ASSERT_EQ(run.status, 0) << run.err;
        double left = 0.0;
        double right = 0.0;
        ASSERT_EQ(std::sscanf(run.out.c_str(), "mix 14700 %lf %lf", &left, &right), 2) << run.out;
        if (c.rightLouder) {
            // The floor of 500 keeps near silence from passing: levels of 1 and 0 would satisfy
            // the ratio alone.
            EXPECT_GT(right, 500.0);
            EXPECT_GT(right, 4.0 * left) << c.listener;
        } else {
            EXPECT_GT(left, 500.0);
            EXPECT_GT(left, 4.0 * right) << c.listener;
        }
    }
}

TEST_F(ToolSoundTest, SoundSysAndObjectMixesRefuseBadInput) {
    tv::WriteWholeFile("bad/sounds.qsc", "DefineSound(\"few\", \"x\");\r\n");
    // A plain file stands where the folder would be, so sounds.qsc cannot be created beneath it.
    tv::WriteWholeFile("blocked", "a file");
    const struct {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"soundsys", 2, "usage: tessavoor-tool soundsys"},
        {"soundsys a b", 2, "usage: tessavoor-tool soundsys"},
        {"soundsys LOCAL:bad", 1, "DefineSound(): 2 arguments instead of 13 in line 1 of file 'LOCAL:bad/sounds.qsc'"},
        {"soundsys LOCAL:blocked --save", 1, "SoundSysEdit: could not write 'LOCAL:blocked/sounds.qsc'"},
        {"mix --objects missing.qsc out.wav", 1, "Couldn't load object file: missing.qsc"},
    };
    for (const auto& c : cases) {
        tv::ToolRun run = tv::RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
    }
    EXPECT_EQ(tv::ReadWholeFile("blocked"), "a file");
}

TEST_F(ToolSoundTest, RefusedSoundFilesAreWarnedOnStandardErrorAndInTheWarningLog) {
    // 6000 frames of 2 bytes make the 12,000 bytes that the first case cuts to 8000.
    std::string riff = tv::MakeRiff(1, 22050, 6000);
    const struct {
        const char* file;
        // A std::string keeps its length, so contents with zero bytes are written whole.
        std::string bytes;
    } cases[] = {
        {"cutshort.wav", riff.substr(0, 44 + 8000)},  // the data chunk says 12,000 bytes
        {"float.wav", tv::MakeRiff(1, 22050, 100, 3)},
        {"text.wav", "hello"},
        {"rate1.wav", tv::MakeRiff(1, 1, 100)},
        {"noframe.mp3", std::string(3000, '\0')},
        {"toolongforanykeytoholdthisname01.wav", tv::MakeRiff(1, 22050, 100)},
    };
    for (const auto& c : cases) {
        tv::WriteWholeFile(std::string("snd/") + c.file, c.bytes);
    }
    // Good files among the refused ones show that a refusal neither ends the listing nor changes
    // the exit status.
    for (const char* good : {"a.wav", "b.wav", "c.wav"}) {
        tv::WriteWholeFile(std::string("snd/") + good, tv::MakeRiff(1, 22050, 100));
    }
    tv::ToolRun run = tv::RunTool("sounds LOCAL:snd");
    ASSERT_EQ(run.status, 0) << run.err;
    // Each file is 44 + 100 * 2 = 244 bytes; 100 / 22050 of a second is 4.5 ms, listed as 4.
    EXPECT_EQ(run.out,
              "sample a 0 16 1 22050 244 4\n"
              "sample b 0 16 1 22050 244 4\n"
              "sample c 0 16 1 22050 244 4\n");
    for (const auto& c : cases) {
        const std::string name = std::string("LOCAL:snd/") + c.file;
        EXPECT_NE(run.err.find("Warning: Sound file '" + name + "'"), std::string::npos) << run.err;
    }
    // A file command keeps no warning log: the warnings are on standard error alone.
    EXPECT_FALSE(std::filesystem::exists("warninglog.txt"));
}

TEST_F(ToolSoundTest, SoundSysDoesNotSaveAScriptThatFailedToLoad) {
    // Only the middle line has an unknown function name. Saving just the definitions that loaded
    // would lose that line from the file.
    const std::string script =
        "DefineSound(\"a\", \"x\", 0, 0, 0, 1, 1, 2, -1, -1, -1, -1, FALSE);\r\n"
        "DefineSund(\"b\", \"x\", 0, 0, 0, 1, 1, 2, -1, -1, -1, -1, FALSE);\r\n"
        "DefineSound(\"c\", \"x\", 0, 0, 0, 1, 1, 2, -1, -1, -1, -1, FALSE);\r\n";
    tv::WriteWholeFile("typo/sounds.qsc", script);
    // Eighty open groups around a last one nest 81 deep. The brackets balance, so depth is the
    // only reason to refuse the script.
    tv::WriteWholeFile("deep/sounds.qsc", [] {
        std::string text;
        for (int i = 0; i < 80; i++) text += "DefineGroup(\"g" + std::to_string(i) + "\",\r\n";
        return text + "DefineGroup(\"end\")" + std::string(80, ')') + ";\r\n";
    }());
    const std::string deep = tv::ReadWholeFile("deep/sounds.qsc");
    const struct {
        const char* args;
        const char* file;
        const std::string& text;
        const char* message;
    } cases[] = {
        {"soundsys LOCAL:typo --save", "typo/sounds.qsc", script, "'LOCAL:typo/sounds.qsc' is not saved"},
        {"soundsys LOCAL:deep --save", "deep/sounds.qsc", deep, "groups nested deeper than"},
    };
    for (const auto& c : cases) {
        tv::ToolRun run = tv::RunTool(c.args);
        EXPECT_EQ(run.status, 1) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
        // The refusal's own "is not saved" is looked for on standard error, so the word must not
        // appear on standard output at all.
        EXPECT_EQ(run.out.find("saved"), std::string::npos) << run.out;
        EXPECT_EQ(tv::ReadWholeFile(c.file), c.text) << c.args;
    }
}
