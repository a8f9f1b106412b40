// Menu texts: the collecting-text hand-over.
#include "menus/menutext.h"

static MenuTextCollector* menutext_collecting = nullptr;

void MenuText_BeginCollect(MenuTextCollector* collector) {
    collector->previous = menutext_collecting;
    menutext_collecting = collector;
}

void MenuText_EndCollect(MenuTextCollector* collector) {
    if (menutext_collecting == collector) {
        menutext_collecting = collector->previous;
    }
}

void MenuText_SetActiveText(const char* text, int32_t id) {
    if (menutext_collecting != nullptr && menutext_collecting->collect != nullptr) {
        menutext_collecting->collect(menutext_collecting->context, text != nullptr ? text : "", id);
    }
}
