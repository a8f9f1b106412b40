// Water environment maps: the loaded cube-map slots, the live map, the
// choice of the map to draw with and the editing tools (rebuild, save,
// merge script).
#include "environment/waterenvmap.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "environment/water.h"
#include "environment/waterrender.h"
#include "game/game.h"
#include "render/direct3d.h"
#include "render/texture.h"

namespace {

// A String16 parameter as text: it need not end within its field.
std::string WaterEnvmap_ShortText(const char* field) {
    return std::string(field, strnlen(field, WATERENV_SHORT_TEXT));
}

int32_t WaterEnvmap_BodyID(Water* water) { return LevelQTaskID_Find(&water->obj.obj.task); }

/*
WaterEnvmap_Resolve: a path through its alias (first search path) with its
device prefix taken off, as the merge script and the bitmap writer name
files relative to the game folder.
*/
std::string WaterEnvmap_Resolve(const char* path) {
    char resolved[FILE_NAME_MAX];
    File_ResolvePath(resolved, sizeof(resolved), path, 0, 0);
    return File_StripDevice(resolved);
}

// A name is usable when it is a loaded resource or an existing file.
bool WaterEnvmap_IsThere(const char* name) { return Resource_Find(name, nullptr) || File_Exists(name); }

}  // namespace

// ---------------------------------------------------------------------------
// Names and numbers

/*
WaterEnvmap_ParseResourceList: the reading of "%d %d %d %d %d": each
number may follow blanks and carry a sign; the first text that is not a
number ends the list. A number too large for 32 bits is clamped, where the
C library's reading would be undefined.
*/
int32_t WaterEnvmap_ParseResourceList(const char* text, size_t size, int32_t* numbers) {
    size_t i = 0;
    int32_t count = 0;
    while (count < WATERENV_SLOTS) {
        while (i < size && text[i] != '\0' && std::isspace(static_cast<unsigned char>(text[i]))) {
            i++;
        }
        bool negative = false;
        if (i < size && (text[i] == '-' || text[i] == '+')) {
            negative = text[i] == '-';
            i++;
        }
        if (i >= size || !std::isdigit(static_cast<unsigned char>(text[i]))) {
            break;
        }
        int64_t value = 0;
        while (i < size && std::isdigit(static_cast<unsigned char>(text[i]))) {
            value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
            i++;
        }
        value = negative ? -value : std::min<int64_t>(value, INT32_MAX);
        numbers[count++] = static_cast<int32_t>(value);
    }
    return count;
}

int32_t WaterEnvmap_Resolution(int32_t requested) {
    int32_t resolution = 1;
    while (resolution <= requested / 2) {
        resolution *= 2;
    }
    return resolution;
}

void WaterEnvmap_ArchivePath(int32_t id, char* out, size_t size) {
    std::snprintf(out, size, "%s/water_%d.res", WATERENV_FOLDER, id);
}

int WaterEnvmap_FindFace(int32_t id, int32_t number, int32_t face, char* out, size_t size) {
    const int32_t mission = Game_GetMissionNumber();
    char names[3][WATERENV_PATH];
    std::snprintf(names[0], sizeof(names[0]), "%s/cubemap_%d_%03d_%d.%s", WATERENV_FOLDER, id, number, face,
                  WATERENV_EXTENSION);
    std::snprintf(names[1], sizeof(names[1]), "cubemap_%d_%03d_%d.%s", id, number, face, WATERENV_EXTENSION);
    std::snprintf(names[2], sizeof(names[2]), "LOCAL:missions/location%d/level%d/envmaps/cubemap_%d_%03d_%d.%s",
                  mission / 10, mission % 10, id, number, face, WATERENV_EXTENSION);
    for (const char* name : names) {
        if (WaterEnvmap_IsThere(name)) {
            std::snprintf(out, size, "%s", name);
            return 1;
        }
    }
    return 0;
}

Envmap* WaterEnvmap_Choose(Envmap* live, Envmap* slots, const int32_t* loaded, int32_t index) {
    if (index >= 0 && index < WATERENV_SLOTS && loaded[index]) {
        return &slots[index];
    }
    if (live->rendered) {
        return live;
    }
    return &slots[0];
}

int WaterEnvmap_IsPlainFileAllowed(const char* name) {
    return name[0] != '\0' && File_IsConfinedPath(name, nullptr, 0);
}

// ---------------------------------------------------------------------------
// The merge script

int32_t WaterEnvmap_BuildEntries(const char* plainFile, const char* resourceList, int32_t id, char* out) {
    int32_t count = 0;
    const std::string plain = WaterEnvmap_ShortText(plainFile);
    if (!plain.empty()) {
        if (WaterEnvmap_IsPlainFileAllowed(plain.c_str())) {
            std::snprintf(out + count * WATERENV_CELL, WATERENV_CELL, "%s/%s.%s", WATERENV_FOLDER, plain.c_str(),
                          WATERENV_EXTENSION);
            count++;
        } else {
            PC_Warning("Water: Plain env. map file \"%s\" refused (not a file in %s)", plain.c_str(), WATERENV_FOLDER);
        }
    }
    int32_t numbers[WATERENV_SLOTS];
    const int32_t maps = WaterEnvmap_ParseResourceList(resourceList, WATERENV_SHORT_TEXT, numbers);
    for (int32_t k = 0; k < maps; k++) {
        for (int32_t face = 0; face < WATERENV_FACES; face++) {
            std::snprintf(out + count * WATERENV_CELL, WATERENV_CELL, "%s/cubemap_%d_%03d_%d.%s", WATERENV_FOLDER, id,
                          numbers[k], face, WATERENV_EXTENSION);
            count++;
        }
    }
    return count;
}

