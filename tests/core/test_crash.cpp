// Crash report: the map file, the report's own formatting, and child
// processes that fault on purpose and leave a report behind.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "core/app.h"
#include "core/crash.h"
#include "core/pc_error.h"
#include "engine_test.h"
#include "platform/crash.h"

namespace {

// A file that cannot be opened gives the same empty string as an empty one, so callers that need a
// report to exist check for content. Binary mode keeps the \r\n pairs that the end marker checks
// count on.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncation matters where a test writes the same path again: nothing of the longer old text may
// survive behind the new one.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The process id keeps test processes that run at the same time from sharing files. The same name
// gives the same path again within one process, and a forked child works with the string its
// parent built.
std::string TempPath(const std::string& name) {
    return testing::TempDir() + "tv_crash_" + std::to_string(getpid()) + "_" + name;
}

std::string ExePath() {
    char path[4096];
    Plat_GetExecutablePath(path, sizeof(path));
    return path;
}

// The symbol table belongs to the whole process, so it is freed after each test. Otherwise the
// entry counts the tests expect, such as 1 after a first parsed line, would include symbols left
// by an earlier test.
class CrashTest : public EngineTest {
protected:
    void TearDown() override {
        MapFile_Free();
        EngineTest::TearDown();
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Formatting, names

TEST(CrashFormat, MatchesPrintfOnTheUsedSubset) {
    struct Case {
        const char* format;
        long long a;
        const char* s;
    };
    // The last row is the lowest int, whose magnitude does not fit in an int: a formatter that
    // simply negates the value would overflow there. The -5 row checks that left alignment counts
    // the sign as part of the width.
    const Case cases[] = {
        {"%08X", 0xC0000005LL, nullptr}, {"%3d|", 7, nullptr},       {"%+ld bytes", 16, nullptr},
        {"%+ld bytes", -16, nullptr},    {"%016lx", 0x1234abcdLL, nullptr}, {"%6lu", 123, nullptr},
        {"%-6d|", -5, nullptr},          {"%04X", 0x33, nullptr},    {"%x", 0, nullptr},
        {"%d", -2147483647LL - 1, nullptr},
    };
    for (const Case& c : cases) {
        char ours[64];
        char theirs[64];
        // A variadic argument must have the type its conversion names, so the letter l in the
        // format picks long over int. 0xC0000005 turns negative as an int, but %08X reads the same
        // bits as unsigned and both sides print C0000005.
        if (std::strchr(c.format, 'l') != nullptr) {
            CrashReport_Format(ours, sizeof(ours), c.format, static_cast<long>(c.a));
            std::snprintf(theirs, sizeof(theirs), c.format, static_cast<long>(c.a));
        } else {
            CrashReport_Format(ours, sizeof(ours), c.format, static_cast<int>(c.a));
            std::snprintf(theirs, sizeof(theirs), c.format, static_cast<int>(c.a));
        }
        EXPECT_STREQ(ours, theirs) << c.format;
    }
    // The 15.15 form both pads and cuts: the long name becomes "averyveryverylo" and "short" gets
    // ten blanks behind it, which keeps report columns aligned.
    const char* strings[][2] = {{"%-15.15s|", "averyveryverylongname"}, {"%-15.15s|", "short"}, {"[%s]", "x"},
                                {"%5s|", "ab"}};
    for (auto& s : strings) {
        char ours[64];
        char theirs[64];
        CrashReport_Format(ours, sizeof(ours), s[0], s[1]);
        std::snprintf(theirs, sizeof(theirs), s[0], s[1]);
        EXPECT_STREQ(ours, theirs) << s[0];
    }
    // Unlike snprintf, which would return 10 here, the formatter returns the number of characters
    // it stored: 7, with the eighth byte taken by the terminator.
    char small[8];
    EXPECT_EQ(CrashReport_Format(small, sizeof(small), "%s", "0123456789"), 7u);
    EXPECT_STREQ(small, "0123456");
    char percent[8];
    CrashReport_Format(percent, sizeof(percent), "100%%%c", 'x');
    EXPECT_STREQ(percent, "100%x");
}

TEST(CrashFormat, ReportAndMapFileNames) {
    struct Case {
        const char* exe;
        const char* extension;
        const char* expected;
    };
    // A dot counts as the start of an extension only within the last path component and not as its
    // first character. So game.d and .hidden keep their names and get the new extension appended,
    // while x.exe has its own replaced.
    const Case cases[] = {
        {"/opt/game/tessavoor", "RPT", "/opt/game/tessavoor.RPT"},
        {"/opt/game.d/tessavoor", "RPT", "/opt/game.d/tessavoor.RPT"},
        {"/opt/game/x.exe", "RPT", "/opt/game/x.RPT"},
        {"/opt/game/.hidden", "MAP", "/opt/game/.hidden.MAP"},
        {"tessavoor", "MAP", "tessavoor.MAP"},
    };
    for (const Case& c : cases) {
        char out[256];
        CrashHandler_MakeFileName(c.exe, c.extension, out, sizeof(out));
        EXPECT_STREQ(out, c.expected) << c.exe;
    }
}

TEST(CrashFormat, ExceptionNames) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    // The last row is a code without a name of its own: it yields a fixed text rather than a null
    // pointer, so the result can go straight into a report line.
    const Case cases[] = {
        {0xC0000005u, "ACCESS_VIOLATION"},   {0xC0000094u, "INT_DIVIDE_BY_ZERO"},
        {0xC000001Du, "ILLEGAL_INSTRUCTION"}, {0xC00000FDu, "STACK_OVERFLOW"},
        {0x80000003u, "BREAKPOINT"},          {0xC0000006u, "IN_PAGE_ERROR"},
        {0x80000002u, "DATATYPE_MISALIGNMENT"}, {0x12345678u, "Unknown exception"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(CrashReport_GetExceptionName(c.code), c.name);
    }
}

// ---------------------------------------------------------------------------
// Map file

TEST_F(CrashTest, ParseLineTakesSixFieldsAndDropsFive) {
    // The accepted flag says whether the line still belongs to a symbol section, not whether a
    // symbol was stored. Malformed symbol lines return true and leave the count alone; false is
    // what tells a reader that the section is over.
    struct Case {
        const char* line;
        bool accepted;
        int entries;  // entries after the line
    };
    const Case cases[] = {
        {" 0001:00000100 sym 00401100 f obj.o\n", true, 1},
        {" 0001:00000200 data 00401200 obj.o\n", true, 1},            // no flag word: dropped
        {" 0001:0000zz00 bad 00401200 f obj.o\n", true, 1},           // not hex: dropped
        {"\n", false, 1},                                              // ends a section
        {" entry point at        0001:00000000\n", false, 1},
        {"0001:00000300 sym 0 f obj.o\n", false, 1},                    // no leading blank
        {" 0002:00000010 other 00402010 f lib.a:x.o\n", true, 2},
    };
    // The table is not cleared between rows, so the counts are cumulative: rows two to six leave
    // the 1 from the first row, and the last row makes it 2.
    for (const Case& c : cases) {
        EXPECT_EQ(MapFile_ParseLine(c.line), c.accepted) << c.line;
        EXPECT_EQ(MapFile_GetCount(), c.entries) << c.line;
    }
    // A name of 300 characters is dropped as a whole instead of being cut short: the line is
    // accepted, yet the count stays at 2.
    std::string longName(300, 'n');
    EXPECT_TRUE(MapFile_ParseLine((" 0001:00000400 " + longName + " 0 f obj.o").c_str()));
    EXPECT_EQ(MapFile_GetCount(), 2);
    const MapFileEntry* entry = MapFile_GetEntry(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, "sym");
    EXPECT_STREQ(entry->object, "obj.o");
    EXPECT_EQ(entry->segment, 1u);
    EXPECT_EQ(entry->offset, 0x100u);
}

TEST_F(CrashTest, LoadReadsBothSectionsSkippingJunkAndOverlongLines) {
    std::string path = TempPath("load.MAP");
    // The blank line right after the header must not end the section, although a blank line after
    // symbols does. "table" lacks the flag word and is dropped, and the garbage line closes the
    // static section, so "after" is not loaded. That leaves first, second and third.
    std::string text =
        " game\n\n"
        " 0001:00000000 00001000H .text CODE\n"      // before the header: not a symbol
        "\n  Address         Publics by Value              Rva+Base       Lib:Object\n\n"
        " 0001:00000300       third      0000000000001300 f   c.o\n" +
        std::string(" 0001:00000999 ") + std::string(5000, 'x') + " 0 f huge.o\n" +   // over-long: skipped
        " 0001:00000100       first      0000000000001100 f   a.o\n"
        " 0002:00000010       table      0000000000002010     d.o\n"
        "\n entry point at        0001:00000000\n\n"
        " 0001:00000500       ignored    0000000000001500 f   e.o\n"   // between the sections
        " Static symbols\n\n"
        " 0001:00000200       second     0000000000001200 f   b.o\n"
        "garbage \x01\x02\x03\n"
        " 0001:00000600       after      0000000000001600 f   f.o\n";
    WriteFile(path, text);
    ASSERT_TRUE(MapFile_Load(path.c_str()));
    // The three entries come out by address, 0x100, 0x200, 0x300, although the file has third
    // before first and keeps second in the other section. One sort covers both sections.
    ASSERT_EQ(MapFile_GetCount(), 3);
    EXPECT_STREQ(MapFile_GetEntry(0)->name, "first");
    EXPECT_STREQ(MapFile_GetEntry(1)->name, "second");
    EXPECT_STREQ(MapFile_GetEntry(2)->name, "third");
    EXPECT_FALSE(MapFile_Load(TempPath("missing.MAP").c_str()));
    std::remove(path.c_str());
}

TEST_F(CrashTest, LookupNamesTheSymbolBelowInTheSameSection) {
    // Lookups answer only for the module whose path is set here, compared as text; neither file
    // has to exist.
    MapFile_SetExecutablePath("/games/tessavoor");
    char out[256];
    EXPECT_FALSE(MapFile_Lookup("/games/tessavoor", 1, 0x110, out, sizeof(out)));  // no table
    // The symbols are added in ascending order by hand, because no load runs in this test to sort
    // them.
    ASSERT_TRUE(MapFile_ParseLine(" 0001:00000100 sym 00401100 f obj.o"));
    ASSERT_TRUE(MapFile_ParseLine(" 0001:00000200 next 00401200 f obj2.o"));
    ASSERT_TRUE(MapFile_ParseLine(" 0002:00000040 data2 00402040 f obj3.o"));
    struct Case {
        const char* module;
        uint32_t section;
        uint64_t offset;
        const char* expected;  // NULL: no lookup
    };
    // The nearest symbol at or below the offset wins and the text gives the distance: 0x1234 -
    // 0x200 = 0x1034. There is no upper limit on that distance. Section 2 at 0x10 lies below data2
    // at 0x40, and the search must not slip back to "next" in section 1.
    const Case cases[] = {
        {"/games/tessavoor", 1, 0x110, "sym + 0x10 (obj.o)"},
        {"/games/tessavoor", 1, 0x100, "sym + 0x0 (obj.o)"},
        {"/games/tessavoor", 1, 0x1234, "next + 0x1034 (obj2.o)"},
        {"/games/tessavoor", 1, 0xFF, nullptr},           // below the first symbol
        {"/games/tessavoor", 2, 0x10, nullptr},           // only section 1 symbols below
        {"/games/tessavoor", 3, 0x10, nullptr},
        {"/usr/lib/libc.so.6", 1, 0x110, nullptr},        // another module
        {"/games/Tessavoor", 1, 0x110, nullptr},          // case-sensitive path compare
    };
    for (const Case& c : cases) {
        bool found = MapFile_Lookup(c.module, c.section, c.offset, out, sizeof(out));
        EXPECT_EQ(found, c.expected != nullptr) << c.module << " " << c.section << ":" << c.offset;
        if (found && c.expected != nullptr) {
            EXPECT_STREQ(out, c.expected);
        }
    }
    // The full text would be "sym + 0x10 (obj.o)". A short buffer still counts as a successful
    // lookup and holds the first 7 characters and the terminator.
    char small[8];
    ASSERT_TRUE(MapFile_Lookup("/games/tessavoor", 1, 0x110, small, sizeof(small)));
    EXPECT_STREQ(small, "sym + 0");
}

TEST_F(CrashTest, ALoadPublishesTheTableOnlyWhenItIsCompleteAndSorted) {
    // The loader reads a pipe. While it waits for the rest of the file, the
    // writing thread looks at the table as a fault handler would: no table,
    // neither the one the load replaces nor a part-read, unsorted one.
    std::string path = TempPath("fifo.MAP");
    // Opening a FIFO for writing blocks until a reader opens it, and the reader sees the end of
    // the file only when the writer closes it. The writer thread can therefore act while the load
    // is certainly unfinished.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    MapFile_SetExecutablePath("/games/tessavoor");
    // This entry is the old table. A count of 0 during the load shows that it was withdrawn before
    // the new symbols were read.
    ASSERT_TRUE(MapFile_ParseLine(" 0001:00000100 earlier 0 f old.o"));
    // Far more than the pipe and the reader's buffer hold, in descending
    // order, so that the table grows many times and must be sorted.
    constexpr int kSymbols = 20000;
    // Both start with values that the checks below reject, so a writer that never got to look at
    // the table makes the test fail.
    int countWhileLoading = -1;
    bool lookupWhileLoading = true;
    std::thread writer([&] {
        FILE* out = std::fopen(path.c_str(), "w");
        if (out == nullptr) {
            return;
        }
        std::fprintf(out, "  Address   Publics\n\n");
        // Offsets run down from 20000 * 16 = 0x4E200 to 0x10, the reverse of the order the
        // finished table must have.
        for (int i = kSymbols; i >= 1; i--) {
            std::fprintf(out, " 0001:%08X sym%d 0 f a.o\n", i * 16, i);
        }
        // Once this returns, all but the last 68 kB have been read and parsed.
        std::fflush(out);
        // The stream is still open at this point, so the loader is waiting for more input and
        // cannot have published its result.
        countWhileLoading = MapFile_GetCount();
        char text[256];
        lookupWhileLoading = MapFile_Lookup("/games/tessavoor", 1, 0x100, text, sizeof(text));
        // The offset is 0, but the section is 2: the entry must sort behind all of section 1,
        // which shows that the section is compared before the offset.
        std::fprintf(out, " 0002:00000000 last 0 f b.o\n");
        std::fclose(out);
    });
    bool loaded = MapFile_Load(path.c_str());
    // The join comes before any ASSERT, since a failed one returns from the test and destroying a
    // joinable std::thread terminates the process. It also makes the two values written by the
    // thread visible here.
    writer.join();
    std::remove(path.c_str());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(countWhileLoading, 0);
    EXPECT_FALSE(lookupWhileLoading);
    ASSERT_EQ(MapFile_GetCount(), kSymbols + 1);
    // After sorting, index i holds symbol i + 1, so its offset is (i + 1) * 16: 0x10 at index 0.
    for (int i = 0; i < kSymbols; i++) {
        const MapFileEntry* entry = MapFile_GetEntry(i);
        ASSERT_EQ(entry->offset, static_cast<uint32_t>((i + 1) * 16)) << i;
    }
    EXPECT_STREQ(MapFile_GetEntry(kSymbols)->name, "last");
    // kSymbols + 1 equals the count, so this is the first index past the end; it gives null
    // instead of reading beyond the table.
    EXPECT_EQ(MapFile_GetEntry(kSymbols + 1), nullptr);
    char out[256];
    // 0x104 is 260, and the nearest multiple of 16 below it is 256 = 16 * 16, hence sym16 with 4
    // bytes left over.
    ASSERT_TRUE(MapFile_Lookup("/games/tessavoor", 1, 0x104, out, sizeof(out)));
    EXPECT_STREQ(out, "sym16 + 0x4 (a.o)");
}

TEST_F(CrashTest, AMissingMapFileFallsBackToPcMapInThePcFolder) {
    std::string folder = TempPath("game");
    ASSERT_EQ(system(("mkdir -p '" + folder + "/pc'").c_str()), 0);
    std::string text = "  Address   Publics\n\n 0001:00000100 fallback 0 f pc.o\n";
    WriteFile(folder + "/pc/pc.map", text);
    // The path names an executable that need not exist; it serves to derive the names to try,
    // first game.MAP in its folder and then pc/pc.map below that folder.
    MapFile_InitFrom((folder + "/game").c_str());
    ASSERT_EQ(MapFile_GetCount(), 1);
    EXPECT_STREQ(MapFile_GetEntry(0)->name, "fallback");
    // The file beside the executable wins when it exists.
    WriteFile(folder + "/game.MAP", "  Address   Publics\n\n 0001:00000100 beside 0 f a.o\n 0001:00000200 two 0 f a.o\n");
    MapFile_InitFrom((folder + "/game").c_str());
    // Two entries, not three: loading again replaces the table instead of adding to it.
    ASSERT_EQ(MapFile_GetCount(), 2);
    EXPECT_STREQ(MapFile_GetEntry(0)->name, "beside");
    char out[128];
    // No path was set explicitly in this test, so this lookup succeeds only because
    // MapFile_InitFrom also records its argument as the module that lookups answer for.
    EXPECT_TRUE(MapFile_Lookup((folder + "/game").c_str(), 1, 0x204, out, sizeof(out)));
    EXPECT_STREQ(out, "two + 0x4 (a.o)");
    // Neither: no table, no lookups.
    MapFile_Free();
    // "other" has no map file of its own but shares the folder, so pc/pc.map is still found. The
    // case with neither file is the next one, whose folder does not exist.
    MapFile_InitFrom((folder + "/other").c_str());
    EXPECT_EQ(MapFile_GetCount(), 1) << "pc/pc.map of the same folder";
    MapFile_Free();
    MapFile_InitFrom((folder + "/pc/nothing/x").c_str());
    EXPECT_EQ(MapFile_GetCount(), 0);
    EXPECT_FALSE(MapFile_Lookup((folder + "/pc/nothing/x").c_str(), 1, 0x100, out, sizeof(out)));
    ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}

TEST_F(CrashTest, ModuleListsFromTheLoaderAndFromTheMemoryMap) {
    // Both ways of listing modules must satisfy the same patterns, so they have to agree on the
    // line format.
    for (bool (*list)() : {CrashReport_ListModulesToolhelp, CrashReport_ListModulesPsapi}) {
        std::string path = TempPath("modules.txt");
        int file = Plat_CrashOpenReport(path.c_str());
        ASSERT_GE(file, 0);
        CrashReport_SetFile(file);
        EXPECT_TRUE(list());
        // The report file is detached before the descriptor is closed; otherwise later report
        // output could go to a closed or reused descriptor.
        CrashReport_SetFile(-1);
        Plat_CrashClose(file);
        std::string text = ReadFile(path);
        // "%016lXh %6lu %-15.15s %s": base, size, name, path.
        EXPECT_TRUE(std::regex_search(text, std::regex("[0-9A-F]{16}h +[0-9]+ test_core +" +
                                                       std::regex_replace(ExePath(), std::regex("[.+]"), "\\$&") +
                                                       "\n")))
            << text;
        EXPECT_TRUE(std::regex_search(text, std::regex("[0-9A-F]{16}h +[0-9]+ libc\\.so\\.6 +/\\S*libc\\.so\\.6\n")))
            << text;
        std::remove(path.c_str());
    }
}

TEST_F(CrashTest, TheBuildWritesAMapFileBesideTheExecutable) {
    // Unlike the tests with made-up symbols, this one needs the map file that the build itself
    // produced.
    MapFile_Init();
    ASSERT_GT(MapFile_GetCount(), 100) << "no map file beside " << ExePath();
    // The lookup of this very function names it.
    uintptr_t here = reinterpret_cast<uintptr_t>(&CrashReport_GetExceptionName) + 4;
    char module[4096];
    uint32_t section = 0;
    uint64_t offset = 0;
    // The address is split into module path, section and offset, the three values that
    // MapFile_Lookup takes. It points 4 bytes past the start of CrashReport_GetExceptionName, so
    // the search has to find the symbol below instead of an exact match.
    ASSERT_TRUE(CrashReport_GetLogicalAddress(here, module, sizeof(module), &section, &offset));
    EXPECT_EQ(std::string(module), ExePath());
    char out[1024];
    ASSERT_TRUE(MapFile_Lookup(module, section, offset, out, sizeof(out)));
    // Only a part of the text is compared, because the map file may hold the decorated C++ name
    // and a longer object path.
    EXPECT_NE(std::string(out).find("CrashReport_GetExceptionName"), std::string::npos) << out;
    EXPECT_NE(std::string(out).find("crashreport.cpp.o"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Callbacks and the filter, in this process

namespace {
// Slots 0 and 1 are chosen by the user argument of CountCallback, which carries a plain index in
// the pointer; slot 2 belongs to OtherCallback.
int callbackRuns[3];
void CountCallback(void* user) { callbackRuns[reinterpret_cast<intptr_t>(user)]++; }
void OtherCallback(void* user) { callbackRuns[2]++; }
}  // namespace

TEST_F(CrashTest, CallbacksRunOnceInOrderAndSlotsAreLimited) {
    ASSERT_EQ(CrashHandler_Install(), 0);
    std::string report = TempPath("inprocess.RPT");
    CrashHandler_SetReportFileName(report.c_str());
    // The counters are globals and outlive a test, so a repeated run in the same process would
    // otherwise start from old values.
    callbackRuns[0] = callbackRuns[1] = callbackRuns[2] = 0;
    CrashHandler_AddCallback(CountCallback, reinterpret_cast<void*>(0));
    CrashHandler_AddCallback(OtherCallback, nullptr);
    CrashHandler_AddCallback(CountCallback, reinterpret_cast<void*>(1));
    CrashHandler_RemoveCallback(CountCallback);  // both nodes with it go
    for (int i = 0; i < 20; i++) {                // 15 slots left: 5 ignored
        CrashHandler_AddCallback(CountCallback, reinterpret_cast<void*>(1));
    }
    // The state is captured from running code and the filter called directly, so no signal is
    // raised and control returns to the test.
    Plat_CrashInfo info;
    Plat_CrashCaptureHere(&info, CRASH_BREAKPOINT);
    CrashHandler_Filter(&info);
    EXPECT_EQ(callbackRuns[0], 0);
    // One of 16 slots is held by OtherCallback, which leaves room for 15 of the 20 additions; each
    // stored copy runs, even though they are identical.
    EXPECT_EQ(callbackRuns[1], 15);
    EXPECT_EQ(callbackRuns[2], 1);
    std::string first = ReadFile(report);
    EXPECT_NE(first.find("Exception code: 80000003 BREAKPOINT"), std::string::npos);

    // A second exception overwrites the report but runs no callback again.
    WriteFile(report, std::string(100000, '\x01'));
    CrashHandler_Filter(&info);
    EXPECT_EQ(callbackRuns[1], 15);
    EXPECT_EQ(callbackRuns[2], 1);
    std::string second = ReadFile(report);
    // The filler of 100000 bytes is meant to be longer than a report, so a file that was
    // overwritten without being truncated would still show some of it at the end.
    EXPECT_EQ(second.find('\x01'), std::string::npos);
    EXPECT_EQ(second.find("UNHANDLED EXCEPTION"), 0u);
    // The end marker is 8 bytes long, 2 + 4 + 2, so finding it at size - 8 means that nothing
    // follows it.
    EXPECT_EQ(second.rfind("\r\nEnd.\r\n"), second.size() - 8);
    CrashHandler_Remove();
    std::remove(report.c_str());
}

// ---------------------------------------------------------------------------
// Child processes that fault

extern "C" {
// Each fault sits in its own named function so the report must name it.
__attribute__((noinline)) void CrashTest_FaultAccess() {
    // Address 16 lies in the unmapped first page. The fixed value is what lets a test look for a
    // data address of 0x10, and volatile keeps the compiler from dropping the store.
    asm volatile("movl $1, (%0)" : : "r"(reinterpret_cast<void*>(16)) : "memory");
}
__attribute__((noinline)) void CrashTest_FaultIllegal() { asm volatile("ud2"); }
// idivl divides the 64-bit value in edx:eax, so edx is cleared first; the zero in ecx then raises
// the divide error. In assembly the fault is certain, whereas the compiler may treat a C++
// division by zero as it likes.
__attribute__((noinline)) void CrashTest_FaultDivide() {
    asm volatile("xorl %%edx, %%edx\n\txorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tidivl %%ecx" : : : "eax", "ecx", "edx");
}
// Maps a page of a file that has no bytes. The mapping itself succeeds, but touching a page wholly
// beyond the end of the file raises SIGBUS instead of SIGSEGV.
__attribute__((noinline)) void CrashTest_FaultBus() {
    char path[] = "/tmp/tv_crash_busXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        _exit(98);
    }
    // The name is removed at once because the process will die before it could clean up; the open
    // descriptor keeps the file alive.
    unlink(path);
    volatile char* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (page == MAP_FAILED) {
        _exit(98);
    }
    page[0] = 1;  // past the end of the empty file
}
// Volatile hides the value from the compiler, so it cannot conclude that the recursion never ends.
// At 4096 bytes or more a call, 2^30 calls would need 4 TiB, so the stack runs out long before the
// limit.
volatile int crashTestDepthLimit = 1 << 30;
__attribute__((noinline)) int CrashTest_FaultStack(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (depth > crashTestDepthLimit) {
        return 0;
    }
    // Adding block[0] after the call keeps this from being a tail call, which the compiler could
    // turn into a loop that uses no further stack.
    return CrashTest_FaultStack(depth + 1) + block[0];
}
// Gives the recursion the parameterless signature that RunChild expects of a body.
void CrashTest_Overflow() { CrashTest_FaultStack(0); }
}

namespace {

// How a child ended: signal is 0 unless a signal killed it, and exitCode is -1 unless it exited by
// itself, so the two endings cannot be confused.
struct ChildResult {
    bool signaled;
    int signal;
    int exitCode;
    // The letters written by the callbacks, in the order they ran; "AB" means that both ran once.
    std::string callbackMarks;
};

// Set in the child after the fork; in the parent it stays -1.
int markPipe = -1;
// Runs inside the crash handler, so it uses plain write and _exit, which are allowed in a signal
// handler, and no stdio.
void MarkCallback(void* user) {
    const char* mark = static_cast<const char*>(user);
    if (write(markPipe, mark, std::strlen(mark)) < 0) {
        _exit(97);
    }
}
// The mark goes out before the fault, so the parent can tell that this callback was entered.
void FaultingCallback(void* user) {
    MarkCallback(user);
    CrashTest_FaultAccess();
}

// Runs `body` in a child with the crash handler installed; the report goes
// to `report` (empty: beside the executable).
ChildResult RunChild(const std::string& report, bool loadMap, void (*body)(), CrashCallback callback = MarkCallback) {
    // The map file is read here, before the fork, so that the child only
    // installs the handler and faults: its alarm guards against a hung
    // handler, not against a slow load on a busy machine.
    if (loadMap) {
        MapFile_Init();
        EXPECT_GT(MapFile_GetCount(), 0) << "no map file beside " << ExePath();
    } else {
        MapFile_Free();
    }
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // Buffered output would be copied into the child by the fork and could then appear twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        markPipe = fds[1];
        alarm(60);  // a hung handler must not hang the test
        if (CrashHandler_Install() != 0) {
            // Each way to fail has its own exit code: 95 when the body returned without ending the
            // process, 96 for a failed install, 97 for a failed mark, 98 when the bus fault could
            // not be set up.
            _exit(96);
        }
        if (!report.empty()) {
            CrashHandler_SetReportFileName(report.c_str());
        }
        CrashHandler_AddCallback(callback, const_cast<char*>("A"));
        CrashHandler_AddCallback(MarkCallback, const_cast<char*>("B"));
        body();
        _exit(95);
    }
    // The parent has to give up its copy of the write end, or the loop below would never see the
    // end of the pipe and would hang.
    close(fds[1]);
    std::string marks;
    char buffer[64];
    ssize_t n;
    // Reading goes on until the child's end closes, which happens at its death at the latest.
    // Draining the pipe before waitpid also means that the child cannot block on a full one.
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        marks.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFSIGNALED(status), WIFSIGNALED(status) ? WTERMSIG(status) : 0,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1, marks};
}

// Every frame block of the stack walk that carries a DbgMap line must lie in
// the executable itself.
void ExpectDbgMapOnlyInExecutable(const std::string& report) {
    std::regex frameStart("\n +[0-9]+ \\.\\. [0-9a-f]{16} ");
    auto begin = std::sregex_iterator(report.begin(), report.end(), frameStart);
    std::vector<size_t> starts;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        // Each position marks where a frame begins; a block runs from there to the next frame, and
        // the last one to the end of the report.
        starts.push_back(static_cast<size_t>(it->position()));
    }
    ASSERT_FALSE(starts.empty());
    int foreign = 0;
    for (size_t i = 0; i < starts.size(); i++) {
        size_t end = i + 1 < starts.size() ? starts[i + 1] : report.size();
        std::string block = report.substr(starts[i], end - starts[i]);
        // The module path in square brackets tells which file a frame belongs to, and the brackets
        // keep a longer path that merely contains this one from matching.
        bool inExe = block.find("[" + ExePath() + "]") != std::string::npos;
        if (!inExe) {
            foreign++;
            EXPECT_EQ(block.find("DbgMap:"), std::string::npos) << block;
        }
    }
    EXPECT_GT(foreign, 0) << "expected frames outside the executable (the C library's start)";
}

}  // namespace

TEST_F(CrashTest, AFaultingChildWritesTheReportBesideTheExecutable) {
    // The one test that uses the report name beside the executable.
    char exe[4096];
    Plat_GetExecutablePath(exe, sizeof(exe));
    char reportName[4200];
    CrashHandler_MakeFileName(exe, "RPT", reportName, sizeof(reportName));
    // A report left by an earlier run must go, or the checks could pass on old text although the
    // child wrote nothing.
    std::remove(reportName);

    ChildResult first = RunChild("", true, CrashTest_FaultAccess);
    EXPECT_TRUE(first.signaled || first.exitCode != 0);
    EXPECT_NE(first.exitCode, 95) << "the child did not fault";
    EXPECT_EQ(first.callbackMarks, "AB");
    std::string report = ReadFile(reportName);
    ASSERT_FALSE(report.empty()) << reportName;
    EXPECT_EQ(report.find("UNHANDLED EXCEPTION\n\n"), 0u);
    EXPECT_NE(report.find("Exception code: C0000005 ACCESS_VIOLATION\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(report, std::regex("Fault address:  [0-9A-F]{16} 0[1-9]:[0-9A-F]{16} " +
                                                     std::regex_replace(ExePath(), std::regex("[.+]"), "\\$&"))))
        << report.substr(0, 400);
    // 0x10 is the address 16 that CrashTest_FaultAccess writes to.
    EXPECT_NE(report.find("Data address:   0000000000000010\n"), std::string::npos);
    EXPECT_NE(report.find("\nRegisters:\nRAX:"), std::string::npos);
    EXPECT_TRUE(std::regex_search(report, std::regex("CS:RIP:[0-9A-F]{4}:[0-9A-F]{16}\n")));
    EXPECT_TRUE(std::regex_search(report, std::regex("SS:RSP:[0-9A-F]{4}:[0-9A-F]{16}  RBP:[0-9A-F]{16}\n")));
    EXPECT_NE(report.find("Flags:"), std::string::npos);
    EXPECT_NE(report.find("symbols path: "), std::string::npos);
    EXPECT_NE(report.find("Symbols loaded: \"libc.so.6\""), std::string::npos);
    EXPECT_NE(report.find("--# FV RIP"), std::string::npos);
    // Frame 0 is the faulting function, named through the map file.
    EXPECT_TRUE(std::regex_search(report, std::regex("\n  0 \\.\\. [0-9a-f]{16} [0-9a-f]{16} [0-9a-f]{16} [0-9a-f]{16} "
                                                     "\n    DbgMap: CrashTest_FaultAccess \\+ 0x[0-9a-f]+ \\(test_crash")))
        << report;
    ExpectDbgMapOnlyInExecutable(report);
    EXPECT_EQ(report.rfind("\r\nEnd.\r\n"), report.size() - 8);

