/* The floor of `ls` and `tidy` for the Windows build: only the folder reads
 * and sorting their output needs, in plain C on the Win32 API, to run under
 * Wine beside zv.exe.
 *
 *   floor_win32 ls SPACE      the sub-folders of SPACE\_home, sorted
 *   floor_win32 tidy SPACE    reads SPACE, _home and every tag folder once,
 *                             and looks each shortcut's name up in _home
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

struct names {
    wchar_t** at;
    size_t n, room;
};

static void add(struct names* l, const wchar_t* name) {
    if (l->n == l->room) {
        l->room = l->room ? l->room * 2 : 256;
        l->at = realloc(l->at, l->room * sizeof *l->at);
    }
    l->at[l->n++] = _wcsdup(name);
}

static int by_name(const void* a, const void* b) {
    return wcscmp(*(wchar_t* const*)a, *(wchar_t* const*)b);
}

/* dirs_only: 1 folders, 0 everything */
static struct names read_dir(const wchar_t* path, int dirs_only) {
    struct names l = {0};
    wchar_t pattern[4096];
    swprintf(pattern, 4096, L"%ls\\*", path);
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW(pattern, FindExInfoBasic, &d, FindExSearchNameMatch, NULL,
                                FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return l;
    do {
        if (!wcscmp(d.cFileName, L".") || !wcscmp(d.cFileName, L"..")) continue;
        if (dirs_only && !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        add(&l, d.cFileName);
    } while (FindNextFileW(h, &d));
    FindClose(h);
    qsort(l.at, l.n, sizeof *l.at, by_name);
    return l;
}

static int contains(const struct names* l, const wchar_t* name) {
    return bsearch(&name, l->at, l->n, sizeof *l->at, by_name) != NULL;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    wchar_t path[4096];
    swprintf(path, 4096, L"%ls\\_home", argv[2]);
    if (!wcscmp(argv[1], L"ls")) {
        struct names l = read_dir(path, 1);
        /* one line, written at once, as the tool writes it */
        size_t size = 1;
        for (size_t i = 0; i < l.n; i++) size += (wcslen(l.at[i]) + 4) * 3;
        char* line = malloc(size);
        size_t used = 0;
        for (size_t i = 0; i < l.n; i++) {
            used += (size_t)WideCharToMultiByte(CP_UTF8, 0, l.at[i], -1, line + used,
                                                (int)(size - used), NULL, NULL) - 1;
            memcpy(line + used, "    ", 4);
            used += 4;
        }
        DWORD done;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)used, &done, NULL);
        return 0;
    }
    if (wcscmp(argv[1], L"tidy")) return 2;
    struct names home = read_dir(path, 0);
    struct names space = read_dir(argv[2], 1);
    size_t found = 0;
    for (size_t i = 0; i < space.n; i++) {
        if (!wcscmp(space.at[i], L"_home")) continue;
        swprintf(path, 4096, L"%ls\\%ls", argv[2], space.at[i]);
        struct names tag = read_dir(path, 0);
        for (size_t j = 0; j < tag.n; j++) {
            size_t n = wcslen(tag.at[j]);
            if (n > 4 && !wcscmp(tag.at[j] + n - 4, L".lnk")) tag.at[j][n - 4] = 0;
            found += (size_t)contains(&home, tag.at[j]);
        }
    }
    return found == (size_t)-1;
}
