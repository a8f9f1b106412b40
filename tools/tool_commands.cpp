// The table of tessavoor-tool subcommands.
#include <cstdio>

#include "tools/tool.h"

// Ties each subcommand's name to its help text, its entry function, the engine profile it needs
// and the options it accepts. All of it is constant data apart from the small version command, and
// Tool_Commands hands the table out to the code that looks commands up, prints help and checks
// arguments. A command line is matched to a row by name, its options are checked against that
// row's option table, and only then is the row's function called with the arguments after the
// name. Adding a command takes a declaration, an option table and a row.
int Tool_Pack(int argc, char** argv);
// These signatures have to match the run pointer of ToolCommand. Parameter types are part of a C++
// function's linked name, so a definition with a different parameter list is another function, and
// the reference from the table fails at link time.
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

// The options of each command, with the count of values each takes. One
// table per command; main checks the arguments against it before the
// command runs, help lists it.
#define TOOL_FLAG(name) ToolOption{name, 0, ""}
// The form is text for help; the check before the run counts values and does not look inside them.
// A form such as 0|1 or WxH therefore restricts nothing by itself, and the command has to parse
// and range-check what it gets.
#define TOOL_VALUE(name, form) ToolOption{name, 1, form}
// The tables are passed around as bare pointers without a length, so the NULL name is the one sign
// of where they stop. A table without this entry would be read past its end.
#define TOOL_END ToolOption{nullptr, 0, nullptr}

// A table cannot say that an option is required or may be repeated; the usage text tells the user
// and the command has to deal with it. In "pack --format ires OUT a.txt" the check pairs ires with
// --format and leaves OUT and a.txt alone, as they do not start with "--".
static const ToolOption tool_packOptions[] = {TOOL_VALUE("--format", "ires|resource"), TOOL_VALUE("--list", "FOLDER"),
                                              TOOL_END};
// Each occurrence consumes its own value: "cat --archive A --archive B NAME" uses up A and B and
// leaves NAME as the resource.
static const ToolOption tool_catOptions[] = {TOOL_VALUE("--archive", "ARCHIVE"), TOOL_END};
// The usage gives --source and --compiled as alternatives, but the table accepts both at once, so
// any choice between them is up to Tool_Run.
static const ToolOption tool_runOptions[] = {TOOL_FLAG("--source"), TOOL_FLAG("--compiled"), TOOL_FLAG("--bench"),
                                             TOOL_END};
// The value count decides which words stay positional. After the flag --definitions the next word
// is still IN.qsc, whereas after --mission it is the folder.
static const ToolOption tool_objectsOptions[] = {TOOL_FLAG("--definitions"), TOOL_VALUE("--mission", "FOLDER"),
                                                 TOOL_END};
// The usage puts these after the two file names, but the check goes through the arguments one by
// one and accepts an option at any position.
static const ToolOption tool_stateOptions[] = {TOOL_VALUE("--mission", "FOLDER"), TOOL_FLAG("--common"),
                                               TOOL_VALUE("--package", "NAME"), TOOL_END};
// NAME@X,Y,Z is a single argument, so its count is 1: "--loop bell@1,2,3" is one value, and
// splitting the name from the position is left to the command.
static const ToolOption tool_mixOptions[] = {
    TOOL_VALUE("--folder", "DIR"),       TOOL_VALUE("--play", "NAME"),         TOOL_VALUE("--loop", "NAME@X,Y,Z"),
    TOOL_VALUE("--objects", "FILE"),     TOOL_VALUE("--listener", "X,Y,Z"),    TOOL_VALUE("--steps", "N"),
    TOOL_END};
// A table with one flag needs its end entry just as a long one does.
static const ToolOption tool_soundsysOptions[] = {TOOL_FLAG("--save"), TOOL_END};
// In "config --write OUT" the word OUT belongs to the option, so the command line has no FILE,
// which the usage allows.
static const ToolOption tool_configOptions[] = {TOOL_VALUE("--write", "OUT"), TOOL_END};
// Width and height travel together, as in "--size 640x480", which counts as one value; "--size 640
// 480" would leave 480 over as a plain argument.
static const ToolOption tool_drawOptions[] = {TOOL_VALUE("--size", "WxH"), TOOL_VALUE("--frames", "N"),
                                              TOOL_FLAG("--offscreen"), TOOL_END};
