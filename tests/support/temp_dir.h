// Test support: runs a test inside a fresh temporary folder (the game folder
// is the current directory) and removes it afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_test.h"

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

namespace tv {

// Makes a new folder under /tmp the working folder while it lives, and goes
// back and removes the folder at its end: for tests that start the program
// in its working folder, whose files (scripts, options, menus) other test
// processes running side by side would otherwise write beside them.
class PrivateWorkingFolder {
public:
    PrivateWorkingFolder() {
        old_ = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_work_XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::current_path(dir_);
    }
    ~PrivateWorkingFolder() {
        std::error_code error;
        std::filesystem::current_path(old_, error);
        std::filesystem::remove_all(dir_, error);
    }
    PrivateWorkingFolder(const PrivateWorkingFolder&) = delete;
    PrivateWorkingFolder& operator=(const PrivateWorkingFolder&) = delete;

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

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