    // A second fault overwrites the report.
    ChildResult second = RunChild("", true, CrashTest_FaultIllegal);
    EXPECT_EQ(second.callbackMarks, "AB");
    std::string again = ReadFile(reportName);
    EXPECT_NE(again.find("Exception code: C000001D ILLEGAL_INSTRUCTION"), std::string::npos);
    // The first run's exception name must be gone, which shows that the report was replaced and
    // not appended to.
    EXPECT_EQ(again.find("ACCESS_VIOLATION"), std::string::npos);
    EXPECT_NE(again.find("DbgMap: CrashTest_FaultIllegal"), std::string::npos);
    std::remove(reportName);
}

TEST_F(CrashTest, EachFaultSignalGetsItsExceptionCode) {
    struct Case {
        const char* name;
        void (*body)();
        const char* line;
        const char* function;
    };
    // Running off the stack arrives as SIGSEGV on Linux, just like a bad pointer, so the handler
    // has to tell the two apart. It also needs a stack of its own to run on, since the normal one
    // is used up.
    const Case cases[] = {
        {"divide", CrashTest_FaultDivide, "Exception code: C0000094 INT_DIVIDE_BY_ZERO", "CrashTest_FaultDivide"},
        {"bus", CrashTest_FaultBus, "Exception code: C0000006 IN_PAGE_ERROR", "CrashTest_FaultBus"},
        {"stack", CrashTest_Overflow, "Exception code: C00000FD STACK_OVERFLOW", "CrashTest_FaultStack"},
    };
    for (const Case& c : cases) {
        std::string report = TempPath(std::string(c.name) + ".RPT");
        // The map is loaded because the check for the function name relies on the DbgMap lines.
        ChildResult result = RunChild(report, true, c.body);
        EXPECT_NE(result.exitCode, 95) << c.name;
        EXPECT_EQ(result.callbackMarks, "AB") << c.name;
        std::string text = ReadFile(report);
        EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text.substr(0, 300);
        EXPECT_NE(text.find(std::string("DbgMap: ") + c.function), std::string::npos) << c.name;
        EXPECT_EQ(text.rfind("\r\nEnd.\r\n"), text.size() - 8) << c.name;
        std::remove(report.c_str());
    }
}

TEST_F(CrashTest, WithoutAMapFileFramesAreNamedThroughTheLoader) {
    std::string report = TempPath("nomap.RPT");
    ChildResult result = RunChild(report, false, CrashTest_FaultAccess);
    EXPECT_NE(result.exitCode, 95);
    std::string text = ReadFile(report);
    EXPECT_EQ(text.find("DbgMap:"), std::string::npos);
    // The 68 characters are four columns of 16 hex digits with a blank after each: 4 * 17. The
    // plain function name can match because the fault functions are declared extern "C" and so
    // have undecorated names.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  0 \\.\\. [0-9a-f ]{68}CrashTest_FaultAccess \\+[0-9]+ bytes\n"
                                                   "    Sig:  CrashTest_FaultAccess\n    Decl: CrashTest_FaultAccess\n"
                                                   "    Mod:  test_core \\[")))
        << text;
    std::remove(report.c_str());
}

