// End to end through tessavoor-tool world, seen through the player's eye:
// a shot kicks the view up by the gun's kick, which then wears away by the
// gun's damping until the eye is back where the player aimed; while the
// player peeks, the first-person weapon swings out of the eye's way and
// comes back when the peek ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tga_shot.h"
#include "tool_run.h"

namespace {

// The sample pistol ("WEAPON_ID_PISTOL", data/weapons/weapon.qsc): its kick
// is 0 to 1.5 degrees up, at full strength from the first round (floor 1),
// and loses 0.2 of itself a step ("Kickback damping factor").
constexpr double kViewKickMaxPitch = 1.5 * 3.14159265358979 / 180.0;
constexpr double kViewKickDamping = 0.2;
// The eye's field of view is 45 degrees either side of 640 pixels: 320
// pixels for a tangent of 1.
constexpr double kViewKickFocalPixels = 320.0;
// The marksman rifle's scope ("WEAPON_ID_SNIPERRIFLE"): its "Stand Breath
// Offset (degrees)".
constexpr double kViewKickBreath = 0.6 * 3.14159265358979 / 180.0;

// Runs the tool in a fresh folder linked to the sample data, with the drive
// written there as drive.txt; the pictures the run wrote stay in `folder`.
tv::ToolRun ViewKick_Run(const std::string& drive, const std::string& args, std::filesystem::path* folder) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::filesystem::path back = std::filesystem::current_path();
    *folder = tv::MakeLinkedSampleFolder("tv_viewkick");
    if (folder->empty()) return tv::ToolRun{-1, "", "mkdtemp"};
    std::filesystem::current_path(*folder);
    std::ofstream(*folder / "drive.txt") << drive;
    tv::ToolRun run = tv::RunTool(args);
    std::filesystem::current_path(back);
    return run;
}

// The view's pitch after each `--view`: the camera's third column is the
// eye's forward axis, whose height is the sine of the pitch.
std::vector<double> ViewKick_Pitches(const std::string& out) {
    std::vector<double> pitches;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        double m[9];
        if (std::sscanf(line.c_str(), "orientation %lf %lf %lf %lf %lf %lf %lf %lf %lf", &m[0], &m[1], &m[2], &m[3],
                        &m[4], &m[5], &m[6], &m[7], &m[8]) == 9) {
            pitches.push_back(std::asin(m[8]));
        }
    }
    return pitches;
}

// Mean difference of the colours of two pictures over a region, the second
// picture's rows taken `shift` rows lower.
double ViewKick_Difference(const tv::TgaShot& a, const tv::TgaShot& b, int shift, int x0, int x1, int y0, int y1) {
    double sum = 0.0;
    long count = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            if (!a.Inside(x, y) || !b.Inside(x, y + shift)) continue;
            for (int c = 0; c < 3; c++) sum += std::abs(a.Channel(x, y, c) - b.Channel(x, y + shift, c));
            count++;
        }
    }
    return count > 0 ? sum / double(count) : 1e9;
}

// The shift (in rows, down positive) of the second picture against the first
// that matches them best, over the picture's sides (left of the muzzle flash
// and right of the first-person arms).
int ViewKick_BestShift(const tv::TgaShot& a, const tv::TgaShot& b) {
    int best = 0;
    double bestDifference = 1e18;
    for (int shift = -12; shift <= 12; shift++) {
        const double d = ViewKick_Difference(a, b, shift, 0, 240, 100, 440) +
                         ViewKick_Difference(a, b, shift, 520, 640, 100, 440);
        if (d < bestDifference) {
            bestDifference = d;
            best = shift;
        }
    }
    return best;
}

TEST(ViewKickToolTest, AShotKicksTheEyeUpAndTheKickWearsAway) {
    // One pull of the pistol's trigger on the range after half a second.
    std::filesystem::path folder;
    const tv::ToolRun run = ViewKick_Run(
        "15 13=-1\n3 6=1 13=-1\n40 13=-1\n",
        "world levels/range/objects.qsc --common --package world --select 0,WEAPON_ID_PISTOL --drive 0,drive.txt "
        "--camera 0 --steps 16 --view --shot before.tga --steps 1 --view --shot kicked.tga --steps 1 --view "
        "--steps 30 --view --shot settled.tga",
        &folder);
    tv::TgaShot before, kicked, settled;
    const bool read = before.Read(folder / "before.tga") && kicked.Read(folder / "kicked.tga") &&
                      settled.Read(folder / "settled.tga");
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(read) << run.out;

    const std::vector<double> pitch = ViewKick_Pitches(run.out);
    ASSERT_EQ(pitch.size(), 4u) << run.out;
    // The round leaves in step 16; the eye has not moved yet.
    EXPECT_NEAR(pitch[0], 0.0, 1e-6) << run.out;
    // The next step the eye is kicked up, by no more than the pistol's kick.
    EXPECT_GT(pitch[1], 0.0) << run.out;
    EXPECT_LE(pitch[1], kViewKickMaxPitch + 1e-6) << run.out;
    // Then it loses the damping's share of its kick each step.
    EXPECT_NEAR(pitch[2], pitch[1] * (1.0 - kViewKickDamping), 1e-5) << run.out;
    // 31 steps later less than a hundredth of it is left.
    EXPECT_LT(std::fabs(pitch[3]), pitch[1] * 0.01) << run.out;

    // What the player sees: the range drops in the picture by the kick, and is
    // back where it was once the kick has worn away.
    const int expected = int(std::lround(kViewKickFocalPixels * std::tan(pitch[1])));
    ASSERT_GE(expected, 1) << "a kick too small to see: " << pitch[1];
    EXPECT_NEAR(ViewKick_BestShift(before, kicked), expected, 1) << run.out;
    EXPECT_EQ(ViewKick_BestShift(before, settled), 0) << run.out;
    EXPECT_LT(ViewKick_Difference(before, settled, 0, 0, 240, 100, 440), 0.5);
}

