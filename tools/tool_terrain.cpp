// tessavoor-tool terrain: loads a level's object file with its height maps
// as the level loader does (MISSION: set, heightmaps.res loaded first),
// presses the terrain editor's buttons, prints the maps, answers ground and
// segment queries and writes the grids.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/qtask.h"
#include "environment/dirlight.h"
#include "environment/discard.h"
#include "environment/globallight.h"
#include "environment/terrain.h"
#include "environment/terrainedit.h"
#include "environment/terrainlightcalc.h"
#include "tools/tool.h"
#include "tools/tool_world.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

// The fixed time that --clock sets. ToolTerrain_Clock returns it unchanged on every call, so it
// never advances during a run.
uint32_t toolterrain_clock;
uint32_t ToolTerrain_Clock() { return toolterrain_clock; }

// The heights of the queries: a vertical query runs from here down through the whole world.
constexpr double TOOLTERRAIN_TOP = 2147483648.0;

// One button press asked for on the command line. Presses are kept in a list because the terrain
// is loaded only after all options have been read.
struct TerrainPress {
    int mapId;             // -1: a button of the terrain
    std::string button;
};


// The map with an "ID" among all the terrain's maps, refused ones included (their buttons still work).
TerrainMap* ToolTerrain_FindMap(Terrain* terrain, int id) {
    // Looks only at the terrain's direct children and takes the first map with this ID. Returns
    // null when there is none, which the caller reports as an error.
    for (QTask* child = Task_GetFirstChild(&terrain->base.obj.task); child != nullptr;
         child = Task_GetNextSibling(child)) {
        if (TaskType_IsA(child->type, TerrainMap_GetTypeID()) && reinterpret_cast<TerrainMap*>(child)->id == id) {
            return reinterpret_cast<TerrainMap*>(child);
        }
    }
    return nullptr;
}

// Turns a material pointer into its slot in the world's table, since a pointer would print
// differently on each run. The comparison is by address; a null or unlisted material gives -1.
int ToolTerrain_MaterialIndex(CubeWorld* world, const QMaterial* material) {
    for (int i = 0; material != nullptr && i < CUBEWORLD_MATERIALS; i++) {
        if (world->materials[i] == material) return i;
    }
    return -1;
}

// Prints one terrain as lines of text. Doubles are written with 17 significant digits and floats
// with 9, enough to read back the exact value.
void ToolTerrain_PrintTerrain(int index, Terrain* terrain) {
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int count = Terrain_GetMaps(terrain, maps, TERRAIN_MAX_MAPS, 0);
    std::printf("terrain %d position %.17g %.17g %.17g size %.9g %.9g maps %d lightmaps-invalid %d\n", index,
                terrain->position.x, terrain->position.y, terrain->position.z, terrain->worldWidth,
                terrain->worldHeight, count, terrain->lightmapsInvalid);
    // The discard mesh is optional; without one the line is left out.
    if (terrain->discardMesh != nullptr) {
        std::printf("discard %d points %d edges %d triangles %d\n", index, terrain->discardMesh->pointCount,
                    terrain->discardMesh->edgeCount, terrain->discardMesh->triangleCount);
    }
    for (int i = 0; i < count; i++) {
        const TerrainMap* m = maps[i];
        std::printf("map %d size %d %d position %.17g %.17g %.17g extent %.9g %.9g\n", m->id, m->loadedWidth,
                    m->loadedHeight, m->loadedPosition.x, m->loadedPosition.y, m->loadedPosition.z,
                    m->loadedWorldWidth, m->loadedWorldHeight);
        std::printf("pyramid %d levels %d\n", m->id, m->pyramidLevels);
        // Bounded by the array size as well as by the map's own level count, so a count that is
        // too large cannot read past the arrays.
        for (int k = 0; k < m->pyramidLevels && k < TERRAIN_MAX_LEVELS; k++) {
            std::printf("pyramid %d level %d cells %d %d range %.9g\n", m->id, k, m->pyramidColumns[k],
                        m->pyramidRows[k], m->pyramidRange[k]);
        }
        std::printf("coverage %d levels %d offset %d %d shift %d\n", m->id, m->coverageLevels, m->offsetX,
                    m->offsetY, m->levelShift);
    }
    // Maps the coverage build refused are in no map list: named here so that a script sees them.
    for (QTask* child = Task_GetFirstChild(&terrain->base.obj.task); child != nullptr;
         child = Task_GetNextSibling(child)) {
        // This walks the task's children instead of the map list, the same way ToolTerrain_FindMap
        // does.
        if (TaskType_IsA(child->type, TerrainMap_GetTypeID()) && reinterpret_cast<TerrainMap*>(child)->refused) {
            std::printf("map %d refused\n", reinterpret_cast<TerrainMap*>(child)->id);
        }
    }
}

