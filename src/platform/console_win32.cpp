/*
 * Moves text between the program and its standard streams, by one of two paths chosen at each
 * call: where GetConsoleMode accepts the handle, UTF-16 goes through WriteConsoleW and
 * ReadConsoleW and is converted from or to UTF-8, otherwise bytes go through WriteFile and
 * ReadFile as they are. Each function fetches its handle anew, so no state is kept here between
 * calls. Writers return nothing: a failure on standard output is passed to noteOutputLost, and one
 * on standard error is dropped.
 */
#include "platform/console.h"
#include "platform/line_reader.h"
#include "platform/win32.h"

namespace zv::platform {
namespace {

// How long a write that takes nothing (a full pipe in no-wait mode) is
// tried again before its text counts as lost.
constexpr ULONGLONG kStuckMs = 60000;

// A console gets UTF-16, so that Chinese shows in cmd.exe and PowerShell;
// a file or pipe gets the UTF-8 bytes unchanged (no CR added). Text that
// cannot be written to standard output is noted as lost.
void writeTo(DWORD which, std::string_view text) {
    if (text.empty()) return;
    auto lose = [&](const std::string& why) {
        if (which == STD_OUTPUT_HANDLE) noteOutputLost(why);
    };
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return lose("no standard output");
    DWORD mode;
    if (GetConsoleMode(h, &mode)) {
        std::wstring w = win32::widen(text);
        std::wstring_view rest = w;
        while (!rest.empty()) {
            DWORD done = 0;
            // One call offers at most 8192 units, so 20000 need at least three: 8192, 8192 and
            // 3616. The loop moves on by what was taken, not by what was offered.
            DWORD chunk = DWORD(rest.size() < 8192 ? rest.size() : 8192);
            if (!WriteConsoleW(h, rest.data(), chunk, &done, nullptr))
                return lose(win32::errorText(GetLastError()));
            if (done == 0) return lose("nothing written");
            rest.remove_prefix(done);
        }
        return;
    }
    // Zero means not stuck. The time starts at the first write that takes nothing and any progress
    // clears it, so kStuckMs limits one standstill, not the whole write.
    ULONGLONG stuckSince = 0;
    while (!text.empty()) {
        DWORD done = 0;
        if (!WriteFile(h, text.data(), DWORD(text.size()), &done, nullptr))
            return lose(win32::errorText(GetLastError()));
        if (done == 0) {
            const ULONGLONG now = GetTickCount64();
            if (!stuckSince) stuckSince = now;
            if (now - stuckSince > kStuckMs) return lose("nothing written");
            Sleep(1);
            continue;
        }
        stuckSince = 0;
        text.remove_prefix(done);
    }
}

}  // namespace

std::optional<size_t> errColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return std::nullopt;
    // The window's edges are both inclusive: Left 0 and Right 119 are 120 columns. This is the
    // visible part, which can be narrower than the screen buffer.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns <= 0) return std::nullopt;
    return size_t(columns);
}

bool isConsole(Stream stream) {
    const DWORD which = stream == Stream::in    ? STD_INPUT_HANDLE
                        : stream == Stream::out ? STD_OUTPUT_HANDLE
                                                : STD_ERROR_HANDLE;
    HANDLE h = GetStdHandle(which);
    DWORD mode;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

std::optional<std::string> readLine() {
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return std::nullopt;
    DWORD mode;
    if (GetConsoleMode(h, &mode)) {
        // A console gives UTF-16: what was typed in any code page.
        const auto typed = readLineBy<wchar_t>([&](wchar_t& c) {
            DWORD got = 0;
            if (!ReadConsoleW(h, &c, 1, &got, nullptr)) return Unit::failed;
            return got == 0 ? Unit::end : Unit::read;
        });
        if (!typed) return std::nullopt;
        return win32::narrow(*typed);
    }
    return readLineBy<char>([&](char& c) {
        DWORD got = 0;
        // A failed read counts as the end here, for ReadFile also fails when a pipe's writer has
        // closed its end.
        return ReadFile(h, &c, 1, &got, nullptr) && got == 1 ? Unit::read : Unit::end;
    });
}

Result<std::string> readInput(size_t maxBytes) {
    const auto tooLarge = [&] {
        return Error{"read standard input: larger than " + std::to_string(maxBytes) + " bytes"};
    };
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    // A missing standard input reads as empty, not as an error.
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return std::string();
    DWORD mode;
    if (GetConsoleMode(h, &mode)) {
        // Typed text: UTF-16 up to a Ctrl-Z, in any code page.
        std::wstring typed;
        wchar_t block[4096];
        while (true) {
            DWORD got = 0;
            if (!ReadConsoleW(h, block, DWORD(std::size(block)), &got, nullptr))
                return Error{"read standard input: " + win32::errorText(GetLastError())};
            if (got == 0) break;
            const std::wstring_view read(block, got);
            const size_t stop = read.find(L'\x1a');
            // Without a Ctrl-Z `stop` is npos and the whole block is kept; with "ab", Ctrl-Z, "cd"
            // it is 2, and only "ab" is.
            typed.append(read.substr(0, stop));
            // A UTF-16 unit becomes at least one UTF-8 byte, so too many units are already too
            // many bytes. The exact check follows the conversion: four Chinese characters of three
            // bytes pass a limit of 10 here and fail there.
            if (typed.size() > maxBytes) return tooLarge();
            if (stop != std::wstring_view::npos) break;
        }
        std::string text = win32::narrow(typed);
        if (text.size() > maxBytes) return tooLarge();
        return text;
    }
    std::string text;
    char block[65536];
    while (true) {
        DWORD got = 0;
        if (!ReadFile(h, block, DWORD(sizeof block), &got, nullptr)) {
            const DWORD error = GetLastError();
            // The writer of a pipe has closed its end.
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return text;
            return Error{"read standard input: " + win32::errorText(error)};
        }
        if (got == 0) return text;
        // Checked before appending, so `text` never outgrows the limit; input of exactly maxBytes
        // is accepted.
        if (text.size() + got > maxBytes) return tooLarge();
        text.append(block, got);
    }
}

void writeConsoleOut(std::string_view text) { writeTo(STD_OUTPUT_HANDLE, text); }
void writeConsoleErr(std::string_view text) { writeTo(STD_ERROR_HANDLE, text); }

}  // namespace zv::platform

namespace zv::platform {

bool consoleShowsColours() {
    if (!outIsConsole()) return false;
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(h, &mode)) return false;
    // When the flag is off, the attempt to set it is the test: a console that doesn't know the
    // flag refuses the mode.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace zv::platform
