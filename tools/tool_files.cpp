// tessavoor-tool subcommands over the file layer and the resource manager:
// pack, list and cat.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/resarchive.h"
#include "core/resource.h"
#include "tools/tool.h"

/*
Tool_MemberName: NAME=PATH gives NAME; a path with a device or alias prefix
is its own name; any other path is named LOCAL: plus the path relative to
the game folder (the current directory), with '/' separators.
*/
static std::string Tool_MemberName(const std::string& argument, std::string* outPath) {
    // The first '=' splits the argument, so a PATH may hold further '=' signs but a NAME cannot:
    // "LOCAL:a.txt=b=c.txt" gives the name LOCAL:a.txt and the path b=c.txt.
    size_t equals = argument.find('=');
    if (equals != std::string::npos) {
        *outPath = argument.substr(equals + 1);
        return argument.substr(0, equals);
    }
    *outPath = argument;
    if (argument.find(':') != std::string::npos) {
        return argument;
    }
    std::error_code error;
    // Normalising works on the text alone, without the disk: "./a/../b.txt" becomes "b.txt", so
    // both spellings give the same member name.
    std::filesystem::path relative = std::filesystem::path(argument).lexically_normal();
    if (relative.is_absolute()) {
        relative = std::filesystem::relative(relative, std::filesystem::current_path(), error);
    }
    std::string name = relative.generic_string();
    // On POSIX systems generic_string leaves a backslash alone, since it is an ordinary character
    // there, so the separators are turned here.
    for (char& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    return "LOCAL:" + name;
}

/*
Tool_ListOf: the ';'-separated names of the members that lie directly in
the folder `list` (the name, '/', then no further '/'), compared without
case as resource names are; empty when none does.
*/
static std::string Tool_ListOf(const std::string& list, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // The length test comes first because it keeps name[list.size()] in range and demands at
        // least one character after the '/'. With the list "LOCAL:a" (7 characters),
        // "LOCAL:a/b.tex" passes, "LOCAL:ab/c" fails at index 7 and "LOCAL:a/b/c" fails on its
        // second '/'.
        if (name.size() > list.size() + 1 && strncasecmp(name.c_str(), list.c_str(), list.size()) == 0 &&
            name[list.size()] == '/' && name.find('/', list.size() + 1) == std::string::npos) {
            text += (text.empty() ? "" : ";") + name;
        }
    }
    return text;
}

