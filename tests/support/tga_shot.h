// Test support: a screen shot the tools wrote (a 24-bit uncompressed Targa)
// read back, so that end-to-end tests can look at the pixels they drew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tv {

struct TgaShot {
    int width = 0, height = 0;
    bool topFirst = false;
    std::vector<uint8_t> bytes;
    size_t offset = 0;

    // Reads the file; false for a missing, short or other kind of Targa
    // (anything but uncompressed true colour of 24 bits).
    bool Read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 24) return false;
        width = bytes[12] | (bytes[13] << 8);
        height = bytes[14] | (bytes[15] << 8);
        topFirst = (bytes[17] & 0x20) != 0;
        offset = 18 + bytes[0];
        return bytes.size() >= offset + size_t(width) * size_t(height) * 3;
    }

    // Whether (x, y) lies on the picture.
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    // Channel c (0 red, 1 green, 2 blue) of the pixel (x, y), the top row first
    // whichever way the file stores its rows.
    int Channel(int x, int y, int c) const {
        const size_t row = size_t(topFirst ? y : height - 1 - y);
        return bytes[offset + (row * size_t(width) + size_t(x)) * 3 + size_t(2 - c)];
    }
};

}  // namespace tv
