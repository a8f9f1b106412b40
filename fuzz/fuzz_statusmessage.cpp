// Fuzz entry: a status message's "Text" and "Morph QTask IDs" through the
// real parameter path. The first byte chooses whether the text is a list of
// language keys; the text runs to the first zero byte, the id list after it.
// The message's UpdateInternalData counts its lines and reads its faces;
// every line is then taken as the message does, keys stay within 255
// characters, and the lines joined with commas (and the ids written back)
// parse to the same lists (read-write-read). The message then runs a few
// steps on a message screen. Nothing is left behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "game/statusmessage.h"
#include "menus/language.h"

namespace {

void Start() {
    fuzzfolder::Make("tv_fuzz_statusmessage");
    App_StartProfile(APP_PROFILE_TOOL);
}

char* Copy(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(Mem_Alloc(1, size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';
    return text;
}

std::vector<std::string> AllLines(const char* text, int keys) {
    std::vector<std::string> lines;
    int32_t pos = 0;
    static char out[STATUSMESSAGE_TEXT_SIZE];
    while (StatusMessage_ParseLine(text, &pos, keys, out, sizeof(out))) {
        if (keys && std::strlen(out) > STATUSMESSAGE_KEY_CHARS) __builtin_trap();
        lines.emplace_back(out);
        if (lines.size() > STATUSMESSAGE_TEXT_SIZE * 16) __builtin_trap();  // the parse must move on
    }
    if (pos != -1) __builtin_trap();
    return lines;
}

int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size == 0) return 0;
    const int keys = data[0] & 1;
    data++;
    size--;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = zero != nullptr ? static_cast<size_t>(zero - data) : size;
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    try {
        QTask* screen = StatusMessageScreen_New(root);
        auto* m = reinterpret_cast<StatusMessage*>(Task_Create(StatusMessage_Type, root, nullptr));
        m->text = textSize > 0 ? Copy(data, textSize) : nullptr;
        if (zero != nullptr && size > textSize + 1) m->morphIdText = Copy(zero + 1, size - textSize - 1);
        m->keys = static_cast<int8_t>(keys);
        m->isForceSend = 1;
        Task_SendEvent(&m->task, Param_GetUpdateInternalDataEvent(), nullptr);

        const std::vector<std::string> lines = AllLines(m->text, keys);
        if (m->lineCount != static_cast<int32_t>(lines.size())) __builtin_trap();
        if (m->morphIdCount < 0 || m->morphIdCount > STATUSMESSAGE_MORPH_IDS) __builtin_trap();
        if (keys) {
            std::string joined;
            for (const std::string& line : lines) joined += line + ",";
            if (AllLines(joined.c_str(), 1) != lines) __builtin_trap();
        }
        std::string ids;
        for (int32_t i = 0; i < m->morphIdCount; i++) {
            if (m->morphIds[i] < 0 || m->morphIds[i] >= STATUSMESSAGE_MORPH_ID_LIMIT) __builtin_trap();
            ids += std::to_string(m->morphIds[i]) + ",";
        }
        int16_t again[STATUSMESSAGE_MORPH_IDS];
        const int32_t count = StatusMessage_ParseMorphIds(ids.c_str(), again, STATUSMESSAGE_MORPH_IDS);
        if (count != m->morphIdCount || std::memcmp(again, m->morphIds, sizeof(int16_t) * size_t(count)) != 0) {
            __builtin_trap();
        }
        for (int step = 0; step < 24 && Task_FindChild(root, StatusMessage_Type) != nullptr; step++) {
            Task_SendEventNoArg(&m->task, QTASK_EVENT_RUN);
            if (Task_FindChild(root, StatusMessage_Type) == nullptr) break;
            Task_SendEventNoArg(screen, QTASK_EVENT_RUN);
        }
    } catch (const tv::FatalCaught&) {
        __builtin_trap();  // no text may stop the program
    }
    Task_Delete(root);
    // The missing-text cache keeps one entry per key looked up for the whole
    // session: random keys would make it grow with every input.
    Language_Shutdown();
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
