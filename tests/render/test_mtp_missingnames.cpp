// Virtual-model names that no package defines: a name that bound nothing is
// not looked for again until the packages change, and then binds the level a
// newly loaded package brings (or loses it with the package that is freed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_test.h"
#include "render/mtp.h"

namespace {

class MissingNames : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        files.Mesh("quad", tv::MeshImage(tv::MeshLayout{}));
    }
    MTPFile* LoadModels(const std::string& name, std::vector<std::string> models) {
        tv::PackageLayout layout;
        layout.meshes = {"quad"};
        layout.models = models;
        layout.inst.assign(models.size(), {0, 0});
        layout.gtt = {0};
        files.Add("RAM:", name, tv::PackageImage(layout));
        return MTP_Load(name.c_str());
    }
};

TEST_F(MissingNames, ANameBindsOnceAPackageDefinesIt) {
    LoadModels("first", {"crate"});
    const int32_t slots = MTP_GetVirModelCount();
    // Asked again and again (as an animation's attachment point is), it stays unbound and takes no slot.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(MTP_GetVirModel("weapon"), nullptr);
        EXPECT_EQ(MTP_GetVirModel("barrel"), nullptr);
    }
    EXPECT_EQ(MTP_GetVirModelCount(), slots);
    // A package that defines one of them: the next lookup binds it, the other stays missing.
    MTPFile* second = LoadModels("second", {"barrel"});
    VirModel* barrel = MTP_GetVirModel("barrel");
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(barrel->levelCount, 1);
    EXPECT_EQ(MTP_GetVirModel("weapon"), nullptr);
    EXPECT_EQ(MTP_GetVirModelCount(), slots + 1);
    // Freed again: the bound slot loses its level and the name gives no model.
    MTP_Free(second);
    EXPECT_EQ(barrel->levelCount, 0);
    EXPECT_EQ(MTP_GetVirModel("barrel"), nullptr);
    // Loaded once more after it was missing while freed.
    LoadModels("third", {"barrel"});
    EXPECT_EQ(MTP_GetVirModel("barrel"), barrel);
    EXPECT_EQ(barrel->levelCount, 1);
}

// More missing names than are remembered: every one is still answered right.
TEST_F(MissingNames, ManyMissingNamesStayMissingAndBindLater) {
    LoadModels("base", {"crate"});
    std::vector<std::string> names;
    for (int i = 0; i < 40; i++) names.push_back("gone" + std::to_string(i));
    for (int round = 0; round < 2; round++) {
        for (const std::string& name : names) EXPECT_EQ(MTP_GetVirModel(name.c_str()), nullptr) << name;
    }
    LoadModels("late", {names.front(), names.back()});
    EXPECT_NE(MTP_GetVirModel(names.front().c_str()), nullptr);
    EXPECT_NE(MTP_GetVirModel(names.back().c_str()), nullptr);
    EXPECT_EQ(MTP_GetVirModel(names[20].c_str()), nullptr);
    EXPECT_NE(MTP_GetVirModel("crate"), nullptr);
}

}  // namespace
