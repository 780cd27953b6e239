// lnkread FILE...: prints each shortcut's target and working directory on
// two lines, or the reader's error and exits with 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "shortcut/lnk.h"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; i++) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            status = 1;
            continue;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto link = zv::shortcut::lnk::decode(bytes);
        if (!link) {
            std::fprintf(stderr, "%s: %s\n", link.error().text.c_str(), argv[i]);
            status = 1;
            continue;
        }
        std::printf("%s\n%s\n", link->target.c_str(), link->workingDir.c_str());
    }
    return status;
}
