// The menu manager and the active profile's language: a screen starts in the
// profile's language, and a language chosen in the menus reaches the profile
// only when the screen is left with apply.
#include <gtest/gtest.h>

#include <string>

#include "menus/config.h"
#include "menus/language.h"
#include "menus/menumanager.h"
#include "script/script_expr.h"
#include "widget_test.h"

namespace {

class MenuLanguageTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        Config_SetDefaults();
    }
    void TearDown() override {
        MenuTest::TearDown();
        Config_SetDefaults();
    }
    MenuManager* LoadLanguageScreen() {
        std::string body = std::string(tv::WidgetScriptDeclarations()) +
                           "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
                           "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\"));\n";
        MenuManager* m = Load("language", body);
        if (m != nullptr) {
            Settle();
        }
        return m;
    }
};

TEST_F(MenuLanguageTest, AScreenStartsInTheProfilesLanguageAndLeavingWithApplyStoresTheChosenOne) {
    struct Case {
        int apply;
        int expected;  // the profile's language afterwards
    } cases[] = {
        {1, LANGUAGE_FRENCH},
        {0, LANGUAGE_GERMAN},  // leaving without apply keeps the profile's language
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("apply " + std::to_string(c.apply));
        PlayerProfile* profile = Config_GetActivePlayerProfile();
        ASSERT_NE(profile, nullptr);
        profile->language = LANGUAGE_GERMAN;
        MenuManager* m = LoadLanguageScreen();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->language, LANGUAGE_GERMAN);
        Script_EvalIntText("MenuManager_SetLanguage(3)");
        EXPECT_EQ(m->language, LANGUAGE_FRENCH);
        EXPECT_EQ(Config_GetActiveLanguage(), LANGUAGE_GERMAN);
        MenuManager_Leave(c.apply, MENUMANAGER_IDLE, 900);
        EXPECT_EQ(Config_GetActiveLanguage(), c.expected);
        TearDown();
        SetUp();
    }
}

}  // namespace
