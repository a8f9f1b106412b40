// Subcommands of static lightmaps: "makeolm" writes the ".olm" files of a
// model's lightmapped levels of detail (a plain colour or a gradient, dated
// after the mesh), and "lightmaps" loads a level as the game does, runs the
// LightmapInfo after-load pass and prints each item and the totals.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "core/ptrarray.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "environment/lightmap.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "tools/tool.h"
#include "tools/tool_world.h"

int Tool_MakeOlm(int argc, char** argv);
int Tool_Lightmaps(int argc, char** argv);

namespace {

// The file of one level: header, entries and texel blocks.
std::vector<uint8_t> ToolOlm_Image(const Mesh* mesh, bool gradient, uint32_t colour) {
    float version = 0;
    DateTime date{};
    int32_t count = 0;
    Lightmap_MeshInfo(mesh, &version, &date, &count, nullptr, 0);
    std::vector<int16_t> sizes(2 * size_t(count));
    Lightmap_MeshInfo(mesh, &version, &date, &count, sizes.data(), count);
    // The first of January of the year after the mesh's: strictly later as
    // text, the same on every run, and a real date even when the mesh's date
    // words are zero (its month and day were copied as 0 before).
    DateTime made{};
    made.year = date.year < 2000 ? 2000 : date.year + 1;
    made.month = 1;
    made.day = 1;
    std::vector<uint8_t> out(LIGHTMAP_HEADER_SIZE + LIGHTMAP_ENTRY_SIZE * size_t(count), 0);
    Byte_WriteF32LE(&out[LIGHTMAP_AT_VERSION], LIGHTMAP_FILE_VERSION);
    Byte_WriteF32LE(&out[LIGHTMAP_AT_MESH_VERSION], version);
    const int32_t* words = &made.year;
    for (int i = 0; i < 7; i++) Byte_WriteU32LE(&out[LIGHTMAP_AT_DATE + 4 * size_t(i)], uint32_t(words[i]));
    Byte_WriteU32LE(&out[LIGHTMAP_AT_COUNT], uint32_t(count));
    for (int32_t i = 0; i < count; i++) {
        uint8_t* e = &out[LIGHTMAP_HEADER_SIZE + LIGHTMAP_ENTRY_SIZE * size_t(i)];
        Byte_WriteU16LE(e + LIGHTMAP_ENTRY_AT_WIDTH, uint16_t(sizes[2 * i]));
        Byte_WriteU16LE(e + LIGHTMAP_ENTRY_AT_HEIGHT, uint16_t(sizes[2 * i + 1]));
    }
    for (int32_t i = 0; i < count; i++) {
        const int32_t w = sizes[2 * i], h = sizes[2 * i + 1];
        for (int32_t y = 0; y < h; y++) {
            for (int32_t x = 0; x < w; x++) {
                uint32_t texel = 0xFF000000u | colour;
                if (gradient) {
                    texel = 0xFF000000u | uint32_t(w > 1 ? x * 255 / (w - 1) : 255) << 16 |
                            uint32_t(h > 1 ? y * 255 / (h - 1) : 255) << 8 | 128u;
                }
                const size_t at = out.size();
                out.resize(at + 4);
                Byte_WriteU32LE(&out[at], texel);
            }
        }
    }
    return out;
}

bool ToolOlm_Int(const char* text, long minimum, long maximum, long* out) {
    return Tool_ParseLong(text, minimum, maximum, out);
}

}  // namespace

