// What the tests that run the program over the sample game folder share:
// the private folder that links the sample data, the output's lines and a
// pixel of a shot.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"
#include "sample_links.h"

namespace objplay {

class DataFolderTest : public ::testing::Test {
protected:
    std::optional<tv::PrivateWorkingFolder> folder;

    // Every entry of the sample data/ linked into a private folder, so that
    // what the program writes (its options, the frames, a mix) stays there.
    void SetUp() override {
        folder.emplace();
        tv::LinkSampleData(".");
    }
    void TearDown() override { folder.reset(); }
};

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether the output holds the line whole.
inline bool HasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : Lines(text)) {
        if (l == line) return true;
    }
    return false;
}

struct Pixel {
    int r, g, b;
};

// A pixel of a 24-bit Targa shot (the tool writes the top row first), x from the left.
inline bool ReadPixel(const std::string& file, int x, int y, Pixel* out) {
    const std::string image = tv::ReadWholeFile(file);
    if (image.size() < 18) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    const int width = bytes[12] | (bytes[13] << 8);
    const int height = bytes[14] | (bytes[15] << 8);
    const size_t at = 18 + bytes[0] + (size_t(y) * size_t(width) + size_t(x)) * 3;
    if (bytes[16] != 24 || x >= width || y >= height || at + 3 > image.size()) return false;
    *out = Pixel{bytes[at + 2], bytes[at + 1], bytes[at]};
    return true;
}

// Grey pixels of a 24-bit Targa shot (smoke, glass): every channel above
// `floor` and the channels within `spread` of each other, in the box from
// the fractions x0, y0 to x1, y1 of the frame; -1 when the shot is unreadable.
inline int GreyPixelsIn(const std::string& file, double x0, double y0, double x1, double y1, int floor, int spread) {
    const std::string image = tv::ReadWholeFile(file);
    if (image.size() < 18) return -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    const int width = bytes[12] | (bytes[13] << 8);
    const int height = bytes[14] | (bytes[15] << 8);
    const size_t first = 18 + bytes[0];
    if (bytes[16] != 24 || image.size() < first + size_t(width) * size_t(height) * 3) return -1;
    int count = 0;
    for (int y = int(y0 * height); y < int(y1 * height); y++) {
        for (int x = int(x0 * width); x < int(x1 * width); x++) {
            const uint8_t* p = bytes + first + (size_t(y) * size_t(width) + size_t(x)) * 3;
            const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
            if (lo > floor && hi - lo < spread) count++;
        }
    }
    return count;
}

}  // namespace objplay
