// The player's input task recording: one step of the task with recording on
// (the live channels, the record opened for appending, written and closed,
// as the task does it every step); reference: the same 252-byte record
// written to a file held open, and the step with recording off.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bench_start.h"
#include "app/startup.h"
#include "core/file.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "humans/humanplayerinput.h"

namespace {

std::filesystem::path benchinput_oldDir, benchinput_dir;
QTask* benchinput_owner;

void BenchInput_Start() {
    benchinput_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_humanplayerinput_XXXXXX";
    benchinput_dir = mkdtemp(pattern);
    // The start-up loads the sample weapons, as the game folder holds them.
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    std::filesystem::copy(data / "weapons", benchinput_dir / "weapons", std::filesystem::copy_options::recursive);
    std::filesystem::current_path(benchinput_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    // An owner with a level id: the input task names its files from it. It is
    // no human, so the channels go nowhere and only the input's own work counts.
    benchinput_owner = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    LevelQTaskID_Define(benchinput_owner, 1);
}

void BenchInput_Stop() {
    Task_Delete(benchinput_owner);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchinput_oldDir);
    std::filesystem::remove_all(benchinput_dir);
}

// One step of the task; with recording on, the file is opened, appended and closed.
void BM_InputStep(benchmark::State& state) {
    const bool record = state.range(0) != 0;
    HumanPlayerInput_ClearSwitches();
    if (record) HumanPlayerInput_SetRecordBase("bench");
    QTask* task = Task_Create(HumanPlayerInput_Type, benchinput_owner, nullptr);
    HumanPlayerInput* input = reinterpret_cast<HumanPlayerInput*>(task);
    for (auto _ : state) {
        // A recording holds 36,000 records: start again before it is full.
        if (input->recordsWritten >= HUMANPLAYERINPUT_MAX_RECORDS) {
            state.PauseTiming();
            input->recordsWritten = 0;
            if (FileHandle* f = File_Open("w", input->recordFile)) File_Close(f);
            state.ResumeTiming();
        }
        Task_SendEventNoArg(task, QTASK_EVENT_RUN);
    }
    if (record && input->recordsCounted == 0) state.SkipWithError("nothing was recorded");
    Task_Delete(task);
    HumanPlayerInput_ClearSwitches();
}
BENCHMARK(BM_InputStep)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Reference: the same record appended to a file held open for the whole run.
void BM_HeldOpenAppend(benchmark::State& state) {
    float channels[HUMAN_CHANNELS] = {};
    channels[13] = -1.0f;
    uint8_t record[HUMANPLAYERINPUT_RECORD_BYTES];
    FileHandle* file = File_Open("w", "held_Human1_Mission0.bin");
    int64_t written = 0;
    for (auto _ : state) {
        if (written >= HUMANPLAYERINPUT_MAX_RECORDS) {
            state.PauseTiming();
            File_Close(file);
            file = File_Open("w", "held_Human1_Mission0.bin");
            written = 0;
            state.ResumeTiming();
        }
        HumanPlayerInput_EncodeRecord(channels, record);
        File_Write(file, record, sizeof(record));
        written++;
    }
    File_Close(file);
}
BENCHMARK(BM_HeldOpenAppend)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    benchmark::Initialize(&argc, argv);
    BenchInput_Start();
    const bool passed = tv::BenchStart_RunSpecified();
    BenchInput_Stop();
    benchmark::Shutdown();
    return passed ? 0 : 1;
}
