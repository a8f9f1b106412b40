// Keyboard text entry and the window-message hook.
#include "script/textinput.h"

#include <cstring>

#include "core/app.h"
#include "core/input.h"
#include "core/pc_error.h"

// Turns window messages into key words in one shared queue and hands them out to whichever focus
// is on top of a stack. The hook tracks modifier and mouse-button state and appends words;
// TextInput_GetKey takes them from the front. A focus is a number, its place in the stack, and
// must be passed back to read, insert or release. TextInput_Init has to run first, since it gives
// the queue its capacity and registers the hook.
static TextInputQueue textinput_queue;
static int32_t textinput_depth;
// Each held entry stores its own index; -1 marks a focus released while others were still above
// it. Entry 0 stays unused, so 0 is never a valid focus.
static int32_t textinput_focus[TEXTINPUT_MAX_FOCUS + 1];  // entries 1..15
static int32_t textinput_shift;
static int32_t textinput_ctrl;
static int32_t textinput_rightCtrl;
static int32_t textinput_alt;
static int32_t textinput_left;
static int32_t textinput_right;
static int32_t textinput_middle;
static int32_t textinput_noModifiers;

void TextInput_ClearQueue(TextInputQueue* queue) {
    // Until this has run, the static queue's capacity is 0 and every append is dropped.
    queue->count = 0;
    queue->capacity = TEXTINPUT_QUEUE_SIZE;
    std::memset(queue->keys, 0, sizeof(queue->keys));
}

static void TextInput_ClearModifiers() {
    textinput_shift = 0;
    textinput_ctrl = 0;
    textinput_rightCtrl = 0;
    textinput_alt = 0;
    textinput_left = 0;
    textinput_right = 0;
    textinput_middle = 0;
    textinput_noModifiers = 1;
}

void TextInput_Init() {
    TextInput_ClearQueue(&textinput_queue);
    TextInput_ClearModifiers();
    textinput_depth = 0;
    std::memset(textinput_focus, 0, sizeof(textinput_focus));
    App_UnregisterWinProcCallback(TextInput_WinProcHook);
    App_RegisterWinProcCallback(TextInput_WinProcHook);
}

void TextInput_Quit() { App_UnregisterWinProcCallback(TextInput_WinProcHook); }

// Unlike TextInput_Init, this leaves the focus stack and the queued keys alone.
void TextInput_ResetHook() {
    TextInput_ClearModifiers();
    // Registered once: a second registration would queue every key twice.
    App_UnregisterWinProcCallback(TextInput_WinProcHook);
    App_RegisterWinProcCallback(TextInput_WinProcHook);
}

int TextInput_PushFocus() {
    if (textinput_depth >= TEXTINPUT_MAX_FOCUS) {
        // Defends the fixed focus stack against a caller that never pops.
        PC_Fatal("TextInput_PushFocus(): more than %d text input focuses.", TEXTINPUT_MAX_FOCUS);
    }
    textinput_depth++;
    textinput_focus[textinput_depth] = textinput_depth;
    Keyboard_SetBlocked(1);
    // One queue serves all focuses, so words the focus below had not yet read are lost here too.
    TextInput_ClearQueue(&textinput_queue);
    return textinput_depth;
}

// Focuses may be released in any order. With depth 3, releasing 2 only marks its entry -1 and the
// depth stays 3; releasing 3 then drops to 2, finds the mark and goes on down to 1, which is
// returned.
int TextInput_PopFocus(int focus) {
    if (focus < 1 || focus > textinput_depth) {
        return textinput_depth;  // not a held focus: nothing to release
    }
    if (focus == textinput_depth) {
        textinput_depth--;
        while (textinput_depth > 0 && textinput_focus[textinput_depth] == -1) {
            textinput_depth--;
        }
    } else {
        textinput_focus[focus] = -1;
    }
    // The game's keyboard comes back only when the last focus is gone.
    if (textinput_depth <= 0) {
        textinput_depth = 0;
        Keyboard_SetBlocked(0);
    }
    return textinput_depth;
}

int TextInput_HasFocus() { return textinput_depth > 0; }
int TextInput_GetDepth() { return textinput_depth; }
const TextInputQueue* TextInput_GetQueue() { return &textinput_queue; }

static bool TextInput_IsTop(int focus) {
    return textinput_depth > 0 && focus == textinput_depth && textinput_focus[textinput_depth] == focus;
}

// A focus that is covered by another gets 0, the same answer as an empty queue, and the waiting
// words stay queued.
uint32_t TextInput_GetKey(int focus) {
    if (!TextInput_IsTop(focus) || textinput_queue.count <= 0) {
        return 0;
    }
    uint32_t key = textinput_queue.keys[0];
    textinput_queue.count--;
    // The count is already lowered, so it equals the words left to move: from 3 keys, entries 1
    // and 2 move to 0 and 1, and entry 2 is zeroed.
    std::memmove(&textinput_queue.keys[0], &textinput_queue.keys[1],
                 sizeof(uint32_t) * static_cast<size_t>(textinput_queue.count));
    textinput_queue.keys[textinput_queue.count] = 0;
    return key;
}

