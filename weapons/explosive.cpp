// The live-explosives list: grenades, bombs and mines file themselves here.
#include "weapons/explosive.h"

#include "core/qtask.h"
#include "world/objmessages.h"

namespace {
// Which shared object-message registry is the live-explosives list (128).
constexpr int EXPLOSIVE_REGISTRY = 5;
}  // namespace

QTaskList* Explosive_GetList() { return ObjMsg_GetRegistry(EXPLOSIVE_REGISTRY); }

int Explosive_HasRoom(int count) {
    const QTaskList* list = Explosive_GetList();
    return list != nullptr && count >= 0 && list->count <= list->capacity - count ? 1 : 0;
}

/*
Explosive_Add: a full list refuses the explosive instead of overfilling
(which would stop the program from a player's action).
*/
int Explosive_Add(QTask* task) {
    QTaskList* list = Explosive_GetList();
    if (list == nullptr || task == nullptr) return 0;
    if (QTaskList_Find(list, task, nullptr)) return 1;
    if (list->count >= list->capacity) return 0;
    QTaskList_Add(list, task);
    return 1;
}

void Explosive_Remove(QTask* task) {
    if (QTaskList* list = Explosive_GetList()) QTaskList_RemoveIfPresent(list, task);
}

/*
Explosive_DeleteAll: every member of the live-explosives list is deleted; a
member that does not leave the list when deleted is taken off it.
*/
void Explosive_DeleteAll() {
    QTaskList* live = Explosive_GetList();
    while (live != nullptr && live->count > 0) {
        QTask* task = live->items[live->count - 1];
        const int32_t before = live->count;
        Task_Delete(task);
        if (live->count == before) {
            QTaskList_RemoveIfPresent(live, task);
        }
    }
}
