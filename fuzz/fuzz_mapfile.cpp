// Fuzz entry: the map-file reader on arbitrary text, and the symbol-line
// parser on each line of it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/crash.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

namespace {

// The input lives in an in-memory file that the reader opens by path, so no
// input goes through the disk.
int MemoryFile() {
    static const int fd = memfd_create("fuzz_mapfile", 0);
    return fd;
}

const std::string& FuzzPath() {
    static const std::string path = "/proc/self/fd/" + std::to_string(MemoryFile());
    return path;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        PC_ClearHandlers();
        tv::FatalGuard_Install(nullptr);
        tv::Engine_Start(tv::ENGINE_MEM);
        MapFile_SetExecutablePath("/fuzz/exe");
        ready = true;
    }
    if (MemoryFile() < 0 || ftruncate(MemoryFile(), 0) != 0 ||
        (size > 0 && pwrite(MemoryFile(), data, size, 0) != static_cast<ssize_t>(size))) {
        std::abort();  // no in-memory file: the entry cannot run
    }
    try {
        if (MapFile_Load(FuzzPath().c_str())) {
            char out[256];
            // Lookups over the loaded table must stay inside it.
            for (uint32_t section = 0; section < 3; section++) {
                MapFile_Lookup("/fuzz/exe", section, 0x100, out, sizeof(out));
                MapFile_Lookup("/fuzz/exe", section, 0xFFFFFFFFu, out, sizeof(out));
            }
        }
        // Each line straight to the parser as well.
        std::string text(reinterpret_cast<const char*>(data), size);
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            MapFile_ParseLine(text.substr(start, end - start).c_str());
            start = end + 1;
        }
    } catch (const tv::FatalCaught&) {
    }
    MapFile_Free();
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
