/* Test helper for the Windows build under Wine: runs a command line, waits
 * for it, then writes the clipboard's Unicode text as UTF-8 to a file.
 * Wine's clipboard lives only as long as some program runs, so it is read
 * back from the same process that started the tool.
 *
 *   clipcheck.exe OUTFILE "COMMAND LINE"
 *
 * Exits with the command's exit status; the file is not written when the
 * clipboard holds no text. */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fwprintf(stderr, L"usage: clipcheck OUTFILE \"COMMAND LINE\"\n");
        return 2;
    }
    /* What an earlier run left there is no answer of this one. */
    if (OpenClipboard(NULL)) {
        EmptyClipboard();
        CloseClipboard();
    }
    STARTUPINFOW si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    if (!CreateProcessW(NULL, argv[2], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
        fwprintf(stderr, L"cannot start: %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    if (!OpenClipboard(NULL)) return (int)code;
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    if (h) {
        const wchar_t* text = (const wchar_t*)GlobalLock(h);
        int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
        char* buf = (char*)malloc((size_t)n);
        WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, n, NULL, NULL);
        GlobalUnlock(h);
        FILE* f = _wfopen(argv[1], L"wb");
        if (f) {
            fwrite(buf, 1, (size_t)(n - 1), f);
            fclose(f);
        }
        free(buf);
    }
    CloseClipboard();
    return (int)code;
}
