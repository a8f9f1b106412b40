// The list and text widgets' costs, headless on a 640 x 480 display with the
// sample menu font: an ASCII box loading and wrapping a 1 MB text (ms), with
// reading the same file alone as its reference; one frame of a screen with a
// full scroll list box (64 entries), a list box, two toggle boxes and two
// slide bars (us), with an empty frame
// of the same display as its reference. The frame's Mem_Alloc calls and
// operator new calls per frame are counted: drawing must allocate nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "app/startup.h"
#include "bench_start.h"
#include "core/app.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "menus/asciibox.h"
#include "menu_setup.h"
#include "menus/menumanager.h"
#include "menus/scrolllistbox.h"
#include "menus/slidebar.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/font.h"
#include "render/screen.h"
#include "script/script_symbols.h"

namespace {

std::atomic<uint64_t> bench_news{0};

}  // namespace

// The sanitizer build's heap is the sanitizer's own, whose blocks the
// libraries free through other entries than these: there the count stays 0.
#if !defined(__SANITIZE_ADDRESS__)
void* operator new(size_t size) {
    bench_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

void Quiet(const char*) {}

ScriptValue* Bench_Fill64(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    for (int i = 0; i < SCROLLLISTBOX_MAX_ENTRIES; i++) {
        char name[48];
        std::snprintf(name, sizeof(name), "Saved game %02d - Harbour at dawn", i + 1);
        ScrollListBox_AddItem(i, name, 0);
    }
    return Script_SetIntValue(r, 1);
}

// About 1 MB of prose: words of 2 to 11 letters, a paragraph every 80 words.
std::string Prose() {
    static const char* const words[] = {"the",    "patrol", "moved",   "along", "river",  "before", "dawn",
                                        "while",  "radio",  "crackled", "with", "orders", "from",   "command",
                                        "across", "bridge", "under",   "cover", "of",     "fog",    "soldiers"};
    std::string text;
    unsigned n = 0;
    while (text.size() < 1024 * 1024) {
        text += words[(n * 7 + n / 3) % (sizeof(words) / sizeof(words[0]))];
        n++;
        text += n % 80 == 0 ? "\n\n" : " ";
    }
    return text;
}

struct ListScreen {
    bool ok = false;
    QTask* root = nullptr;
    MenuManager* manager = nullptr;
    AsciiBox* ascii = nullptr;
    Sprite* font = nullptr;
    ListScreen() {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_benchlists");
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) {
            return;
        }
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        PC_SetAllHandlers(Quiet, nullptr);
        if (!tv::MenuSetup_WriteArchives("", false) || !tv::MenuSetup_OpenDisplay("bench", 640, 480, true)) {
            return;
        }
        // The sample menu's archive: its arrow sprites make the slide bars' arrows and knobs.
        std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/menusystem/mainmenu.res", "menusystem/bench.res");
        root = Screen_Create(nullptr);
        std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/common/fonts/font3.fnt", "menufont.fnt");
        font = Font_Get("menufont.fnt");
        tv::BenchStart_AtEnd([this] {
            Task_Delete(root);
            Font_ReleaseByName("menufont.fnt");
        });
        std::string prose = Prose();
        FILE* text = std::fopen("prose.txt", "wb");
        std::fwrite(prose.data(), 1, prose.size(), text);
        std::fclose(text);
        Script_RegisterIntFunction("Bench_Fill64", Bench_Fill64, 0);
        std::string script =
            "Task_DeclareParameters(\"MenuManager\", \"Resource path\", \"String256\", "
            "\"Default menuscreen expression\", \"VarString\");\n"
            "Task_DeclareParameters(\"MenuScreen\", \"Frame x0\", \"Int32\", \"Frame y0\", \"Int32\", \"Frame x1\", "
            "\"Int32\", \"Frame y1\", \"Int32\");\n"
            "Task_DeclareParameters(\"ScrollListBox\", \"Font Resource\", \"String32\", \"Collect Items Script\", "
            "\"VarString\", \"Width\", \"Int32\", \"Height\", \"Int32\");\n"
            "Task_DeclareParameters(\"MenuFrame\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\", \"Width\", \"Int32\", "
            "\"Height\", \"Int32\", \"LineUpMode\", \"Int32\", \"Is Selectable\", \"bool8\");\n"
            "Task_DeclareParameters(\"ToggleBox\", \"Get Data Script\", \"VarString\");\n"
            "Task_DeclareParameters(\"SlideBar\", \"Sprite Resource\", \"String32\", \"Size\", \"Int32\", "
            "\"Get Data Script\", \"VarString\", \"Set Num Options\", \"VarString\");\n"
            "Task_DeclareParameters(\"ListBox\", \"Font Resource\", \"String32\", \"Width\", \"Int32\", "
            "\"Collect Items Script\", \"VarString\", \"Get Data Script\", \"VarString\");\n"
            "Task_DeclareParameters(\"AsciiBox\", \"Font Resource\", \"String32\", \"Text File\", \"String32\", "
            "\"Width\", \"Int32\", \"Height\", \"Int32\");\n"
            "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/bench.res\", \"900\",\n"
            "  Task_New(900, \"MenuScreen\", \"\", 20, 20, 620, 460,\n"
            "    Task_New(901, \"ScrollListBox\", \"\", \"menufont.fnt\", \"Bench_Fill64()\", 400, 380),\n"
            "    Task_New(902, \"ListBox\", \"\", \"menufont.fnt\", 160, \"GfxOptions_FillDetailLevelListBox()\", "
            "\"1\"),\n"
            // Two toggles (one on, one off) and two slide bars (continuous, five options) in a selectable frame each.
            "    Task_New(-1, \"MenuFrame\", \"\", 20, 20, 160, 24, 0, 1, Task_New(903, \"ToggleBox\", \"\", \"1\")),\n"
            "    Task_New(-1, \"MenuFrame\", \"\", 20, 50, 160, 24, 0, 1, Task_New(904, \"ToggleBox\", \"\", \"0\")),\n"
            "    Task_New(-1, \"MenuFrame\", \"\", 20, 80, 160, 24, 0, 1, "
            "Task_New(905, \"SlideBar\", \"\", \"arrow\", 120, \"0.3\", \"\")),\n"
            "    Task_New(-1, \"MenuFrame\", \"\", 20, 110, 160, 24, 0, 1, "
            "Task_New(906, \"SlideBar\", \"\", \"arrow\", 120, \"3\", \"5\"))),\n"
            "  Task_New(910, \"MenuScreen\", \"\", 20, 20, 620, 460,\n"
            "    Task_New(911, \"AsciiBox\", \"\", \"menufont.fnt\", \"LOCAL:prose.txt\", 560, 400)));\n";
        FILE* out = std::fopen("menusystem/lists.qsc", "wb");
        std::fwrite(script.data(), 1, script.size(), out);
        std::fclose(out);
        manager = MenuManager_Load(root, "LOCAL:menusystem/lists.qsc", 0, 1, 0);
        for (int i = 0; i < 60 && manager->action != MENUACTION_INTERACTIVE; i++) {
            Task_SendEventNoArg(root, QTASK_EVENT_RUN);
            Task_SendEventNoArg(root, Screen_GetDrawEvent());
        }
        auto* list = reinterpret_cast<ScrollListBox*>(LevelQTaskID_GetTask(901));
        ascii = reinterpret_cast<AsciiBox*>(LevelQTaskID_GetTask(911));
        auto* bar = reinterpret_cast<SlideBar*>(LevelQTaskID_GetTask(905));
        ok = manager->action == MENUACTION_INTERACTIVE && list != nullptr && list->count == 64 &&
             list->text != nullptr && ascii != nullptr && ascii->measure != nullptr &&
             LevelQTaskID_GetTask(903) != nullptr && LevelQTaskID_GetTask(904) != nullptr && bar != nullptr &&
             bar->knob != nullptr && LevelQTaskID_GetTask(906) != nullptr;
    }
};

