// JPEG through libjpeg. libjpeg reports errors and warnings through its
// error manager; ours keeps the message of either and long-jumps back into
// a small function that holds no C++ objects.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csetjmp>

#include <jpeglib.h>

#include "platform/gfx.h"
#include "platform/image.h"

namespace {

// Decodes JPEG data in memory to 32-bit pixels, reads the header alone when that is enough, and
// encodes such pixels back to JPEG. The public functions own a zeroed result struct and hand it to
// a runner that makes the libjpeg calls and returns 1, or 0 on failure. A runner installs the
// handlers and calls setjmp before it creates the libjpeg object. Scratch and pixel buffers are
// stored in the result struct as soon as they are allocated, so that the code after a jump can
// find and free them.
struct JpegError {
    // Must stay the first member: Jpeg_ErrorExit casts the manager pointer it gets from libjpeg to
    // the whole JpegError.
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg expects this handler not to return, so it ends in a jump to the setjmp of the runner in
// progress.
void Jpeg_ErrorExit(j_common_ptr info) {
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

void Jpeg_OutputMessage(j_common_ptr info) {}

/*
Jpeg_EmitMessage: libjpeg reports data it had to make up (a file cut after
its scan header is finished in grey, a corrupt Huffman code is skipped) as
a warning and goes on; such an image is refused like any other error, so
that a damaged file never becomes a texture that looks loaded. Trace
messages are dropped.
*/
void Jpeg_EmitMessage(j_common_ptr info, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages.
    if (level < 0) {
        Jpeg_ErrorExit(info);
    }
}

struct JpegImage {
    uint32_t width;
    uint32_t height;
    int components;
    uint32_t* pixels;  // malloc'd
    uint8_t* row;      // malloc'd scan line
};

/*
Jpeg_Run: the header, and with `decode` the pixels as BGRA with alpha 255
(grey images spread to the three colours).
*/
int Jpeg_Run(const uint8_t* data, size_t size, JpegImage* image, JpegError* error, int decode) {
    jpeg_decompress_struct info;
    // jpeg_std_error fills in all the handlers, so ours must be set after it.
    info.err = jpeg_std_error(&error->manager);
    error->manager.error_exit = Jpeg_ErrorExit;
    error->manager.output_message = Jpeg_OutputMessage;
    error->manager.emit_message = Jpeg_EmitMessage;
    error->message[0] = 0;
    // The size is tested before the bytes are read. No libjpeg object exists yet, so this return
    // has nothing to release.
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8) {
        std::snprintf(error->message, sizeof(error->message), "not a JPEG file");
        return 0;
    }
    // A jump arrives here with a non-zero value. The callers zero the image, so a buffer not yet
    // allocated is null and free ignores it.
    if (setjmp(error->jump)) {
        jpeg_destroy_decompress(&info);
        std::free(image->pixels);
        std::free(image->row);
        image->pixels = nullptr;
        image->row = nullptr;
        return 0;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    image->width = info.image_width;
    image->height = info.image_height;
    // Checked before the pixel buffer is sized from these values, with the product taken in 64
    // bits so that it cannot wrap.
    if (image->width == 0 || image->height == 0 || image->width > PLAT_IMAGE_MAX_SIDE ||
        image->height > PLAT_IMAGE_MAX_SIDE ||
        static_cast<uint64_t>(image->width) * image->height > PLAT_IMAGE_MAX_PIXELS) {
        std::snprintf(error->message, sizeof(error->message), "image size %ux%u out of range", image->width,
                      image->height);
        jpeg_destroy_decompress(&info);
        return 0;
    }
    if (decode) {
        // Must be set after the header is read and before jpeg_start_decompress, which sets up the
        // colour conversion from it.
        info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_start_decompress(&info);
        image->components = info.output_components;
        image->pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(image->width) * image->height * 4));
        // Three bytes a pixel also suffice for a grey row, which uses one.
        image->row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(image->width) * 3));
        if (image->pixels == nullptr || image->row == nullptr) {
            std::snprintf(error->message, sizeof(error->message), "out of memory");
            // Reuses the cleanup at setjmp, which frees whichever of the two buffers was
            // allocated.
            std::longjmp(error->jump, 1);
        }
        while (info.output_scanline < info.output_height) {
            // Taken before the read, because jpeg_read_scanlines advances output_scanline.
            uint32_t y = info.output_scanline;
            JSAMPROW rows[1] = {image->row};
            if (jpeg_read_scanlines(&info, rows, 1) != 1) {
                break;
            }
            uint32_t* out = image->pixels + static_cast<size_t>(y) * image->width;
            for (uint32_t x = 0; x < image->width; x++) {
                uint32_t r, g, b;
                if (image->components == 1) {
                    r = g = b = image->row[x];
                } else {
                    r = image->row[x * 3];
                    g = image->row[x * 3 + 1];
                    b = image->row[x * 3 + 2];
                }
                // Red 0x12, green 0x34 and blue 0x56 give 0xFF123456, which lies in little-endian
                // memory as 56 34 12 FF, the BGRA order.
                out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
        // This can still raise a warning or error, and the jump then frees the finished pixels as
        // well.
        jpeg_finish_decompress(&info);
        std::free(image->row);
        image->row = nullptr;
    }
    jpeg_destroy_decompress(&info);
    return 1;
}

}  // namespace