// The usage row for world says just [OPTION]..., so this table is where help gets the names and
// forms from. Parts in square brackets are optional pieces inside one argument, which is why the
// count stays 1: "--drop MODEL,1,2,3" and "--drop MODEL,1,2,3,50" both pass the check. Forms with
// [;...] take several groups in one value, and that value needs quotes in a shell where a
// semicolon ends a command. A value such as -5,0,2 is no problem, since only a double dash marks
// an option.
static const ToolOption tool_worldOptions[] = {
    TOOL_VALUE("--insert", "X,Y,Z,R"),
    TOOL_VALUE("--move", "ID,X,Y,Z,R"),
    TOOL_VALUE("--remove", "ID"),
    TOOL_VALUE("--package", "NAME"),
    TOOL_VALUE("--place", "MODEL,X,Y,Z|ID,DIST[,SPACING...]"),
    TOOL_VALUE("--length", "ID"),
    TOOL_VALUE("--print", "ID"),
    TOOL_VALUE("--drop", "MODEL,X,Y,Z[,STEPS[,AX,AY,AZ]]"),
    TOOL_FLAG("--tree"),
    TOOL_VALUE("--mask", "M"),
    TOOL_VALUE("--trace", "X0,Y0,Z0,X1,Y1,Z1[;...]"),
    TOOL_VALUE("--vtrace", "X,Y,Z,DZ[;...]"),
    TOOL_VALUE("--check-traces", "N,SEED,X0,Y0,X1,Y1,Z0,Z1"),
    TOOL_VALUE("--los", "X0,Y0,Z0,X1,Y1,Z1"),
    TOOL_VALUE("--material", "X,Y,Z[;...]"),
    TOOL_FLAG("--materials"),
    TOOL_VALUE("--frame", "X,Y,Z,A,B,G[,ZOOM]"),
    TOOL_VALUE("--steps", "N"),
    TOOL_VALUE("--bones", "ID"),
    TOOL_VALUE("--damage", "CX,CY,CZ,DMG,INNER,FALLOFF,KIND,PX,PY,PZ"),
    TOOL_FLAG("--common"),
    TOOL_VALUE("--human", "ID"),
    TOOL_VALUE("--drive", "ID,FILE"),
    TOOL_VALUE("--record", "BASE"),
    TOOL_VALUE("--playback", "BASE"),
    TOOL_VALUE("--watch", "ID"),
    TOOL_VALUE("--camera", "ID[,MODE]"),
    TOOL_VALUE("--explosion-hit", "X,Y,Z,RADIUS,FALLOFF,DAMAGE[,WEAPON]"),
    TOOL_VALUE("--explosion", "X,Y,Z,RADIUS,FALLOFF,DAMAGE[,FIREBALLS,FRAGMENTS]"),
    TOOL_VALUE("--track", "TYPE"),
    TOOL_VALUE("--pickup", "HUMAN,ID"),
    TOOL_VALUE("--ground", "X,Y,Z"),
    TOOL_VALUE("--load", "FILE"),
    TOOL_FLAG("--view"),
    TOOL_VALUE("--console", "LINE"),
    TOOL_VALUE("--mission", "DIR"),
    TOOL_VALUE("--time", "T"),
    TOOL_VALUE("--water-detail", "N"),
    TOOL_VALUE("--rain", "rain|snow"),
    TOOL_VALUE("--display", "W,H"),
    TOOL_VALUE("--shot", "FILE.tga[,X,Y,Z,A,B,G]"),
    TOOL_FLAG("--portals"),
    TOOL_FLAG("--hud"),
    TOOL_FLAG("--step-clock"),
    TOOL_VALUE("--portal-open", "ID,OPEN"),
    TOOL_VALUE("--graph", "ID"),
    TOOL_VALUE("--path", "ID,START,GOAL[,BUDGET]"),
    TOOL_VALUE("--nearest", "ID,X,Y,Z"),
    TOOL_VALUE("--cover", "ID[,WRITE]"),
    TOOL_VALUE("--detect", "X,Y,Z,A,B,G,TEAM[,STEPS]"),
    TOOL_VALUE("--trigger", "ID,SLOT,STEPS"),
    TOOL_VALUE("--state", "FILE"),
    TOOL_VALUE("--select", "ID,WEAPON"),
    TOOL_VALUE("--reload", "ID"),
    TOOL_FLAG("--shots"),
    TOOL_VALUE("--game-mode", "0|1"),
    TOOL_FLAG("--net-log"),
    TOOL_FLAG("--stats"),
    TOOL_END};
