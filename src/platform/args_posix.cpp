/*
 * Copies argv byte for byte, the program's path included, without converting its encoding.
 */
#include "platform/args.h"

namespace zv::platform {

std::vector<std::string> commandLineArgs(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace zv::platform
