// tessavoor-tool savegame: reads a save or carry-over file's header record
// check-only, as the slot listing does, and prints it one fact a line.
#include <cstdio>

#include "core/file.h"
#include "game/savegame.h"
#include "tools/tool.h"

/*
Tool_SaveGame: "version V", "mission M", "time T", "valid 0|1". A file that
is missing, no image or an invalid header prints its zero record and
valid 0 and ends with status 1.
*/
int Tool_SaveGame(int argc, char** argv) {
    if (argc != 1) {
        return Tool_UsageError("savegame");
    }
    if (!File_Exists(argv[0])) {
        std::fprintf(stderr, "tessavoor-tool savegame: no file '%s'\n", argv[0]);
        return 1;
    }
    SaveGameInfoRecord record;
    int valid = SaveGameInfo_Read(&record, argv[0], 1, nullptr);
    std::printf("version %d\nmission %d\ntime %d\nvalid %d\n", record.version, record.missionID, record.missionTime,
                valid);
    if (!valid) {
        std::fprintf(stderr, "tessavoor-tool savegame: '%s' is not a valid save\n", argv[0]);
        return 1;
    }
    return 0;
}
