// makeinput: a recording of the player's input made from a drive text, one
// 252-byte record a step, as the player's input task writes them.
#include <cstdio>
#include <string>
#include <vector>

#include "core/file.h"
#include "humans/humanplayerinput.h"
#include "tools/tool_drive.h"
#include "tools/tool.h"

/*
Tool_MakeInput: FILE OUT.bin. Every step of the drive text's runs becomes
one record; a text longer than a recording may be is refused, as is a
file that cannot be written whole.
*/
int Tool_MakeInput(int argc, char** argv) {
    if (argc != 2) {
        return Tool_UsageError("makeinput");
    }
    std::vector<ToolDriveRun> runs;
    std::string error;
    if (!ToolDrive_Load(argv[0], &runs, &error)) {
        std::fprintf(stderr, "tessavoor-tool makeinput: %s\n", error.c_str());
        return 2;
    }
    long steps = 0;
    for (const ToolDriveRun& run : runs) steps += run.steps;
    if (steps > HUMANPLAYERINPUT_MAX_RECORDS) {
        std::fprintf(stderr, "tessavoor-tool makeinput: %s: %ld steps, a recording holds at most %d\n", argv[0],
                     steps, int(HUMANPLAYERINPUT_MAX_RECORDS));
        return 2;
    }
    std::vector<uint8_t> bytes(size_t(steps) * HUMANPLAYERINPUT_RECORD_BYTES);
    size_t at = 0;
    for (const ToolDriveRun& run : runs) {
        for (long k = 0; k < run.steps; k++) {
            HumanPlayerInput_EncodeRecord(run.channels, bytes.data() + at);
            at += HUMANPLAYERINPUT_RECORD_BYTES;
        }
    }
    FileHandle* out = File_Open("w", argv[1]);
    if (out == nullptr) {
        std::fprintf(stderr, "tessavoor-tool makeinput: cannot write %s\n", argv[1]);
        return 1;
    }
    // The device answers a write as a whole (non-zero) or not at all; the close says whether it reached the file.
    const bool written = bytes.empty() || File_Write(out, bytes.data(), bytes.size()) != 0;
    if (!File_Close(out) || !written) {
        std::fprintf(stderr, "tessavoor-tool makeinput: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("makeinput %s steps %ld bytes %zu\n", argv[1], steps, bytes.size());
    return 0;
}
