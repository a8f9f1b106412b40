// PNG through libpng. libpng reports errors by a long jump: every call into
// it sits in a small function with no C++ objects on its stack, behind our
// own error handler that keeps the message and jumps back.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gfx.h"
#include "platform/image.h"

namespace {

// Decodes PNG data in memory to 32-bit pixels, reads the header alone when that is enough, and
// encodes such pixels to PNG. libpng moves its bytes through callbacks: reads advance a position
// in the source, writes append to a sink that grows. Both structs reach the callbacks as libpng's
// io pointer. On a jump the read runner frees its own buffers, while the sink's buffer is left to
// the public encoder. The functions that free images and encoded bytes for the callers are here
// too.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
    char message[160];
};

// libpng requires that an error handler does not return. png_longjmp goes to the setjmp in
// Png_Run, after the text has been copied into the source, which outlives that frame.
void Png_Error(png_structp png, png_const_charp text) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    std::snprintf(source->message, sizeof(source->message), "%s", text);
    png_longjmp(png, 1);
}

// Unlike in the JPEG decoder, a warning does not refuse the image.
void Png_Warning(png_structp png, png_const_charp text) {}

// While writing, the io pointer is a PngSink, so Png_Error, which takes it for a PngSource, must
// not be used there.
void Png_WriteError(png_structp png, png_const_charp text) { png_longjmp(png, 1); }

void Png_Read(png_structp png, png_bytep out, png_size_t length) {
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // position never exceeds size, so the subtraction cannot wrap, whereas position + length
    // might. With size 100 and position 90, a request for 20 exceeds the 10 left and is refused.
    if (length > source->size - source->position) {
        png_error(png, "file ends early");
    }
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

struct PngImage {
    uint32_t width;
    uint32_t height;
    int colourType;
    int hasTransparency;
    uint32_t* pixels;  // malloc'd; NULL for a header read
    png_bytep* rows;   // malloc'd row table
};

/*
Png_Run: the header, and with `decode` the pixels expanded to 8-bit BGRA.
Only plain C data lives here, since a long jump may leave this frame.
*/
int Png_Run(PngSource* source, PngImage* image, int decode) {
    // The size test keeps png_sig_cmp within the data, and also stops null data, for which the
    // callers pass size 0. position stays 0, so libpng reads the signature again itself.
    if (source->size < 8 || png_sig_cmp(source->data, 0, 8) != 0) {
        std::snprintf(source->message, sizeof(source->message), "not a PNG file");
        return 0;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, source, Png_Error, Png_Warning);
    if (png == nullptr) {
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 0;
    }
    // png and info are set before this point and not changed between it and a jump, so their
    // values are still valid here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(image->rows);
        std::free(image->pixels);
        image->rows = nullptr;
        image->pixels = nullptr;
        return 0;
    }
    png_set_read_fn(png, source, Png_Read);
    // Makes png_read_info fail on a larger width or height; the pixel count needs its own check
    // below.
    png_set_user_limits(png, PLAT_IMAGE_MAX_SIDE, PLAT_IMAGE_MAX_SIDE);
    png_read_info(png, info);
    image->width = png_get_image_width(png, info);
    image->height = png_get_image_height(png, info);
    image->colourType = png_get_color_type(png, info);
    image->hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (static_cast<uint64_t>(image->width) * image->height > PLAT_IMAGE_MAX_PIXELS) {
        png_error(png, "image too large");
    }
    if (decode) {
        // Turns palette colours into RGB, widens grey below 8 bits to 8, and makes a tRNS chunk
        // into an alpha channel.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        // Adds the fourth byte just where the image has no alpha, so opaque files get 255 and
        // existing alpha is kept.
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        // Applies the requested conversions to info; until then png_get_rowbytes describes the
        // rows as stored in the file.
        png_read_update_info(png, info);
        // The buffer below has 4 bytes a pixel, so a row of 100 pixels must be 400 bytes, or
        // libpng would write outside its row.
        if (png_get_rowbytes(png, info) != static_cast<size_t>(image->width) * 4) {
            png_error(png, "unexpected row layout");
        }
        image->pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(image->width) * image->height * 4));
        image->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * image->height));
        if (image->pixels == nullptr || image->rows == nullptr) {
            png_error(png, "out of memory");
        }
        for (uint32_t y = 0; y < image->height; y++) {
            // At width 100, row 2 starts 200 pixels, or 800 bytes, into the buffer.
            image->rows[y] = reinterpret_cast<png_bytep>(image->pixels + static_cast<size_t>(y) * image->width);
        }
        // Takes the whole row table at once because an interlaced file visits the same rows in
        // several passes.
        png_read_image(png, image->rows);
        std::free(image->rows);
        image->rows = nullptr;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
}

