// Test and benchmark support (header only, no test framework): a private
// working folder for the program's files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <system_error>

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