// Tool_Bsp compares against these same four names in its own loop, so a new option has to be added
// in both places: missing here it is refused before the command runs, missing there it ends in the
// unknown-option message. The form of --trace shows one segment, though the command also takes a
// longer list whose count is a multiple of six.
static const ToolOption tool_bspOptions[] = {TOOL_VALUE("--package", "NAME"), TOOL_VALUE("--box", "X0,Y0,Z0,X1,Y1,Z1"),
                                             TOOL_VALUE("--trace", "X0,Y0,Z0,X1,Y1,Z1"), TOOL_VALUE("--write", "OUT.bsp"),
                                             TOOL_END};
// --colour takes a value and --gradient does not, although the usage offers them as alternatives.
// The table lets both through together, so which one counts is decided by the command.
static const ToolOption tool_makeolmOptions[] = {TOOL_VALUE("--count", "N"), TOOL_VALUE("--colour", "RRGGBB"),
                                                 TOOL_FLAG("--gradient"), TOOL_VALUE("--package", "NAME"), TOOL_END};
// Options with the same name in other tables are separate entries. Changing --mission or --package
// here affects lightmaps alone.
static const ToolOption tool_lightmapsOptions[] = {TOOL_VALUE("--mission", "DIR"), TOOL_VALUE("--package", "NAME"),
                                                   TOOL_END};
// --press and --press-map are two names of which one begins with the other, so a lookup has to
// compare the whole name; a match on the beginning alone would confuse them. The second carries
// its target in the same argument, as in "--press-map 12:NAME".
static const ToolOption tool_terrainOptions[] = {
    TOOL_VALUE("--mission", "DIR"),   TOOL_VALUE("--press", "BUTTON"),
    TOOL_VALUE("--press-map", "ID:BUTTON"), TOOL_VALUE("--z", "X,Y"),
    TOOL_VALUE("--trace", "X0,Y0,Z0,X1,Y1,Z1"), TOOL_VALUE("--write", "DIR"),
    TOOL_VALUE("--clock", "MS"),      TOOL_VALUE("--steps", "N"),
    TOOL_VALUE("--time", "T"),        TOOL_END};
static const ToolOption tool_forestOptions[] = {
    TOOL_VALUE("--mission", "DIR"), TOOL_VALUE("--package", "NAME"),           TOOL_VALUE("--press", "BUTTON"),
    TOOL_VALUE("--z", "X,Y"),       TOOL_VALUE("--trace", "X0,Y0,Z0,X1,Y1,Z1"), TOOL_END};
// The slope is one argument with both parts, and a negative one such as -1,0 passes because it
// starts with a single dash.
static const ToolOption tool_maketileOptions[] = {TOOL_VALUE("--depth", "N"), TOOL_VALUE("--slope", "DX,DY"), TOOL_END};
// --write-tiles takes no file name because the usage derives the outputs from BASE: with BASE as
// "map" they are map.bit and map.hmp.
static const ToolOption tool_tileterrainOptions[] = {TOOL_VALUE("--material", "X,Y,Z"), TOOL_FLAG("--write-tiles"),
                                                     TOOL_END};
// The points for --at and --disturb have the same form but different uses, a query against a
// change to the water, so the name in front is all that tells them apart.
static const ToolOption tool_waterOptions[] = {TOOL_VALUE("--mission", "DIR"), TOOL_VALUE("--at", "X,Y,Z"),
                                               TOOL_VALUE("--disturb", "X,Y,Z"), TOOL_VALUE("--steps", "N"),
                                               TOOL_VALUE("--press", "BUTTON"), TOOL_END};
// The options of play and menu that feed keys and the mouse and write frames.
#define TOOL_INPUT_OPTIONS                                                                                    \
    TOOL_VALUE("--key", "STEP:NAME[,NAME]..."), TOOL_VALUE("--hold", "STEP:NAME[,NAME]..."),                  \
        TOOL_VALUE("--mouse", "STEP:X,Y[,BUTTONS]"), TOOL_VALUE("--shot", "STEP:FILE.tga")