/*
WaterEnvmap_MergeScriptText: the script the resource-archive builder reads:
the archive in the mission's envmaps folder, then one line per entry with
the file as the builder finds it (relative to the game folder) and the
member name (the entry without its folder).
*/
std::string WaterEnvmap_MergeScriptText(const char* archive, int count, const char* entries, int stride) {
    std::string text = "// This file is generated by Water and can safely be deleted\n\n";
    char joined[WATERENV_PATH];
    std::snprintf(joined, sizeof(joined), "%s/%s", WATERENV_FOLDER, archive);
    text += "BeginResource(\"" + WaterEnvmap_Resolve(joined) + "\");\n\n";
    for (int i = 0; i < count && stride > 0; i++) {
        const char* cell = entries + static_cast<size_t>(i) * static_cast<size_t>(stride);
        const std::string entry(cell, strnlen(cell, static_cast<size_t>(stride)));
        const std::string member = entry.size() > WATERENV_MEMBER_OFFSET ? entry.substr(WATERENV_MEMBER_OFFSET) : "";
        text += "AddResource(\"" + WaterEnvmap_Resolve(entry.c_str()) + "\", \"" + member + "\");\n";
    }
    text += "\nEndResource();\n";
    return text;
}

void Water_WriteMergeScript(const char* archive, int count, const char* entries, int stride) {
    FileHandle* handle = File_Open("w", WATERENV_MERGE_SCRIPT);
    if (handle == nullptr) {
        return;
    }
    const std::string text = WaterEnvmap_MergeScriptText(archive, count, entries, stride);
    File_Write(handle, text.data(), text.size());
    if (File_Close(handle) == 0) {
        PC_Warning("Water: couldn't write %s", WATERENV_MERGE_SCRIPT);
    }
}

// ---------------------------------------------------------------------------
// Loading, choosing and releasing

/*
WaterEnvmap_LoadSlots: slot k takes map number k of "Resource list" as a
cube map; each face is the first of its three names that is there. A slot
counts as loaded when all six faces were found; it is valid (drawable)
when the device could make its texture. The faces' own files are let go
once the texture holds them (archive members stay with their archive).
*/
void WaterEnvmap_LoadSlots(Water* water) {
    int32_t numbers[WATERENV_SLOTS];
    const int32_t count = WaterEnvmap_ParseResourceList(water->resourceList, WATERENV_SHORT_TEXT, numbers);
    const int32_t id = WaterEnvmap_BodyID(water);
    for (int32_t k = 0; k < count; k++) {
        Envmap* slot = &water->loadedMaps[k];
        slot->type = ENVMAP_CUBE;
        water->mapLoaded[k] = 0;
        char names[WATERENV_FACES][WATERENV_PATH];
        const void* data[WATERENV_FACES] = {};
        size_t sizes[WATERENV_FACES] = {};
        int32_t found = 0;
        for (int32_t face = 0; face < WATERENV_FACES; face++) {
            names[face][0] = '\0';
            if (WaterEnvmap_FindFace(id, numbers[k], face, names[face], sizeof(names[face]))) {
                data[face] = Resource_Load(names[face], &sizes[face]);
                found += data[face] != nullptr;
            }
        }
        if (found == WATERENV_FACES) {
            // One size serves all six images: each is read from a copy of that size.
            const size_t size = *std::max_element(sizes, sizes + WATERENV_FACES);
            std::vector<std::vector<uint8_t>> copies(WATERENV_FACES, std::vector<uint8_t>(size, 0));
            const void* images[WATERENV_FACES];
            for (int32_t face = 0; face < WATERENV_FACES; face++) {
                std::memcpy(copies[face].data(), data[face], sizes[face]);
                images[face] = copies[face].data();
            }
            if (Direct3D.device != nullptr) {
                Envmap_CreateFromMemory(slot, size, images);
            }
            water->mapLoaded[k] = 1;
            slot->rendered = slot->texture != nullptr ? 1 : 0;
        } else {
            PC_Warning("Water: environmental map %03d of body %d is missing %d of its faces", numbers[k], id,
                       WATERENV_FACES - found);
        }
        for (int32_t face = 0; face < WATERENV_FACES; face++) {
            if (data[face] != nullptr) {
                Texture_ReleaseResource(names[face]);
            }
        }
    }
}

void Water_LoadCubeMaps(Water* water) {
    if (WaterRender_GetDetail() > 0) {
        WaterEnvmap_LoadSlots(water);
    }
}

