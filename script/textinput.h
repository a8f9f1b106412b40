// Keyboard text entry: a window-message hook turns key-down and character
// messages into 32-bit key words and queues them for the focused text input.
// Whoever wants typed text pushes a focus; only the top focus receives keys,
// and while any focus is held the game's keyboard state is blocked.
#pragma once

#include <cstdint>

#include "platform/window.h"

// TextInputKey: bits 0-7 the character of a character message (all other
// bits 0); bits 8-15 the scan code of a key-down message; bit 16 Shift,
// bit 17 Ctrl, bit 18 Alt (key-down words only). 0: no key waiting.
constexpr uint32_t TEXTINPUT_SHIFT = 1u << 16;
constexpr uint32_t TEXTINPUT_CTRL = 1u << 17;
constexpr uint32_t TEXTINPUT_ALT = 1u << 18;
constexpr int TEXTINPUT_QUEUE_SIZE = 256;
constexpr int TEXTINPUT_MAX_FOCUS = 15;

struct TextInputQueue {
    int32_t count;
    int32_t capacity;
    uint32_t keys[TEXTINPUT_QUEUE_SIZE];
};

void TextInput_Init();
void TextInput_Quit();
void TextInput_ResetHook();
int TextInput_PushFocus();
int TextInput_PopFocus(int focus);
int TextInput_HasFocus();
uint32_t TextInput_GetKey(int focus);
void TextInput_PutKey(int focus, uint32_t key);
void TextInput_PutKeyFront(int focus, uint32_t key);
void TextInput_ClearQueue(TextInputQueue* queue);
intptr_t TextInput_WinProcHook(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The focus depth and the queue (for inspection).
int TextInput_GetDepth();
const TextInputQueue* TextInput_GetQueue();