// Without decode no pixels are allocated, so there is nothing to free. `out` is written on success
// alone.
int Plat_JpegGetInfo(const uint8_t* data, size_t size, PlatImageInfo* out) {
    JpegError error;
    JpegImage image{};
    if (data == nullptr || !Jpeg_Run(data, size, &image, &error, 0)) {
        return 0;
    }
    *out = PlatImageInfo{image.width, image.height, D3DFMT_R8G8B8};
    return 1;
}

// The caller owns the returned pixels and releases them with Plat_ImageFree. Grey files are also
// reported as D3DFMT_R8G8B8, though each returned pixel takes 32 bits.
uint32_t* Plat_JpegDecode(const uint8_t* data, size_t size, PlatImageInfo* info, char* error, size_t room) {
    JpegError failure;
    JpegImage image{};
    if (data == nullptr || !Jpeg_Run(data, size, &image, &failure, 1)) {
        // With null data Jpeg_Run was never called and the message is uninitialised, so the
        // pointer is tested before the message is read.
        std::snprintf(error, room, "JPEG: %s", data != nullptr && failure.message[0] != 0 ? failure.message : "cannot read");
        return nullptr;
    }
    *info = PlatImageInfo{image.width, image.height, D3DFMT_R8G8B8};
    return image.pixels;
}

namespace {

struct JpegWrite {
    unsigned char* bytes;
    unsigned long size;
    uint8_t* row;
};

int Jpeg_RunWrite(JpegWrite* out, JpegError* error, const uint32_t* pixels, uint32_t width, uint32_t height,
                  int quality) {
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&error->manager);
    error->manager.error_exit = Jpeg_ErrorExit;
    error->manager.output_message = Jpeg_OutputMessage;
    if (setjmp(error->jump)) {
        jpeg_destroy_compress(&info);
        std::free(out->row);
        out->row = nullptr;
        return 0;
    }
    jpeg_create_compress(&info);
    // The null pointer and zero size make libjpeg allocate the output itself; the final address
    // and length are stored by jpeg_finish_compress.
    jpeg_mem_dest(&info, &out->bytes, &out->size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also include a quality, so
    // ours has to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    out->row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * 3));
    if (out->row == nullptr) {
        std::longjmp(error->jump, 1);
    }
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the source
    // row.
    while (info.next_scanline < height) {
        const uint32_t* in = pixels + static_cast<size_t>(info.next_scanline) * width;
        for (uint32_t x = 0; x < width; x++) {
            // The casts keep the low byte: 0x80123456 gives 12, 34, 56, and the alpha 0x80 is
            // dropped, as JPEG has none.
            out->row[x * 3] = static_cast<uint8_t>(in[x] >> 16);
            out->row[x * 3 + 1] = static_cast<uint8_t>(in[x] >> 8);
            out->row[x * 3 + 2] = static_cast<uint8_t>(in[x]);
        }
        JSAMPROW rows[1] = {out->row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::free(out->row);
    out->row = nullptr;
    return 1;
}

}  // namespace

uint8_t* Plat_JpegEncode(const uint32_t* pixels, uint32_t width, uint32_t height, int quality, size_t* outSize) {
    JpegWrite out{nullptr, 0, nullptr};
    JpegError error;
    if (pixels == nullptr || width == 0 || height == 0 || !Jpeg_RunWrite(&out, &error, pixels, width, height, quality)) {
        std::free(out.bytes);
        return nullptr;
    }
    *outSize = out.size;
    return out.bytes;
}