/*
Tool_MakeOlm: makeolm MODEL LEVELID [--count N] [--colour RRGGBB|--gradient]
[--package NAME] OUTDIR. The model is found in the package of the levels
folder (or, without one, among the packages loaded at start-up).
*/
int Tool_MakeOlm(int argc, char** argv) {
    std::vector<const char*> plain;
    long count = 0;
    uint32_t colour = 0xFFFFFF;
    bool gradient = false;
    const char* package = nullptr;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--count" && i + 1 < argc) {
            if (!ToolOlm_Int(argv[++i], 0, 9999, &count)) {
                std::fprintf(stderr, "tessavoor-tool makeolm: bad count '%s' (0 to 9999)\n", argv[i]);
                return 1;
            }
        } else if (a == "--colour" && i + 1 < argc) {
            char* end = nullptr;
            const char* text = argv[++i];
            unsigned long v = std::strtoul(text, &end, 16);
            if (std::strlen(text) != 6 || *end != '\0') {
                std::fprintf(stderr, "tessavoor-tool makeolm: bad colour '%s' (RRGGBB)\n", text);
                return 1;
            }
            colour = uint32_t(v);
        } else if (a == "--gradient") {
            gradient = true;
        } else if (a == "--package" && i + 1 < argc) {
            package = argv[++i];
            if (!ToolWorld_PackageName(package)) {
                std::fprintf(stderr, "tessavoor-tool makeolm: bad package name '%s'\n", package);
                return 1;
            }
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "tessavoor-tool makeolm: unknown option '%s'\n", a.c_str());
            Tool_UsageError("makeolm");
            return 1;
        } else {
            plain.push_back(argv[i]);
        }
    }
    long levelId = 0;
    if (plain.size() != 3) {
        Tool_UsageError("makeolm");
        return 1;
    }
    if (!ToolOlm_Int(plain[1], 0, 9999, &levelId)) {
        std::fprintf(stderr, "tessavoor-tool makeolm: bad level id '%s' (0 to 9999)\n", plain[1]);
        return 1;
    }
    ToolWorld tw{};
    tw.package = package;
    if (!ToolWorld_Start(&tw, nullptr)) {
        ToolWorld_Stop(&tw);
        return 1;
    }
    int result = 0;
    int written = 0;
    VirModel* model = MTP_GetVirModel(plain[0]);
    std::error_code folderError;
    if (model == nullptr) {
        std::fprintf(stderr, "tessavoor-tool makeolm: no model '%s'\n", plain[0]);
        result = 1;
    } else if (std::filesystem::create_directories(plain[2], folderError), folderError) {
        std::fprintf(stderr, "tessavoor-tool makeolm: cannot create folder '%s': %s\n", plain[2],
                     folderError.message().c_str());
        result = 1;
    } else {
        for (int32_t k = 0; k < model->levelCount && k < LIGHTMAP_SLOTS && result == 0; k++) {
            const Mesh* mesh = model->levels[k] != nullptr ? model->levels[k]->mesh : nullptr;
            float version;
            DateTime date;
            int32_t n;
            if (!Lightmap_MeshInfo(mesh, &version, &date, &n, nullptr, 0)) continue;
            char name[64];
            Lightmap_FormatName(name, sizeof(name), int32_t(levelId), 0, int32_t(count), k);
            const std::string path = std::string(plain[2]) + "/" + name;
            const std::vector<uint8_t> image = ToolOlm_Image(mesh, gradient, colour);
            FILE* f = std::fopen(path.c_str(), "wb");
            if (f == nullptr || std::fwrite(image.data(), 1, image.size(), f) != image.size()) {
                std::fprintf(stderr, "tessavoor-tool makeolm: cannot write '%s'\n", path.c_str());
                result = 1;
            } else {
                std::printf("wrote %s %d lightmaps %zu bytes\n", name, n, image.size());
                written++;
            }
            if (f != nullptr) std::fclose(f);
        }
        if (result == 0 && written == 0) {
            std::fprintf(stderr, "tessavoor-tool makeolm: model '%s' has no lightmapped level\n", plain[0]);
            result = 1;
        }
    }
    ToolWorld_Stop(&tw);
    return result;
}

namespace {

void ToolLightmaps_Find(QTask* task, std::vector<QTask*>* out) {
    for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) {
        if (c->type == LightmapInfo_Type) out->push_back(c);
        ToolLightmaps_Find(c, out);
    }
}

}  // namespace

/*
Tool_Lightmaps: lightmaps OBJECTS.qsc [--mission DIR] [--package NAME].
The level's LightmapInfo tasks run their after-load pass as the object file
loads; a level without one gets one under the level. Prints
"item NAME file|blank TEXELS" per item ("-" for an object without a level
id) and "items N", "texels N", "blank N".
*/
int Tool_Lightmaps(int argc, char** argv) {
    const char* objects = nullptr;
    ToolWorld tw{};
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--mission" && i + 1 < argc) {
            if (!ToolWorld_SetMission(argv[++i], "lightmaps")) return 1;
        } else if (a == "--package" && i + 1 < argc) {
            tw.package = argv[++i];
            if (!ToolWorld_PackageName(tw.package)) {
                std::fprintf(stderr, "tessavoor-tool lightmaps: bad package name '%s'\n", tw.package);
                return 1;
            }
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "tessavoor-tool lightmaps: unknown option '%s'\n", a.c_str());
            Tool_UsageError("lightmaps");
            return 1;
        } else if (objects == nullptr) {
            objects = argv[i];
        } else {
            Tool_UsageError("lightmaps");
            return 1;
        }
    }
    if (objects == nullptr) {
        Tool_UsageError("lightmaps");
        return 1;
    }
    Lightmap_LoadLevel();
    if (!ToolWorld_Start(&tw, objects)) {
        ToolWorld_Stop(&tw);
        Lightmap_FreeLevel();
        return 1;
    }
    std::vector<QTask*> infos;
    ToolLightmaps_Find(tw.level, &infos);
    if (infos.empty()) {
        QTask* info = Task_Create(LightmapInfo_Type, tw.level, nullptr);
        Task_SendEventNoArg(info, QTask_GetUpdateInternalDataAfterLoadEvent());
        infos.push_back(info);
    }
    int64_t items = 0, texels = 0, blank = 0;
    for (QTask* task : infos) {
        PtrArray* list = Lightmap_Enumerate(task);
        for (int32_t i = 0; i < PtrArray_Count(list); i++) {
            const LightmapItem* item = static_cast<const LightmapItem*>(PtrArray_Get(list, i));
            std::printf("item %s %s %d\n", item->name[0] != '\0' ? item->name : "-",
                        item->fromFile ? "file" : "blank", Lightmap_CountTexels(item->set));
            items++;
        }
        PtrArray_Destroy(list);
        const LightmapInfo* info = LightmapInfo_From(task);
        texels += info->texelsAllocated;
        blank += info->blankTexels;
    }
    std::printf("items %lld\ntexels %lld\nblank %lld\n", static_cast<long long>(items),
                static_cast<long long>(texels), static_cast<long long>(blank));
    ToolWorld_Stop(&tw);
    Lightmap_FreeLevel();
    return 0;
}
