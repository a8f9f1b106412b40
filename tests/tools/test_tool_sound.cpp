// Tool commands over the sound layer: makesound, sounds and mix, run as a
// separate program in a fresh game folder.
#include <cmath>
#include <cstdint>
#include <string>

#include "../sound/sound_test.h"
#include "tool_run.h"

class ToolSoundTest : public TempDirTest {};

TEST_F(ToolSoundTest, MakeSoundListAndMix) {
    tv::WriteWholeFile("src/beep.wav", tv::MakeRiff(1, 22050, 2205));
    tv::ToolRun made = tv::RunTool("makesound src/beep.wav src/beep_kzsf.wav");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "sample 16 1 22050 2205\n");
    std::string sample = tv::ReadWholeFile("src/beep_kzsf.wav");
    ASSERT_EQ(sample.size(), size_t(SOUND_KZSF_HEADER + 2205 * 2));
    EXPECT_EQ(sample.substr(0, 4), "KZSF");

    tv::WriteWholeFile("snd/.keep", "");
    tv::WriteWholeFile("src/beep.syn", std::string(12, '\1'));
    tv::ToolRun packed = tv::RunTool(
        "pack --format ires snd/sounds.res LOCAL:snd/beep.wav=src/beep_kzsf.wav LOCAL:snd/beep.syn=src/beep.syn");
    ASSERT_EQ(packed.status, 0) << packed.err;
    tv::WriteWholeFile("snd/stream.wav", tv::MakeRiff(2, 44100, 4410));
    tv::ToolRun listed = tv::RunTool("sounds LOCAL:snd");
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "sample BEEP 1 16 1 22050 2205 100\n"
              "sample stream 0 16 2 44100 17684 100\n"
              "syn BEEP 3\n");

    tv::ToolRun mixed = tv::RunTool("mix --folder LOCAL:snd --play beep --loop stream@0,0,0 --steps 3 out.wav");
    ASSERT_EQ(mixed.status, 0) << mixed.err;
    double left = 0.0;
    double right = 0.0;
    ASSERT_EQ(std::sscanf(mixed.out.c_str(), "mix 4410 %lf %lf", &left, &right), 2) << mixed.out;
    EXPECT_GT(left, 500.0);
    EXPECT_GT(right, 500.0);
    std::string wav = tv::ReadWholeFile("out.wav");
    EXPECT_EQ(wav.size(), size_t(44 + 4410 * 4));
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
}

TEST_F(ToolSoundTest, BadInputIsRefusedWithAMessage) {
    tv::WriteWholeFile("float.wav", tv::MakeRiff(1, 22050, 100, 3));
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
