// Test support: a fixture that starts the engine core with handlers that
// record every report, and turns a fatal error into a C++ exception so that
// a test can check it without ending the test process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_start.h"
#include "fatal_guard.h"

namespace tv {

struct Reports {
    std::vector<std::string> fatals;
    std::vector<std::string> warnings;
    std::vector<std::string> messages;
    std::vector<std::string> debug;
};

// The reports recorded since the handlers were installed.
Reports& CapturedReports();
// Installs recording handlers and the fatal guard (a fatal error throws FatalCaught).
void InstallCaptureHandlers();

}  // namespace tv

// Starts memory, the warning log and the task system; frees every block at the end.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the file layer, resources, consoles, script symbols and the task
    // system again, for a test that returned every block with Mem_FreeAll.
    void RestartEngine();
    tv::Reports& reports() { return tv::CapturedReports(); }
};

// Runs the statement and expects a fatal error whose text contains `needle`.
#define EXPECT_FATAL(statement, needle)                                                     \
    do {                                                                                    \
        bool tv_caught = false;                                                             \
        try {                                                                               \
            statement;                                                                      \
        } catch (const tv::FatalCaught& tv_fatal) {                                         \
            tv_caught = true;                                                               \
            EXPECT_NE(tv_fatal.text.find(needle), std::string::npos) << tv_fatal.text;      \
        }                                                                                   \
        EXPECT_TRUE(tv_caught) << "expected a fatal error containing: " << (needle);        \
    } while (0)
