// Test support: the smallest main menu a game folder needs now that the
// program shows its main menu after the intro: the menu script (one page,
// own display) and the archives every menu loads (its resource archive, the
// mission sprites and the twelve language archives), each holding one note.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tv {

// A "RESOURCE" archive of one member, as the resource writer lays it out:
// the tag, the count and 20 zero bytes; per member a zero word, the size,
// the name's length and the name, then the data, each padded to 32 bytes.
inline void WriteOneMemberArchive(const std::filesystem::path& path, const std::string& member,
                                  const std::string& data) {
    auto word = [](std::string& out, uint32_t value) {
        for (int i = 0; i < 4; i++) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    auto pad = [](std::string& out, size_t length) { out.append((32 - length % 32) % 32, '\0'); };
    std::string out = "RESOURCE";
    word(out, 1);
    out.append(20, '\0');
    word(out, 0);
    word(out, static_cast<uint32_t>(data.size()));
    word(out, static_cast<uint32_t>(member.size()));
    out += member;
    pad(out, 12 + member.size());
    out += data;
    pad(out, data.size());
    std::filesystem::create_directories(path.parent_path());
    // Written under a private name and renamed, so that processes sharing a
    // folder never read a partial file.
    std::filesystem::path temp = path.string() + "." + std::to_string(getpid());
    {
        std::ofstream file(temp, std::ios::binary);
        file << out;
    }
    std::filesystem::rename(temp, path);
}

inline void ProvideMainMenu(const std::filesystem::path& folder) {
    WriteOneMemberArchive(folder / "menusystem/mainmenu.res", "LOCAL:menusystem/note.txt", "test menu");
    WriteOneMemberArchive(folder / "menusystem/missionsprites.res", "LOCAL:menusystem/missionsprites/note.txt",
                          "test menu");
    // The in-game font archive, which the flow loads around the main menu's load.
    WriteOneMemberArchive(folder / "common/fonts/fonts_med.res", "LOCAL:common/fonts/note.txt", "test menu");
    for (const char* language : {"ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN"}) {
        for (const char* file : {"menusystem", "missions", "messages"}) {
            WriteOneMemberArchive(folder / "language" / language / (std::string(file) + ".res"),
                                  std::string("LOCAL:") + language + "/" + file + ".txt", "test menu");
        }
    }
    std::filesystem::path script = folder / "menusystem/mainmenu.qsc";
    std::filesystem::path temp = script.string() + "." + std::to_string(getpid());
    {
        std::ofstream file(temp, std::ios::binary);
        file << "Task_DeclareParameters(\"MenuManager\", \"Resource path\", \"String256\", "
                "\"Default menuscreen expression\", \"VarString\", \"isOwnDisplay\", \"bool8\");\n"
                "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/mainmenu.res\", \"900\", 1,\n"
                "  Task_New(900, \"MenuScreen\", \"\"));\n";
    }
    std::filesystem::rename(temp, script);
}

}  // namespace tv
