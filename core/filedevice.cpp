// The table of file devices and their installation.
#include "core/filedevice.h"

#include <cstring>
#include <initializer_list>

// Hands out numbered device records and takes the devices down again. FileDevice_Install runs an
// installer that claims a number with FileDevice_Allocate and fills in the record; a valid number
// coming back enables it. Teardown finds devices by prefix, uninstalls them, then releases their
// numbers.
static FileDevice filedev_table[FILE_MAX_DEVICES + 1];  // number 0 is never a device
static int filedev_next = 1;

void FileDevice_ResetTable() {
    std::memset(filedev_table, 0, sizeof(filedev_table));
    filedev_next = 1;
}

FileDevice* FileDevice_Get(int device) {
    if (device < 1 || device > FILE_MAX_DEVICES) {
        return nullptr;
    }
    return &filedev_table[device];
}

/*
FileDevice_Allocate: the next device number, written into its record; 0
when all four are taken.
*/
int FileDevice_Allocate() {
    // Releasing a device does not lower filedev_next, so its number stays used until
    // FileDevice_ResetTable. With four devices the fifth call sees 5 and returns 0.
    if (filedev_next > FILE_MAX_DEVICES) {
        return 0;
    }
    int device = filedev_next++;
    filedev_table[device].number = device;
    return device;
}

void FileDevice_Release(int device) {
    if (FileDevice* record = FileDevice_Get(device)) {
        record->number = 0;
        record->enabled = 0;
    }
}

const char* FileDevice_GetPrefix(int device) {
    FileDevice* record = FileDevice_Get(device);
    return record != nullptr ? record->prefix : "";
}

void FileDevice_SetPrefix(int device, const char* prefix) {
    FileDevice* record = FileDevice_Get(device);
    // strncpy leaves a prefix of 16 or more characters unterminated, so the last byte is set
    // separately.
    std::strncpy(record->prefix, prefix, sizeof(record->prefix) - 1);
    record->prefix[sizeof(record->prefix) - 1] = '\0';
}

int FileDevice_Install(const char* prefix, FileDeviceInstallFn install) {
    int device = install(prefix);
    FileDevice* record = FileDevice_Get(device);
    // An installer's -1 fails the range check in FileDevice_Get. Any number it had already
    // allocated stays taken but disabled.
    if (record == nullptr) {
        return -1;
    }
    record->enabled = 1;
    if (File_GetDefaultDevice() == 0) {
        File_SetDefaultDevice(device);
    }
    return device;
}

void FileDevice_Uninstall(int device) {
    FileDevice* record = FileDevice_Get(device);
    if (record != nullptr && record->number != 0 && record->uninstall != nullptr) {
        record->uninstall(device);
    }
}

/*
PC_RegisterFileDevices: LOCAL:, REMOTE: and RAM: in this order; LOCAL: is the
default device. A device that cannot start stays disabled.
*/
void PC_RegisterFileDevices() {
    int local = FileDevice_Install("LOCAL:", FileDevice_InstallLocal);
    // Overrides a default set earlier. If LOCAL: fails and no default exists, the next device that
    // installs becomes the default.
    if (local > 0) {
        File_SetDefaultDevice(local);
    }
    FileDevice_Install("REMOTE:", FileDevice_InstallRemote);
    FileDevice_Install("RAM:", FileDevice_InstallRam);
}

static int FileDevice_FindByPrefix(const char* prefix) {
    for (int device = 1; device <= FILE_MAX_DEVICES; device++) {
        // A released record keeps its prefix, so the number test is what hides it.
        if (filedev_table[device].number != 0 && std::strcmp(filedev_table[device].prefix, prefix) == 0) {
            return device;
        }
    }
    return 0;
}

void PC_UnregisterFileDevices() {
    for (const char* prefix : {"RAM:", "LOCAL:", "REMOTE:"}) {
        int device = FileDevice_FindByPrefix(prefix);
        if (device != 0) {
            // Must come before the release, because FileDevice_Uninstall skips a record whose
            // number is 0.
            FileDevice_Uninstall(device);
            FileDevice_Release(device);
        }
    }
    File_SetDefaultDevice(0);
}
