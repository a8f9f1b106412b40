// Test support for the texture tests: the display opened on a small
// Direct3D mode with the palette and texture methods, and small builders of
// texture, list and sprite files.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "display_test.h"
#include "render/palette.h"
#include "render/texture.h"

// Gives each test a known renderer state and undoes it afterwards, while the builders in tv make
// the input files in memory. ReadLevel and Levels look past the Texture to its device texture, so
// a test can check what was really uploaded. Put16 and Put32 store little-endian fields at fixed
// offsets; QimgHeader starts the QIMG kinds with them, and Kind2 and List add their own fields and
// the pixel bytes.
class TextureTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Texture_SetCompression(0);
        Texture_SetLOD(0);
        SetDirect3DMode(64, 64);
        ASSERT_NE(Direct3D.device, nullptr);
        *Texture_GetStatsRecord() = TextureStats{};
    }
    void TearDown() override {
        // Undoes SetUp in reverse order, with the base fixture last.
        RenderMode_Select(Direct3D_GetModeIndex());
        Texture_SetLOD(0);
        Texture_SetCompression(0);
        DisplayTest::TearDown();
    }
    // Level `level` of a texture's device texture, read back as 32-bit pixels.
    static std::vector<uint32_t> ReadLevel(const Texture& texture, uint32_t level) {
        auto* device = static_cast<PlatGfxTexture*>(texture.deviceTexture);
        GfxSurfaceDesc desc{};
        // A null device texture is caught before the level query; it and a failed query both give
        // an empty vector, which a pixel comparison then reports.
        if (device == nullptr || Plat_GfxTextureGetLevelDesc(device, level, &desc) != GFX_OK) {
            return {};
        }
        std::vector<uint32_t> pixels(static_cast<size_t>(desc.width) * desc.height);
        Plat_GfxTextureReadLevel(device, level, pixels.data());
        return pixels;
    }
    static uint32_t Levels(const Texture& texture) {
        return Plat_GfxTextureGetLevelCount(static_cast<PlatGfxTexture*>(texture.deviceTexture));
    }
};

namespace tv {

inline void Put16(std::string& s, size_t at, uint32_t v) {
    // Growing first lets a field lie past the end, with zeros in the gap. The data pointer is
    // taken after the resize, which may move the buffer.
    if (s.size() < at + 2) s.resize(at + 2, '\0');
    Byte_WriteU16LE(reinterpret_cast<uint8_t*>(s.data()) + at, static_cast<uint16_t>(v));
}
inline void Put32(std::string& s, size_t at, uint32_t v) {
    if (s.size() < at + 4) s.resize(at + 4, '\0');
    Byte_WriteU32LE(reinterpret_cast<uint8_t*>(s.data()) + at, v);
}
inline std::string QimgHeader(uint32_t kind, size_t size) {
    std::string s(size, '\0');
    std::memcpy(s.data(), "QIMG", 4);
    Put32(s, 4, kind);
    return s;
}
inline std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

// A BMP file header and info header of `headerSize` bytes, pixels right after.
inline std::string BmpHeader(uint32_t headerSize, uint32_t width, uint32_t height, uint32_t bits, uint32_t compression,
                             uint32_t pixelBytes) {
    std::string s(14 + headerSize, '\0');
    s[0] = 'B', s[1] = 'M';
    // With headerSize 40 and 16 pixel bytes the file size is 70 and the pixel offset 54. A
    // headerSize below 20 would let the write at 30 lengthen the string.
    Put32(s, 2, 14 + headerSize + pixelBytes);
    Put32(s, 10, 14 + headerSize);
    Put32(s, 14, headerSize);
    Put32(s, 18, width);
    Put32(s, 22, height);
    Put16(s, 26, 1);
    Put16(s, 28, bits);
    Put32(s, 30, compression);
    return s;
}

// A kind-2 texture: 24-byte header, then the pixels.
inline std::string Kind2(uint32_t width, uint32_t height, uint32_t format, uint32_t rowBytes, const std::string& pixels) {
    std::string s = QimgHeader(2, 24);
    // The row size is stored as given and not checked against the width, format or pixels, so the
    // caller must keep them consistent.
    Put16(s, 16, rowBytes);
    Put16(s, 18, width);
    Put16(s, 20, height);
    Put16(s, 22, format);
    return s + pixels;
}

// A list of kind 7 or 9: every entry 2 x 2, each with its own format for
// kind 9, in the header's format for kind 7.
struct ListEntry {
    uint32_t format;
    std::string pixels;
};
inline std::string List(uint32_t kind, uint32_t headerFormat, const std::vector<ListEntry>& entries,
                        uint32_t mapColumns = 0, uint32_t mapRows = 0, const std::string& cells = "") {
    uint32_t entrySize = kind == 7 ? 40 : 32;
    std::string s = QimgHeader(kind, 52 + entries.size() * entrySize);
    Put32(s, 32, static_cast<uint32_t>(entries.size()));
    Put32(s, 40, 2);
    Put32(s, 44, 2);
    Put32(s, 48, headerFormat);
    for (size_t i = 0; i < entries.size(); i++) {
        size_t at = 52 + i * entrySize;
        uint32_t bytes = entries[i].format == 3 ? 4 : (entries[i].format == 1 ? 1 : 2);
        // The offset is taken before the pixels are appended. Two kind 7 entries end their table
        // at 52 + 80 = 132, so format 3 pixels of 16 bytes start at 132 and 148.
        Put32(s, at, static_cast<uint32_t>(s.size()));
        if (kind == 7) {
            Put32(s, at + 4, 2 * bytes);
            Put32(s, at + 8, 2);
            Put32(s, at + 12, 2);
            Put32(s, at + 16, 3 + static_cast<uint32_t>(i));
        } else {
            Put32(s, at + 4, entries[i].format);
            Put16(s, at + 8, 2 * bytes);
            Put16(s, at + 10, 2);
            Put16(s, at + 12, 2);
            Put16(s, at + 14, 3 + static_cast<uint32_t>(i));
        }
        s += entries[i].pixels;
    }
    if (mapColumns != 0) {
        size_t at = s.size();
        // The map follows all pixels: 36 header bytes, then 16 per cell with only the first byte
        // set. Its start goes to offset 28, which stays 0 without a map.
        s.resize(at + 36 + cells.size() * 16, '\0');
        Put32(s, at + 16, mapColumns);
        Put32(s, at + 20, mapRows);
        for (size_t i = 0; i < cells.size(); i++) {
            s[at + 36 + i * 16] = cells[i];
        }
        Put32(s, 28, static_cast<uint32_t>(at));
    }
    return s;
}

}  // namespace tv
