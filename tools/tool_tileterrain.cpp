// tessavoor-tool maketile: writes a generated tile terrain (nodes shared
// under orientation codes, leaf cells of two triangles, empty tile
// directories, one lightmap record, a material script and a texture list).
// tessavoor-tool tileterrain: loads a tile terrain through an OLELoader into
// the world set-up of `world`, prints what it holds, answers material
// queries and writes the tile directories back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/qtask.h"
#include "core/param.h"
#include "core/resource.h"
#include "environment/heightmap.h"
#include "environment/oleloader.h"
#include "environment/tileterrain.h"
#include "tools/tool.h"
#include "tools/tool_world.h"
#include "world/cubeworld.h"
#include "world/worldquery.h"

int Tool_MakeSprite(int argc, char** argv);

namespace {

void ToolTile_Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    if (out.size() < at + 4) out.resize(at + 4, 0);
    for (int i = 0; i < 4; i++) out[at + i] = uint8_t(v >> (8 * i));
}
void ToolTile_Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    if (out.size() < at + 2) out.resize(at + 2, 0);
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

bool ToolTile_Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "tessavoor-tool maketile: cannot write '%s'\n", path.c_str());
    return ok;
}

uint32_t ToolTile_Vertex(int x, int y, int z) {
    auto clamp = [](int v) { return uint32_t(v < 0 ? 0 : (v > 63 ? 63 : v)); };
    return clamp(x) << 26 | clamp(y) << 20 | clamp(z) << 14;
}

// A cell of four corners at height step `z` (24 is the centre) tilted by the
// slope, as two triangles whose normal (p2 - p0) x (p1 - p0) points up.
void ToolTile_Cell(std::vector<uint8_t>& cmd, size_t at, int z, double dx, double dy) {
    ToolTile_Put16(cmd, at + 0, 2);
    ToolTile_Put16(cmd, at + 2, 8);
    ToolTile_Put16(cmd, at + 4, 4);
    ToolTile_Put16(cmd, at + 6, 0);
    ToolTile_Put32(cmd, at + 8, 0u | 2u << 8 | 1u << 16);
    ToolTile_Put32(cmd, at + 12, 0u | 3u << 8 | 2u << 16);
    const int corners[4][2] = {{0, 0}, {48, 0}, {48, 48}, {0, 48}};
    for (int v = 0; v < 4; v++) {
        const int x = corners[v][0], y = corners[v][1];
        const int h = z + int(std::lround(dx * (x - 24) + dy * (y - 24)));
        ToolTile_Put32(cmd, at + 16 + size_t(v) * 4, ToolTile_Vertex(x, y, h));
    }
}

constexpr size_t TOOLTILE_CELL_BYTES = 32;

bool ToolTile_Pair(const char* text, double* a, double* b) {
    char* end = nullptr;
    *a = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    *b = std::strtod(second, &end);
    return end != second && *end == '\0' && std::isfinite(*a) && std::isfinite(*b);
}

}  // namespace

