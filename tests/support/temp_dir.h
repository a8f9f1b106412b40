// Test support: runs a test inside a fresh temporary folder (the game folder
// is the current directory) and removes it afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_test.h"
#include "working_folder.h"

namespace tv {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace tv

class TempDirTest : public EngineTest {
protected:
    std::filesystem::path dir;
    std::filesystem::path oldDir;
    void SetUp() override {
        EngineTest::SetUp();
        oldDir = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_files_XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        EngineTest::TearDown();
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
    }
};
