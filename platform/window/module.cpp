// The program's own shared modules, opened from the running program's folder.
#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/window.h"

namespace {

/*
Module_Path: the module's absolute path in the program's folder; "" when
that folder is not known. An absolute path makes the loader look nowhere
else (the module's own libraries come from the system's paths, as the
program's do).
*/
std::string Module_Path(const char* file) {
    const char* dir = Plat_GetExecutableDir();
    if (dir == nullptr || dir[0] != '/') {
        return std::string();
    }
    std::string path = dir;
    if (path.back() != '/') {
        path += '/';
    }
    return path + file;
}

void Module_Reason(char* reason, size_t size, const char* text) {
    if (reason != nullptr && size > 0) {
        std::snprintf(reason, size, "%s", text);
    }
}

}  // namespace

int Plat_ModulePresent(const char* file) {
    const std::string path = Module_Path(file);
    return !path.empty() && access(path.c_str(), R_OK) == 0 ? 1 : 0;
}

void* Plat_ModuleSymbol(const char* file, const char* symbol, char* reason, size_t reasonSize) {
    const std::string path = Module_Path(file);
    if (path.empty()) {
        Module_Reason(reason, reasonSize, "the program's folder is not known");
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        Module_Reason(reason, reasonSize, why != nullptr ? why : path.c_str());
        return nullptr;
    }
    void* found = dlsym(handle, symbol);
    if (found == nullptr) {
        char text[512];
        std::snprintf(text, sizeof(text), "%s has no entry point %s", path.c_str(), symbol);
        Module_Reason(reason, reasonSize, text);
        dlclose(handle);
        return nullptr;
    }
    return found;
}
