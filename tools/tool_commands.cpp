// The table of tessavoor-tool subcommands.
#include <cstdio>

#include "tools/tool.h"

int Tool_Pack(int argc, char** argv);
int Tool_List(int argc, char** argv);
int Tool_Cat(int argc, char** argv);
int Tool_Play(int argc, char** argv);
int Tool_MakeLang(int argc, char** argv);
int Tool_MakeJpeg(int argc, char** argv);
int Tool_Kzff(int argc, char** argv);
int Tool_Objects(int argc, char** argv);
int Tool_State(int argc, char** argv);
int Tool_MakeSound(int argc, char** argv);
int Tool_Sounds(int argc, char** argv);
int Tool_Mix(int argc, char** argv);
int Tool_SoundSys(int argc, char** argv);
int Tool_Display(int argc, char** argv);
int Tool_Config(int argc, char** argv);
int Tool_Missions(int argc, char** argv);
int Tool_Draw(int argc, char** argv);
int Tool_World(int argc, char** argv);
int Tool_MakeInput(int argc, char** argv);
int Tool_Bsp(int argc, char** argv);
int Tool_MakeOlm(int argc, char** argv);
int Tool_Lightmaps(int argc, char** argv);
int Tool_Terrain(int argc, char** argv);
int Tool_Forest(int argc, char** argv);
int Tool_MakeMesh(int argc, char** argv);
int Tool_MakeAnim(int argc, char** argv);
int Tool_MakeMtp(int argc, char** argv);
int Tool_Mtp(int argc, char** argv);
int Tool_MakeTex(int argc, char** argv);
int Tool_MakeSprite(int argc, char** argv);
int Tool_MakeFont(int argc, char** argv);
int Tool_Texture(int argc, char** argv);
int Tool_DebugConsole(int argc, char** argv);
int Tool_Menu(int argc, char** argv);
int Tool_MakeTile(int argc, char** argv);
int Tool_TileTerrain(int argc, char** argv);
int Tool_Water(int argc, char** argv);
int Tool_NetServe(int argc, char** argv);
int Tool_Netquery(int argc, char** argv);
int Tool_Browse(int argc, char** argv);
int Tool_Netpacket(int argc, char** argv);
int Tool_MakeGraph(int argc, char** argv);
int Tool_SaveGame(int argc, char** argv);
int Tool_Netconfig(int argc, char** argv);
int Tool_Video(int argc, char** argv);

static int Tool_Version(int argc, char** argv) {
    std::printf("tessavoor-tool 0.1\n");
    return 0;
}

