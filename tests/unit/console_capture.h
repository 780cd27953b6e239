// What a piece of code prints, read through the console's sink.
#pragma once

#include <string>
#include <utility>

#include "platform/console.h"

namespace zv::test {

// Collects standard output and standard error while it lives.
class CapturedConsole : public platform::ConsoleSink {
public:
    CapturedConsole() : previous_(platform::setConsoleSink(this)) {}
    ~CapturedConsole() override { platform::setConsoleSink(previous_); }
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;

    void out(std::string_view text) override { out_ += text; }
    void err(std::string_view text) override { err_ += text; }

    // What was printed so far, and forgets it.
    std::string takeOut() { return std::exchange(out_, {}); }
    std::string takeErr() { return std::exchange(err_, {}); }

private:
    platform::ConsoleSink* previous_;
    std::string out_, err_;
};

}  // namespace zv::test