Envmap* Water_ChooseEnvmap(Water* water) {
    return WaterEnvmap_Choose(&water->liveMap, water->loadedMaps, water->mapLoaded, water->selectedMap);
}

/*
Water_ReleaseEnvmaps: every map that holds a texture lets it go (a map of
neither type is fatal there), then the body's archive, unless it belongs
to another archive or is built in.
*/
void Water_ReleaseEnvmaps(Water* water) {
    Envmap* maps[1 + WATERENV_SLOTS] = {&water->liveMap};
    for (int32_t k = 0; k < WATERENV_SLOTS; k++) {
        maps[1 + k] = &water->loadedMaps[k];
        water->mapLoaded[k] = 0;
    }
    for (Envmap* map : maps) {
        if (map->texture != nullptr) {
            Envmap_Release(map);
        }
        map->texture = nullptr;
        map->rendered = 0;
    }
    char archive[WATERENV_PATH];
    WaterEnvmap_ArchivePath(WaterEnvmap_BodyID(water), archive, sizeof(archive));
    Texture_ReleaseResource(archive);
}

// ---------------------------------------------------------------------------
// The editing steps of an update

static void WaterEnvmap_LoadPending(Water* water) {
    char archive[WATERENV_PATH];
    WaterEnvmap_ArchivePath(WaterEnvmap_BodyID(water), archive, sizeof(archive));
    ResourceNode* node = nullptr;
    if (Resource_Find(archive, &node)) {
        node->used = 1;
    } else if (File_Exists(archive)) {
        Resource_Load(archive, nullptr);
    }
    Water_LoadCubeMaps(water);
    water->pendingLoad = 0;
}

/*
WaterEnvmap_Rebuild: the live map's request from the parameters; the
renderer core renders it when there is a device to render with.
*/
static void WaterEnvmap_Rebuild(Water* water) {
    Envmap* live = &water->liveMap;
    live->enumWord = 0;
    live->type = water->cubemap ? ENVMAP_CUBE : ENVMAP_PLANE;
    live->enumFlags = (water->contentSky ? 1 : 0) | (water->contentTerrain ? 2 : 0) | (water->contentRigid ? 4 : 0) |
                      (water->contentForests ? 8 : 0) | (water->contentSplines ? 16 : 0);
    if (water->envResolution <= 0) {
        PC_Warning("Water: Resolution of the environmental map %d taken as 1", water->envResolution);
    }
    live->size = WaterEnvmap_Resolution(water->envResolution);
    if (App_IsGraphicsEnabled() && Direct3D.device != nullptr) {
        const float position[3] = {static_cast<float>(live->position.x), static_cast<float>(live->position.y),
                                   static_cast<float>(live->position.z)};
        Envmap_Render(live, position, 0.0f);
    }
}

static void WaterEnvmap_Save(Water* water) {
    char base[WATERENV_PATH];
    if (water->cubemap) {
        std::snprintf(base, sizeof(base), "%s/cubemap_%d_%03d", WATERENV_FOLDER, WaterEnvmap_BodyID(water),
                      water->envMapNumber);
        Envmap* map = nullptr;
        if (water->liveMap.texture != nullptr) {
            map = &water->liveMap;
        } else if (water->envMapNumber >= 0 && water->envMapNumber < WATERENV_SLOTS &&
                   water->loadedMaps[water->envMapNumber].texture != nullptr) {
            map = &water->loadedMaps[water->envMapNumber];
        }
        if (map != nullptr) {
            Envmap_Save(map, WaterEnvmap_Resolve(base).c_str());
        }
        return;
    }
    const std::string plain = WaterEnvmap_ShortText(water->plainEnvMapFile);
    if (!WaterEnvmap_IsPlainFileAllowed(plain.c_str())) {
        PC_Warning("Water: Plain env. map file \"%s\" refused (not a file in %s)", plain.c_str(), WATERENV_FOLDER);
        return;
    }
    std::snprintf(base, sizeof(base), "%s/%s", WATERENV_FOLDER, plain.c_str());
    Envmap_Save(&water->liveMap, WaterEnvmap_Resolve(base).c_str());
}

static void WaterEnvmap_MakeResourceFile(Water* water) {
    const int32_t id = WaterEnvmap_BodyID(water);
    std::vector<char> cells(static_cast<size_t>(WATERENV_MAX_ENTRIES) * WATERENV_CELL, '\0');
    const int32_t count = WaterEnvmap_BuildEntries(water->plainEnvMapFile, water->resourceList, id, cells.data());
    char archive[WATERENV_PATH];
    std::snprintf(archive, sizeof(archive), "water_%d.res", id);
    Water_WriteMergeScript(archive, count, cells.data(), WATERENV_CELL);
}

void Water_UpdateEnvmaps(Water* water) {
    if (water->pendingLoad) {
        WaterEnvmap_LoadPending(water);
    }
    if (water->rebuildEnvMap) {
        WaterEnvmap_Rebuild(water);
    }
    if (water->saveEnvMap) {
        WaterEnvmap_Save(water);
    }
    if (water->makeResourceFile) {
        WaterEnvmap_MakeResourceFile(water);
    }
}