static const ToolCommand tool_commands[] = {
    {"version", "prints the tool's version", Tool_Version},
    {"pack", "--format ires|resource OUT FILE|NAME=PATH...: writes a resource archive", Tool_Pack},
    {"list", "ARCHIVE: prints each member's resource name and size", Tool_List},
    {"cat", "[--archive ARCHIVE]... NAME: prints a resource's bytes", Tool_Cat},
    {"kzff", "FILE: prints the chunk tree of a KZFF file", Tool_Kzff},
    {"console", "runs console command lines from standard input in the script debugger's console", Tool_Console},
    {"compile", "FILE.qsc: writes FILE.qas and FILE.qvm beside it", Tool_Compile},
    {"run", "FILE [--source|--compiled] [--bench]: loads and runs a script (.qsc or .qvm)", Tool_Run},
    {"paramtypes", "prints the parameter types with their parents and argument counts", Tool_ParamTypes},
    {"paramdict", "prints every registered task type, parameter name and parameter type as a fuzzing dictionary",
     Tool_ParamDict},
    {"objects", "[--definitions] [--mission FOLDER] IN.qsc OUT.qsc: loads an object file into a Level task and "
                "writes the tree back (--definitions: the ammunition and weapon definitions first; --mission: "
                "MISSION: is the folder)", Tool_Objects},
    {"state", "IN.qsc OUT.qsc [--mission FOLDER] [--common] [--package NAME]...: loads an object file (with the "
              "world command's set-up when given its options) and writes the task states of its tree",
     Tool_State},
    {"makesound", "IN.wav OUT.wav: turns a RIFF PCM file into a sample file", Tool_MakeSound},
    {"sounds", "FOLDER: loads a sound folder and prints its samples and .SYN lists", Tool_Sounds},
    {"mix", "[--folder DIR]... [--play NAME]... [--loop NAME@X,Y,Z]... [--objects FILE] [--listener X,Y,Z] "
            "[--steps N] OUT.wav: plays samples (and the sound objects of a level file) on the loopback output "
            "and writes the mix",
     Tool_Mix},
    {"soundsys", "FOLDER [--save]: runs a folder's sounds.qsc into a sound system, prints its definitions and "
                 "with --save writes them back",
     Tool_SoundSys},
    {"display", "prints the graphics adapter and its display modes", Tool_Display},
    {"config", "[FILE] [--write OUT]: reads an options file as the program does, prints its profiles and "
               "with --write writes it back",
     Tool_Config},
    {"missions", "[FOLDER]: prints the mission definitions and the mission list", Tool_Missions},
    {"draw", "SCENE.qsc OUT.tga [--size WxH] [--frames N] [--offscreen]: draws a scene headless into a Targa "
             "image (with --offscreen in the OffscreenBuffer mode)", Tool_Draw},
    {"makegraph", "DESC OUT.dat: makes a navigation-graph file from node and link lines", Tool_MakeGraph},
    {"world", "OBJECTS.qsc [--insert X,Y,Z,R] [--move ID,X,Y,Z,R] [--remove ID] [--tree] [--mask M] "
              "[--trace X0,Y0,Z0,X1,Y1,Z1[;...]] [--vtrace X,Y,Z,DZ[;...]] [--los X0,Y0,Z0,X1,Y1,Z1] "
              "[--material X,Y,Z[;...]] [--frame X,Y,Z,A,B,G[,ZOOM]] [--steps N] [--materials] [--stats] "
              "[--package NAME] [--place MODEL,X,Y,Z] [--print ID] [--state FILE] [--drop MODEL,X,Y,Z[,STEPS]] "
              "[--bones ID] [--damage CX,CY,CZ,DMG,INNER,FALLOFF,KIND,PX,PY,PZ] [--ground X,Y,Z] [--mission DIR] "
              "[--time T] [--water-detail N] [--rain rain|snow] [--display W,H] [--shot FILE.tga[,X,Y,Z,A,B,G]] [--hud] "
              "[--record BASE] [--playback BASE]: "
              "makes a level world, loads the objects into it and answers the options in order",
     Tool_World},
    {"makeinput", "FILE OUT.bin: writes a recording of the player's input (252 bytes a step) from a drive text",
     Tool_MakeInput},
    {"bsp", "OBJECTS.qsc [--package NAME] --box X0,Y0,Z0,X1,Y1,Z1 OUT.bsp | FILE.bsp [--trace X0,Y0,Z0,X1,Y1,Z1]... "
            "[--write OUT.bsp]: generates a BSP tree from the objects in a box and writes it (printing its node "
            "count, vertex count and depth), or reads one and prints each trace's hit or \"no hit\"",
     Tool_Bsp},
    {"makeolm", "MODEL LEVELID [--count N] [--colour RRGGBB|--gradient] [--package NAME] OUTDIR: writes the .olm "
                "static lightmap files of a model's lightmapped levels of detail, dated after the mesh",
     Tool_MakeOlm},
    {"lightmaps", "OBJECTS.qsc [--mission DIR] [--package NAME]: loads a level, runs the LightmapInfo after-load "
                  "pass and prints each lightmap item (name, file or blank, texels) and the totals",
     Tool_Lightmaps},
    {"terrain", "OBJECTS.qsc [--mission DIR] [--press BUTTON]... [--press-map ID:BUTTON]... [--z X,Y]... "
                "[--trace X0,Y0,Z0,X1,Y1,Z1]... [--write DIR] [--clock MS]: loads a level's terrain with its height maps, "
                "presses the editor's buttons, prints the maps, answers ground and segment queries and writes "
                "the grids",
     Tool_Terrain},
    {"forest", "OBJECTS.qsc [--mission DIR] [--package NAME] [--press BUTTON]... [--z X,Y]... "
               "[--trace X0,Y0,Z0,X1,Y1,Z1]...: loads a level's forests, presses their buttons, prints tree count, "
               "k-d depth and z range, answers ground and segment queries; a press saves the forest data files",
     Tool_Forest},
    {"maketile", "BASE [--depth N] [--slope DX,DY]: writes a generated tile terrain (BASE.ctr, .cmd, .bit, .hmp, "
                 ".lmp, .qsc, .tex)",
     Tool_MakeTile},
    {"tileterrain", "BASE [--material X,Y,Z]... [--write-tiles]: loads a tile terrain through an OLELoader, prints "
                    "its nodes, leaves, tile directories and lightmap slots, the material entry at points and "
                    "writes BASE.bit and BASE.hmp",
     Tool_TileTerrain},
    {"water", "OBJECTS.qsc [--mission DIR] [--at X,Y,Z]... [--disturb X,Y,Z]... [--steps N] [--press BUTTON]...: "
              "loads a level's water bodies, presses their buttons, prints each body, which body holds each point "
              "and how deep, stirs the water, runs steps and prints the ripples left",
     Tool_Water},
    {"play", "[SWITCH]... [--steps N] [--key STEP:NAME[,NAME]...]... [--hold STEP:NAME[,NAME]...]... "
             "[--mouse STEP:X,Y[,BUTTONS]]... "
             "[--shot STEP:FILE.tga]... [--ai ID]...: runs the program headless in the current folder, steps its "
             "clock, feeds keys and the mouse as window messages, prints each flow event and writes frames (and, "
             "with --ai, a line a step for the AI brain of that level id); --real-time steps on the real clock; "
             "--server-and-client [--port N] [--player NAME] [--folders DIR] runs a dedicated server and a client "
             "of it side by side, each in its own copy of the folder",
     Tool_Play},
    {"makelang", "LANGUAGE TEXTS OUT.res: writes a language archive (members LOCAL:LANGUAGE/KEY) from a "
                 "\"key = text\" table (format in data/README.txt)",
     Tool_MakeLang},
    {"makemesh", "DESC OUT.mef: writes a mesh or shadow-volume file from a text description", Tool_MakeMesh},
    {"makeanim", "DESC OUT.iff: writes an animation file from a text description", Tool_MakeAnim},
    {"makemtp", "DESC OUT.mtp: writes a model package from a text description", Tool_MakeMtp},
    {"mtp", "PACKAGE [--prefix P] [--dedicated] [--then PREFIX NAME]... [MODEL...]: loads model packages and prints "
            "their textures, meshes, models and the levels each named virtual model binds",
     Tool_Mtp},
    {"maketex", "IN OUT.tex [--kind 2|11] [--format 1|2|3|4|5] [--palette OUT.pal]: writes a single texture "
                "(and with format 1 its palette) from a PNG, JPEG, BMP or Targa image",
     Tool_MakeTex},
    {"makesprite", "OUT.spr IN... [--kind 1|7|9] [--format 2|3|5] [--tilemap COLS ROWS C,C,...]: writes a sprite "
                   "or texture list from images",
     Tool_MakeSprite},
    {"makefont", "GLYPHS.(png|tga) METRICS OUT.fnt: writes a font from a glyph page and a metrics text (format "
                 "in data/README.txt)",
     Tool_MakeFont},
    {"makejpeg", "IN OUT.jpg [--quality Q]: writes a PNG, JPEG, BMP or Targa image as a JPEG picture", Tool_MakeJpeg},
    {"texture", "FILE OUT.tga [--level N] [--entry N]: loads a texture, list, sprite or image file and writes "
                "one level of one texture read back from the device",
     Tool_Texture},
    {"debugconsole", "OUT.tga [--size WxH]: opens the debug console headless, types standard input into it (\\e \\u "
                     "\\d \\l \\r: Escape and the arrows), writes the last frame and prints the current window's channel",
     Tool_DebugConsole},
    {"menu", "SCRIPT [--steps N] [--key STEP:NAME[,NAME]...]... [--hold STEP:NAME[,NAME]...]... "
             "[--mouse STEP:X,Y[,BUTTONS]]... [--demo] "
             "[--shot STEP:FILE.tga]...: runs a menu script with its own display under the flow and prints what "
             "changes each step (action, screen, stack depth, active item, fade) and the flow events it asks for",
     Tool_Menu},
    {"weapons", "[--package NAME] [--model NAME]...: loads the ammunition and weapon definitions as the program does "
                "and prints them (ids, class, category, sight, modes, slots); --model builds both animation tables of "
                "every weapon for that model and prints each filled index",
     Tool_Weapons},
    {"netserve", "[--port P] [--answer CODE] [--started 0|1] [--echo] [--seconds S] [--resend MS]: runs the network "
                 "server role, prints a line per data or guaranteed message (with --echo sends guaranteed ones back) "
                 "and its traffic statistics at the end",
     Tool_NetServe},
    {"netquery", "HOST:PORT [--timeout MS]: asks a game server for its session record as a joining client does and "
                 "prints it one field a line, or \"no answer\"",
     Tool_Netquery},
    {"browse", "[--lan] [--master HOST:PORT] [--server HOST:PORT]... [--sort METHOD] [--seconds S]: runs the server "
               "browser until it is idle or S seconds passed and prints the column list and each server's details",
     Tool_Browse},
    {"netpacket", "--type T [--number N] [--index I] [--payload HEX] | --scan FILE...: prints a network frame as "
                  "it is sent, or scans files as successive datagrams and prints each valid frame found",
     Tool_Netpacket},
    {"savegame", "FILE: reads a save or carry-over file's header check-only and prints its version, mission, "
                 "time and valid flag", Tool_SaveGame},
    {"netconfig", "IN OUT: runs a network configuration file line by line as the program does at start-up, prints "
                  "each line's result line and writes the settings to OUT as the program does at shutdown",
     Tool_Netconfig},
    {"video", "FILE [--shot SECONDS:FILE.tga]...: plays a video file through the video player headless, polling it "
              "30 times a second in real time until it ends; prints the playing flag once a second and writes "
              "frames at the given times",
     Tool_Video},
    {nullptr, nullptr, nullptr},
};

const ToolCommand* Tool_Commands() { return tool_commands; }
