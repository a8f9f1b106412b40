// tessavoor-tool water: loads a level with its terrain and water bodies,
// presses the bodies' buttons, prints each body, answers which body holds
// a point (and how deep), stirs the water, runs steps and prints the
// ripples that are left.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/qtask.h"
#include "environment/terrain.h"
#include "environment/water.h"
#include "tools/tool.h"
#include "tools/tool_world.h"

namespace {

// No level runs more steps than a day at 30 steps a second.
constexpr double TOOLWATER_MAX_STEPS = 2592000.0;

// Counts by walking the body's child tasks of the WaterLayer type; a body without such children
// gives 0.
int ToolWater_LayerCount(Water* water) {
    int count = 0;
    for (QTask* c = Task_FindChild(&water->obj.obj.task, WaterLayer_GetTypeID()); c != nullptr;
         c = Task_FindNextSibling(c, WaterLayer_GetTypeID())) {
        count++;
    }
    return count;
}

// Positions get 17 significant digits, enough to restore a double exactly, and the size 9, enough
// for a float, so printed values can be fed back or compared without loss.
void ToolWater_PrintBody(int index, Water* water) {
    std::printf("water %d position %.17g %.17g %.17g size %.9g layers %d\n", index, water->position.x,
                water->position.y, water->position.z, water->size, ToolWater_LayerCount(water));
    // Pairs with water->textures by index. If WATER_TEXTURE_SLOTS grew without a name added here,
    // the new entry would be a null pointer handed to printf.
    static const char* const slots[WATER_TEXTURE_SLOTS] = {"Texture", "Envmap"};
    for (int k = 0; k < WATER_TEXTURE_SLOTS; k++) {
        const WaterTextureSlot& slot = water->textures[k];
        if (slot.fileName[0] == '\0') {
            continue;
        }
        // Missing is tested first, so it wins over loaded; "none" is a slot that names a file but
        // has neither flag set.
        std::printf("texture %d %s %s %s\n", index, slots[k], slot.missing ? "missing" : (slot.loaded ? "loaded" : "none"),
                    slot.fileName);
    }
}

// A body without ripples gets a short line with no bounds, so a reader must check the count before
// expecting the four numbers.
void ToolWater_PrintRipples(int index, Water* water) {
    const int count = Water_GetRippleCount(water);
    if (count == 0) {
        std::printf("ripples %d 0\n", index);
        return;
    }
    const float* b = water->rippleBounds;
    std::printf("ripples %d %d bounds %.9g %.9g %.9g %.9g\n", index, count, b[0], b[1], b[2], b[3]);
}

}  // namespace

