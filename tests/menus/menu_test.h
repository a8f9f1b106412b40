// Test support for the menu suites: the engine started once for the test
// program through the tool's profile, in a temporary game folder holding
// the archives every menu loads, with a headless 1024 by 768 display when
// the offscreen driver is there; small menu scripts written per test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/qtask.h"
#include "menus/menumanager.h"

namespace tv {

// True when the display opened (tests that draw or need pictures skip otherwise).
bool MenuDisplayReady();
// The declarations every test script starts with.
const char* MenuScriptDeclarations();
// Writes "menus/NAME.qsc" (declarations and body) and returns its resource name.
std::string WriteMenuScript(const std::string& name, const std::string& body);

}  // namespace tv

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Loads a script written from the body under the test's parent (no own
    // display, shown at once, demo as given).
    MenuManager* Load(const std::string& name, const std::string& body, int demo = 0);
    // Loads screen 900 (640 by 480, the manager's only screen) holding the
    // given widget lines, the widgets' declarations put before the script,
    // and steps it until it is interactive.
    MenuManager* LoadScreen(const std::string& name, const std::string& declarations, const std::string& widgets);
    // One step and one draw of the manager, while it exists.
    void Step();
    // Steps until the manager is interactive (action 3), at most `limit` steps; the steps taken.
    int Settle(int limit = 100);
    // The standard three-screen menu: 900 with three selectable frames, 917 and 919.
    MenuManager* LoadStandard(const std::string& screenExtra = "", int demo = 0);
    QTask* parent = nullptr;
};
