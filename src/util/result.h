// Errors as values: an operation gives back either its result or an error
// that carries the text the user sees. A result is never dropped unseen: a
// caller that means to ignore one says so with a cast to void and a comment.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zv {

struct Error {
    std::string text;
    // The path (a file, a folder on the way, a network path) does not exist.
    bool notFound = false;
    // Something is at the path that an operation would not replace.
    bool exists = false;
    // A rename failed because its two paths are on different volumes.
    bool otherVolume = false;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// For operations that give back nothing but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status okStatus() { return Unit{}; }

}  // namespace zv
