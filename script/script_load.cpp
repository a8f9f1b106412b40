// Script loading, compile cache and running.
#include "script/script_load.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/mem.h"
#include "core/pattern.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "core/unwind.h"
#include "script/qvm.h"
#include "script/qvm_asm.h"
#include "script/script_codegen.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"

int Script_DerivedName(const char* name, const char* extension, char* out, size_t size) {
    const char* point = std::strrchr(name, '.');
    size_t keep = point != nullptr ? static_cast<size_t>(point - name) : 0;
    if (size == 0) {
        return 0;
    }
    if (keep + std::strlen(extension) >= size) {
        out[0] = '\0';
        return 0;
    }
    std::snprintf(out, size, "%.*s%s", static_cast<int>(keep), name, extension);
    return 1;
}

// A name exists when it is a loaded resource or a file that opens for reading.
static bool Script_NameExists(const char* name) {
    ResourceNode* node = nullptr;
    return Resource_Find(name, &node) || File_Exists(name);
}

// Two names of one file: the file layer finds names without regard to case.
static bool Script_SameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

/*
Script_IsForeignFile: a file under an image's name that is no image was not
written by the compile cache (which only ever writes images there): it is
someone's own file, and the cache must neither delete nor replace it.
*/
static bool Script_IsForeignFile(const char* image) {
    if (!Script_NameExists(image)) {
        return false;
    }
    size_t size = 0;
    void* data = Resource_Load(image, &size);
    if (data == nullptr) {
        return false;
    }
    bool foreign = !QVM_IsImage(data, size);
    Resource_FreeByData(data);
    return foreign;
}

static ScriptProgram* Script_NewProgram() {
    ScriptProgram* program = static_cast<ScriptProgram*>(Mem_Alloc(alignof(ScriptProgram), sizeof(ScriptProgram)));
    std::memset(program, 0, sizeof(ScriptProgram));
    return program;
}

// The path field holds 127 characters; a longer name is cut.
static void Script_SetPath(ScriptProgram* program, const char* path) {
    size_t length = std::strlen(path);
    if (length > sizeof(program->path) - 1) {
        length = sizeof(program->path) - 1;
    }
    std::memcpy(program->path, path, length);
    program->path[length] = '\0';
}

static ScriptProgram* Script_ImageProgram(QVMContext* ctx, const char* path) {
    ScriptProgram* program = Script_NewProgram();
    program->qvm = ctx;
    program->compiled = 1;
    Script_SetPath(program, path);
    return program;
}

/*
Script_Load: with the compile cache enabled, an image not older than its
source is loaded; otherwise the source is loaded and, with the cache
enabled, compiled to assembler text and assembled into the image, which is
then loaded in its place. With compiled scripts only, source text does not
load: the script's image is loaded however old, and without one the script
is not there.
*/
ScriptProgram* Script_Load(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    int compileScripts = App_GetCompileScripts();
    char image[SCRIPT_PATH_SIZE * 2];
    char assembly[SCRIPT_PATH_SIZE * 2];
    if (!Script_DerivedName(name, ".qvm", image, sizeof(image)) ||
        !Script_DerivedName(name, ".qas", assembly, sizeof(assembly))) {
        return nullptr;  // too long a name for its compiled names: no such script
    }

    // A name that is its own image (or assembler text) is never compiled:
    // compiling deletes and rewrites those names, and this file is the one
    // the caller asked for, not a copy the cache made.
    bool ownImage = Script_SameName(image, name);
    bool ownAssembly = Script_SameName(assembly, name);

    if (compileScripts) {
        if (ownImage && Script_NameExists(name)) {
            QVMContext* ctx = QVM_Load(image, 0, 0);  // not an image: the fatal error of an invalid one
            if (ctx == nullptr) {
                return nullptr;
            }
            Script_SetBreakEnabled(0);
            return Script_ImageProgram(ctx, image);
        }
        if (!Script_NameExists(name)) {
            if (!Script_NameExists(image)) {
                return nullptr;
            }
            QVMContext* ctx = QVM_Load(image, 0, 0);
            return ctx != nullptr ? Script_ImageProgram(ctx, image) : nullptr;
        }
        if (Script_NameExists(image)) {
            FileTime sourceTime = {};
            FileTime imageTime = {};
            if (Resource_GetFileTime(name, &sourceTime) == 0 && Resource_GetFileTime(image, &imageTime) == 0 &&
                Resource_CompareFileTime(&imageTime, &sourceTime) >= 0) {
                QVMContext* ctx = QVM_Load(image, 0, 0);
                if (ctx != nullptr) {
                    return Script_ImageProgram(ctx, image);
                }
            }
        }
    }
    if (!Script_NameExists(name)) {
        return nullptr;
    }
    size_t size = 0;
    void* data = Resource_Load(name, &size);
    if (data == nullptr) {
        return nullptr;
    }
    Script_SetBreakEnabled(0);
    if (QVM_IsImage(data, size)) {
        QVMContext* ctx = QVM_CreateContext(data, size, 0, 0);
        if (ctx == nullptr) {
            Resource_FreeByData(data);
            PC_Fatal("Invalid QVM format in file: \"%s\"", name);
        }
        return Script_ImageProgram(ctx, compileScripts ? image : name);
    }
    if (App_GetCompiledScriptsOnly()) {
        Resource_FreeByData(data);
        // The text is never compiled nor run here, so the image beside it is
        // the script whatever the two files' times say: a copied or unpacked
        // game folder need not keep its images newer than their sources.
        if (!ownImage && Script_NameExists(image)) {
            QVMContext* ctx = QVM_Load(image, 0, 0);
            return ctx != nullptr ? Script_ImageProgram(ctx, image) : nullptr;
        }
        return nullptr;
    }
    ScriptProgram* program = Script_NewProgram();
    program->source = static_cast<const char*>(data);
    program->sourceSize = size;
    Script_SetPath(program, name);
    if (!compileScripts || ownAssembly) {
        return program;
    }
    if (Script_IsForeignFile(image)) {
        Script_Error("Not replacing %s: it is not a compiled script. Running %s from its text.", image, name);
        return program;
    }
    File_Delete(image);
    File_Delete(assembly);
    if (Script_GenerateAssemblyChecked(assembly, program->source, static_cast<int>(program->sourceSize), name) != 0) {
        Script_Free(program);
        Script_Error("An error occured when compiling file: %s", name);
        return nullptr;
    }
    if (QVMAsm(assembly, image, nullptr) != 0) {
        Script_Error("An error occured when compiling file: %s", name);
        return program;
    }
    File_Delete(assembly);
    Script_Free(program);
    QVMContext* ctx = QVM_Load(image, 0, 0);
    if (ctx == nullptr) {
        Script_Error("Failed to load QVM file: %s", image);
        return nullptr;
    }
    return Script_ImageProgram(ctx, image);
}

