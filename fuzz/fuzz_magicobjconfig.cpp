// Fuzz entry: arbitrary bytes as a magic-object configuration file, loaded
// as the start-up loads "magicobjconfig.qsc" (configurations register their
// definitions and the editor's magic-object type builds its block from their
// tag items), written back, loaded from what was written and written again
// (the two written files agree), and then used: a configured name made into
// a magic object. The engine starts once, through the program's start-up
// lists under the tool's profile as the other object entries start it (the
// configuration, tag-item and magic-object types are the list's own); after
// an input that ended in a fatal error the shared recovery of the object
// entries takes the input's tasks, rows and files, and the engine starts
// again only when that fails.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/app.h"
#include "core/file.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "fuzz_quiet.h"
#include "script/objectfile_load.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "fatal_guard.h"
#include "fuzz_blocks.h"
#include "fuzz_live.h"
#include "fuzz_objects_support.h"

namespace {

using fuzzobj::Fatal;

// The files an input becomes, the writer's backup included.
constexpr std::initializer_list<const char*> kFiles = {"RAM:magicobjconfig.qsc", "RAM:out.qsc", "RAM:again.qsc",
                                                       "RAM:temptask.txt"};

// The bytes of a RAM: file.
std::string ReadRamFile(const char* name) {
    size_t size = 0;
    void* data = File_Load(name, &size);
    if (data == nullptr) {
        return std::string();
    }
    std::string text(static_cast<const char*>(data), size);
    File_Free(data);
    return text;
}

void WriteRamFile(const char* name, const uint8_t* data, size_t size) {
    if (File_Exists(name)) {
        File_Delete(name);
    }
    FileHandle* file = File_Open("w", name);
    if (file != nullptr) {
        if (size > 0) {
            File_Write(file, data, size);
        }
        File_Close(file);
    }
}

// Loads a configuration file under a new root (named in `root` before the
// load, so that a fatal error's recovery finds it), and writes it to `out`.
void LoadAndSave(const char* in, const char* out, std::string* written, QTask*& root) {
    root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTask* container = MagicObjConfigContainer_Load(in, root);
    if (container == nullptr) {
        __builtin_trap();  // a file that yields nothing still gives a container
    }
    // A file the writer refuses (its top task not a savable container) has nothing to read back.
    *written = MagicObjConfigContainer_Save(container, out) ? ReadRamFile(out) : std::string();
}

void DeleteFiles();

void DeleteFiles() {
    for (const char* name : kFiles) {
        if (File_Exists(name)) {
            File_Delete(name);
        }
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool restart = false;
    fuzzobj::FullStartup() = true;
    fuzzobj::Begin(restart);
    restart = false;
    QTask* root = nullptr;
    bool reloading = false;
    try {
        WriteRamFile("RAM:magicobjconfig.qsc", data, size);
        std::string first;
        LoadAndSave("RAM:magicobjconfig.qsc", "RAM:out.qsc", &first, root);
        Task_Delete(root);
        root = nullptr;
        MagicObjDef_FreeRows();
        // What was written loads, and writes the same file again.
        if (!File_Exists("RAM:out.qsc")) {
            DeleteFiles();
            Script_SetBreakRequest(0);
            return 0;
        }
        reloading = true;
        std::string second;
        LoadAndSave("RAM:out.qsc", "RAM:again.qsc", &second, root);
        reloading = false;
        if (second != first) {
            std::fprintf(stderr, "written:\n%s\nloaded and written again:\n%s\n", first.c_str(), second.c_str());
            __builtin_trap();
        }
        for (int i = 0; i < MagicObjDef_GetCount(); i++) {
            MagicObjDef* row = MagicObjDef_Get(i);
            if (row->name[0] == '\0') {
                continue;
            }
            MagicObjInit init{};
            init.definitionName = row->name;
            init.attachId = -1;
            Matrix_SetIdentity(&init.orientation);
            MagicObj_CreateFromDefinition(root, &init);
        }
        Task_Delete(root);
        root = nullptr;
        MagicObjDef_FreeRows();
        DeleteFiles();
    } catch (const Fatal&) {
        if (reloading) {
            __builtin_trap();  // a file the writer made does not load
        }
        // The shared recovery: the input's tasks, its definition rows and its files.
        // When that fails the engine starts again before the next input.
        restart = !fuzzobj::Recover(root, kFiles, MagicObjDef_FreeRows);
    }
    // The loader keeps the last file's declarations until the next load: they are not the input's leftovers.
    ObjectFile_ClearAllDeclarations();
    Script_SetBreakRequest(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
