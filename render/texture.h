// Textures: the render-mode independent layer. Callers own `Texture`
// records and fill them through texture requests handed to the texture
// methods of the current render mode; the engine's own texture files
// ("QIMG" single textures and texture lists, texture chunks in KZFF
// images) and image files are read here. Also the texture statistics, the
// compression switch, the texture filter and two global render values.
#pragma once

#include <cstddef>
#include <cstdint>

struct Palette;

// Engine pixel formats (the low bits of a format word; the same in files).
constexpr uint32_t TEXFMT_PALETTE8 = 1;
constexpr uint32_t TEXFMT_A1R5G5B5 = 2;
constexpr uint32_t TEXFMT_A8R8G8B8 = 3;
constexpr uint32_t TEXFMT_A4R4G4B4 = 4;
constexpr uint32_t TEXFMT_R5G6B5 = 5;
constexpr uint32_t TEXFMT_MIPMAP_BIT = 0x40;  // counts like TEXFLAG_MIPMAP when levels are counted
constexpr uint32_t TEXFMT_IGNORED_BIT = 0x80;

// Request flags.
constexpr uint32_t TEXFLAG_MIPMAP = 0x8000000;      // build a full mip chain (sizes powers of two)
constexpr uint32_t TEXFLAG_UNCOMPRESSED = 0x1;      // never store compressed

// One device texture; all zero stands for none.
struct Texture {
    int32_t renderMode;
    uint16_t width;
    uint16_t height;
    uint16_t rowBytes;
    uint16_t format;
    void* modeData;
    float uScale;
    float vScale;
    float scratch;  // transparency fraction of the last download
    uint32_t flags;
    void* deviceTexture;
    void* bindTexture;
    uint32_t deviceFormat;
};

// The one argument of AllocTexture and DownloadTexture.
struct TextureRequest {
    Texture* texture;
    Palette* palette;
    int32_t userValue;
    uint32_t rowBytes;
    uint32_t sourceWidth;
    uint32_t sourceHeight;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t flags;
    const void* pixels;
    const void* fileData;
    size_t fileSize;
    const char* fileName;
};

// A loaded texture list: one block, the textures after the header.
struct TextureList {
    uint32_t format;
    uint32_t count;
    Palette* palette;
    Texture* textures;  // count + 1 records, inside the block
};

struct TextureStats {
    int32_t count[2];
    uint64_t bytes[2];
    int32_t totalCount;
    uint64_t totalBytes;
    int32_t category;
    uint64_t releaseTicks;  // nanoseconds spent releasing device textures
};

struct TextureFilter {
    float redOffset, greenOffset, blueOffset;
    float redScale, greenScale, blueScale;
    float gamma;
};

// The method ids, claimed by Texture_Init.
struct TextureMethods {
    int32_t allocTexture;
    int32_t deAllocTexture;
    int32_t downloadTexture;
    int32_t beginTextureList;
    int32_t endTextureList;
    int32_t getTMUs;
    int32_t setActiveTMU;
    int32_t getActiveTMU;
    int32_t refreshTexture;
    int32_t reloadTexture;
    int32_t setLOD;
};
extern TextureMethods Texture_Methods;

void Texture_Init();
void Texture_Quit();
void Texture_Alloc(Texture* texture, Palette* palette, uint32_t rowBytes, uint32_t width, uint32_t height,
                   uint32_t format, uint32_t flags, int32_t userValue);
void Texture_Create(Texture* texture, Palette* palette, uint32_t rowBytes, uint32_t width, uint32_t height,
                    uint32_t format, int32_t userValue, uint32_t flags, const void* pixels);
void Texture_Download(Texture* texture, Palette* palette, uint32_t rowBytes, uint32_t width, uint32_t height,
                      uint32_t format, const void* pixels);
void Texture_DeAlloc(Texture* texture);
void Texture_Load(const char* name, Palette* palette, Texture* texture);
void Texture_CreateFromImage(Texture* texture, const char* name, Palette* palette, const void* data, size_t size,
                             uint32_t flags);
int Texture_CountChunks(const void* image);
int Texture_LoadChunks(const void* image, Texture* textures, int maximum, Palette* palette);
TextureList* TextureList_Load(const char* name);
void TextureList_Free(TextureList* list);
Texture* TextureList_GetTexture(TextureList* list, int index);

