// Test support: a test suite's engine, the program's start-up under the tool
// profile, run once in a temporary game folder of its own that holds the
// scripts every start needs; stopping ends the start-up, goes back to the
// previous folder and removes the temporary one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "core/pc_error.h"
#include "engine_test.h"
#include "game_folder.h"

namespace tv {

class ToolProfileFolder {
public:
    // `prefix` names the folder under /tmp ("tv_netlog" gives /tmp/tv_netlog_XXXXXX).
    void Start(const char* prefix) {
        oldDir_ = std::filesystem::current_path();
        std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
        dir_ = mkdtemp(pattern.data());
        std::filesystem::current_path(dir_);
        ProvideRequiredScripts(".");
        setenv("ALSOFT_DRIVERS", "null", 0);
        App_StartProfile(APP_PROFILE_TOOL);
        InstallCaptureHandlers();
    }
    void Stop() {
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path oldDir_, dir_;
};

}  // namespace tv
