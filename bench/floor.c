/* The floor of each space command: only the folder reads, the sorting and
 * the tests its output needs, in plain C. What the tool costs beyond this
 * is its own.
 *
 *   floor ls SPACE              the sub-folders of SPACE/_home, sorted
 *   floor tag SPACE             the sub-folders of SPACE, sorted
 *   floor lsname SPACE NAME     each sub-folder of SPACE that holds NAME.lnk
 *   floor tagls SPACE TAG...    the names every TAG folder holds
 *   floor tidy SPACE            reads SPACE, _home and every tag folder once,
 *                               and looks each shortcut's name up in _home
 */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

struct names {
    char* buf;
    size_t used, cap;
    size_t* at;
    size_t n, room;
};

static void add(struct names* l, const char* name) {
    size_t len = strlen(name) + 1;
    if (l->used + len > l->cap) {
        l->cap = (l->cap + len) * 2;
        l->buf = realloc(l->buf, l->cap);
    }
    if (l->n == l->room) {
        l->room = l->room ? l->room * 2 : 256;
        l->at = realloc(l->at, l->room * sizeof *l->at);
    }
    memcpy(l->buf + l->used, name, len);
    l->at[l->n++] = l->used;
    l->used += len;
}

static const char* base;
static int by_name(const void* a, const void* b) {
    return strcmp(base + *(const size_t*)a, base + *(const size_t*)b);
}

static void sort(struct names* l) {
    base = l->buf;
    qsort(l->at, l->n, sizeof *l->at, by_name);
}

static const char* name_of(const struct names* l, size_t i) { return l->buf + l->at[i]; }

/* dirs_only: 1 folders, 0 everything */
static struct names read_dir(const char* path, int dirs_only) {
    struct names l = {0};
    DIR* d = opendir(path);
    if (!d) return l;
    struct dirent* e;
    while ((e = readdir(d))) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (dirs_only && e->d_type != DT_DIR) continue;
        add(&l, e->d_name);
    }
    closedir(d);
    sort(&l);
    return l;
}

static int contains(const struct names* l, const char* name) {
    size_t lo = 0, hi = l->n;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = strcmp(name_of(l, mid), name);
        if (c == 0) return 1;
        if (c < 0) lo = mid + 1; else hi = mid;
    }
    return 0;
}

static void print_line(const struct names* l) {
    for (size_t i = 0; i < l->n; i++) printf("%s    ", name_of(l, i));
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* cmd = argv[1];
    char path[4096];
    if (!strcmp(cmd, "ls")) {
        snprintf(path, sizeof path, "%s/_home", argv[2]);
        struct names l = read_dir(path, 1);
        print_line(&l);
    } else if (!strcmp(cmd, "tag")) {
        struct names l = read_dir(argv[2], 1);
        print_line(&l);
    } else if (!strcmp(cmd, "lsname") && argc > 3) {
        struct names l = read_dir(argv[2], 1);
        for (size_t i = 0; i < l.n; i++) {
            struct stat st;
            snprintf(path, sizeof path, "%s/%s/%s.lnk", argv[2], name_of(&l, i), argv[3]);
            if (stat(path, &st) == 0) printf("%s\n", name_of(&l, i));
        }
    } else if (!strcmp(cmd, "tagls")) {
        struct names all = {0};
        int first = 1;
        for (int t = 3; t < argc; t++) {
            snprintf(path, sizeof path, "%s/%s", argv[2], argv[t]);
            struct names l = read_dir(path, 0);
            struct names keep = {0};
            for (size_t i = 0; i < l.n; i++)
                if (first || contains(&all, name_of(&l, i))) add(&keep, name_of(&l, i));
            all = keep;
            first = 0;
        }
        for (size_t i = 0; i < all.n; i++) printf("%s\n", name_of(&all, i));
    } else if (!strcmp(cmd, "tidy")) {
        snprintf(path, sizeof path, "%s/_home", argv[2]);
        struct names home = read_dir(path, 0);
        struct names space = read_dir(argv[2], 1);
        size_t found = 0;
        for (size_t i = 0; i < space.n; i++) {
            if (!strcmp(name_of(&space, i), "_home")) continue;
            snprintf(path, sizeof path, "%s/%s", argv[2], name_of(&space, i));
            struct names tag = read_dir(path, 0);
            for (size_t j = 0; j < tag.n; j++) {
                char b[1024];
                snprintf(b, sizeof b, "%s", name_of(&tag, j));
                size_t n = strlen(b);
                if (n > 4 && !strcmp(b + n - 4, ".lnk")) b[n - 4] = 0;
                found += (size_t)contains(&home, b);
            }
        }
        if (found == (size_t)-1) puts("");
    } else {
        return 2;
    }
    return 0;
}
