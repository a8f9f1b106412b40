// Test support for the value widget suites (texts, toggle boxes, slide
// bars, input boxes): the parameter declarations of their menu scripts, a
// count of the samples played, a counting script function, and the fixture
// that loads one screen of widgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menu_test.h"
#include "sound/soundinst.h"

namespace tv {

// Declarations of the widgets' parameters, in the order the test scripts pass them.
inline const char* WidgetScriptDeclarations() {
    return "Task_DeclareParameters(\"MenuText\", \"Text Resource\", \"String32\", \"Font Resource\", \"String32\", "
           "\"isEnabled Expression\", \"VarString\", \"isVisible Expression\", \"VarString\", "
           "\"On Click Script\", \"VarString\", \"Collect text Expression\", \"VarString\");\n"
           "Task_DeclareParameters(\"ToggleBox\", \"Get Data Script\", \"VarString\", \"Set Data Script\", "
           "\"VarString\", \"Modify Data Script\", \"VarString\", \"isEnabled Expression\", \"VarString\");\n"
           "Task_DeclareParameters(\"SlideBar\", \"Sprite Resource\", \"String32\", \"Size\", \"Int32\", "
           "\"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", \"Modify Data Script\", "
           "\"VarString\", \"Set Num Options\", \"VarString\");\n"
           "Task_DeclareParameters(\"InputBox\", \"Width\", \"Int32\", \"String Length\", \"Int32\", "
           "\"Get Data Script\", \"VarString\", \"Set Data Script\", \"VarString\", \"On Modify Script\", "
           "\"VarString\", \"Hide Input\", \"bool8\", \"Numeric Input\", \"bool8\");\n";
}

// Samples played since the last call (each play takes a fresh sound key).
inline int SoundsPlayed() {
    SoundHandle probe{};
    SoundHandle_Open("widget_probe", &probe, 0);
    int played = probe.key - 1;
    Sound_ResetKeys();
    return played;
}

// The arguments of every call of the script function "WidgetTest_Hit" since the last Reset.
std::vector<int32_t>& WidgetHits();
void WidgetHits_Register();
void WidgetHits_Remove();

}  // namespace tv

// A menu test with "WidgetTest_Hit" registered and screen 900 of widgets.
class WidgetTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        tv::WidgetHits_Register();
    }
    void TearDown() override {
        MenuTest::TearDown();
        tv::WidgetHits_Remove();
    }
    // Loads screen 900 (640 by 480, the manager's only screen) holding the
    // given widget lines, and steps it until it is interactive.
    MenuManager* LoadScreen(const std::string& name, const std::string& widgets) {
        return MenuTest::LoadScreen(name, tv::WidgetScriptDeclarations(), widgets);
    }
    // The same with one widget in a selectable frame at (100, 100), 200 by 30.
    MenuManager* LoadInFrame(const std::string& name, const std::string& widget) {
        return LoadScreen(name, "    Task_New(-1, \"MenuFrame\", \"\", 100, 100, 200, 30, 0, 1,\n      " + widget + ")");
    }
};
