// The props sample from outside: the world tool over data/levels/props
// (scripts/make_prop_models.py). The mast carries the dish 12 m up, the drum
// pallet its drum and the crate pallet a loose crate of 1.0 x 0.8 x 0.6 m
// whose centre is 0.3 m above the 0.14 m pallet, where it stays at rest.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "objects_play_support.h"

namespace {

class PropsToolTest : public objplay::DataFolderTest {};

constexpr double PROPSTOOL_METRE = 4096.0;
constexpr double PROPSTOOL_ORIGIN = 100000.0;

struct PropsToolPart {
    std::string type, model;
    double x, y, z;
};

std::vector<PropsToolPart> PropsTool_Parts(const std::string& out) {
    std::vector<PropsToolPart> parts;
    for (const std::string& line : objplay::Lines(out)) {
        char type[32] = {}, model[32] = {};
        PropsToolPart p{};
        if (std::sscanf(line.c_str(), "magicobj %31s %31s position %lf %lf %lf", type, model, &p.x, &p.y, &p.z) == 5) {
            p.type = type;
            p.model = model;
            parts.push_back(p);
        }
    }
    return parts;
}

TEST_F(PropsToolTest, TheMastCarriesItsDishTheDrumItsPartAndTheCrateStaysOnItsPallet) {
    const tv::ToolRun run = tv::RunTool(
        "world levels/props/objects.qsc --package props --print 2 --print 3 --print 4 --steps 90 --print 4");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<PropsToolPart> parts = PropsTool_Parts(run.out);
    ASSERT_EQ(parts.size(), 4u) << run.out;
    const struct {
        const char* type;
        const char* model;
        double z;  // metres above the ground
    } expected[] = {{"RadarDish", "radardish_1", 12.0},
                    {"ExplodeMagicObj", "fueldrum_1", 0.14},
                    {"GenericPhysicsMagicObj", "loosecrate_1", 0.44},
                    {"GenericPhysicsMagicObj", "loosecrate_1", 0.44}};
    for (size_t i = 0; i < parts.size(); i++) {
        EXPECT_EQ(parts[i].type, expected[i].type) << i;
        EXPECT_EQ(parts[i].model, expected[i].model) << i;
        // Three seconds on, the crate has neither fallen through its pallet nor wandered off it.
        EXPECT_NEAR(parts[i].z, PROPSTOOL_ORIGIN + expected[i].z * PROPSTOOL_METRE, 0.01 * PROPSTOOL_METRE)
            << i << "\n" << run.out;
    }
    EXPECT_NEAR(parts[3].x, parts[2].x, 0.01 * PROPSTOOL_METRE);
    EXPECT_NEAR(parts[3].y, parts[2].y, 0.01 * PROPSTOOL_METRE);
}

}  // namespace
