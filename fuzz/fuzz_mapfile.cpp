// Fuzz entry: the map-file reader on arbitrary text, and the symbol-line
// parser on each line of it.
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/crash.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "engine_start.h"
#include "fatal_guard.h"

namespace {
const std::string& FuzzPath() {
    static const std::string path = "/tmp/fuzz_mapfile_" + std::to_string(getpid()) + ".MAP";
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        PC_ClearHandlers();
        tv::FatalGuard_Install(nullptr);
        tv::Engine_Start(tv::ENGINE_MEM);
        MapFile_SetExecutablePath("/fuzz/exe");
        ready = true;
    }
    FILE* file = std::fopen(FuzzPath().c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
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
