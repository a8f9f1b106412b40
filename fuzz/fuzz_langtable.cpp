// Fuzz entry: the language table reader on arbitrary bytes. What it accepts
// is written back as a table (escaping what needs it) and must read back to
// the same entries; it is also written as a language archive on the RAM
// device, loaded, and every text must be found under the name the text
// lookup forms. A refused table must name a line of the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/pc_error.h"
#include "core/resarchive.h"
#include "core/resource.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "menus/langtable.h"

static void RunOne(const uint8_t* data, size_t size);

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_FILES | tv::ENGINE_RESOURCES);
        started = true;
    }
    PC_ClearHandlers();
    tv::FatalGuard_Install(nullptr);
    try {
        RunOne(data, size);
    } catch (const tv::FatalCaught&) {
    }
    return 0;
}

// A text as the table writes it: UTF-8, escapes for what would not survive.
static std::string Escape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool edge = i == 0 || i + 1 == text.size();
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == ' ' && edge) {
            out += "\\s";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else if (c >= 0x80) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

static void RunOne(const uint8_t* data, size_t size) {
    std::vector<LangTableEntry> entries;
    std::vector<std::string> errors;
    bool good = LangTable_Parse(reinterpret_cast<const char*>(data), size, "in.txt", &entries, &errors);
    if (good != errors.empty()) {
        __builtin_trap();
    }
    for (const std::string& error : errors) {
        if (error.rfind("in.txt:", 0) != 0) {
            __builtin_trap();
        }
    }
    if (!good) {
        return;
    }
    std::string table = "# written back\n";
    for (const LangTableEntry& entry : entries) {
        if (entry.key.empty() || entry.key.size() > LANGTABLE_KEY_MAX ||
            entry.text.find('\0') != std::string::npos) {
            __builtin_trap();
        }
        table += entry.key + " = " + Escape(entry.text) + "\r\n";
    }
    std::vector<LangTableEntry> again;
    std::vector<std::string> againErrors;
    if (!LangTable_Parse(table.data(), table.size(), "out.txt", &again, &againErrors) ||
        again.size() != entries.size()) {
        __builtin_trap();
    }
    for (size_t i = 0; i < entries.size(); i++) {
        if (again[i].key != entries[i].key || again[i].text != entries[i].text) {
            __builtin_trap();
        }
    }
    // The archive makelang writes, and the lookup of each text in it.
    std::vector<std::string> names;
    std::vector<std::string> texts;
    for (const LangTableEntry& entry : entries) {
        names.push_back("LOCAL:GERMAN/" + entry.key);
        texts.push_back(entry.text + std::string(1, '\0'));
    }
    std::vector<ResArchiveEntry> members;
    for (size_t i = 0; i < names.size(); i++) {
        members.push_back(ResArchiveEntry{names[i].c_str(), texts[i].data(), texts[i].size(), nullptr});
    }
    const char* archive = "RAM:lang.res";
    if (!ResArchive_WriteIres(archive, members.data(), static_cast<int>(members.size()))) {
        __builtin_trap();
    }
    Resource_Load(archive, nullptr);
    for (size_t i = 0; i < names.size(); i++) {
        ResourceNode* node = nullptr;
        if (!Resource_Find(names[i].c_str(), &node) || node->size != texts[i].size() ||
            std::memcmp(node->data, texts[i].data(), texts[i].size()) != 0) {
            std::fprintf(stderr, "text of key '%s' not found under its name\n", entries[i].key.c_str());
            __builtin_trap();
        }
    }
    Resource_Free(archive);
    File_Delete(archive);
}

FUZZ_LIVE_ENTRY(TestOneInput)