TEST(ViewKickToolTest, PeekingSwingsTheFirstPersonWeaponAsideAndBack) {
    // On the player level with the rifle: peek for 20 steps without leaning
    // (the eye stays where it is), then let go.
    std::filesystem::path folder;
    const tv::ToolRun run = ViewKick_Run(
        "10 13=-1\n20 12=1 13=-1\n25 13=-1\n",
        "world levels/player/objects.qsc --common --package world --select 0,WEAPON_ID_RIFLE --drive 0,drive.txt "
        "--camera 0 --watch 0 --steps 10 --shot ready.tga --steps 16 --shot peeking.tga --steps 25 --shot back.tga",
        &folder);
    tv::TgaShot ready, peeking, back;
    const bool read =
        ready.Read(folder / "ready.tga") && peeking.Read(folder / "peeking.tga") && back.Read(folder / "back.tga");
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(read) << run.out;
    // The player peeks (movement state 52, action 7) from step 11 to step 30.
    EXPECT_NE(run.out.find("watch 26 0 position"), std::string::npos) << run.out;
    std::istringstream lines(run.out);
    std::string line;
    int peekSteps = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("watch ", 0) == 0 && line.find(" state 52 action 7 ") != std::string::npos) peekSteps++;
    }
    EXPECT_EQ(peekSteps, 20) << run.out;

    // The rifle and the arms fill the lower right of the ready picture; 16
    // steps into the peek they have swung 35 degrees aside and 20 down, out
    // of it, while the rest of the picture (the eye did not move) stays.
    EXPECT_GT(ViewKick_Difference(ready, peeking, 0, 300, 640, 300, 480), 10.0);
    EXPECT_LT(ViewKick_Difference(ready, peeking, 0, 0, 640, 0, 200), 0.5);
    // 21 steps after the peek the weapon is back in the hands' place (the
    // rifle's idle animation may stand at another frame).
    EXPECT_LT(ViewKick_Difference(ready, back, 0, 300, 640, 300, 480), 5.0);
}

TEST(ViewKickToolTest, ThroughTheScopeTheEyeSwaysWithTheBreath) {
    // The zoom recording raises the marksman rifle's scope (data/README.txt);
    // the scope then stays up. The view's pitch every 10 steps for 500 steps.
    std::string args =
        "world levels/range/objects.qsc --common --package world --select 0,WEAPON_ID_SNIPERRIFLE "
        "--playback recordings/zoom --camera 0";
    for (int i = 0; i < 50; i++) args += " --steps 10 --view";
    std::filesystem::path folder;
    const tv::ToolRun run = ViewKick_Run("", args, &folder);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> pitch = ViewKick_Pitches(run.out);
    ASSERT_EQ(pitch.size(), 50u) << run.out;
    // Standing still, no pitch input: the pitch is the sway alone. Still for
    // the first two seconds at least (the scope goes up, then 60 steps pass).
    for (int i = 0; i < 6; i++) EXPECT_EQ(pitch[i], 0.0) << "step " << 10 * (i + 1);
    double lowest = 0.0, highest = 0.0, lastBreath = 0.0;
    for (size_t i = 0; i < pitch.size(); i++) {
        // Never more than the breath offset.
        EXPECT_LE(std::fabs(pitch[i]), kViewKickBreath * 1.001) << "step " << 10 * (i + 1);
        lowest = std::fmin(lowest, pitch[i]);
        highest = std::fmax(highest, pitch[i]);
        if (i >= pitch.size() - 12) lastBreath = std::fmax(lastBreath, std::fabs(pitch[i]));
    }
    // It sways up and down, and after ten zoomed seconds by the whole offset
    // (sampled at twelve points of a 120-step breath: within cos 15 degrees).
    EXPECT_LT(lowest, 0.0) << run.out;
    EXPECT_GT(highest, 0.0) << run.out;
    EXPECT_GT(lastBreath, kViewKickBreath * 0.96) << run.out;
}

}  // namespace
