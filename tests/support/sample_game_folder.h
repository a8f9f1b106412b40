// Test support: a temporary game folder of links to every entry of the
// sample data/, for tests that run the program on the sample game: it reads
// the sample data, while the frames and the configuration it writes stay in
// the temporary folder.
#pragma once

#include <filesystem>

#include "temp_dir.h"
#include "sample_links.h"

class SampleGameFolderTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        tv::LinkSampleData(".");
    }
};
