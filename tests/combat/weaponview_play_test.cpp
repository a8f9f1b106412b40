// The weapon a human holds, as a player sees it: tessavoor-tool play and world
// run as separate programs on the sample game folder, their frames compared.
// Through the player's own camera in mission 5 the rifle and the hands that
// hold it are in view, and a shot lights the muzzle; seen from outside, a
// soldier of the sample holds his rifle in his hands, and so does the
// player seen from beside him.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tga_shot.h"
#include "tool_run.h"

namespace {

// A region of a frame, in pixels, the top row first.
struct WeaponViewBox {
    int left, top, right, bottom;
};

class WeaponViewPlayTest : public ::testing::Test {
protected:
    std::filesystem::path folder;
    std::filesystem::path oldDir;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        folder = tv::MakeLinkedSampleFolder("tv_weaponview");
        ASSERT_FALSE(folder.empty());
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(oldDir);
        // The folder holds links to the sample data: only the links go.
        std::filesystem::remove_all(folder);
    }

    // Runs the tool and reads back the frame it wrote to `shot`.
    tv::TgaShot Frame(const std::string& arguments, const std::string& shot) {
        tv::TgaShot frame;
        const tv::ToolRun run = tv::RunTool(arguments);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(frame.Read(shot)) << shot << "\n" << run.out << run.err;
        return frame;
    }
};

int WeaponView_Brightness(const tv::TgaShot& f, int x, int y) {
    return f.Channel(x, y, 0) + f.Channel(x, y, 1) + f.Channel(x, y, 2);
}

// Pixels of the box whose colour differs by more than `by` in some channel.
int WeaponView_Differing(const tv::TgaShot& a, const tv::TgaShot& b, WeaponViewBox box, int by) {
    int count = 0;
    for (int y = box.top; y < box.bottom; y++) {
        for (int x = box.left; x < box.right; x++) {
            for (int c = 0; c < 3; c++) {
                if (std::abs(a.Channel(x, y, c) - b.Channel(x, y, c)) > by) {
                    count++;
                    break;
                }
            }
        }
    }
    return count;
}

// Pixels of the box a test says yes to.
template <typename Test>
int WeaponView_Count(const tv::TgaShot& f, WeaponViewBox box, Test test) {
    int count = 0;
    for (int y = box.top; y < box.bottom; y++) {
        for (int x = box.left; x < box.right; x++) {
            count += test(f.Channel(x, y, 0), f.Channel(x, y, 1), f.Channel(x, y, 2)) ? 1 : 0;
        }
    }
    return count;
}

int WeaponView_Area(WeaponViewBox box) { return (box.right - box.left) * (box.bottom - box.top); }

// The rifle's gunmetal, lit or in shade: dark and bluer than it is red; the
// sample's floors, sky, skin and uniforms (but the urban grey) are redder.
bool WeaponView_Gunmetal(int r, int g, int b) { return r + g + b < 200 && b > r + 1 && g > r; }
// Bare skin in light: well lit and clearly redder than blue.
bool WeaponView_Skin(int r, int g, int b) { return r > 120 && r > g + 20 && g > b + 10; }

/*
Mission 5 through the player's own camera, once as it starts (the player has
drawn his rifle) and once after the mission's own native has taken every
weapon but the knife: the first frame shows the rifle and the hands round
it in the lower right, the second the empty hands there. The world above
is the same in both, so the difference is what the player holds.
*/
TEST_F(WeaponViewPlayTest, ThePlayersCameraShowsTheRifleInHisHands) {
    const tv::TgaShot rifle = Frame("play Level5 --steps 45 --shot 45:rifle.tga", "rifle.tga");
    const tv::TgaShot bare = Frame(
        "play Level5 --steps 45 --at '20:eval HumanPlayer_DisableAllWeapons()' --shot 45:bare.tga", "bare.tga");
    ASSERT_EQ(rifle.width, 1024);
    ASSERT_EQ(bare.width, rifle.width);
    ASSERT_EQ(bare.height, rifle.height);

    // Below and right of the crosshair, clear of the status display's corners.
    const WeaponViewBox hands{520, 440, 900, 690};
    const int area = WeaponView_Area(hands);
    EXPECT_GT(WeaponView_Count(rifle, hands, WeaponView_Gunmetal), area / 5);
    EXPECT_LT(WeaponView_Count(bare, hands, WeaponView_Gunmetal), area / 100);
    EXPECT_GT(WeaponView_Count(rifle, hands, WeaponView_Skin), area / 100);
    EXPECT_GT(WeaponView_Count(bare, hands, WeaponView_Skin), area / 20);
    EXPECT_GT(WeaponView_Differing(rifle, bare, hands, 24), area / 5);

    // The sky above the crosshair is the same picture in both.
    const WeaponViewBox sky{150, 100, 1000, 340};
    EXPECT_EQ(WeaponView_Differing(rifle, bare, sky, 4), 0);
}

