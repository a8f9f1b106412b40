// Script functions of the multiplayer menus: the session choice, the random
// number that every machine draws alike for a map, the player's name, body
// and face with the pictures of the model screens, and the writer of the map
// cycle's configuration lines.
#pragma once

#include <cstdint>

struct FileHandle;

// The shared generator: seeded when the map control registers, one step at
// every map change before the level loads.
void MenuNatives_SeedRandom();
void MenuNatives_NextRandom();
int32_t NetManager_GetRandomValue();
// NetManager_GetRandom(n) of the scripts: n <= 0 gives -1, 1 gives 1, else value mod n + 1.
int32_t MenuNatives_Random(int32_t n);
// The local choice of looks: the body index (0..2) and the skin number, as
// the model menus set them.
int32_t MenuNatives_GetLocalBody();
int32_t MenuNatives_GetLocalSkin();
// One "lo <command> <id>\r\n" line per cycle entry.
void NetManager_WriteActiveMaps(const char* command, FileHandle* file);
void MenuNatives_Register();
void MenuNatives_Unregister();
