/* Test helper for the Windows build under Wine: another program that holds
 * a file open, as an editor does, so that it cannot be deleted.
 *
 *   holdopen.exe FILE READY RELEASE
 *
 * Opens FILE (a file or a folder) for reading, sharing reading and writing
 * but not deletion, creates READY, then holds it until RELEASE exists (at
 * most a minute). */
#include <windows.h>
#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        fwprintf(stderr, L"usage: holdopen FILE READY RELEASE\n");
        return 2;
    }
    HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (held == INVALID_HANDLE_VALUE) {
        fwprintf(stderr, L"cannot open: %lu\n", GetLastError());
        return 2;
    }
    HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE) return 2;
    CloseHandle(ready);
    for (int i = 0; i < 6000; i++) {
        if (GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES) break;
        Sleep(10);
    }
    CloseHandle(held);
    return 0;
}