void Texture_BeginList(int32_t first, int32_t second);
void Texture_EndList();
void Texture_SetActiveTMU(int32_t unit);
int32_t Texture_GetActiveTMU();
int32_t Texture_GetTMUs();
void Texture_Refresh();
void Texture_Reload();
void Texture_SetLOD(int32_t levels);

void Texture_SetCompression(int32_t value);
int32_t Texture_GetCompression();

void Texture_SetStatsCategory(int32_t index);
int32_t Texture_GetStatsCategory();
void Texture_AddStats(int32_t category, int32_t count, int64_t bytes);
void Texture_GetStats(int32_t category, int32_t* count, uint64_t* bytes);
TextureStats* Texture_GetStatsRecord();

TextureFilter* Texture_GetFilter();
void Texture_SetFilter(float redOffset, float greenOffset, float blueOffset, float redScale, float greenScale,
                       float blueScale, float gamma);
void TextureFilter_Init(TextureFilter* filter);

void Render_SetGlobalLight(float a, float b, float c, float density);
void Render_SetGlobalColour(int32_t a, int32_t b, int32_t c);
// What the two setters stored: three floats and the density; three words.
void Render_GetGlobalLight(float* abc, float* density);
void Render_GetGlobalColour(int32_t* abc);

// --- File checks shared by the loaders --------------------------------------------------
// What a file says about one texture's source pixels.
struct TextureSource {
    uint64_t offset;  // of the first pixel, from the start of the file
    uint32_t format;
    uint32_t rowBytes;
    uint32_t width;
    uint32_t height;
};
// The largest side a texture from a file may have: the device's largest
// texture while a device is up, else what a Texture record holds.
uint32_t Texture_MaxSide();
// Bytes of a format's pixel; 0 for a code outside the table.
uint32_t Texture_PixelBytes(uint32_t format);
/*
The one check of source pixels from a file, what every render mode relies
on: each side at most Texture_MaxSide (tested before any product); a
format code and row bytes that a Texture record holds (16 bits each); row
bytes that hold a row of width pixels (the offscreen mode copies row bytes
x height and reads width pixels a row; the Direct3D mode reads width x
height pixels); and row bytes x height bytes inside a file of `size` bytes. 1 when it holds; else 0 with the reason in
`reason` (room bytes).
*/
int Texture_CheckSource(const TextureSource* source, size_t size, char* reason, size_t room);
// 1 when [offset, offset + bytes) lies inside a file of `size` bytes.
int Texture_InFile(uint64_t offset, uint64_t bytes, size_t size);

// Frees a loaded file's resource node unless it belongs to an archive or is static.
void Texture_ReleaseResource(const char* name);

// "QIMG" header kinds.
constexpr uint32_t QIMG_SPRITE = 1;
constexpr uint32_t QIMG_TEXTURE = 2;
constexpr uint32_t QIMG_PALETTE = 3;
constexpr uint32_t QIMG_LIST = 7;
constexpr uint32_t QIMG_LIST_FORMATS = 9;
constexpr uint32_t QIMG_TEXTURE_CHUNK = 11;
constexpr uint32_t QIMG_LIST_HEADER = 52;
constexpr uint32_t QIMG_LIST7_ENTRY = 40;
constexpr uint32_t QIMG_LIST9_ENTRY = 32;
// The kind of a "QIMG" image, or 0 when the data is not one.
uint32_t QIMG_GetKind(const void* data, size_t size);

// The Direct3D texture module: its handlers and what tests read of it.
void Direct3DTexture_Install();
void Direct3DTexture_Quit();
// Converts engine pixels to 32-bit (blue low); 0 for an unsupported format.
int Direct3DTexture_Convert(uint32_t* out, const void* pixels, uint32_t width, uint32_t height, uint32_t format,
                            const Palette* palette);
// Halves a 32-bit image in place with the alpha-weighted box filter.
void Direct3DTexture_Reduce(uint32_t* pixels, uint32_t width, uint32_t height);
int32_t Direct3DTexture_GetLOD();
int Direct3DTexture_PalettisedCount();
// The offscreen-buffer mode's texture and palette handlers.
void OffscreenTexture_Init();