/*
Script_LoadSource: the text an engine-written file holds is run as it is.
The compile cache is neither used nor written, and the compiled-only flag
does not apply: the flag keeps hand-written scripts out, while these files
are data the engine writes itself.
*/
ScriptProgram* Script_LoadSource(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    if (!Script_NameExists(name)) {
        char image[SCRIPT_PATH_SIZE * 2];
        if (!Script_DerivedName(name, ".qvm", image, sizeof(image)) || !Script_NameExists(image)) {
            return nullptr;
        }
        QVMContext* ctx = QVM_Load(image, 0, 0);
        if (ctx == nullptr) {
            return nullptr;
        }
        ScriptProgram* program = Script_ImageProgram(ctx, image);
        program->loopLimit = SCRIPT_DATA_LOOP_LIMIT;
        return program;
    }
    size_t size = 0;
    void* data = Resource_Load(name, &size);
    if (data == nullptr) {
        return nullptr;
    }
    Script_SetBreakEnabled(0);
    ScriptProgram* program;
    if (QVM_IsImage(data, size)) {
        QVMContext* ctx = QVM_CreateContext(data, size, 0, 0);
        if (ctx == nullptr) {
            Resource_FreeByData(data);
            PC_Fatal("Invalid QVM format in file: \"%s\"", name);
        }
        program = Script_ImageProgram(ctx, name);
    } else {
        program = Script_NewProgram();
        program->source = static_cast<const char*>(data);
        program->sourceSize = size;
        Script_SetPath(program, name);
    }
    program->loopLimit = SCRIPT_DATA_LOOP_LIMIT;
    return program;
}

/*
Script_Run: a program with a loop bound of its own (data files) runs under
it, or under the bound set globally when that is tighter (a host that runs
untrusted text sets one); the global bounds are put back afterwards.
*/
int Script_Run(ScriptProgram* program) {
    if (program == nullptr) {
        return 0;
    }
    Script_SetBreakRequest(0);
    Script_SetErrorFlag(0);
    int64_t savedLoops = Script_GetLoopLimit();
    int64_t savedBranches = QVM_GetBranchLimit();
    if (program->loopLimit > 0) {
        Script_SetLoopLimit(savedLoops > 0 && savedLoops < program->loopLimit ? savedLoops : program->loopLimit);
        QVM_SetBranchLimit(savedBranches > 0 && savedBranches < program->loopLimit ? savedBranches
                                                                                   : program->loopLimit);
    }
    // A fatal error inside the program leaves from the middle: the bounds it
    // set for its own run go back all the same.
    Unwind_Guard restore([&] {
        Script_SetLoopLimit(savedLoops);
        QVM_SetBranchLimit(savedBranches);
    });
    int ok = 1;
    if (program->compiled) {
        if (QVM_Run(program->qvm) != 0) {
            Script_Error("Error in QVM program: %s\r\n%s", program->path, program->qvm->errorText);
            ok = 0;
        }
    } else if (!Script_InterpretText(program->source, static_cast<int>(program->sourceSize), program->path)) {
        Script_SetErrorFlag(0);
        ok = 0;
    }
    Script_SetLoopLimit(savedLoops);
    QVM_SetBranchLimit(savedBranches);
    Script_SetBreakRequest(0);
    return ok;
}

