/* Test helper for the Windows build under Wine: runs a command line with its
 * standard output and error in files that this program opens itself, waits
 * for it, then writes a record of how it ended, and passes what it wrote on
 * to its own standard output and error.
 *
 *   outcheck.exe RECORDFILE "COMMAND LINE"
 *
 * The record is one line: "status N out BYTES err BYTES", and then the
 * output's bytes. When a run seen from Linux shows nothing on standard
 * output, the record tells whether the program wrote nothing (its own
 * fault) or wrote and the text was lost on its way out of Wine.
 *
 * Exits with the command's exit status, 2 when it could not be started. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static HANDLE scratch(const wchar_t* record, const wchar_t* suffix, wchar_t* name) {
    swprintf(name, MAX_PATH * 2, L"%ls%ls", record, suffix);
    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

/* The whole file from its start; its size in *size. */
static char* slurp(HANDLE h, DWORD* size) {
    *size = GetFileSize(h, NULL);
    char* buf = (char*)malloc(*size + 1);
    DWORD got = 0, total = 0;
    SetFilePointer(h, 0, NULL, FILE_BEGIN);
    while (total < *size && ReadFile(h, buf + total, *size - total, &got, NULL) && got)
        total += got;
    *size = total;
    return buf;
}

static void pass_on(DWORD which, const char* text, DWORD size) {
    HANDLE h = GetStdHandle(which);
    DWORD done = 0;
    while (size && WriteFile(h, text, size, &done, NULL) && done) {
        text += done;
        size -= done;
    }
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fwprintf(stderr, L"usage: outcheck RECORDFILE \"COMMAND LINE\"\n");
        return 2;
    }
    wchar_t outName[MAX_PATH * 2], errName[MAX_PATH * 2];
    HANDLE out = scratch(argv[1], L".out", outName), err = scratch(argv[1], L".err", errName);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        fwprintf(stderr, L"cannot open the record's files: %lu\n", GetLastError());
        return 2;
    }
    STARTUPINFOW si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    if (!CreateProcessW(NULL, argv[2], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
        fwprintf(stderr, L"cannot start: %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    DWORD outSize, errSize;
    char* outText = slurp(out, &outSize);
    char* errText = slurp(err, &errSize);
    CloseHandle(out);
    CloseHandle(err);
    DeleteFileW(outName);
    DeleteFileW(errName);

    FILE* f = _wfopen(argv[1], L"wb");
    if (f) {
        fprintf(f, "status %lu out %lu err %lu\n", code, outSize, errSize);
        fwrite(outText, 1, outSize, f);
        fclose(f);
    }
    pass_on(STD_OUTPUT_HANDLE, outText, outSize);
    pass_on(STD_ERROR_HANDLE, errText, errSize);
    free(outText);
    free(errText);
    return (int)code;
}
