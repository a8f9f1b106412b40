// Soldier model variants: the generic names and the shared counter.
#include <gtest/gtest.h>

#include <string>

#include "humans/humannatives.h"

namespace {

// Human_PickModelVariant rewrites the name in place, so each pick works on its own buffer of
// HUMAN_MODEL_NAME_SIZE. Every call also moves the shared counter on, so a test sets the counter
// first and its order of picks decides the variants.
std::string HumanModelPick(const char* name) {
    char buffer[HUMAN_MODEL_NAME_SIZE] = {};
    std::snprintf(buffer, sizeof(buffer), "%s", name);
    Human_PickModelVariant(buffer);
    return buffer;
}

}  // namespace

// The counter runs on without wrapping: the fourth pick, made at 3, comes round to rsg1_1 while
// the counter reads 4.
TEST(HumanModelVariant, ThreeGenericSoldiersGetTheThreeVariantsInTurn) {
    Human_SetModelVariantCounter(0);
    EXPECT_EQ(HumanModelPick("rsg_1"), "rsg1_1");
    EXPECT_EQ(HumanModelPick("rsg_1"), "rsg2_1");
    EXPECT_EQ(HumanModelPick("rsg_1"), "rsg3_1");
    EXPECT_EQ(HumanModelPick("rsg_1"), "rsg1_1");
    EXPECT_EQ(Human_GetModelVariantCounter(), 4);
}

// velko_1 keeps its name but uses up counter value 1, so the next rsg_1 is picked at 2 and skips
// rsg2_1.
TEST(HumanModelVariant, AnotherModelBetweenThemAdvancesTheCounter) {
    Human_SetModelVariantCounter(0);
    EXPECT_EQ(HumanModelPick("rsg_1"), "rsg1_1");
    EXPECT_EQ(HumanModelPick("velko_1"), "velko_1");
    EXPECT_EQ(HumanModelPick("rsg_1"), "rsg3_1");
}

TEST(HumanModelVariant, EachGenericNameHasItsPattern) {
    struct Case {
        const char* name;
        const char* second;  // the variant at counter 1
    };
    const Case cases[] = {
        {"ch_rsg_1", "rsg2_1"}, {"rsg_1", "rsg2_1"},   {"resg_1", "resg2_1"}, {"ch_resg_1", "resg2_1"},
        {"libgu_1", "libgu2_1"}, {"les_1", "les2_1"},  {"chn_1", "chn2_1"},   {"csf_1", "csf2_1"},
        // Only exact names change.
        {"rsg_10", "rsg_10"},   {"RSG_1", "RSG_1"},    {"rsg1_1", "rsg1_1"},  {"", ""},
    };
    for (const Case& c : cases) {
        // Set again for each row, or the previous row's call would shift the expected variant.
        Human_SetModelVariantCounter(1);
        EXPECT_EQ(HumanModelPick(c.name), c.second) << c.name;
        EXPECT_EQ(Human_GetModelVariantCounter(), 2) << "every call counts: " << c.name;
    }
    // No name still counts, and changes nothing.
    Human_SetModelVariantCounter(5);
    Human_PickModelVariant(nullptr);
    EXPECT_EQ(Human_GetModelVariantCounter(), 6);
}
