// tessavoor-tool pack, list, cat and kzff, run as a separate program.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_run.h"
#include "game_folder.h"

namespace {

using tv::ReadWholeFile;
using tv::WriteWholeFile;

using tv::ToolRun;
// Packs small files made on the spot into archives, then reads them back through the tool's other
// commands and compares names, sizes and bytes. Two archive formats go through the same checks
// where both support the feature. The failure tests look for a non-zero status and a telling
// message, and where a command would have written a file, they check that nothing half-made is
// left and that an earlier file survives. The last test applies the same pattern to JPEG output.
const auto Tool = tv::RunTool;

class ToolTest : public TempDirTest {};

TEST_F(ToolTest, PackListCatRoundTripBothFormats) {
    std::string binary;
    // 7 is odd, so the first 256 steps produce each byte value once, zero and newline included. A
    // path that treats the data as text or stops at a zero would be caught.
    for (int i = 0; i < 300; i++) {
        binary += static_cast<char>(i * 7);
    }
    WriteWholeFile("scripts/Main.qsc", "print(\"hello\");\n");
    WriteWholeFile("data.bin", binary);
    WriteWholeFile("empty.txt", "");
    for (const char* format : {"ires", "resource"}) {
        SCOPED_TRACE(format);
        // Without this the second format could pass by reading the archive left by the first.
        std::filesystem::remove("out.arc");
        ToolRun pack = Tool(std::string("pack --format ") + format +
                        " out.arc scripts/Main.qsc GLOBAL:blob=data.bin LOCAL:empty.txt");
        ASSERT_EQ(pack.status, 0) << pack.err;
        ToolRun list = Tool("list out.arc");
        ASSERT_EQ(list.status, 0) << list.err;
        // Members come out in command-line order with upper-case names. A file given without a
        // name is stored under its path, and a name without a prefix gets LOCAL:.
        EXPECT_EQ(list.out, "LOCAL:SCRIPTS/MAIN.QSC\t16\nGLOBAL:BLOB\t300\nLOCAL:EMPTY.TXT\t0\n");
        struct Member {
            const char* name;
            // A std::string because the binary member starts with a zero byte: a plain C string
            // would compare as empty.
            std::string bytes;
        } members[] = {{"LOCAL:scripts/main.qsc", "print(\"hello\");\n"}, {"GLOBAL:blob", binary}, {"LOCAL:EMPTY.TXT", ""}};
        // The names asked for differ in case from the packed ones, so this also covers lookup that
        // ignores case.
        for (const Member& m : members) {
            ToolRun cat = Tool(std::string("cat --archive out.arc ") + m.name);
            EXPECT_EQ(cat.status, 0) << cat.err;
            EXPECT_EQ(cat.out, m.bytes) << m.name;
        }
    }
}

TEST_F(ToolTest, KzffPrintsTheTree) {
    WriteWholeFile("a.txt", "12345");
    ASSERT_EQ(Tool("pack --format ires a.ires a=a.txt").status, 0);
    ToolRun run = Tool("kzff a.ires");
    EXPECT_EQ(run.status, 0) << run.err;
    // The offsets follow from the alignment. NAME's data ends at 48 + 2 = 50, and the next
    // multiple of 4 is 52, where BODY starts. Its 16-byte header ends at 68, the data moves up to
    // 80, and 80 + 5 gives the total of 85.
    EXPECT_EQ(run.out,
              "KZFF IRES  offset 0  length 85  align 16\n"
              "  NAME  offset 32  length 2  align 4  data 48\n"
              "  BODY  offset 52  length 5  align 16  data 80\n");
}

TEST_F(ToolTest, MalformedFilesFailWithTheEngineMessage) {
    // The explicit length 20 is needed because the literal contains zero bytes; without it the
    // string would end at the first one.
    WriteWholeFile("bad.kzf", std::string("KZFF\x20\0\0\0\x03\0\0\0\0\0\0\0IRES", 20) + std::string(12, '\0'));
    std::string lying = std::string("RESOURCE\x05\0\0\0", 12) + std::string(20, '\0');
    WriteWholeFile("bad.res", lying);
    struct Case {
        const char* arguments;
        // The same bad.kzf gives two messages: kzff reports the container error itself, while list
        // reports a resource error with the file's name.
        const char* message;
    } cases[] = {
        {"kzff bad.kzf", "Error in KZF file."},
        {"list bad.kzf", "Error in resource file: 'bad.kzf'"},
        {"list bad.res", "Error in resource file: 'bad.res'"},
        {"cat --archive bad.res x", "Error in resource file: 'bad.res'"},
        {"cat missing.txt", "Failed to load resource: 'missing.txt'"},
        {"kzff missing.kzf", "cannot read 'missing.kzf'"},
        {"pack --format zip out a", "unknown format 'zip'"},
        {"pack --format ires out missing.txt", "cannot read 'missing.txt'"},
    };
    for (const Case& c : cases) {
        ToolRun run = Tool(c.arguments);
        EXPECT_NE(run.status, 0) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    }
    // This file is readable but is neither kind of archive, so it gets a message of its own
    // instead of the one for damaged archives.
    WriteWholeFile("plain.txt", "plain");
    ToolRun list = Tool("list plain.txt");
    EXPECT_EQ(list.status, 1);
    EXPECT_NE(list.err.find("not a resource archive"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ToolTest, SampleArchiveOfTheGameFolder) {
    std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    std::filesystem::copy(data / "samples", "samples");
    ToolRun list = Tool("list samples/hello.ires");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "LOCAL:SAMPLES/HELLO.TXT\t32\n");
    ToolRun cat = Tool("cat --archive samples/hello.ires LOCAL:samples/hello.txt");
    // The archived member must equal the loose file copied along with it, so the sample archive
    // and its source have to be changed together.
    EXPECT_EQ(cat.out, ReadWholeFile("samples/hello.txt"));
}

// An archive that cannot be written whole (a file-size limit, with SIGXFSZ
// ignored so that the write fails instead of ending the tool; a device)
// exits non-zero, names the file, and leaves the previous archive as it was.
TEST_F(ToolTest, PackThatCannotFinishExitsNonZeroAndKeepsThePreviousArchive) {
    WriteWholeFile("big.bin", std::string(200000, 'b'));
    for (const char* format : {"ires", "resource"}) {
        SCOPED_TRACE(format);
        WriteWholeFile("out.arc", "previous\n");
        tv::ProvideWeaponsArchive(".");  // the start-up keeps it resident
        // An ignored signal stays ignored across exec, and so does the size limit, so the tool
        // sees a failed write. The limit counts blocks of 512 or 1024 bytes depending on the
        // shell, at most 65536 bytes, well below the 200000 to be packed. It binds only this child
        // shell, not the test process.
        std::string command = std::string("trap '' XFSZ; ulimit -f 64; exec ") + TV_TOOL_PATH + " pack --format " +
                              format + " out.arc big.bin > tool.out 2> tool.err";
        int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code. This check rules out death by a
        // signal before the code is extracted.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 0);
        EXPECT_NE(ReadWholeFile("tool.err").find("cannot write 'out.arc'"), std::string::npos)
            << ReadWholeFile("tool.err");
        EXPECT_EQ(ReadWholeFile("out.arc"), "previous\n");
        // The unfinished output must be cleared away as well, not only kept apart from the
        // previous archive.
        EXPECT_FALSE(std::filesystem::exists("out.arc.part"));

        // /dev/full can be opened but refuses writes for lack of space, so the failure comes after
        // a successful open.
        ToolRun full = Tool(std::string("pack --format ") + format + " /dev/full big.bin");
        EXPECT_NE(full.status, 0);
        EXPECT_NE(full.err.find("cannot write '/dev/full'"), std::string::npos) << full.err;
        // The device node must still be there: clean-up or replacement meant for ordinary files
        // must not touch it.
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}

}  // namespace

namespace {

// A name list lists the members directly in its folder, as the resource
// manager's directory listing reads it; sub-folders and other folders stay out.
TEST_F(ToolTest, PackWritesNameListsOfTheMembersInAFolder) {
    for (const char* file : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        WriteWholeFile(file, file);
    }
    // b.fnt is packed under "Menu" and the list is asked for "menu": the folder match ignores
    // case.
    ToolRun pack = Tool("pack --format ires --list LOCAL:menu out.arc LOCAL:menu/a.spr=a.txt LOCAL:Menu/b.fnt=b.txt "
                        "LOCAL:menu/sub/c.spr=c.txt LOCAL:other/d=d.txt");
    ASSERT_EQ(pack.status, 0) << pack.err;
    ToolRun list = Tool("list out.arc");
    ASSERT_EQ(list.status, 0) << list.err;
    // The list is stored last, as a member named after the folder. Its 33 bytes are two
    // 16-character names and the semicolon between them.
    EXPECT_EQ(list.out,
              "LOCAL:MENU/A.SPR\t5\nLOCAL:MENU/B.FNT\t5\nLOCAL:MENU/SUB/C.SPR\t5\nLOCAL:OTHER/D\t5\nLOCAL:MENU\t33\n");
    ToolRun cat = Tool("cat --archive out.arc LOCAL:menu");
    // The names inside the list keep the case typed on the command line, unlike the upper-case
    // output of list.
    EXPECT_EQ(cat.out, "LOCAL:menu/a.spr;LOCAL:Menu/b.fnt");

    struct Case {
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"pack --format resource --list LOCAL:menu bad.arc LOCAL:menu/a=a.txt", 2, "--list needs --format ires"},
        {"pack --format ires --list LOCAL:none bad.arc LOCAL:menu/a=a.txt", 1, "no member lies in 'LOCAL:none'"},
    };
    for (const Case& c : cases) {
        ToolRun run = Tool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists("bad.arc"));
    }
}

// A Targa image of w x h pixels, all of one colour, top row first.
std::string Targa(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::string image(18, '\0');
    image[2] = 2;
    // Only the low byte of each size is written and the high byte stays zero, so this helper suits
    // sides up to 255.
    image[12] = static_cast<char>(w);
    image[14] = static_cast<char>(h);
    image[16] = 24;
    image[17] = 0x20;
    for (int i = 0; i < w * h; i++) {
        image += static_cast<char>(b);
        image += static_cast<char>(g);
        image += static_cast<char>(r);
    }
    return image;
}

TEST_F(ToolTest, MakeJpegWritesAPicture) {
    WriteWholeFile("in.tga", Targa(16, 8, 200, 40, 40));
    ToolRun run = Tool("makejpeg in.tga out.jpg --quality 80");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string jpeg = ReadWholeFile("out.jpg");
    // The last number printed has to match the size of the file on disk.
    EXPECT_EQ(run.out, "jpeg 16 8 " + std::to_string(jpeg.size()) + "\n");
    // Four bytes are the least that can hold the start and end markers checked next without
    // overlap.
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"makejpeg in.tga bad.jpg --quality 0", 2, "bad quality '0' (1 to 100)"},
        {"makejpeg in.tga", 2, "usage: tessavoor-tool makejpeg"},
        {"makejpeg missing.tga bad.jpg", 1, "missing.tga"},
    };
    for (const Case& c : cases) {
        ToolRun bad = Tool(c.arguments);
        EXPECT_EQ(bad.status, c.status) << c.arguments;
        EXPECT_NE(bad.err.find(c.message), std::string::npos) << c.arguments << ": " << bad.err;
        // None of the refused calls may leave an output file, whether the arguments or the input
        // were at fault.
        EXPECT_FALSE(std::filesystem::exists("bad.jpg"));
    }
}

}  // namespace
