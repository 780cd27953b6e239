/* The yardstick for the tool's start: a plain C program that reads the same
 * two configuration files (the user file, then the space file named in it)
 * and prints one line. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static size_t slurp(const char* path, char* buf, size_t cap) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    ssize_t n = read(fd, buf, cap - 1);
    close(fd);
    buf[n > 0 ? n : 0] = 0;
    return n > 0 ? (size_t)n : 0;
}

int main(void) {
    char path[4096], user[4096], space[4096];
    const char* home = getenv("HOME");
    snprintf(path, sizeof path, "%s/.nookery.yaml", home ? home : ".");
    slurp(path, user, sizeof user);
    const char* loc = strstr(user, "spacelocation: ");
    if (loc) {
        loc += strlen("spacelocation: ");
        size_t len = strcspn(loc, "\n");
        snprintf(path, sizeof path, "%.*s.nookery.yaml", (int)len, loc);
        slurp(path, space, sizeof space);
    }
    fputs("参数长度小于3， 请提供完整命令\n", stdout);
    return 0;
}