TEST_F(CrashTest, AFaultInsideTheHandlerEndsTheProcessWithoutRecursion) {
    std::string report = TempPath("recursive.RPT");
    ChildResult result = RunChild(report, true, CrashTest_FaultAccess, FaultingCallback);
    // The faulting callback ran once, the one after it never: the process
    // died of the second fault instead of entering the handler again.
    EXPECT_EQ(result.callbackMarks, "A");
    EXPECT_TRUE(result.signaled);
    // The process must die of the second fault's own signal; a hang would show up as SIGALRM from
    // the child's alarm instead.
    EXPECT_EQ(result.signal, SIGSEGV);
    std::string text = ReadFile(report);
    // The report is complete although the first callback faulted, so it has to be finished before
    // any callback runs.
    EXPECT_EQ(text.rfind("\r\nEnd.\r\n"), text.size() - 8);
    // First and last occurrence coincide, so the second fault did not start another report.
    EXPECT_EQ(text.find("UNHANDLED EXCEPTION"), text.rfind("UNHANDLED EXCEPTION"));
    std::remove(report.c_str());
}

namespace {
// Runs as a child body, so the changes to the application state and the handlers stay in the
// child. PC_Fatal passes control to PC_ExitAfterFatal, which ends the process; returning would
// show as exit code 95.
void FatalWithCrashReport() {
    App_GetState()->crashOnFatal = 1;
    PC_ClearHandlers();
    PC_SetAfterFatalHandler(PC_ExitAfterFatal);
    PC_Fatal("deliberate %d", 1);
}
}  // namespace

TEST_F(CrashTest, AFatalErrorWritesTheReportWhenCrashOnFatalIsSet) {
    std::string report = TempPath("fatal.RPT");
    ChildResult result = RunChild(report, true, FatalWithCrashReport);
    // No fault takes place here: the report is written on request and the child then exits with
    // code 1, so no signal may be recorded.
    EXPECT_FALSE(result.signaled);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.callbackMarks, "AB");
    std::string text = ReadFile(report);
    EXPECT_NE(text.find("Exception code: 80000003 BREAKPOINT"), std::string::npos);
    // The walk must include PC_ExitAfterFatal. The \S* on both sides allows for a decorated C++
    // name in the map file.
    EXPECT_TRUE(std::regex_search(text, std::regex("DbgMap: \\S*PC_ExitAfterFatal\\S* \\+ 0x[0-9a-f]+ \\(\\S*pc_error")))
        << text;
    EXPECT_EQ(text.rfind("\r\nEnd.\r\n"), text.size() - 8);
    std::remove(report.c_str());
}