// The first plain argument is the archive to write and the others are its members. Returns 0 when
// written, 1 when a member cannot be read, a list is empty or the writing fails, and 2 for an
// unknown format or a list in the wrong one.
int Tool_Pack(int argc, char** argv) {
    int format = -1;
    std::vector<std::string> rest;
    std::vector<std::string> lists;
    for (int i = 0; i < argc; i++) {
        // An option that is the last word has no value to take and falls through to the plain
        // arguments. --list may be repeated; of several --format options the last one holds.
        if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) {
            lists.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            const char* value = argv[++i];
            if (std::strcmp(value, "ires") == 0) {
                format = RESARCHIVE_IRES;
            } else if (std::strcmp(value, "resource") == 0) {
                format = RESARCHIVE_RESOURCE;
            } else {
                std::fprintf(stderr, "tessavoor-tool pack: unknown format '%s' (ires or resource)\n", value);
                return 2;
            }
        } else {
            rest.emplace_back(argv[i]);
        }
    }
    if (format < 0 || rest.size() < 2) {
        return Tool_UsageError("pack");
    }
    if (!lists.empty() && format != RESARCHIVE_IRES) {
        std::fprintf(stderr, "tessavoor-tool pack: --list needs --format ires (a resource file holds no name lists)\n");
        return 2;
    }
    // The entries keep bare pointers into these strings, so names is filled completely before the
    // first c_str() is taken: a growing vector moves its strings and would leave the pointers
    // dangling.
    std::vector<std::string> names;
    std::vector<std::string> paths;
    std::vector<void*> datas;
    std::vector<ResArchiveEntry> entries;
    for (size_t i = 1; i < rest.size(); i++) {
        std::string path;
        names.push_back(Tool_MemberName(rest[i], &path));
        paths.push_back(path);
    }
    int result = 0;
    for (size_t i = 0; i < names.size(); i++) {
        size_t size = 0;
        void* data = File_Load(paths[i].c_str(), &size);
        if (data == nullptr) {
            std::fprintf(stderr, "tessavoor-tool pack: cannot read '%s'\n", paths[i].c_str());
            result = 1;
            break;
        }
        datas.push_back(data);
        entries.push_back(ResArchiveEntry{names[i].c_str(), data, size, nullptr});
    }
    std::vector<std::string> listTexts;
    // Lists are matched against member names, not data, so this runs even after a failed load; the
    // result test then keeps a second error from being printed.
    for (const std::string& list : lists) {
        listTexts.push_back(Tool_ListOf(list, names));
        if (result == 0 && listTexts.back().empty()) {
            std::fprintf(stderr, "tessavoor-tool pack: no member lies in '%s' for --list\n", list.c_str());
            result = 1;
        }
    }
    // A second loop for the same reason as with names: listTexts must have stopped growing before
    // pointers into it are stored.
    std::vector<ResArchiveEntry> listEntries;
    for (size_t i = 0; i < lists.size(); i++) {
        listEntries.push_back(ResArchiveEntry{lists[i].c_str(), listTexts[i].data(), listTexts[i].size(), nullptr});
    }
    // After any earlier error neither writer is called.
    bool written = result == 0 && (format == RESARCHIVE_IRES
                                       ? ResArchive_WriteIresWithLists(rest[0].c_str(), entries.data(),
                                                                       static_cast<int>(entries.size()),
                                                                       listEntries.data(),
                                                                       static_cast<int>(listEntries.size()))
                                       : ResArchive_Write(format, rest[0].c_str(), entries.data(),
                                                          static_cast<int>(entries.size())));
    if (result == 0 && !written) {
        std::fprintf(stderr, "tessavoor-tool pack: cannot write '%s'\n", rest[0].c_str());
        result = 1;
    }
    // The entries point into these buffers, so they are freed only after the writing. A failed
    // load also ends up here and frees what was read before it.
    for (void* data : datas) {
        File_Free(data);
    }
    return result;
}

static void Tool_PrintMember(const ResourceInfo* info, void* user) {
    std::printf("%s\t%zu\n", info->name, info->size);
}

int Tool_List(int argc, char** argv) {
    if (argc != 1) {
        return Tool_UsageError("list");
    }
    // The load's own result is ignored; the member walk below decides, and only a negative count
    // means failure.
    Resource_Load(argv[0], nullptr);
    if (Resource_ForEachMember(argv[0], Tool_PrintMember, nullptr) < 0) {
        std::fprintf(stderr, "tessavoor-tool list: '%s' is not a resource archive\n", argv[0]);
        return 1;
    }
    return 0;
}

int Tool_Cat(int argc, char** argv) {
    const char* name = nullptr;
    std::vector<const char*> archives;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--archive") == 0 && i + 1 < argc) {
            archives.push_back(argv[++i]);
        } else if (name == nullptr) {
            name = argv[i];
        } else {
            // A second plain argument clears the name, which leads to the usage error below.
            name = nullptr;
            break;
        }
    }
    if (name == nullptr) {
        return Tool_UsageError("cat");
    }
    // The archives are loaded before the name is asked for, wherever --archive stood on the
    // command line.
    for (const char* archive : archives) {
        Resource_Load(archive, nullptr);
    }
    size_t size = 0;
    const void* data = Resource_Load(name, &size);
    if (size > 0 && data != nullptr) {
        std::fwrite(data, 1, size, stdout);
    }
    std::fflush(stdout);
    return 0;
}
