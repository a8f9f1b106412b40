// Fuzz entry: QVM images through the loader's checks and, when accepted,
// through the machine with natives that read their arguments in every type.
// An input whose first byte is odd is taken as code inside a well-formed
// image with fixed name and string tables; an even one as a whole image.
// Taken branches are bounded so that endless loops end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/resource.h"
#include "core/pc_error.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/qvm.h"
#include "script/script_symbols.h"
#include "engine_start.h"
#include "fuzz_quiet.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

namespace {


// Start binds these to the script names x, s, r and t by address, and nothing puts them back
// between inputs, so a script can see values an earlier one stored.
int32_t g_x;
int16_t g_short;
double g_real;
char g_text[8];

// Asks for arguments from index -1 to one past the last, capped at index 3: a call with one
// argument reads -1, 0 and 1. The getters must therefore cope with indexes that name no argument.
// The sum is unsigned so that it wraps instead of overflowing.
ScriptValue* NativeAll(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    char buffer[16];
    uint32_t sum = 0;
    for (int i = -1; i < Script_GetArgCount(ctx) + 1 && i < 4; i++) {
        sum += static_cast<uint32_t>(Script_GetIntArg(i, ctx));
        sum += Script_GetRealArg(i, ctx) != 0.0 ? 1u : 0u;
        Script_GetStringArg(i, ctx, buffer, sizeof(buffer));
        // Holds for the missing arguments too: the buffer starts uninitialised, so each call has
        // to leave a terminated text in it.
        if (std::strlen(buffer) >= sizeof(buffer)) __builtin_trap();
    }
    return Script_SetIntValue(result, static_cast<int32_t>(sum));
}

ScriptValue* NativeText(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetStringValue(result, "text");
}

void Start() {
    tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_FILES | tv::ENGINE_RESOURCES | tv::ENGINE_CONSOLES | tv::ENGINE_SCRIPT);
    Script_RegisterIntVariable("x", &g_x);
    Script_RegisterShortVariable("s", &g_short);
    Script_RegisterRealVariable("r", &g_real);
    Script_RegisterStringVariable("t", g_text, sizeof(g_text));
    Script_RegisterIntFunction("f", NativeAll, -1);
    Script_RegisterStringFunction("g", NativeText, 0);
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    QVM_SetBranchLimit(20000);
}

// Overwrites four bytes in place and never grows the vector, so at + 4 must lie within it.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Byte_WriteU32LE(out.data() + at, v);
}

// Identifiers x s r t f g TRUE BreakScript, strings "a" "bc", then the code.
std::vector<uint8_t> WrapCode(const uint8_t* code, size_t size) {
    static const char identText[] = "x\0s\0r\0t\0f\0g\0TRUE\0BreakScript";
    // Byte positions of the names in identText: six one-letter names take two bytes each, TRUE
    // starts at 12 and BreakScript at 17. Changing a name means recounting these.
    static const uint32_t identOffsets[] = {0, 2, 4, 6, 8, 10, 12, 17};
    static const char stringText[] = "a\0bc";
    static const uint32_t stringOffsets[] = {0, 2};
    // The zeroed header comes first and each section is appended behind it, its offset field taken
    // from the image size just before. The name offsets land at 64, names at 96, string offsets at
    // 125, strings at 133 and code at 138.
    std::vector<uint8_t> image(64, 0);
    std::memcpy(image.data(), "QIMG", 4);
    Put32(image, 4, 8);
    Put32(image, 8, 7);
    auto append = [&](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        image.insert(image.end(), b, b + n);
    };
    Put32(image, 12, static_cast<uint32_t>(image.size()));
    Put32(image, 20, sizeof(identOffsets));
    for (uint32_t v : identOffsets) {
        // Only the low byte is stored, which is enough while every offset stays below 256.
        uint8_t w[4] = {static_cast<uint8_t>(v), 0, 0, 0};
        append(w, 4);
    }
    Put32(image, 16, static_cast<uint32_t>(image.size()));
    Put32(image, 24, sizeof(identText));
    append(identText, sizeof(identText));
    Put32(image, 28, static_cast<uint32_t>(image.size()));
    Put32(image, 36, sizeof(stringOffsets));
    for (uint32_t v : stringOffsets) {
        uint8_t w[4] = {static_cast<uint8_t>(v), 0, 0, 0};
        append(w, 4);
    }
    Put32(image, 32, static_cast<uint32_t>(image.size()));
    Put32(image, 40, sizeof(stringText));
    append(stringText, sizeof(stringText));
    Put32(image, 44, static_cast<uint32_t>(image.size()));
    Put32(image, 48, static_cast<uint32_t>(size));
    append(code, size);
    return image;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    if (size == 0) {
        return 0;
    }
    // The first byte only steers: bit 0 picks the form, bit 1 later sets the break switch. A
    // one-byte input gives empty code or an empty image.
    std::vector<uint8_t> image = (data[0] & 1) ? WrapCode(data + 1, size - 1)
                                               : std::vector<uint8_t>(data + 1, data + size);
    try {
        QVM_IsImage(image.data(), image.size());
        QVMContext* ctx = QVM_CreateContext(image.data(), image.size(), 256, 64);
        if (ctx != nullptr) {
            Script_SetBreakEnabled(data[0] & 2);
            QVM_Run(ctx);
            // An index equal to its capacity is allowed, as that means full.
            if (ctx->vsp < 0 || ctx->vsp > ctx->valueCapacity || ctx->tsp < 0 || ctx->tsp > ctx->typeCapacity) {
                __builtin_trap();
            }
            // Runs the same context again, without creating a new one.
            QVM_Run(ctx);
            QVM_Free(ctx);
        }
    } catch (const tv::FatalCaught&) {
    }
    // Checked after a caught fatal error as well. The last byte of g_text stays zero only if
    // string stores keep within its eight bytes.
    if (Script_GetSymbolRefCount() != 0 || g_text[sizeof(g_text) - 1] != '\0') {
        __builtin_trap();
    }
    // These settings outlive the context, so they are put back for the next input in the same
    // process.
    Script_SetBreakRequest(0);
    Script_SetErrorFlag(0);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
