// Mission 21's car driver seen from outside: the world tool over the
// mission's level prints the hatchback (Car_31) and its driver (CarAI_34)
// with the driver's bones, as the car sets off and after it has driven into
// its first corner. The driver sits in the car's left front seat as the
// mission places him (data/missions/m21, scripts/make_mission21_level.py:
// his figure's origin on the car's floor 0.37 m left of its middle and
// 0.30 m behind its centre of mass, 0.35 m below it), seated by his
// animation: a man of 1.8 m at the wheel fits inside a hatchback 1.75 m wide
// whose roof is 0.90 m above its centre of mass and whose underbody is
// 0.40 m below it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../objects/objects_play_support.h"
#include "../support/tga_shot.h"

namespace {

class Mission21DriverPlayTest : public objplay::DataFolderTest {};

constexpr double M21DRIVER_METRE = 4096.0;
const char* const M21DRIVER_LEVEL =
    "world missions/m21/objects.qsc --mission missions/m21 --common --package car --package yard";

struct M21DriverPose {
    double p[3];
    double m[9];  // by rows: world = m x body
};

struct M21DriverSample {
    M21DriverPose car, driver;
    std::vector<M21DriverPose> bones;  // world places and frames
};

// The `--print ID` answers for one object (position, then its orientation line).
std::vector<M21DriverPose> M21Driver_Prints(const std::string& out, int id) {
    std::vector<M21DriverPose> poses;
    const std::string head = "object " + std::to_string(id) + " ";
    bool open = false;
    for (const std::string& line : objplay::Lines(out)) {
        M21DriverPose p{};
        char type[40] = {};
        if (line.rfind(head, 0) == 0 && std::sscanf(line.c_str() + head.size(), "%39s position %lf %lf %lf", type,
                                                    &p.p[0], &p.p[1], &p.p[2]) == 4) {
            poses.push_back(p);
            open = true;
        } else if (open) {
            double* m = poses.back().m;
            std::sscanf(line.c_str(), "orientation %lf %lf %lf %lf %lf %lf %lf %lf %lf", &m[0], &m[1], &m[2], &m[3],
                        &m[4], &m[5], &m[6], &m[7], &m[8]);
            open = false;
        }
    }
    return poses;
}

// Every `--bones ID` answer: its bones' world places, in order.
std::vector<std::vector<M21DriverPose>> M21Driver_Bones(const std::string& out) {
    std::vector<std::vector<M21DriverPose>> sets;
    for (const std::string& line : objplay::Lines(out)) {
        if (line.rfind("bones ", 0) == 0) {
            sets.emplace_back();
            continue;
        }
        M21DriverPose b{};
        int index = 0;
        if (!sets.empty() && std::sscanf(line.c_str(), "bone %d %lf %lf %lf", &index, &b.p[0], &b.p[1], &b.p[2]) == 4) {
            sets.back().push_back(b);
        }
    }
    return sets;
}

// A world point in the car's body frame, in metres.
void M21Driver_InCar(const M21DriverPose& car, const double* world, double* body) {
    const double d[3] = {world[0] - car.p[0], world[1] - car.p[1], world[2] - car.p[2]};
    for (int i = 0; i < 3; i++) body[i] = (car.m[i] * d[0] + car.m[3 + i] * d[1] + car.m[6 + i] * d[2]) / M21DRIVER_METRE;
}

// The skeleton's bones the checks name (the soldier's skeleton order).
enum : int {
    M21DRIVER_CENTER = 0,
    M21DRIVER_LEFT_SHOULDER = 9,
    M21DRIVER_RIGHT_SHOULDER = 10,
    M21DRIVER_LEFT_ANKLE = 11,
    M21DRIVER_RIGHT_ANKLE = 12,
    M21DRIVER_CROWN = 18,
    M21DRIVER_LEFT_WRIST = 19,
    M21DRIVER_RIGHT_WRIST = 20,
    M21DRIVER_BONES = 23,
};

TEST_F(Mission21DriverPlayTest, TheDriverSitsAtTheWheelOfHisCarAndTurnsWithIt) {
    // Two samples: the car at its start, and 12 s on, well into its first turn.
    const std::string sample = " --print 31 --print 34 --bones 34";
    const tv::ToolRun run = tv::RunTool(std::string(M21DRIVER_LEVEL) + sample + " --steps 360" + sample);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<M21DriverPose> cars = M21Driver_Prints(run.out, 31);
    const std::vector<M21DriverPose> drivers = M21Driver_Prints(run.out, 34);
    const std::vector<std::vector<M21DriverPose>> bones = M21Driver_Bones(run.out);
    ASSERT_EQ(cars.size(), 2u) << run.out;
    ASSERT_EQ(drivers.size(), 2u) << run.out;
    ASSERT_EQ(bones.size(), 2u) << run.out;
    EXPECT_TRUE(objplay::HasLine(run.out, "model cardriver_1 lod 0")) << run.out;

    // The car has turned by then, so that the seat's place shows the turn.
    const double startHeading = std::atan2(cars[0].m[3], cars[0].m[0]);
    const double laterHeading = std::atan2(cars[1].m[3], cars[1].m[0]);
    ASSERT_GT(std::fabs(std::remainder(laterHeading - startHeading, 2.0 * M_PI)), 20.0 * M_PI / 180.0) << run.out;

    const double seat[3] = {-0.37, -0.30, -0.35};
    for (size_t k = 0; k < cars.size(); k++) {
        const M21DriverPose& car = cars[k];
        const M21DriverPose& driver = drivers[k];
        SCOPED_TRACE(k == 0 ? "at the start" : "in the turn");
        // The figure stands on his seat's place in the car and faces as the car does.
        double inCar[3];
        M21Driver_InCar(car, driver.p, inCar);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(inCar[i], seat[i], 0.001) << "axis " << i << "\n" << run.out;
        for (int i = 0; i < 9; i++) EXPECT_NEAR(driver.m[i], car.m[i], 1e-4) << "orientation " << i;

        // Seated: all of him inside the car's body, the hips 0.3 m above the floor, the crown
        // under the roof, the feet ahead at the pedals and the hands ahead at the wheel.
        ASSERT_EQ(bones[k].size(), size_t(M21DRIVER_BONES)) << run.out;
        double b[M21DRIVER_BONES][3];
        for (int i = 0; i < M21DRIVER_BONES; i++) {
            M21Driver_InCar(car, bones[k][size_t(i)].p, b[i]);
            EXPECT_LT(std::fabs(b[i][0]), 0.875) << "bone " << i;
            EXPECT_LT(std::fabs(b[i][1]), 2.15) << "bone " << i;
            EXPECT_GT(b[i][2], -0.40) << "bone " << i;
            EXPECT_LT(b[i][2], 0.90) << "bone " << i;
        }
        EXPECT_NEAR(b[M21DRIVER_CENTER][2] - seat[2], 0.34, 0.02);
        EXPECT_GT(b[M21DRIVER_CROWN][2] - b[M21DRIVER_CENTER][2], 0.7);
        for (int ankle : {M21DRIVER_LEFT_ANKLE, M21DRIVER_RIGHT_ANKLE}) {
            EXPECT_GT(b[ankle][1] - b[M21DRIVER_CENTER][1], 0.6) << "bone " << ankle;
            EXPECT_LT(b[ankle][2] - seat[2], 0.15) << "bone " << ankle;
        }
        for (int wrist : {M21DRIVER_LEFT_WRIST, M21DRIVER_RIGHT_WRIST}) {
            EXPECT_GT(b[wrist][1] - b[M21DRIVER_LEFT_SHOULDER][1], 0.3) << "bone " << wrist;
            EXPECT_GT(b[wrist][1] - b[M21DRIVER_RIGHT_SHOULDER][1], 0.3) << "bone " << wrist;
        }
    }
}

// A frame from inside the cabin, 0.75 m ahead of the car's centre of mass and 0.5 m above it in
// front of the driver's seat, looking back at him (field of view 1: the focal length is half the
// frame's width). Straight ahead, 1.16 m off, is his chest in the soldier's woodland olive, and
// 0.1 m above the camera his face (0.95 m above the car's floor, under the helmet); the car's red
// paint is all around below the windows.
TEST_F(Mission21DriverPlayTest, AFrameFromTheCabinShowsHimSeatedAtTheWheel) {
    const double car[3] = {614400.0, 163840.0, 2252.8};  // the car's place at the start
    const double eye[3] = {car[0] - 0.37 * M21DRIVER_METRE, car[1] + 0.75 * M21DRIVER_METRE,
                           car[2] + 0.5 * M21DRIVER_METRE};
    char shot[160];
    std::snprintf(shot, sizeof(shot), " --steps 1 --shot seat.tga,%.0f,%.0f,%.0f,-1.5707963,0,3.1415927", eye[0],
                  eye[1], eye[2]);
    const tv::ToolRun run = tv::RunTool(std::string(M21DRIVER_LEVEL) + shot);
    ASSERT_EQ(run.status, 0) << run.err;
    tv::TgaShot frame;
    ASSERT_TRUE(frame.Read("seat.tga")) << run.out;
    const double focal = frame.width / 2.0;
    const int column = frame.width / 2;
    auto rowAt = [&](double down, double ahead) { return int(frame.height / 2.0 + focal * down / ahead); };
    // The chest: 0.36 m above the centre of mass (0.71 m above the floor), 0.41 m behind it.
    int olive = 0, face = 0;
    for (int dy = -4; dy <= 4; dy++) {
        for (int dx = -4; dx <= 4; dx++) {
            const int x = column + dx, y = rowAt(0.5 - 0.36, 1.16) + dy;
            const int r = frame.Channel(x, y, 0), g = frame.Channel(x, y, 1), b = frame.Channel(x, y, 2);
            if (g >= r - 4 && r > b + 8 && g < 200) olive++;
            const int fy = rowAt(0.5 - 0.60, 1.20) + dy;
            const int fr = frame.Channel(x, fy, 0), fg = frame.Channel(x, fy, 1), fb = frame.Channel(x, fy, 2);
            if (fr > fg + 15 && fg > fb + 15 && fr < 2 * fg) face++;
        }
    }
    EXPECT_GT(olive, 60) << "the uniform straight ahead";
    EXPECT_GT(face, 60) << "the face above it";
}

}  // namespace