ListScreen& TheScreen() {
    static ListScreen screen;
    return screen;
}

// Reading and wrapping the 1 MB text, as the box does on every load.
void BM_AsciiBoxLoadWrap1MB(benchmark::State& state) {
    ListScreen& s = TheScreen();
    if (!s.ok) {
        state.SkipWithError("no display, font or menu");
        return;
    }
    for (auto _ : state) {
        AsciiBox_Load(s.ascii);
    }
    state.counters["lines"] = s.ascii->lineCount;
}
BENCHMARK(BM_AsciiBoxLoadWrap1MB)->Unit(benchmark::kMillisecond);

// The reference: reading the same file alone.
void BM_ReadFile1MB(benchmark::State& state) {
    ListScreen& s = TheScreen();
    if (!s.ok) {
        state.SkipWithError("no display, font or menu");
        return;
    }
    for (auto _ : state) {
        size_t size = 0;
        void* data = File_Load("LOCAL:prose.txt", &size);
        benchmark::DoNotOptimize(data);
        File_Free(data);
    }
}
BENCHMARK(BM_ReadFile1MB)->Unit(benchmark::kMillisecond);

/*
Bench_CountedFrames: runs `frame` once per iteration and counts the memory
manager's allocations and operator new calls per frame, which must stay 0.
*/
void Bench_CountedFrames(benchmark::State& state, void (*frame)(ListScreen&)) {
    ListScreen& s = TheScreen();
    if (!s.ok) {
        state.SkipWithError("no display, font or menu");
        return;
    }
    uint64_t allocs = Mem_GetAllocCount();
    uint64_t news = bench_news.load();
    for (auto _ : state) {
        frame(s);
    }
    double frames = static_cast<double>(state.iterations());
    state.counters["mem_allocs_per_frame"] = static_cast<double>(Mem_GetAllocCount() - allocs) / frames;
    state.counters["news_per_frame"] = static_cast<double>(bench_news.load() - news) / frames;
}

// One frame of the screen with the full scroll list box, the list box, the toggles and the slide bars.
void BM_ListScreenFrame(benchmark::State& state) {
    Bench_CountedFrames(state, [](ListScreen& s) { Task_SendEventNoArg(s.root, Screen_GetDrawEvent()); });
}
BENCHMARK(BM_ListScreenFrame)->Unit(benchmark::kMicrosecond);

// The widgets' own draw alone (no present or flush): what the widgets add to a frame.
void BM_ListScreenDrawOnly(benchmark::State& state) {
    Bench_CountedFrames(state, [](ListScreen& s) {
        Task_SendEventNoArg(&s.manager->task, Screen_GetDrawEvent());
        Display_FlushFrame();
    });
}
BENCHMARK(BM_ListScreenDrawOnly)->Unit(benchmark::kMicrosecond);

// The reference: a frame of the same display with nothing on it.
void BM_EmptyFrame(benchmark::State& state) {
    ListScreen& s = TheScreen();
    if (!s.ok) {
        state.SkipWithError("no display, font or menu");
        return;
    }
    QTask* empty = Screen_Create(nullptr);
    for (auto _ : state) {
        Task_SendEventNoArg(empty, Screen_GetDrawEvent());
    }
    Task_Delete(empty);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
