// Owns one handle of a system resource (a POSIX descriptor, a Windows
// handle) and closes it when it goes. The traits say what an invalid
// handle is and how one is closed.
#pragma once

#include <utility>

namespace zv::util {

// Traits: static T invalid(); static bool valid(T); static bool close(T).
template <class T, class Traits>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T h) : h_(h) {}
    ~UniqueHandle() { close(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            close();
            h_ = other.release();
        }
        return *this;
    }

    T get() const { return h_; }
    bool valid() const { return Traits::valid(h_); }
    // Gives the handle up without closing it.
    T release() { return std::exchange(h_, Traits::invalid()); }
    // Closes the handle now; false when closing failed. Owns nothing after.
    bool close() {
        if (!valid()) return true;
        return Traits::close(release());
    }

private:
    T h_ = Traits::invalid();
};

}  // namespace zv::util
