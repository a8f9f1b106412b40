// The tool's start-up as a designer meets it: the processor time (user and
// system, of all its threads) of one run of `texture` on a 4x4 image and of
// `compile` on a two-line script, each in a folder holding only its input,
// and of `world` on the sample level in a folder of links to the sample game
// folder (its logs are written there, not into data/). Each run is
// a separate process of the tool beside this program, which starts the
// engine through its own start-up; this program starts no engine itself.
// The time reported is the child's processor time, not the wall clock (a
// loaded machine stretches the one and hardly the other).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_start.h"
#include "sample_links.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The tool beside this program.
std::string ToolStart_ToolPath() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        return "";
    }
    self[n] = '\0';
    return (fs::path(self).parent_path() / "tessavoor-tool").string();
}

void ToolStart_Write(const fs::path& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// A 4x4 32-bit Targa image, top row first.
std::string ToolStart_Image() {
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 0x28};
    std::string image(reinterpret_cast<const char*>(header), sizeof(header));
    for (int i = 0; i < 16; i++) {
        image += std::string("\x0a\x14\x1e\xff", 4);
    }
    return image;
}

/*
ToolStart_Run: one run of the tool in `folder` with its output thrown away;
the child's processor time in seconds, or -1 when it could not run or failed.
*/
double ToolStart_Run(const fs::path& folder, const std::vector<std::string>& arguments) {
    const std::string tool = ToolStart_ToolPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const fs::path old = fs::current_path();
    fs::current_path(folder);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    fs::current_path(old);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1.0;
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the command once an iteration and reports its processor time.
void ToolStart_Measure(benchmark::State& state, const fs::path& folder, const std::vector<std::string>& arguments) {
    for (auto _ : state) {
        const double seconds = ToolStart_Run(folder, arguments);
        if (seconds < 0.0) {
            state.SkipWithError("the tool could not run the command");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// A fresh folder holding one input file.
fs::path ToolStart_Folder(const char* name, const std::string& bytes) {
    char pattern[] = "/tmp/tv_toolstart_XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    ToolStart_Write(folder / name, bytes);
    return folder;
}

void BM_ToolStartTexture(benchmark::State& state) {
    const fs::path folder = ToolStart_Folder("img4.tga", ToolStart_Image());
    ToolStart_Measure(state, folder, {"texture", "img4.tga", "out.tga"});
    fs::remove_all(folder);
}
BENCHMARK(BM_ToolStartTexture)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ToolStartCompile(benchmark::State& state) {
    const fs::path folder = ToolStart_Folder("a.qsc", "x = 1;\nTrace(x);\n");
    ToolStart_Measure(state, folder, {"compile", "a.qsc"});
    fs::remove_all(folder);
}
BENCHMARK(BM_ToolStartCompile)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ToolStartWorld(benchmark::State& state) {
    char pattern[] = "/tmp/tv_toolstart_XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    tv::LinkSampleData(folder);
    ToolStart_Measure(state, folder, {"world", "levels/sample/objects.qsc"});
    fs::remove_all(folder);
}
BENCHMARK(BM_ToolStartWorld)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