// Uses the colour type as stored in the file, since the decoded pixels have four bytes either way.
int32_t Png_Format(const PngImage* image) {
    bool alpha = (image->colourType & PNG_COLOR_MASK_ALPHA) != 0 || image->hasTransparency;
    return alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

}  // namespace

int Plat_PngGetInfo(const uint8_t* data, size_t size, PlatImageInfo* out) {
    PngSource source{data, data != nullptr ? size : 0, 0, {}};
    PngImage image{};
    if (!Png_Run(&source, &image, 0)) {
        return 0;
    }
    *out = PlatImageInfo{image.width, image.height, Png_Format(&image)};
    return 1;
}

// The caller owns the returned pixels and releases them with Plat_ImageFree. `error` is written on
// failure alone.
uint32_t* Plat_PngDecode(const uint8_t* data, size_t size, PlatImageInfo* info, char* error, size_t room) {
    PngSource source{data, data != nullptr ? size : 0, 0, {}};
    PngImage image{};
    if (!Png_Run(&source, &image, 1)) {
        std::snprintf(error, room, "PNG: %s", source.message[0] != 0 ? source.message : "cannot read");
        return nullptr;
    }
    *info = PlatImageInfo{image.width, image.height, Png_Format(&image)};
    return image.pixels;
}

namespace {

struct PngSink {
    uint8_t* data;
    size_t size;
    size_t capacity;
    int failed;
};

// Grows to twice the size needed, so that many small writes cause few reallocations. From empty, 8
// bytes give a capacity of 16; 25 more need 33 and give 66.
void Png_Write(png_structp png, png_bytep bytes, png_size_t length) {
    PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->size + length > sink->capacity) {
        size_t capacity = (sink->size + length) * 2;
        // Kept apart from sink->data because a failed realloc leaves the old block allocated, and
        // Plat_PngEncode still has to free it.
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(sink->data, capacity));
        if (grown == nullptr) {
            sink->failed = 1;
            png_error(png, "out of memory");
        }
        sink->data = grown;
        sink->capacity = capacity;
    }
    std::memcpy(sink->data + sink->size, bytes, length);
    sink->size += length;
}

// Memory needs no flush, but without a function here libpng would use its own, which treats the io
// pointer as a FILE.
void Png_Flush(png_structp png) {}

int Png_RunWrite(PngSink* sink, const uint32_t* pixels, uint32_t width, uint32_t height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Png_WriteError, Png_Warning);
    if (png == nullptr) {
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    // Reached either without an info struct or by a jump. The sink keeps what was written so far,
    // for Plat_PngEncode to free.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, sink, Png_Write, Png_Flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The pixels lie as BGRA in memory and PNG stores RGBA, so libpng swaps red and blue in each
    // row.
    png_set_bgr(png);
    for (uint32_t y = 0; y < height; y++) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + static_cast<size_t>(y) * width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 1;
}

}  // namespace

// The caller owns the returned bytes and releases them with Plat_ImageFreeBytes. outSize receives
// the bytes used, which may be fewer than were allocated.
uint8_t* Plat_PngEncode(const uint32_t* pixels, uint32_t width, uint32_t height, size_t* outSize) {
    PngSink sink{nullptr, 0, 0, 0};
    if (pixels == nullptr || width == 0 || height == 0 || !Png_RunWrite(&sink, pixels, width, height)) {
        std::free(sink.data);
        return nullptr;
    }
    *outSize = sink.size;
    return sink.data;
}

// The buffers come from malloc or realloc, so they must end in free, not delete.
void Plat_ImageFreeBytes(uint8_t* bytes) { std::free(bytes); }
void Plat_ImageFree(uint32_t* pixels) { std::free(pixels); }
