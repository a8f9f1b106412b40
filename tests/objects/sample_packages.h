// A sample model package of the game folder (data/levels/NAME) loaded into
// the suites' private game folder, where the level loader finds it
// (LOCAL:levels/NAME/NAME.mtp), so that a suite places the real models:
// their collision sets, magic vertices and magic objects.
#pragma once

#include <filesystem>
#include <string>

#include "../humans/human_test_support.h"
#include "render/mtp.h"

namespace otest {

// NULL when the package does not load; the common package's prefix is put back.
inline MTPFile* LoadSamplePackage(const char* name) {
    namespace fs = std::filesystem;
    const fs::path to = htest::GameDir() / "levels" / name;
    if (!fs::exists(to)) {
        fs::create_directories(to.parent_path());
        fs::copy(fs::path(TV_SOURCE_DIR) / "data" / "levels" / name, to, fs::copy_options::recursive);
    }
    MTP_SetPathPrefix((std::string("LOCAL:levels/") + name + "/").c_str());
    MTPFile* package = MTP_Load(name);
    MTP_SetPathPrefix("LOCAL:common/");
    return package;
}

inline void FreeSamplePackage(MTPFile*& package) {
    if (package != nullptr) MTP_Free(package);
    package = nullptr;
}

}  // namespace otest