void Script_Free(ScriptProgram* program) {
    if (program == nullptr) {
        return;
    }
    if (program->qvm != nullptr) {
        QVM_Free(program->qvm);
    } else if (program->source != nullptr) {
        Resource_FreeByData(program->source);
    }
    Mem_Free(program);
}

/*
Script_CompileFile: the source to an image under another name. The calls are
checked unless the engine compiles a file it wrote itself (see
Script_GenerateAssemblyChecked).
*/
static void Script_CompileFile(const char* sourceName, const char* outputName, const char* programName,
                               bool checkCalls) {
    if (!Script_NameExists(sourceName)) {
        return;
    }
    size_t size = 0;
    void* data = Resource_Load(sourceName, &size);
    if (data == nullptr) {
        return;
    }
    if (QVM_IsImage(data, size)) {
        Resource_FreeByData(data);
        return;
    }
    ScriptProgram* program = Script_NewProgram();
    program->source = static_cast<const char*>(data);
    program->sourceSize = size;
    Script_SetPath(program, sourceName);
    char assembly[SCRIPT_PATH_SIZE * 2];
    if (!Script_DerivedName(sourceName, ".qas", assembly, sizeof(assembly)) || Script_SameName(outputName, sourceName) ||
        Script_SameName(assembly, sourceName)) {
        // Compiling deletes the output and the assembler text first: neither may be the source.
        Script_Free(program);
        Script_Error("An error occured when compiling file: %s", sourceName);
        return;
    }
    if (Script_IsForeignFile(outputName)) {
        Script_Free(program);
        Script_Error("Not replacing %s: it is not a compiled script.", outputName);
        Script_Error("An error occured when compiling file: %s", sourceName);
        return;
    }
    File_Delete(outputName);
    File_Delete(assembly);
    int errors = checkCalls ? Script_GenerateAssemblyChecked(assembly, program->source,
                                                             static_cast<int>(program->sourceSize), sourceName)
                            : Script_GenerateAssembly(assembly, program);
    if (errors == 0) {
        errors = QVMAsm(assembly, outputName, programName);
        if (errors == 0) {
            File_Delete(assembly);
        }
    }
    Script_Free(program);
    if (errors != 0) {
        Script_Error("An error occured when compiling file: %s", sourceName);
    }
}

void Script_CompileToFile(const char* sourceName, const char* outputName, const char* programName) {
    Script_CompileFile(sourceName, outputName, programName, true);
}

// A writer's own file, compiled beside it.
void Script_Precompile(const char* sourceName) {
    char image[SCRIPT_PATH_SIZE * 2];
    if (Script_DerivedName(sourceName, ".qvm", image, sizeof(image))) {
        Script_CompileFile(sourceName, image, "Hello, world!", false);
    }
}

void Script_DeleteCompiled(const char* name) {
    char derived[SCRIPT_PATH_SIZE * 2];
    File_Delete(name);
    if (Script_DerivedName(name, ".qvm", derived, sizeof(derived))) {
        File_Delete(derived);
    }
    if (Script_DerivedName(name, ".qas", derived, sizeof(derived))) {
        File_Delete(derived);
    }
}

const char* Script_GetProgramName(ScriptProgram* program) {
    if (program == nullptr || !program->compiled) {
        return "";
    }
    return program->qvm->programName;
}

struct ScriptDirListUser {
    DirListFn callback;
    void* user;
};

int Script_DirListCallback(const DirEntry* entry, void* user) {
    const ScriptDirListUser* list = static_cast<const ScriptDirListUser*>(user);
    const char* name = entry->name != nullptr ? entry->name : "";
    int compiledOnly = App_GetCompiledScriptsOnly();
    bool pass;
    if (Pattern_SearchWildcard("*.qsc", name, nullptr, nullptr, nullptr, 1)) {
        pass = !compiledOnly;
    } else if (Pattern_SearchWildcard("*.qvm", name, nullptr, nullptr, nullptr, 1)) {
        if (compiledOnly) {
            pass = true;
        } else {
            char source[FILE_NAME_MAX];
            pass = !Script_DerivedName(name, ".qsc", source, sizeof(source)) || !Script_NameExists(source);
        }
    } else {
        pass = entry->isDirectory != 0;
    }
    return pass ? list->callback(entry, list->user) : 0;
}

int Script_DirList(const char* directory, DirListFn callback, void* user) {
    ScriptDirListUser list = {callback, user};
    return File_DirList(directory, Script_DirListCallback, &list);
}

static int Script_DirListPaths(const DirEntry* entry, void* user) {
    if (!entry->isDirectory) {
        reinterpret_cast<void (*)(const char*)>(user)(entry->name);
    }
    return 0;
}

void Script_DirList(const char* directory, void (*callback)(const char* path)) {
    Script_DirList(directory, Script_DirListPaths, reinterpret_cast<void*>(callback));
}