// The input macro expands to four entries in place and has no comma of its own at the end, hence
// the one after it. The play usage sums its options up as [OPTION]..., so several of these are
// visible to a user only through this table. --trace is a flag here but takes a value for bsp and
// world, which is why an option has to be looked up in the running command's table. Values such as
// STEP:LINE may contain spaces and then have to be quoted to arrive as one argument.
static const ToolOption tool_playOptions[] = {
    TOOL_VALUE("--steps", "N"),
    TOOL_INPUT_OPTIONS,
    TOOL_VALUE("--at", "STEP:LINE"),
    TOOL_VALUE("--watch", "EXPR"),
    TOOL_VALUE("--every", "K"),
    TOOL_VALUE("--save", "STEP:SLOT"),
    TOOL_VALUE("--load", "STEP:SLOT"),
    TOOL_VALUE("--ai", "ID"),
    TOOL_VALUE("--human", "ID"),
    TOOL_VALUE("--body", "ID"),
    TOOL_VALUE("--squad", "ID"),
    TOOL_FLAG("--trace"),
    TOOL_FLAG("--sounds"),
    TOOL_VALUE("--between", "N"),
    TOOL_VALUE("--wait", "STEP:EXPR"),
    TOOL_VALUE("--wait-page", "STEP:ID"),
    TOOL_VALUE("--wait-limit", "N"),
    TOOL_FLAG("--real-time"),
    TOOL_FLAG("--server-and-client"),
    TOOL_VALUE("--port", "N"),
    TOOL_VALUE("--player", "NAME"),
    TOOL_VALUE("--folders", "DIR"),
    TOOL_END};
// --then is written out because TOOL_VALUE fixes the count at 1. With a count of 2, "--then P
// NAME" uses up both words and "--then P" at the end of the line is refused; with 1 the missing
// name would get past the check.
static const ToolOption tool_mtpOptions[] = {TOOL_VALUE("--prefix", "P"), TOOL_FLAG("--dedicated"),
                                             ToolOption{"--then", 2, "PREFIX NAME"}, TOOL_END};
// By the usage a palette goes with format 1. The table does not link the two options, so "--format
// 3 --palette P.pal" passes the check and is for the command to judge.
static const ToolOption tool_maketexOptions[] = {TOOL_VALUE("--kind", "2|11"), TOOL_VALUE("--format", "1|2|3|4|5"),
                                                 TOOL_VALUE("--palette", "OUT.pal"), TOOL_END};
// --tilemap spans three arguments: the columns, the rows and one comma list of cells. In
// "--tilemap 2 2 0,1,2,3" the four cells are a single word, so the count stays 3 whatever the size
// of the map.
static const ToolOption tool_makespriteOptions[] = {TOOL_VALUE("--kind", "1|7|9"), TOOL_VALUE("--format", "2|3|5"),
                                                    ToolOption{"--tilemap", 3, "COLS ROWS C,C,..."}, TOOL_END};
// The check sees only that a word follows --quality; whether it is a number in range is for the
// command.
static const ToolOption tool_makejpegOptions[] = {TOOL_VALUE("--quality", "Q"), TOOL_END};
// Both options are optional in the usage, so the command needs a level and an entry of its own to
// fall back on when they are left out.
static const ToolOption tool_textureOptions[] = {TOOL_VALUE("--level", "N"), TOOL_VALUE("--entry", "N"), TOOL_END};
static const ToolOption tool_debugconsoleOptions[] = {TOOL_VALUE("--size", "WxH"), TOOL_END};
// Uses the same four input entries as play, so an edit to the macro changes what both commands
// accept and what help shows for both. The commands' own usage strings are not built from it and
// need the same edit by hand.
static const ToolOption tool_menuOptions[] = {TOOL_VALUE("--steps", "N"), TOOL_INPUT_OPTIONS, TOOL_FLAG("--demo"),
                                              TOOL_VALUE("--kill", "STEP"), TOOL_END};
// Every name here except --package and --model is an inventory option that
// ToolWeapons_ParseInventoryOption recognises, so renaming one means changing it there too. AMMO,N
// is a single argument: "--ammo ID,30" passes the check, while "--ammo ID 30" leaves 30 over as a
// plain word.
static const ToolOption tool_weaponsOptions[] = {
    TOOL_VALUE("--package", "NAME"), TOOL_VALUE("--model", "NAME"), TOOL_VALUE("--give", "WEAPON"),
    TOOL_VALUE("--ammo", "AMMO,N"),  TOOL_VALUE("--limit", "AMMO,N"), TOOL_VALUE("--take", "WEAPON"),
    TOOL_FLAG("--refill"),           TOOL_FLAG("--clear"),            TOOL_VALUE("--state", "OUT"),
    TOOL_END};