// Runs the level the steps, as the game does, with the level's lights as a
// camera at the time of day sees them: each step lights a batch of every
// calculation the presses started. Prints the state of each terrain's
// calculation after the steps.
void ToolTerrain_RunLightmaps(QTask* level, QTaskList* terrains, int32_t steps, float timeOfDay) {
    FirstPersonView camera;
    // The reset comes before the time is set, since it would otherwise overwrite it.
    FirstPerson_ResetView(&camera);
    camera.timeOfDay = timeOfDay;
    // Both light routines see the camera before the first step, so the steps below run with the
    // lights of the chosen time.
    GlobalLight_ViewportRoutine(&camera);
    Dirlight_ViewportRoutine(&camera);
    for (int32_t step = 0; step < steps; step++) {
        Task_SendEventNoArg(level, QTASK_EVENT_RUN);
    }
    // A calculation that needs more steps than were given is reported as it stands, with its
    // samples done against the total.
    for (int t = 0; t < terrains->count; t++) {
        const TerrainLightmapCalc& c = reinterpret_cast<Terrain*>(terrains->items[t])->lightmapCalc;
        std::printf("lightmaps %d busy %d preview %d map %d done %d total %d\n", t, c.busy, c.preview, c.map,
                    c.samplesDone, c.samplesTotal);
    }
}

}  // namespace