/*
The player fires single rounds, the fire key held for one step every five
steps: the frame of each shot's step shows the muzzle flash at the end of
the barrel, far brighter than the frame before the first, with white-hot
pixels where none were. The rounds flash at the two weapon objects of the
hands in turn, so the second round flashes as the first did; the sixth
comes with a tracer, drawn before the flash, and the flash is still added
to the picture: nothing in the muzzle's region is darker than before.
*/
TEST_F(WeaponViewPlayTest, EveryRoundLightsTheMuzzle) {
    const tv::ToolRun run = tv::RunTool(
        "play Level5 --steps 72 --hold 45:Ctrl --hold 50:Ctrl --hold 55:Ctrl --hold 60:Ctrl --hold 65:Ctrl "
        "--hold 70:Ctrl --shot 44:before.tga --shot 45:first.tga --shot 50:second.tga --shot 70:sixth.tga");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    tv::TgaShot before;
    ASSERT_TRUE(before.Read("before.tga"));

    // Round the muzzle, above the fore-end in the lower right of the view.
    const WeaponViewBox muzzle{480, 360, 700, 520};
    auto white = [](int r, int g, int b) { return r > 235 && g > 225 && b > 180; };
    EXPECT_EQ(WeaponView_Count(before, muzzle, white), 0);
    int darkest = 3 * 255;
    for (int y = muzzle.top; y < muzzle.bottom; y++) {
        for (int x = muzzle.left; x < muzzle.right; x++) {
            darkest = std::min(darkest, WeaponView_Brightness(before, x, y));
        }
    }
    for (const char* name : {"first.tga", "second.tga", "sixth.tga"}) {
        SCOPED_TRACE(name);
        tv::TgaShot fire;
        ASSERT_TRUE(fire.Read(name));
        EXPECT_GT(WeaponView_Count(fire, muzzle, white), 200);
        long gain = 0;
        int darker = 0;
        for (int y = muzzle.top; y < muzzle.bottom; y++) {
            for (int x = muzzle.left; x < muzzle.right; x++) {
                gain += WeaponView_Brightness(fire, x, y) - WeaponView_Brightness(before, x, y);
                darker += WeaponView_Brightness(fire, x, y) < darkest - 6 ? 1 : 0;
            }
        }
        EXPECT_GT(gain, long(WeaponView_Area(muzzle)) * 20);
        EXPECT_EQ(darker, 0);
    }
}

/*
The soldiers' level from a camera orbiting rifleman 2: holding his rifle he
has it in his hands before his chest (gunmetal where the knife-holder of the
other run shows the floor). The other run hands him his knife first.
*/
TEST_F(WeaponViewPlayTest, ASoldierHoldsHisRifleInHisHands) {
    const std::string view = "--steps 30 --camera 2,3 --steps 2 --shot ";
    const tv::TgaShot rifle =
        Frame("world levels/soldiers/objects.qsc --common --package world " + view + "rifle.tga", "rifle.tga");
    const tv::TgaShot knife = Frame(
        "world levels/soldiers/objects.qsc --common --package world --select 2,WEAPON_ID_KNIFE " + view + "knife.tga",
        "knife.tga");
    ASSERT_EQ(rifle.width, 640);
    // Before the rifleman's chest and hands, right of his body.
    const WeaponViewBox hands{330, 150, 420, 215};
    const int area = WeaponView_Area(hands);
    EXPECT_GT(WeaponView_Count(rifle, hands, WeaponView_Gunmetal), area / 6);
    EXPECT_EQ(WeaponView_Count(knife, hands, WeaponView_Gunmetal), 0);
    EXPECT_GT(WeaponView_Differing(rifle, knife, hands, 16), area / 6);
}

/*
The player's own test level from a camera 2.5 m to his right at the height
of his hips, looking at his side: with his rifle drawn he holds it level
ahead of him at the hip, so its dark barrel lies over the far wall and the
night sky ahead of his hands. With the knife drawn nothing is there. The
rifle once hung back and down from a resting hand, and later turned with
the shoulders as they spun; the frame is taken a second into the level,
when either would show.
*/
TEST_F(WeaponViewPlayTest, ThePlayerHoldsHisRifleAheadOfHimSeenFromOutside) {
    const std::string level = "world levels/player/objects.qsc --common --package world ";
    const std::string view = " --steps 30 --shot side.tga,110240,92000,106550,-1.5708,0,1.5708";
    const tv::TgaShot rifle = Frame(level + "--select 0,WEAPON_ID_RIFLE" + view, "side.tga");
    const tv::TgaShot knife = Frame(level + "--select 0,WEAPON_ID_KNIFE" + view, "side.tga");
    ASSERT_EQ(rifle.width, 640);
    ASSERT_EQ(knife.width, rifle.width);
    // The rifle's shaded gunmetal: dark, not black, no redder than blue (the
    // sky is black, the wall and floor brighter, skin red).
    auto barrel = [](int r, int g, int b) { return r + g + b >= 20 && r + g + b < 70 && b >= r; };
    // Ahead of his hands (he faces right), 0.3 to 0.7 m before his belly, at
    // the height of his hip.
    const WeaponViewBox ahead{385, 222, 445, 250};
    EXPECT_GT(WeaponView_Count(rifle, ahead, barrel), WeaponView_Area(ahead) * 3 / 4);
    EXPECT_EQ(WeaponView_Count(knife, ahead, barrel), 0);
}

}  // namespace
