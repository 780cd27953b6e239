// Prints the manual page; the build runs it to make zv.1.
#include <cstdio>

#include "app/man_page.h"

int main() {
    const std::string page = zv::app::manPage();
    return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() ? 0 : 1;
}
