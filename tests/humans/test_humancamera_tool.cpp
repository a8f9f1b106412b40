// tessavoor-tool world --camera: a HumanCamera following the sample player
// offers the player's eye, and a shot without a position draws the level
// through it: the wall ahead where a camera placed at the eye by hand sees
// it, nothing above it.
#include <algorithm>
#include <filesystem>
#include <string>

#include "human_test_support.h"
#include "tool_run.h"

namespace {

constexpr int kCamShotWidth = 160, kCamShotHeight = 120;

struct HumanCameraShotRgb {
    int r, g, b;
};

HumanCameraShotRgb HumanCameraShot_Pixel(const std::string& image, int x, int y) {
    const size_t at = 18 + (static_cast<size_t>(y) * kCamShotWidth + x) * 3;
    return {static_cast<uint8_t>(image[at + 2]), static_cast<uint8_t>(image[at + 1]), static_cast<uint8_t>(image[at])};
}

// The share of the rows y0..y1-1 whose pixels are drawn (brighter than the black clear colour).
double HumanCameraShot_LitShare(const std::string& image, int y0, int y1) {
    int lit = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = 0; x < kCamShotWidth; x++) {
            const HumanCameraShotRgb c = HumanCameraShot_Pixel(image, x, y);
            lit += std::max(c.r, std::max(c.g, c.b)) > 8 ? 1 : 0;
        }
    }
    return double(lit) / double((y1 - y0) * kCamShotWidth);
}

TEST(HumanCameraToolTest, TheCameraShowsTheLevelThroughThePlayersEye) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const auto over = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::create_directories("levels/player");
    std::filesystem::create_directories("input");
    std::filesystem::create_directories("humanplayer");
    std::filesystem::copy(data / "levels/player/objects.qsc", "levels/player/objects.qsc", over);
    std::filesystem::copy(data / "levels/world", "levels/world", over);
    std::filesystem::copy(data / "input/run.txt", "input/run.txt", over);
    std::filesystem::copy(data / "humanplayer/humanplayer.qsc", "humanplayer/humanplayer.qsc", over);
    // One standing step puts the eye in place; the sample player stands at
    // (100000, 92000) on the 0.15 m step looking along +y at the far wall, its eye 1.69 m
    // above its feet. The reference is a camera put at that eye by hand.
    const tv::ToolRun run = tv::RunTool(
        "world levels/player/objects.qsc --common --package world --display 160,120 --shot none.tga "
        "--drive 0,input/run.txt --steps 1 --shot ref.tga,100000,92000,108560.64,-1.5708,0,0 "
        "--camera 0 --view --shot eye.tga");
    const std::string none = tv::ReadWholeFile("none.tga");
    const std::string eye = tv::ReadWholeFile("eye.tga");
    const std::string ref = tv::ReadWholeFile("ref.tga");
    for (const char* file : {"none.tga", "eye.tga", "ref.tga"}) std::filesystem::remove(file);
    for (const char* folder : {"levels", "input", "humanplayer"}) std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("camera 0 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("view 100000 92000 108560.64 1 "), std::string::npos) << run.out;
    const size_t size = 18 + size_t(kCamShotWidth) * kCamShotHeight * 3;
    ASSERT_EQ(eye.size(), size);
    ASSERT_EQ(ref.size(), size);
    ASSERT_EQ(none.size(), size);
    // Before the camera no view was offered: from the origin the level is a speck far away.
    EXPECT_LT(HumanCameraShot_LitShare(none, 0, kCamShotHeight), 0.05);
    // By hand: the floor fills the bottom rows, the wall the middle, nothing
    // is drawn in the top rows above the wall.
    const int middle = kCamShotHeight / 2;
    EXPECT_GT(HumanCameraShot_LitShare(ref, kCamShotHeight * 4 / 5, kCamShotHeight), 0.95);
    EXPECT_GT(HumanCameraShot_LitShare(ref, middle, middle + 4), 0.5);
    EXPECT_EQ(HumanCameraShot_LitShare(ref, 0, kCamShotHeight / 8), 0.0);
    // Through the eye the same wall stands in the same place, and nothing above it.
    EXPECT_GT(HumanCameraShot_LitShare(eye, middle, middle + 4), 0.5);
    EXPECT_EQ(HumanCameraShot_LitShare(eye, 0, kCamShotHeight / 8), 0.0);
    // The right half holds the player's own hand with its knife in front of
    // the eye, which the camera put there by hand does not draw.
    int same = 0;
    for (int y = middle; y < middle + 4; y++) {
        for (int x = 0; x < kCamShotWidth / 2; x++) {
            const size_t at = 18 + (size_t(y) * kCamShotWidth + x) * 3;
            same += eye.compare(at, 3, ref, at, 3) == 0 ? 1 : 0;
        }
    }
    EXPECT_GE(same, kCamShotWidth / 2 * 4 * 99 / 100);
}

}  // namespace