/*
Tool_MakeTile: the root (node 1) has all eight children: the four above
z = 0 are one chain, the four below another, each child under its own
orientation code. A chain node has its four children on the side of its
cell next to z = 0, all the same next node under codes 0 to 3 (0, 5, 2, 7
alternate mirrored ones), down to a leaf at depth N. Every chain node shows
its chain's cell: the upper cell has its plane on its bottom face, the lower
one on its top face, so the surface is z = 0 at every scale. Prints
  nodes COUNT
  leaves COUNT
*/
int Tool_MakeTile(int argc, char** argv) {
    const char* base = nullptr;
    int depth = 8;
    double dx = 0.0, dy = 0.0;
    bool bad = false;
    for (int i = 0; i < argc && !bad; i++) {
        if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc) {
            long d = 0;
            bad = !Tool_ParseLong(argv[++i], 1, 16, &d);
            depth = int(d);
        } else if (std::strcmp(argv[i], "--slope") == 0 && i + 1 < argc) {
            bad = !ToolTile_Pair(argv[++i], &dx, &dy) || std::fabs(dx) > 1.0 || std::fabs(dy) > 1.0;
        } else if (base == nullptr) {
            base = argv[i];
        } else {
            bad = true;
        }
    }
    if (bad || base == nullptr) {
        return Tool_UsageError("maketile", "--depth is 1..16, and each slope within -1..1");
    }
    const std::string b = base;
    // Nodes: 0 unused, 1 the root, then the upper chain (2 .. depth + 1) and the lower chain.
    const int count = 2 + 2 * depth;
    std::vector<uint8_t> ctr(size_t(count) * TILETERRAIN_NODE_BYTES, 0);
    auto upper = [&](int level) { return 1 + level; };           // level 1..depth
    auto lower = [&](int level) { return 1 + depth + level; };
    const uint8_t codes[8] = {0, 5, 2, 7, 1, 4, 3, 6};
    ToolTile_Put32(ctr, 1 * 32 + 28, 0xFFFFFFFFu);   // the root has no cell
    ctr[1 * 32 + 24] = 0xFF;
    for (int k = 0; k < 8; k++) {
        ToolTile_Put16(ctr, 1 * 32 + size_t(k) * 2, uint16_t(k < 4 ? lower(1) : upper(1)));
        ctr[1 * 32 + 16 + k] = codes[k];
    }
    for (int chain = 0; chain < 2; chain++) {
        for (int level = 1; level <= depth; level++) {
            const size_t at = size_t(chain == 0 ? upper(level) : lower(level)) * 32;
            ToolTile_Put32(ctr, at + 28, uint32_t(chain == 0 ? 0 : TOOLTILE_CELL_BYTES));
            if (level == depth) {
                continue;   // a leaf: child mask 0
            }
            // Above z = 0 the children next to it have z bit 0; below, z bit 1.
            const int zBase = chain == 0 ? 0 : 4;
            ctr[at + 24] = uint8_t(0x0F << zBase);
            for (int k = 0; k < 4; k++) {
                ToolTile_Put16(ctr, at + size_t(zBase + k) * 2, uint16_t(chain == 0 ? upper(level + 1) : lower(level + 1)));
                ctr[at + 16 + zBase + k] = codes[k];
            }
        }
    }
    std::vector<uint8_t> cmd;
    ToolTile_Cell(cmd, 0, 0, dx, dy);                     // upper: plane on the bottom face
    ToolTile_Cell(cmd, TOOLTILE_CELL_BYTES, 48, dx, dy);  // lower: plane on the top face
    std::vector<uint8_t> directory(TILETERRAIN_DIRECTORY_BYTES, 0);
    std::vector<uint8_t> lmp;
    ToolTile_Put32(lmp, 0, 64);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) lmp.push_back(uint8_t(128 + ((x + y) & 63)));
    }
    std::string script = "CreateTerrainMaterial(0, 1";
    for (int layer = 0; layer < TILETERRAIN_MATERIAL_LAYERS; layer++) {
        script += layer == 0 ? ", 0, 1.0, 1.0, 2.0, 0, 2.0, 0" : ", -1, 0.0, 0.0, 0.0, 0, 0.0, 0";
    }
    script += ");\nCreateTerrainTileMap(0";
    for (int i = 0; i < 64; i++) script += ", 0";
    script += ");\n";
    // The texture list: one 8 x 8 grey texture through the texture-list maker.
    std::vector<uint8_t> grey(8 * 8 * 3, 128);
    const std::string image = b + "_texture.tga";
    if (!Tool_WriteTarga(image.c_str(), grey.data(), 8, 8)) {
        return 1;
    }
    std::string tex = b + ".tex";
    char kind[] = "--kind", seven[] = "7", format[] = "--format", five[] = "5";
    std::vector<char*> args = {tex.data(), const_cast<char*>(image.c_str()), kind, seven, format, five};
    const int made = Tool_MakeSprite(int(args.size()), args.data());
    std::remove(image.c_str());
    if (made != 0) {
        return made;
    }
    FILE* qsc = std::fopen((b + ".qsc").c_str(), "w");
    const bool scriptOk = qsc != nullptr && std::fputs(script.c_str(), qsc) >= 0;
    if (qsc == nullptr || std::fclose(qsc) != 0 || !scriptOk) {
        std::fprintf(stderr, "tessavoor-tool maketile: cannot write '%s.qsc'\n", base);
        return 1;
    }
    if (!ToolTile_Write(b + ".ctr", ctr) || !ToolTile_Write(b + ".cmd", cmd) || !ToolTile_Write(b + ".bit", directory) ||
        !ToolTile_Write(b + ".hmp", directory) || !ToolTile_Write(b + ".lmp", lmp)) {
        return 1;
    }
    std::printf("nodes %d\nleaves 2\n", count);
    return 0;
}

