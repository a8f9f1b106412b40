// tessavoor-tool makejpeg: an image as a JPEG file, for the pictures the
// menus and loading screens load by their ".jpg" names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file.h"
#include "platform/image.h"
#include "tools/tool.h"

/*
Tool_MakeJpeg: IN OUT.jpg [--quality Q]. Reads a PNG, JPEG, BMP or Targa
image and writes it as a 24-bit JPEG (quality 1 to 100, 90 unless given);
prints "jpeg WIDTH HEIGHT BYTES".
*/
int Tool_MakeJpeg(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    int quality = 90;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc) {
            long value = 0;
            if (!Tool_ParseLong(argv[++i], 1, 100, &value)) {
                std::fprintf(stderr, "tessavoor-tool makejpeg: bad quality '%s' (1 to 100)\n", argv[i]);
                return 2;
            }
            quality = static_cast<int>(value);
        } else if (in == nullptr) {
            in = argv[i];
        } else if (out == nullptr) {
            out = argv[i];
        } else {
            in = nullptr;
            break;
        }
    }
    if (in == nullptr || out == nullptr) {
        return Tool_UsageError("makejpeg");
    }
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
    if (!Tool_LoadImage(in, &width, &height, &pixels)) {
        return 1;
    }
    size_t size = 0;
    uint8_t* bytes = Plat_JpegEncode(pixels.data(), width, height, quality, &size);
    if (bytes == nullptr) {
        std::fprintf(stderr, "tessavoor-tool makejpeg: cannot encode '%s'\n", in);
        return 1;
    }
    FILE* file = std::fopen(out, "wb");
    bool written = file != nullptr && std::fwrite(bytes, 1, size, file) == size;
    if (file != nullptr && std::fclose(file) != 0) {
        written = false;
    }
    Plat_ImageFreeBytes(bytes);
    if (!written) {
        std::fprintf(stderr, "tessavoor-tool makejpeg: cannot write '%s'\n", out);
        return 1;
    }
    std::printf("jpeg %u %u %zu\n", width, height, size);
    return 0;
}