// Options are only collected while parsing and then run in a fixed order: presses, body lines,
// points, disturbances, steps, ripples. So "--steps 30 --disturb 1,2,3" still disturbs first.
// Returns 2 for a bad option and 1 when the level or a press fails.
int Tool_Water(int argc, char** argv) {
    if (argc < 1) {
        return Tool_UsageError("water");
    }
    // Without --mission the object file's own folder is used: "maps/a.qsc" gives "maps", while a
    // bare "a.qsc" has no parent and becomes ".".
    std::string mission = std::filesystem::path(argv[0]).parent_path().string();
    if (mission.empty()) mission = ".";
    std::vector<std::vector<double>> points, disturbances;
    std::vector<std::string> presses;
    long steps = 0;
    for (int i = 1; i < argc; i++) {
        const char* option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) {
            std::fprintf(stderr, "tessavoor-tool water: %s needs a value\n", option);
            return 2;
        }
        i++;
        std::vector<double> n;
        if (std::strcmp(option, "--mission") == 0) {
            mission = value;
        } else if (std::strcmp(option, "--press") == 0) {
            presses.push_back(value);
        } else if (std::strcmp(option, "--at") == 0 && ToolWorld_Numbers(value, n, 3, 3)) {
            points.push_back(n);
        } else if (std::strcmp(option, "--disturb") == 0 && ToolWorld_Numbers(value, n, 3, 3)) {
            disturbances.push_back(n);
        } else if (std::strcmp(option, "--steps") == 0 && ToolWorld_Numbers(value, n, 1, 1) && n[0] >= 0 &&
                   n[0] <= TOOLWATER_MAX_STEPS && n[0] == static_cast<double>(static_cast<long>(n[0]))) {
            // The range is tested before the cast to long, which keeps the cast defined; the cast
            // then rejects fractions, as 2.5 becomes 2 and no longer matches. A repeated --steps
            // replaces the earlier one.
            steps = static_cast<long>(n[0]);
        } else {
            std::fprintf(stderr, "tessavoor-tool water: bad option %s %s\n", option, value);
            return 2;
        }
    }
    // Must start zeroed: the start and stop code read null members as "not given" or "not loaded".
    // On failure ToolWorld_StartMission has already torn the world down, so the early return needs
    // no stop.
    ToolWorld tw{};
    if (!ToolWorld_StartMission(&tw, mission, argv[0], "water")) {
        return 1;
    }
    int result = 0;
    QTaskList* bodies = Water_GetList();
    // The list may be null here. Setting result keeps the later loops, which read bodies->count,
    // from running, while the shared cleanup at the end still happens.
    if (bodies == nullptr || bodies->count == 0) {
        std::fprintf(stderr, "tessavoor-tool water: %s holds no Water\n", argv[0]);
        result = 1;
    }
    // The see-through factor and the renderer sample the level's (first) terrain.
    QTaskList* terrains = Terrain_State.terrains;
    if (terrains != nullptr && terrains->count > 0) {
        Terrain_SetCurrent(reinterpret_cast<Terrain*>(terrains->items[0]));
    }
    // Each button goes to every body, and the first body lacking it ends the run, though bodies
    // before it have already been pressed.
    for (size_t p = 0; p < presses.size() && result == 0; p++) {
        for (int i = 0; i < bodies->count && result == 0; i++) {
            if (!ToolWorld_Press(bodies->items[i], presses[p].c_str(), "water")) {
                result = 1;
            }
        }
        if (result == 0) {
            std::printf("pressed %s\n", presses[p].c_str());
        }
    }
    if (result == 0) {
        for (int i = 0; i < bodies->count; i++) {
            ToolWater_PrintBody(i, Water_GetBody(i));
        }
        for (const std::vector<double>& q : points) {
            const Vec3d point{q[0], q[1], q[2]};
            float depth = 0.0f;
            int index = -1;
            if (Water_FindContaining(&point, &depth, &index)) {
                std::printf("at %.17g %.17g %.17g depth %.9g index %d\n", q[0], q[1], q[2], depth, index);
            } else {
                std::printf("at %.17g %.17g %.17g none\n", q[0], q[1], q[2]);
            }
        }
        for (const std::vector<double>& q : disturbances) {
            const Vec3d point{q[0], q[1], q[2]};
            float depth = 0.0f;
            int index = -1;
            if (Water_FindContaining(&point, &depth, &index)) {
                // The index found above selects the body; the count printed next is that body's
                // total, including ripples from earlier disturbances.
                Water_Disturb(&point, index, 0);
                std::printf("disturb %.17g %.17g %.17g index %d ripples %d\n", q[0], q[1], q[2], index,
                            Water_GetRippleCount(Water_GetBody(index)));
            } else {
                std::printf("disturb %.17g %.17g %.17g none\n", q[0], q[1], q[2]);
            }
        }
        // The run event goes straight to the bodies, not to the level as Tool_World's --steps
        // sends it, so the rest of the level is not stepped.
        for (long s = 0; s < steps; s++) {
            for (int i = 0; i < bodies->count; i++) {
                Task_SendEvent(bodies->items[i], QTASK_EVENT_RUN, nullptr);
            }
        }
        std::printf("steps %ld\n", steps);
        for (int i = 0; i < bodies->count; i++) {
            ToolWater_PrintRipples(i, Water_GetBody(i));
        }
    }
    // Cleared before ToolWorld_Stop deletes the level, so the current terrain does not point at a
    // freed task.
    Terrain_SetCurrent(nullptr);
    std::fflush(stdout);
    ToolWorld_Stop(&tw);
    return result;
}