// When the queue is full the new key is dropped and the older ones are kept.
static void TextInput_Append(uint32_t key) {
    if (textinput_queue.count < textinput_queue.capacity) {
        textinput_queue.keys[textinput_queue.count++] = key;
    }
}

void TextInput_PutKey(int focus, uint32_t key) {
    if (TextInput_IsTop(focus)) {
        TextInput_Append(key);
    }
}

void TextInput_PutKeyFront(int focus, uint32_t key) {
    if (!TextInput_IsTop(focus) || textinput_queue.count >= textinput_queue.capacity) {
        return;
    }
    // The fullness check above keeps this shift inside the array: at most 255 words move, ending
    // at entry 255.
    std::memmove(&textinput_queue.keys[1], &textinput_queue.keys[0],
                 sizeof(uint32_t) * static_cast<size_t>(textinput_queue.count));
    textinput_queue.keys[0] = key;
    textinput_queue.count++;
}

constexpr uintptr_t TEXTINPUT_VK_SHIFT = 16;
constexpr uintptr_t TEXTINPUT_VK_CONTROL = 17;
constexpr uintptr_t TEXTINPUT_VK_MENU = 18;
constexpr uintptr_t TEXTINPUT_VK_DELETE = 0x2E;

// Bit 24 of a key message's lParam is the extended-key flag, which tells the right Ctrl and the
// cursor block from their counterparts.
static bool TextInput_Extended(intptr_t lParam) { return ((static_cast<uint32_t>(lParam) >> 24) & 1) != 0; }

/*
TextInput_WinProcHook: runs before the window procedure's own handling and
never consumes a message. Keys are queued whether or not a focus is held;
pushing a focus empties the queue.
*/
intptr_t TextInput_WinProcHook(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Worked out before the switch, so it reflects the messages that came earlier. Shift is left
    // out because shifted characters are ordinary text.
    textinput_noModifiers = !(textinput_ctrl || textinput_alt || textinput_left || textinput_right || textinput_middle);
    switch (message) {
        case WM_ACTIVATE:
            // Key and button releases can go to another window while this one is inactive, which
            // would leave these flags stuck on.
            textinput_ctrl = 0;
            textinput_rightCtrl = 0;
            textinput_alt = 0;
            textinput_left = 0;
            textinput_right = 0;
            textinput_middle = 0;
            textinput_noModifiers = 1;
            break;
        case WM_KEYDOWN:
        // Windows reports keys pressed while Alt is down as WM_SYSKEYDOWN, so both messages share
        // one path.
        case WM_SYSKEYDOWN:
            if (wParam == TEXTINPUT_VK_SHIFT) {
                textinput_shift = 1;
            } else if (wParam == TEXTINPUT_VK_CONTROL) {
                textinput_ctrl = 1;
                if (TextInput_Extended(lParam)) {
                    textinput_rightCtrl = 1;
                }
            } else if (wParam == TEXTINPUT_VK_MENU) {
                textinput_alt = 1;
            } else if (wParam < 255) {
                uint32_t scan = static_cast<uint32_t>(Input_VirtualKeyToScanCode(wParam, lParam)) & 0xFF;
                if (wParam == TEXTINPUT_VK_DELETE && TextInput_Extended(lParam)) {
                    // The cursor block's Delete keeps its own code, as the
                    // arrows do; the keypad's '.' stays apart.
                    scan = 211;
                }
                // Shift with the cursor block's Delete gives 0x10000 | (211 << 8) = 0x1D300. The
                // low byte stays 0, which sets key-down words apart from character words.
                TextInput_Append((textinput_alt ? TEXTINPUT_ALT : 0) | (textinput_ctrl ? TEXTINPUT_CTRL : 0) |
                                 (textinput_shift ? TEXTINPUT_SHIFT : 0) | (scan << 8));
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (wParam == TEXTINPUT_VK_SHIFT) {
                textinput_shift = 0;
            } else if (wParam == TEXTINPUT_VK_CONTROL) {
                textinput_ctrl = 0;
                if (TextInput_Extended(lParam)) {
                    textinput_rightCtrl = 0;
                }
            } else if (wParam == TEXTINPUT_VK_MENU) {
                textinput_alt = 0;
            }
            break;
        case WM_CHAR:
            // With Ctrl, Alt or a mouse button held the character is dropped; the key-down word
            // has already been queued with its Ctrl and Alt bits.
            if (textinput_noModifiers) {
                TextInput_Append(static_cast<uint32_t>(wParam) & 0xFF);
            }
            break;
        case WM_LBUTTONDOWN: textinput_left = 1; break;
        case WM_LBUTTONUP: textinput_left = 0; break;
        case WM_RBUTTONDOWN: textinput_right = 1; break;
        case WM_RBUTTONUP: textinput_right = 0; break;
        case WM_MBUTTONDOWN: textinput_middle = 1; break;
        case WM_MBUTTONUP: textinput_middle = 0; break;
        default: break;
    }
    return 1;
}
