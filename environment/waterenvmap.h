// Water environment maps: a body's five cube-map slots loaded from bitmaps
// named by its "Resource list", the live map rendered in the editor, the
// choice of the map a frame draws with, and the designer's tools (rebuild,
// save as bitmaps, and the merge script that packs the bitmaps into the
// body's own resource archive). The operations a body calls are declared
// with the body (environment/water.h); this header holds their parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/envmap.h"

struct Water;

constexpr int32_t WATERENV_SLOTS = 5;
constexpr int32_t WATERENV_FACES = 6;
// Merge-script entries are file names in cells of this many bytes.
constexpr int32_t WATERENV_CELL = 255;
// The plain map file and six faces of each listed map.
constexpr int32_t WATERENV_MAX_ENTRIES = 1 + WATERENV_SLOTS * WATERENV_FACES;
// "Resource list" and "Plain env. map file" are String16 parameters.
constexpr size_t WATERENV_SHORT_TEXT = 16;
constexpr const char* WATERENV_FOLDER = "MISSION:envmaps";
constexpr const char* WATERENV_EXTENSION = "bmp";
constexpr const char* WATERENV_MERGE_SCRIPT = "LOCAL:WaterMergeScript.tmp";
// A member's name is its entry without the folder: "MISSION:envmaps/" is 16 characters.
constexpr size_t WATERENV_MEMBER_OFFSET = 16;
constexpr size_t WATERENV_PATH = 512;

// The map numbers of a "Resource list" text of at most `size` characters,
// read as "%d %d %d %d %d" (blanks between, reading stops at the first text
// that is not a number); returns how many (0 .. 5).
int32_t WaterEnvmap_ParseResourceList(const char* text, size_t size, int32_t* numbers);
// The largest power of two not above a "Resolution of the environmental map";
// 1 for 0 or below.
int32_t WaterEnvmap_Resolution(int32_t requested);
// The body's archive, "MISSION:envmaps/water_<id>.res".
void WaterEnvmap_ArchivePath(int32_t id, char* out, size_t size);
// The first name of face `face` of map `number` that is a loaded resource or
// an existing file: in "MISSION:envmaps", as a bare archive member, in the
// current mission's "LOCAL:missions/location<L>/level<N>/envmaps". 1 with
// the name written to out, 0 when none is there.
int WaterEnvmap_FindFace(int32_t id, int32_t number, int32_t face, char* out, size_t size);
// The map to draw: loaded slot `index` when it is loaded, else the live map
// when it is valid, else slot 0 (loaded or not).
Envmap* WaterEnvmap_Choose(Envmap* live, Envmap* slots, const int32_t* loaded, int32_t index);
// The entries of "Make resource file", each in a cell of WATERENV_CELL bytes
// (out holds WATERENV_MAX_ENTRIES cells): the plain map file when one is
// named, then the six faces of every listed map. Returns the count.
int32_t WaterEnvmap_BuildEntries(const char* plainFile, const char* resourceList, int32_t id, char* out);
// The text of the merge script for an archive and entry cells of `stride`
// bytes (no entry is read past its cell).
std::string WaterEnvmap_MergeScriptText(const char* archive, int count, const char* entries, int stride);
// Loads the slots "Resource list" names, whatever the water detail level.
void WaterEnvmap_LoadSlots(Water* water);
// 1 when a "Plain env. map file" may name a file in the mission's envmaps
// folder (not empty, no "..", not absolute, no device).
int WaterEnvmap_IsPlainFileAllowed(const char* name);
