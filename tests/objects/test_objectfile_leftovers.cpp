// Level files the loader cannot make sense of give back every engine block
// they took: each is loaded under a level task as the program loads a level,
// the level deleted, and the blocks the engine holds counted before and after.
// A file that leaves blocks behind leaves them at every load, so the second
// load is the one compared (the first may fill the engine's lasting tables).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/file.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "script/objectfile_load.h"
#include "script/script_symbols.h"
#include "engine_test.h"

namespace {

std::string Leftovers_Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Loads the file under a fresh level and deletes it again, as a level change does.
void Leftovers_LoadOnce(const char* name) {
    QTask* level = Level_Create(nullptr);
    try {
        Task_LoadObjectFile(name, level, 0);
    } catch (const tv::FatalCaught&) {
        QTask_ResetWalkStack();
    }
    Task_Delete(level);
    LevelQTaskID_ClearAllDefined();
    ObjectFile_ClearAllDeclarations();  // the last file's declarations are kept until the next load
}

}  // namespace

// The program's start-up has run once for this test program (its environment).
class ObjectFileLeftoversTest : public ::testing::Test {
protected:
    void TearDown() override { std::remove("leftovers.qsc"); }
};

// Files kept from the object-file fuzz entry's finds.
TEST_F(ObjectFileLeftoversTest, SplicedLevelFilesGiveBackEveryBlock) {
    for (const char* find : {"mission14_spliced"}) {
        const std::string text =
            Leftovers_Read(std::string(TV_SOURCE_DIR) + "/fuzz/finds/fuzz_objectfile/" + find);
        ASSERT_FALSE(text.empty()) << find;
        {
            std::ofstream out("leftovers.qsc", std::ios::binary);
            out << text;
        }
        Leftovers_LoadOnce("leftovers.qsc");
        const int blocks = Mem_GetLiveCount();
        const int tasks = Task_GetCount();
        Leftovers_LoadOnce("leftovers.qsc");
        EXPECT_EQ(Mem_GetLiveCount(), blocks) << find;
        EXPECT_EQ(Task_GetCount(), tasks) << find;
    }
}

// A level id given twice in one file (id 0, as the kept find has it): the
// later human takes it, and the script symbols named after the id are the
// later one's alone. The earlier human drops its own as it loses the id, so
// deleting the level takes every symbol and block with it.
TEST_F(ObjectFileLeftoversTest, HumanLosingItsIdDropsItsSymbols) {
    const std::string text =
        "Task_DeclareParameters(\"HumanPlayer\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\", \"Model\", "
        "\"String16\", \"Team\", \"Int32\");\n"
        "Task_New(0, \"HumanPlayer\", \"First\", 0, 0, 0, 0, \"velko_1\", 0);\n"
        "Task_New(0, \"HumanPlayer\", \"Second\", 16384, 0, 0, 0, \"velko_1\", 1);\n";
    {
        std::ofstream out("leftovers.qsc", std::ios::binary);
        out << text;
    }
    Leftovers_LoadOnce("leftovers.qsc");
    const int blocks = Mem_GetLiveCount();

    QTask* level = Level_Create(nullptr);
    Task_LoadObjectFile("leftovers.qsc", level, 0);
    QTask* first = Task_GetFirstChild(level);
    ASSERT_NE(first, nullptr);
    QTask* second = Task_GetNextSibling(first);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(LevelQTaskID_Find(first), 0);
    ASSERT_EQ(LevelQTaskID_Find(second), 0);
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(second, unique, sizeof(unique));
    const std::string team = std::string(unique) + ".eTeam";
    ScriptSymbol* symbol = nullptr;
    ASSERT_TRUE(Script_FindSymbol(team.c_str(), &symbol)) << team;
    Task_Delete(level);
    LevelQTaskID_ClearAllDefined();
    ObjectFile_ClearAllDeclarations();
    EXPECT_FALSE(Script_FindSymbol(team.c_str(), &symbol)) << team;
    EXPECT_EQ(Mem_GetLiveCount(), blocks);
}
