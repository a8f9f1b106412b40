// Test support for the mine-laying and placing-spot suites: the suite
// program's engine is already up (its environment); these suites add the
// sample game data a human and the weapons need: the sample weapon and
// ammunition definitions, the "common" model package and the test surfaces
// of the human suites, loaded once per suite and let go after it.
#pragma once

#include <filesystem>

#include "../humans/human_test_support.h"

namespace minelaying_support {

/*
SampleData_Load: the sample folders copied into the suite's working folder
(a case of another suite may have written its own definition files there),
the definitions loaded under their own root and the package opened.
*/
inline void SampleData_Load() {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const auto options = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* folder : {"weapons", "common", "material", "physicsobj"}) {
        std::filesystem::copy(data / folder, std::filesystem::current_path() / folder, options);
    }
    for (const char* file : {"magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::copy(data / file, std::filesystem::current_path() / file,
                              std::filesystem::copy_options::overwrite_existing);
    }
    htest::Definitions() = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(htest::Definitions());
    WeaponType_LoadDefinitions(htest::Definitions());
    MTP_SetPathPrefix("LOCAL:common/");
    htest::CommonPackage() = MTP_Load("common");
    if (htest::TestPlanesType() == QTASK_TYPE_UNDEFINED) {
        htest::TestPlanesType() = TaskType_Create(0, sizeof(htest::TestPlanes), "MineLayingTestPlanes", QTask_GetTypeID());
        TaskType_SetHandler(htest::TestPlanesType(), QTASK_EVENT_TRACELINES, htest::TestPlanes_Trace);
        TaskType_SetHandler(htest::TestPlanesType(), QTASK_EVENT_GETNEXTZ, htest::TestPlanes_Trace);
        TaskType_SetFlags(htest::TestPlanesType(), RIGIDOBJ_CLASS_FLAG);
    }
}

inline void SampleData_Unload() {
    TaskType_DeleteAndClear(&htest::TestPlanesType());
    if (htest::CommonPackage() != nullptr) MTP_Free(htest::CommonPackage());
    htest::CommonPackage() = nullptr;
    Task_Delete(htest::Definitions());
    htest::Definitions() = nullptr;
}

}  // namespace minelaying_support
