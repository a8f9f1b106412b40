// tessavoor-tool makelang: a language archive from a "key = text" table.
#include <cstdio>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/resarchive.h"
#include "menus/langtable.h"
#include "tools/tool.h"

// The text lookup forms member names in buffers of 256 characters.
constexpr size_t LANG_MEMBER_NAME_MAX = 255;

/*
Tool_MakeLang: LANGUAGE TEXTS OUT.res. Every entry of the table becomes a
member "LOCAL:" + language + "/" + key holding the text's Latin-1 bytes and
a terminating zero, the names the text lookup forms. Prints
"lang LANGUAGE COUNT OUT". A bad table writes nothing and names each bad
line.
*/
int Tool_MakeLang(int argc, char** argv) {
    if (argc != 3) {
        return Tool_UsageError("makelang");
    }
    int language = LangTable_FindLanguage(argv[0]);
    if (language < 0) {
        std::fprintf(stderr,
                     "tessavoor-tool makelang: unknown language '%s' (ENGLISH, USA, GERMAN, FRENCH, SPANISH, "
                     "ITALIAN)\n",
                     argv[0]);
        return 2;
    }
    const char* name = LangTable_LanguageName(language);
    size_t size = 0;
    void* data = File_Load(argv[1], &size);
    if (data == nullptr) {
        std::fprintf(stderr, "tessavoor-tool makelang: cannot read '%s'\n", argv[1]);
        return 1;
    }
    std::vector<LangTableEntry> entries;
    std::vector<std::string> errors;
    bool good = LangTable_Parse(static_cast<const char*>(data), size, argv[1], &entries, &errors);
    File_Free(data);
    std::string prefix = std::string("LOCAL:") + name + "/";
    std::vector<std::string> names;
    std::vector<std::string> texts;
    for (const LangTableEntry& entry : entries) {
        std::string member = prefix + entry.key;
        if (member.size() > LANG_MEMBER_NAME_MAX) {
            char text[96];
            std::snprintf(text, sizeof(text), ":%d: the member name %s<key> is longer than %zu characters",
                          entry.line, prefix.c_str(), LANG_MEMBER_NAME_MAX);
            errors.push_back(std::string(argv[1]) + text);
            good = false;
        }
        names.push_back(member);
        texts.push_back(entry.text + std::string(1, '\0'));
    }
    if (!good) {
        for (const std::string& error : errors) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
        return 1;
    }
    std::vector<ResArchiveEntry> members;
    for (size_t i = 0; i < names.size(); i++) {
        members.push_back(ResArchiveEntry{names[i].c_str(), texts[i].data(), texts[i].size(), nullptr});
    }
    if (!ResArchive_Write(RESARCHIVE_IRES, argv[2], members.data(), static_cast<int>(members.size()))) {
        std::fprintf(stderr, "tessavoor-tool makelang: cannot write '%s'\n", argv[2]);
        return 1;
    }
    std::printf("lang %s %zu %s\n", name, members.size(), argv[2]);
    return 0;
}