// --started takes an explicit 0 or 1 and is not a flag, so "--started" as the last word is refused
// for want of a value, while --echo stands alone.
static const ToolOption tool_netserveOptions[] = {
    TOOL_VALUE("--port", "P"),    TOOL_VALUE("--answer", "CODE"),  TOOL_VALUE("--started", "0|1"),
    TOOL_FLAG("--echo"),          TOOL_VALUE("--seconds", "S"),    TOOL_VALUE("--resend", "MS"),
    TOOL_END};
// The server address is positional and so appears only in the usage text; the check does not
// notice when it is missing.
static const ToolOption tool_netqueryOptions[] = {TOOL_VALUE("--timeout", "MS"), TOOL_END};
// These have to agree with the names Tool_Browse compares in its loop. METHOD stands for either
// spelling that loop accepts: "--sort name" and "--sort 3" choose the same order, since the word
// is turned into its position in a list that starts at 0 with ping.
static const ToolOption tool_browseOptions[] = {TOOL_FLAG("--lan"), TOOL_VALUE("--master", "HOST:PORT"),
                                                TOOL_VALUE("--server", "HOST:PORT"), TOOL_VALUE("--sort", "METHOD"),
                                                TOOL_VALUE("--seconds", "S"), TOOL_END};
// --scan is a flag although files follow it. That keeps FILE... a plain list of any length, where
// a value count would allow a fixed number only.
static const ToolOption tool_netpacketOptions[] = {TOOL_VALUE("--type", "T"), TOOL_VALUE("--number", "N"),
                                                   TOOL_VALUE("--index", "I"), TOOL_VALUE("--payload", "HEX"),
                                                   TOOL_FLAG("--scan"), TOOL_END};
// The number before the colon is a time in seconds, unlike the --shot of play and menu, where it
// is a step.
static const ToolOption tool_videoOptions[] = {TOOL_VALUE("--shot", "SECONDS:FILE.tga"), TOOL_END};
// Commands that take no option at all: any argument that looks like one is refused.
static const ToolOption tool_noOptions[] = {TOOL_END};

#undef TOOL_INPUT_OPTIONS
#undef TOOL_FLAG
#undef TOOL_VALUE
#undef TOOL_END

// Both parameters go unused but are needed to fit the run pointer. "version --x" is refused by the
// option check before this is called, whereas "version x" gets here and the extra word is ignored.
static int Tool_Version(int argc, char** argv) {
    std::printf("tessavoor-tool 0.1\n");
    return 0;
}