int Tool_Terrain(int argc, char** argv) {
    if (argc < 1) {
        return Tool_UsageError("terrain");
    }
    // Unless --mission says otherwise, the mission is the folder of the object file. A bare file
    // name has no parent folder, so the current one is used.
    std::string mission = std::filesystem::path(argv[0]).parent_path().string();
    if (mission.empty()) mission = ".";
    std::vector<TerrainPress> presses;
    std::vector<std::vector<double>> points;
    std::vector<std::vector<double>> traces;
    std::vector<char> queryKinds;  // 'z' or 't', in command-line order
    const char* writeFolder = nullptr;
    // Zero steps means that no lighting run takes place and no lightmap lines are printed.
    int32_t steps = 0;
    float timeOfDay = 12.0f;
    for (int i = 1; i < argc; i++) {
        const char* option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        std::vector<double> n;
        // Every option takes exactly one value, so a missing one is reported before the option's
        // name is even looked at.
        if (value == nullptr) {
            std::fprintf(stderr, "tessavoor-tool terrain: %s needs a value\n", option);
            return 2;
        }
        // Steps over the value, so the loop's own increment lands on the next option.
        i++;
        if (std::strcmp(option, "--mission") == 0) {
            mission = value;
        } else if (std::strcmp(option, "--press") == 0) {
            presses.push_back({-1, value});
        } else if (std::strcmp(option, "--press-map") == 0) {
            const char* colon = std::strchr(value, ':');
            long id = -1;
            // "3:Generate" gives map 3 and the button "Generate". The first colon splits the
            // value, so a button's name may contain more of them. The ID must be a number from 0
            // to TERRAIN_MAX_MAPS - 1 and take at most 16 characters.
            if (colon == nullptr || colon - value > 16 ||
                !Tool_ParseLong(std::string(value, static_cast<size_t>(colon - value)).c_str(), 0,
                                TERRAIN_MAX_MAPS - 1, &id)) {
                std::fprintf(stderr, "tessavoor-tool terrain: --press-map wants ID:BUTTON, not '%s'\n", value);
                return 2;
            }
            presses.push_back({static_cast<int>(id), colon + 1});
        } else if (std::strcmp(option, "--z") == 0 && ToolWorld_Numbers(value, n, 2, 2)) {
            // The numbers are checked as part of the condition, so a --z with a wrong count
            // matches no branch and ends as a bad option. The kind is recorded next to the point
            // because the two sorts of query are kept in separate lists.
            points.push_back(n);
            queryKinds.push_back('z');
        } else if (std::strcmp(option, "--trace") == 0 && ToolWorld_Numbers(value, n, 6, 6)) {
            traces.push_back(n);
            queryKinds.push_back('t');
        } else if (std::strcmp(option, "--clock") == 0 && ToolWorld_Numbers(value, n, 1, 1) && n[0] >= 0 &&
                   n[0] <= 4294967295.0) {
            // The milliseconds "Generate" seeds from, for grids that come out the same on every run.
            toolterrain_clock = static_cast<uint32_t>(n[0]);
            TerrainEdit_SetClock(ToolTerrain_Clock);
        } else if (std::strcmp(option, "--write") == 0) {
            writeFolder = value;
        } else if (std::strcmp(option, "--steps") == 0 && ToolWorld_Numbers(value, n, 1, 1) && n[0] >= 0 &&
                   n[0] <= 1000000.0 && n[0] == std::floor(n[0])) {
            // Only whole numbers from 0 to 1,000,000 get here, so the cast loses nothing; 2.5 is
            // refused as a bad option.
            steps = static_cast<int32_t>(n[0]);
        } else if (std::strcmp(option, "--time") == 0 && ToolWorld_Numbers(value, n, 1, 1) && n[0] >= 0 &&
                   n[0] <= 24.0) {
            timeOfDay = static_cast<float>(n[0]);
        } else {
            std::fprintf(stderr, "tessavoor-tool terrain: bad option %s %s\n", option, value);
            return 2;
        }
    }
    ToolWorld tw{};
    if (!ToolWorld_StartMission(&tw, mission, argv[0], "terrain")) {
        return 1;
    }
    int result = 0;
    // The list of terrains is shared state that is read only after the mission has started. Button
    // presses go to the first terrain alone, while printing and writing cover all of them.
    QTaskList* terrains = Terrain_State.terrains;
    Terrain* terrain = terrains != nullptr && terrains->count > 0 ? reinterpret_cast<Terrain*>(terrains->items[0])
                                                                   : nullptr;
    // A non-zero result skips every block below that uses `terrains`, which may be null here, but
    // still reaches the clean-up at the end.
    if (terrain == nullptr) {
        std::fprintf(stderr, "tessavoor-tool terrain: %s holds no Terrain\n", argv[0]);
        result = 1;
    }
    // Presses run in command-line order and stop at the first failure, so a later press can build
    // on the result of an earlier one.
    for (size_t p = 0; p < presses.size() && result == 0; p++) {
        QTask* task = &terrain->base.obj.task;
        if (presses[p].mapId >= 0) {
            TerrainMap* map = ToolTerrain_FindMap(terrain, presses[p].mapId);
            if (map == nullptr) {
                std::fprintf(stderr, "tessavoor-tool terrain: no map with ID %d\n", presses[p].mapId);
                result = 1;
                break;
            }
            task = &map->task;
        }
        if (!ToolWorld_Press(task, presses[p].button.c_str(), "terrain")) {
            result = 1;
        }
    }
    // Comes after the presses, because they are what starts the calculations that these steps
    // carry forward.
    if (result == 0 && steps > 0) {
        ToolTerrain_RunLightmaps(tw.level, terrains, steps, timeOfDay);
    }
    if (result == 0) {
        for (int t = 0; t < terrains->count; t++) {
            ToolTerrain_PrintTerrain(t, reinterpret_cast<Terrain*>(terrains->items[t]));
        }
        // Each kind of query has its own index. For --z A --trace B --z C the kinds read "ztz", so
        // the answers are points[0], traces[0], points[1], in the order they were asked.
        size_t zi = 0, ti = 0;
        for (char kind : queryKinds) {
            TraceResult r{};
            if (kind == 'z') {
                const std::vector<double>& q = points[zi++];
                Vec3d start{q[0], q[1], TOOLTERRAIN_TOP};
                // The query starts at 2147483648 and goes down by twice that, ending at
                // -2147483648, so it covers the same distance above and below zero.
                const double down = -2.0 * TOOLTERRAIN_TOP;
                r.point = {start.x, start.y, start.z + down};
                World_TraceVertical2(tw.world, &r, &start, 1, &down, WORLDQUERY_NO_TAG, nullptr,
                                     WORLDQUERY_MASK_ALWAYS_TESTED);
                if (r.hit) {
                    std::printf("z %.17g %.17g height %.17g normal %.9g %.9g %.9g material %d light %.9g\n", q[0], q[1],
                                r.point.z, r.normal.x, r.normal.y, r.normal.z,
                                ToolTerrain_MaterialIndex(tw.world, r.backMaterial), r.light);
                } else {
                    std::printf("z %.17g %.17g none\n", q[0], q[1]);
                }
            } else {
                const std::vector<double>& q = traces[ti++];
                Vec3d from{q[0], q[1], q[2]};
                Vec3d to{q[3], q[4], q[5]};
                // The result starts out at the far end of the segment, just as the vertical query
                // sets it to its lowest point.
                r.point = to;
                World_TraceLines(tw.world, &from, &to, &r, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
                if (r.hit) {
                    // The back material is preferred, and the front one is used only when there is
                    // no back material.
                    const QMaterial* m = r.backMaterial != nullptr ? r.backMaterial : r.frontMaterial;
                    std::printf("hit %.17g %.17g %.17g %.9g %.9g %.9g %.17g %d\n", r.point.x, r.point.y, r.point.z,
                                r.normal.x, r.normal.y, r.normal.z, r.distance,
                                ToolTerrain_MaterialIndex(tw.world, m));
                } else {
                    std::printf("miss %.17g %.17g %.17g\n", r.point.x, r.point.y, r.point.z);
                }
            }
        }
    }
    if (result == 0 && writeFolder != nullptr) {
        std::error_code error;
        // This form reports a failure through `error` instead of throwing. A folder that could not
        // be made shows up below, when the first map fails to write.
        std::filesystem::create_directories(writeFolder, error);
        for (int t = 0; t < terrains->count && result == 0; t++) {
            TerrainMap* maps[TERRAIN_MAX_MAPS];
            const int count = Terrain_GetMaps(reinterpret_cast<Terrain*>(terrains->items[t]), maps, TERRAIN_MAX_MAPS, 0);
            for (int i = 0; i < count; i++) {
                // The first map that cannot be written ends both loops: the break leaves this one,
                // and the result stops the loop over the terrains.
                if (!TerrainMap_WriteFiles(maps[i], writeFolder)) {
                    std::fprintf(stderr, "tessavoor-tool terrain: could not write map %d into %s\n", maps[i]->id,
                                 writeFolder);
                    result = 1;
                    break;
                }
                std::printf("wrote %d %s\n", maps[i]->id, writeFolder);
            }
        }
    }
    // Pushes the printed lines out before the world is taken down.
    std::fflush(stdout);
    ToolWorld_Stop(&tw);
    // Removes the fixed clock, so that later users of the terrain editor in this process do not
    // get the frozen time.
    TerrainEdit_SetClock(nullptr);
    return result;
}
