// Mission definitions and the list: the start-up walk, duplicate ids,
// undefined list items and a script that does not load.
#include <filesystem>

#include "options_test.h"

namespace {

// Only the id and the name vary. The name goes between script quotes unescaped, so it must contain
// no quote or backslash.
std::string Define(int id, const char* name) {
    return "DefineMission(" + std::to_string(id) + ", \"L\", \"O\", \"C\", \"1\", \"" + name +
           "\", \"Text\", \"t8\", \"missions/x\", \"locations/town\", \"levels/terrain\", \"town\", \"terrain\", "
           "\"pic.jpg\");\n";
}

}  // namespace

TEST_F(OptionsTest, MissionFoldersAndTheList) {
    std::filesystem::create_directories("missions/a/deeper");
    std::filesystem::create_directories("missions/b");
    tv::WriteWholeFile("missions/a/mission.qsc", Define(1, "First"));
    tv::WriteWholeFile("missions/a/deeper/mission.qsc", Define(2, "Second"));
    tv::WriteWholeFile("missions/a/notes.qsc", Define(9, "Skipped"));  // not "mission.*"
    // Upper case on purpose: the count of 3 holds only if file names match regardless of case.
    tv::WriteWholeFile("missions/b/MISSION.qsc", Define(3, "Third"));
    // The order 3, 7, 1 differs from id order, so the index checks below prove that script order
    // is kept. Items must be resolved after the missions are defined, or 3 and 1 would be dropped
    // like 7.
    tv::WriteWholeFile("missions/list.qsc",
                       "DefineMissionListItem(3);\nDefineMissionListItem(7);\nDefineMissionListItem(1);\n");
    Mission_LoadFolder("LOCAL:missions");
    EXPECT_EQ(Mission_GetCount(), 3);
    EXPECT_EQ(Mission_Find(9), nullptr);
    const MissionDef* m = Mission_Find(3);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "Third");
    // The four one-letter arguments are packed with the first in the top byte: L, O, C, 1 give
    // 0x4C4F4331.
    EXPECT_EQ(m->code, (uint32_t('L') << 24) | (uint32_t('O') << 16) | (uint32_t('C') << 8) | uint32_t('1'));
    EXPECT_STREQ(m->levelPackage, "terrain");
    EXPECT_STREQ(m->picture, "pic.jpg");
    ASSERT_EQ(Mission_GetListCount(), 2);  // 7 is not defined: nothing added
    EXPECT_EQ(Mission_GetListItemID(0), 3);
    EXPECT_EQ(Mission_GetListItemID(1), 1);
    EXPECT_EQ(Mission_GetListIndex(Mission_FindListItem(1)), 1);
    EXPECT_EQ(Mission_GetListItem(2), nullptr);
    // Mission 2 is defined but not listed, so the list lookup must not fall back to the
    // definitions.
    EXPECT_EQ(Mission_FindListItem(2), nullptr);
}

TEST_F(OptionsTest, MissionFailures) {
    std::filesystem::create_directories("missions/a");
    std::filesystem::create_directories("missions/b");
    tv::WriteWholeFile("missions/a/mission.qsc", Define(3, "One"));
    tv::WriteWholeFile("missions/b/mission.qsc", Define(3, "Two"));
    EXPECT_FATAL(Mission_LoadFolder("LOCAL:missions"), "Mission ID 3 not unique");
    // Without this the duplicate pair would stop the second load before it reached the broken
    // script.
    std::filesystem::remove_all("missions");
    std::filesystem::create_directories("missions/c");
    tv::WriteWholeFile("missions/c/mission.qsc", "DefineMission(4, \"a\";\n");  // does not compile
    EXPECT_FATAL(Mission_LoadFolder("LOCAL:missions"), "Mission_Open(): Couldn't load script: LOCAL:missions/c/mission.qsc");
}
