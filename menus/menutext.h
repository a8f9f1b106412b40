// Menu texts: the collecting-text hand-over. While a widget evaluates its
// collect expression it is the collecting text; natives the expression
// calls (a profile name, an option value, a save slot's line) give it its
// text and id through MenuText_SetActiveText.
#pragma once

#include <cstdint>

// Receives the collected text and id.
using MenuTextCollect = void (*)(void* context, const char* text, int32_t id);

// Makes the receiver the collecting text until MenuText_EndCollect; the
// previous one is restored then (collect expressions may nest).
struct MenuTextCollector {
    MenuTextCollect collect;
    void* context;
    MenuTextCollector* previous;
};
void MenuText_BeginCollect(MenuTextCollector* collector);
void MenuText_EndCollect(MenuTextCollector* collector);

// Gives the collecting text its text and id; outside a collect expression nothing happens.
void MenuText_SetActiveText(const char* text, int32_t id);