// Fields follow the order of ToolCommand: name, usage, function, profile, options. A row that
// leaves out the last two would get the game profile and no option table. In the usage text the
// synopsis ends at the first colon followed by a space; a bare colon is no divider, as HOST:PORT
// and STEP:NAME contain one. A command without arguments has only the description, which therefore
// must not contain a colon and a space. Choose the smallest profile that suffices, since
// TOOL_NEEDS_FILES works in any folder while TOOL_NEEDS_GAME expects a game folder.
static const ToolCommand tool_commands[] = {
    {"version", "prints the tool's version", Tool_Version, TOOL_NEEDS_FILES, tool_noOptions},
    {"pack", "--format ires|resource [--list FOLDER]... OUT FILE|NAME=PATH...: writes a resource archive", Tool_Pack, TOOL_NEEDS_FILES, tool_packOptions},
    {"list", "ARCHIVE: prints each member's resource name and size", Tool_List, TOOL_NEEDS_FILES, tool_noOptions},
    {"cat", "[--archive ARCHIVE]... NAME: prints a resource's bytes", Tool_Cat, TOOL_NEEDS_FILES, tool_catOptions},
    {"kzff", "FILE: prints the chunk tree of a KZFF file", Tool_Kzff, TOOL_NEEDS_FILES, tool_noOptions},
    {"console", "runs console command lines from standard input in the script debugger's console", Tool_Console, TOOL_NEEDS_GAME, tool_noOptions},
    {"compile", "FILE.qsc: writes FILE.qas and FILE.qvm beside it", Tool_Compile, TOOL_NEEDS_FILES_OR_GAME, tool_noOptions},
    {"run", "FILE [--source|--compiled] [--bench]: loads and runs a script (.qsc or .qvm)", Tool_Run, TOOL_NEEDS_GAME, tool_runOptions},
    {"paramtypes", "prints the parameter types with their parents and argument counts", Tool_ParamTypes, TOOL_NEEDS_GAME, tool_noOptions},
    {"paramdict", "prints every registered task type, parameter name and parameter type as a fuzzing dictionary",
     Tool_ParamDict, TOOL_NEEDS_GAME, tool_noOptions},
    {"objects", "[--definitions] [--mission FOLDER] IN.qsc OUT.qsc: loads an object file into a Level task and "
                "writes the tree back (--definitions: the ammunition and weapon definitions first; --mission: "
                "MISSION: is the folder)", Tool_Objects, TOOL_NEEDS_GAME, tool_objectsOptions},
    {"state", "IN.qsc OUT.qsc [--mission FOLDER] [--common] [--package NAME]...: loads an object file (with the "
              "world command's set-up when given its options) and writes the task states of its tree",
     Tool_State, TOOL_NEEDS_GAME, tool_stateOptions},
    {"makesound", "IN.wav OUT.wav: turns a RIFF PCM file into a sample file", Tool_MakeSound, TOOL_NEEDS_FILES, tool_noOptions},
    {"sounds", "FOLDER: loads a sound folder and prints its samples and .SYN lists", Tool_Sounds, TOOL_NEEDS_GAME, tool_noOptions},
    {"mix", "[--folder DIR]... [--play NAME]... [--loop NAME@X,Y,Z]... [--objects FILE] [--listener X,Y,Z] "
            "[--steps N] OUT.wav: plays samples (and the sound objects of a level file) on the loopback output "
            "and writes the mix",
     Tool_Mix, TOOL_NEEDS_GAME, tool_mixOptions},
    {"soundsys", "FOLDER [--save]: runs a folder's sounds.qsc into a sound system, prints its definitions and "
                 "with --save writes them back",
     Tool_SoundSys, TOOL_NEEDS_GAME, tool_soundsysOptions},
    {"display", "prints the graphics adapter and its display modes", Tool_Display, TOOL_NEEDS_GAME, tool_noOptions},
    {"config", "[FILE] [--write OUT]: reads an options file as the program does, prints its profiles and "
               "with --write writes it back",
     Tool_Config, TOOL_NEEDS_GAME, tool_configOptions},
    {"missions", "[FOLDER]: prints the mission definitions and the mission list", Tool_Missions, TOOL_NEEDS_GAME, tool_noOptions},
    {"draw", "SCENE.qsc OUT.tga [--size WxH] [--frames N] [--offscreen]: draws a scene headless into a Targa "
             "image (with --offscreen in the OffscreenBuffer mode)", Tool_Draw, TOOL_NEEDS_GAME, tool_drawOptions},
    {"makegraph", "DESC OUT.dat: makes a navigation-graph file from node and link lines", Tool_MakeGraph, TOOL_NEEDS_GAME, tool_noOptions},
    {"world", "OBJECTS.qsc [OPTION]...: "
              "makes a level world, loads the objects into it and answers the options in order",
     Tool_World, TOOL_NEEDS_GAME, tool_worldOptions},
    {"makeinput", "FILE OUT.bin: writes a recording of the player's input (252 bytes a step) from a drive text",
     Tool_MakeInput, TOOL_NEEDS_FILES, tool_noOptions},
    {"bsp", "OBJECTS.qsc [--package NAME] --box X0,Y0,Z0,X1,Y1,Z1 OUT.bsp | FILE.bsp [--trace X0,Y0,Z0,X1,Y1,Z1]... "
            "[--write OUT.bsp]: generates a BSP tree from the objects in a box and writes it (printing its node "
            "count, vertex count and depth), or reads one and prints each trace's hit or \"no hit\"",
     Tool_Bsp, TOOL_NEEDS_GAME, tool_bspOptions},
    {"makeolm", "MODEL LEVELID [--count N] [--colour RRGGBB|--gradient] [--package NAME] OUTDIR: writes the .olm "
                "static lightmap files of a model's lightmapped levels of detail, dated after the mesh",
     Tool_MakeOlm, TOOL_NEEDS_GAME, tool_makeolmOptions},
    {"lightmaps", "OBJECTS.qsc [--mission DIR] [--package NAME]: loads a level, runs the LightmapInfo after-load "
                  "pass and prints each lightmap item (name, file or blank, texels) and the totals",
     Tool_Lightmaps, TOOL_NEEDS_GAME, tool_lightmapsOptions},
    {"terrain", "OBJECTS.qsc [--mission DIR] [--press BUTTON]... [--press-map ID:BUTTON]... [--z X,Y]... "
                "[--trace X0,Y0,Z0,X1,Y1,Z1]... [--write DIR] [--clock MS] [--steps N] [--time T]: loads a level's terrain with its height maps, "
                "presses the editor's buttons, prints the maps, answers ground and segment queries and writes "
                "the grids",
     Tool_Terrain, TOOL_NEEDS_GAME, tool_terrainOptions},
    {"forest", "OBJECTS.qsc [--mission DIR] [--package NAME] [--press BUTTON]... [--z X,Y]... "
               "[--trace X0,Y0,Z0,X1,Y1,Z1]...: loads a level's forests, presses their buttons, prints tree count, "
               "k-d depth and z range, answers ground and segment queries; a press saves the forest data files",
     Tool_Forest, TOOL_NEEDS_GAME, tool_forestOptions},
    {"maketile", "BASE [--depth N] [--slope DX,DY]: writes a generated tile terrain (BASE.ctr, .cmd, .bit, .hmp, "
                 ".lmp, .qsc, .tex)",
     Tool_MakeTile, TOOL_NEEDS_FILES, tool_maketileOptions},
    {"tileterrain", "BASE [--material X,Y,Z]... [--write-tiles]: loads a tile terrain through an OLELoader, prints "
                    "its nodes, leaves, tile directories and lightmap slots, the material entry at points and "
                    "writes BASE.bit and BASE.hmp",
     Tool_TileTerrain, TOOL_NEEDS_GAME, tool_tileterrainOptions},
    {"water", "OBJECTS.qsc [--mission DIR] [--at X,Y,Z]... [--disturb X,Y,Z]... [--steps N] [--press BUTTON]...: "
              "loads a level's water bodies, presses their buttons, prints each body, which body holds each point "
              "and how deep, stirs the water, runs steps and prints the ripples left",
     Tool_Water, TOOL_NEEDS_GAME, tool_waterOptions},
    {"play", "[SWITCH]... [OPTION]...: runs the program headless in the current folder, steps its "
             "clock, feeds keys and the mouse as window messages, prints each flow event and writes frames (and, "
             "with --ai, a line a step for the AI brain of that level id); --real-time steps on the real clock; "
             "--server-and-client [--port N] [--player NAME] [--folders DIR] runs a dedicated server and a client "
             "of it side by side, each in its own copy of the folder",
     Tool_Play, TOOL_NEEDS_GAME, tool_playOptions},
    {"makelang", "LANGUAGE TEXTS OUT.res: writes a language archive (members LOCAL:LANGUAGE/KEY) from a "
                 "\"key = text\" table (format in data/README.txt)",
     Tool_MakeLang, TOOL_NEEDS_FILES, tool_noOptions},
    {"makemesh", "DESC OUT.mef: writes a mesh or shadow-volume file from a text description", Tool_MakeMesh, TOOL_NEEDS_FILES, tool_noOptions},
    {"makeanim", "DESC OUT.iff: writes an animation file from a text description", Tool_MakeAnim, TOOL_NEEDS_FILES, tool_noOptions},
    {"makemtp", "DESC OUT.mtp: writes a model package from a text description", Tool_MakeMtp, TOOL_NEEDS_FILES, tool_noOptions},
    {"mtp", "PACKAGE [--prefix P] [--dedicated] [--then PREFIX NAME]... [MODEL...]: loads model packages and prints "
            "their textures, meshes, models and the levels each named virtual model binds",
     Tool_Mtp, TOOL_NEEDS_ENGINE, tool_mtpOptions},
    {"maketex", "IN OUT.tex [--kind 2|11] [--format 1|2|3|4|5] [--palette OUT.pal]: writes a single texture "
                "(and with format 1 its palette) from a PNG, JPEG, BMP or Targa image",
     Tool_MakeTex, TOOL_NEEDS_GAME, tool_maketexOptions},
    {"makesprite", "OUT.spr IN... [--kind 1|7|9] [--format 2|3|5] [--tilemap COLS ROWS C,C,...]: writes a sprite "
                   "or texture list from images",
     Tool_MakeSprite, TOOL_NEEDS_GAME, tool_makespriteOptions},
    {"makefont", "GLYPHS.(png|tga) METRICS OUT.fnt: writes a font from a glyph page and a metrics text (format "
                 "in data/README.txt)",
     Tool_MakeFont, TOOL_NEEDS_GAME, tool_noOptions},
    {"makejpeg", "IN OUT.jpg [--quality Q]: writes a PNG, JPEG, BMP or Targa image as a JPEG picture", Tool_MakeJpeg, TOOL_NEEDS_FILES, tool_makejpegOptions},
    {"texture", "FILE OUT.tga [--level N] [--entry N]: loads a texture, list, sprite or image file and writes "
                "one level of one texture read back from the device",
     Tool_Texture, TOOL_NEEDS_DISPLAY, tool_textureOptions},
    {"debugconsole", "OUT.tga [--size WxH]: opens the debug console headless, types standard input into it (\\e \\u "
                     "\\d \\l \\r: Escape and the arrows), writes the last frame and prints the current window's channel",
     Tool_DebugConsole, TOOL_NEEDS_GAME, tool_debugconsoleOptions},
    {"menu", "SCRIPT [--steps N] [--key STEP:NAME[,NAME]...]... [--hold STEP:NAME[,NAME]...]... "
             "[--mouse STEP:X,Y[,BUTTONS]]... [--demo] "
             "[--shot STEP:FILE.tga]... [--kill STEP]: runs a menu script with its own display under the flow and prints what "
             "changes each step (action, screen, stack depth, active item, fade) and the flow events it asks for",
     Tool_Menu, TOOL_NEEDS_GAME, tool_menuOptions},
    {"weapons", "[--package NAME] [--model NAME]... [--give WEAPON]... [--ammo AMMO,N]... [--limit AMMO,N]... "
                "[--take WEAPON]... [--refill] [--clear] [--state OUT]: loads the ammunition and weapon definitions as the program does "
                "and prints them (ids, class, category, sight, modes, slots); --model builds both animation tables of "
                "every weapon for that model and prints each filled index",
     Tool_Weapons, TOOL_NEEDS_GAME, tool_weaponsOptions},
    {"netserve", "[--port P] [--answer CODE] [--started 0|1] [--echo] [--seconds S] [--resend MS]: runs the network "
                 "server role, prints a line per data or guaranteed message (with --echo sends guaranteed ones back) "
                 "and its traffic statistics at the end",
     Tool_NetServe, TOOL_NEEDS_GAME, tool_netserveOptions},
    {"netquery", "HOST:PORT [--timeout MS]: asks a game server for its session record as a joining client does and "
                 "prints it one field a line, or \"no answer\"",
     Tool_Netquery, TOOL_NEEDS_GAME, tool_netqueryOptions},
    {"browse", "[--lan] [--master HOST:PORT] [--server HOST:PORT]... [--sort METHOD] [--seconds S]: runs the server "
               "browser until it is idle or S seconds passed and prints the column list and each server's details",
     Tool_Browse, TOOL_NEEDS_GAME, tool_browseOptions},
    {"netpacket", "--type T [--number N] [--index I] [--payload HEX] | --scan FILE...: prints a network frame as "
                  "it is sent, or scans files as successive datagrams and prints each valid frame found",
     Tool_Netpacket, TOOL_NEEDS_FILES, tool_netpacketOptions},
    {"savegame", "FILE: reads a save or carry-over file's header check-only and prints its version, mission, "
                 "time and valid flag", Tool_SaveGame, TOOL_NEEDS_GAME, tool_noOptions},
    {"netconfig", "IN OUT: runs a network configuration file line by line as the program does at start-up, prints "
                  "each line's result line and writes the settings to OUT as the program does at shutdown",
     Tool_Netconfig, TOOL_NEEDS_GAME, tool_noOptions},
    {"video", "FILE [--shot SECONDS:FILE.tga]...: plays a video file through the video player headless, polling it "
              "30 times a second in real time until it ends; prints the playing flag once a second and writes "
              "frames at the given times",
     Tool_Video, TOOL_NEEDS_GAME, tool_videoOptions},
    {nullptr, nullptr, nullptr},
};

// The pointer refers to static storage, so it stays good for the whole run and must not be freed.
// No length comes with it: callers step through the rows until they meet one whose name is NULL.
const ToolCommand* Tool_Commands() { return tool_commands; }
