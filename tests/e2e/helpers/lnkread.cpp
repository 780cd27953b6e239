// lnkread FILE...: prints each shortcut's target and working directory on
// two lines, or the reader's error and exits with 1.
#include <cstdio>

#include "platform/fs.h"
#include "shortcut/lnk.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; i++) {
        auto bytes = zv::platform::readFile(argv[i]);
        if (!bytes) {
            std::fprintf(stderr, "%s\n", bytes.error().text.c_str());
            status = 1;
            continue;
        }
        auto link = zv::shortcut::lnk::decode(*bytes);
        if (!link) {
            std::fprintf(stderr, "%s: %s\n", link.error().text.c_str(), argv[i]);
            status = 1;
            continue;
        }
        std::printf("%s\n%s\n", link->target.c_str(), link->workingDir.c_str());
    }
    return status;
}