/*
Tool_TileTerrain: prints
  nodes COUNT
  leaves COUNT
  bits N SIDE        (one line per filled ".bit" entry)
  heights N SIDE     (one line per filled ".hmp" entry)
  lightmap SLOT SIDE (one line per filled lightmap slot)
  material X Y Z ENTRY
  written FILE
*/
int Tool_TileTerrain(int argc, char** argv) {
    const char* base = nullptr;
    std::vector<std::vector<double>> points;
    bool writeTiles = false;
    bool bad = false;
    for (int i = 0; i < argc && !bad; i++) {
        if (std::strcmp(argv[i], "--material") == 0 && i + 1 < argc) {
            std::vector<double> p;
            bad = !ToolWorld_Numbers(argv[++i], p, 3, 3);
            points.push_back(p);
        } else if (std::strcmp(argv[i], "--write-tiles") == 0) {
            writeTiles = true;
        } else if (base == nullptr) {
            base = argv[i];
        } else {
            bad = true;
        }
    }
    if (bad || base == nullptr || std::strlen(base) >= OLELOADER_NAME_SIZE) {
        return Tool_UsageError("tileterrain");
    }
    ToolWorld tw{};
    if (!ToolWorld_Start(&tw, nullptr)) {
        ToolWorld_Stop(&tw);
        return 1;
    }
    OLELoader* loader = reinterpret_cast<OLELoader*>(Task_Create(OLELoader_GetTypeID(), tw.level, nullptr));
    std::snprintf(loader->terrainFilename, sizeof loader->terrainFilename, "%s", base);
    Task_SendEvent(&loader->task, Param_GetUpdateInternalDataEvent(), nullptr);
    const TileTerrain* t = tw.world->tileTerrain;
    int status = 0;
    if (t == nullptr) {
        std::fprintf(stderr, "tessavoor-tool tileterrain: tile terrain '%s' not loaded\n", base);
        status = 1;
    } else {
        int leaves = 0;
        for (int32_t i = TILETERRAIN_ROOT_NODE; i < t->nodeCount; i++) leaves += t->nodes[i].childMask == 0;
        std::printf("nodes %d\nleaves %d\n", t->nodeCount, leaves);
        const struct {
            const char* name;
            const TileDirectory* dir;
        } dirs[] = {{"bits", t->bits}, {"heights", t->heights}};
        for (const auto& d : dirs) {
            for (int32_t i = 0; d.dir != nullptr && i < TILETERRAIN_DIRECTORY_ENTRIES; i++) {
                if (d.dir->tiles[i] != nullptr) std::printf("%s %d %u\n", d.name, i, d.dir->entries[i].side);
            }
        }
        for (int32_t s = 0; s < TILETERRAIN_LIGHTMAP_SLOTS; s++) {
            const TileLightmapSlot* slot = TileTerrain_GetLightmapSlot(s);
            if (slot->side != 0) std::printf("lightmap %d %d\n", s, slot->side);
        }
        for (const std::vector<double>& p : points) {
            const Vec3d at = {p[0], p[1], p[2]};
            QMaterial* material = nullptr;
            World_GetMaterials(tw.world, &material, &at, 1, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
            int entry = -1;
            for (int e = 0; e < CUBEWORLD_MATERIALS && entry < 0; e++) {
                if (material != nullptr && tw.world->materials[e] == material) entry = e;
            }
            std::printf("material %g %g %g %d\n", p[0], p[1], p[2], entry);
        }
        if (writeTiles) {
            if (HeightMap_WriteBitFile(tw.world)) std::printf("written %s.bit\n", base);
            else status = 1;
            if (t->heights != nullptr) {
                if (HeightMap_WriteHeightFile(tw.world)) std::printf("written %s.hmp\n", base);
                else status = 1;
            }
        }
    }
    ToolWorld_Stop(&tw);
    return status;
}
