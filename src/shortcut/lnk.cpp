#include "shortcut/lnk.h"

#include <cstdint>
#include <optional>

#include "util/unicode.h"

namespace zv::shortcut::lnk {
namespace {

using util::toUtf16;
using util::toUtf8;

// Shell link header.
constexpr uint32_t kHeaderSize = 0x4C;
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Link flags.
constexpr uint32_t kHasIdList = 0x01;
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasRelativePath = 0x08;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;
// Link information.
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr uint32_t kNetworkLinkAndPathSuffix = 0x02;
constexpr uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr uint32_t kLinkInfoUnicodeHeaderSize = 0x24;

constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kShowNormal = 1;
constexpr uint32_t kDriveFixed = 3;

// "My Computer", the root of drive paths in an item ID list.
constexpr unsigned char kMyComputerClsid[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                                0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

Error notShortcut() { return Error{"not a shortcut file"}; }
Error truncated() { return Error{"truncated shortcut file"}; }
Error corrupt(std::string_view what) {
    return Error{"corrupt shortcut file (" + std::string(what) + ")"};
}

// ---- writing ----

void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void set32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
void putUtf16(std::string& out, std::u16string_view s) {
    for (char16_t c : s) put16(out, c);
}
// The ANSI form of a path: what is not ASCII shows as "?", as Windows
// writes it when the code page has no such character.
std::string ansi(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 0xDC00 && c <= 0xDFFF) continue;  // second half of a pair
        out += c < 0x80 ? char(c) : '?';
    }
    return out;
}

// ---- reading ----

class Bytes {
public:
    explicit Bytes(std::string_view d) : d_(d) {}
    size_t size() const { return d_.size(); }
    bool has(size_t off, size_t n) const { return off <= d_.size() && n <= d_.size() - off; }
    uint8_t u8(size_t off) const { return uint8_t(d_[off]); }
    uint16_t u16(size_t off) const { return uint16_t(u8(off) | (u8(off + 1) << 8)); }
    uint32_t u32(size_t off) const { return uint32_t(u16(off)) | (uint32_t(u16(off + 2)) << 16); }
    Bytes slice(size_t off, size_t n) const { return Bytes(d_.substr(off, n)); }
    std::string_view view(size_t off, size_t n) const { return d_.substr(off, n); }

    // A text ending with a zero byte inside the data.
    std::optional<std::string_view> cString(size_t off) const {
        if (off >= d_.size()) return std::nullopt;
        size_t end = d_.find('\0', off);
        if (end == std::string_view::npos) return std::nullopt;
        return d_.substr(off, end - off);
    }
    // A UTF-16 text ending with a zero unit inside the data.
    std::optional<std::u16string> wString(size_t off) const {
        std::u16string out;
        for (size_t p = off; has(p, 2); p += 2) {
            char16_t c = char16_t(u16(p));
            if (c == 0) return out;
            out += c;
        }
        return std::nullopt;
    }
    std::u16string utf16(size_t off, size_t units) const {
        std::u16string out;
        out.reserve(units);
        for (size_t i = 0; i < units; i++) out += char16_t(u16(off + 2 * i));
        return out;
    }

private:
    std::string_view d_;
};

// Text in the writer's code page, which the file does not name: UTF-8 when
// it reads as such, else each byte as the character of that number.
std::string fromAnsi(std::string_view s) {
    if (util::validUtf8(s)) return std::string(s);
    std::u16string wide;
    for (unsigned char c : s) wide += char16_t(c);
    return toUtf8(wide);
}

Result<std::string> linkInfoTarget(const Bytes& info) {
    if (!info.has(0, kLinkInfoHeaderSize)) return corrupt("link information too short");
    const uint32_t headerSize = info.u32(4);
    const uint32_t flags = info.u32(8);
    if (headerSize < kLinkInfoHeaderSize || headerSize > info.size())
        return corrupt("link information header size");
    const bool unicode = headerSize >= kLinkInfoUnicodeHeaderSize;

    // A text by its ANSI and Unicode offsets (0: none), the Unicode form
    // first; nothing when an offset points outside the texts.
    auto text = [&](uint32_t ansiOff, uint32_t wideOff) -> std::optional<std::string> {
        std::optional<std::string_view> bytes;
        if (ansiOff != 0 && (ansiOff < headerSize || !(bytes = info.cString(ansiOff))))
            return std::nullopt;
        if (wideOff != 0) {
            auto w = wideOff < headerSize ? std::nullopt : info.wString(wideOff);
            if (!w) return std::nullopt;
            return toUtf8(*w);
        }
        return bytes ? fromAnsi(*bytes) : std::string();
    };

    std::string suffix;
    {
        auto s = text(info.u32(24), unicode ? info.u32(32) : 0);
        if (!s) return corrupt("path suffix outside the link information");
        suffix = *s;
    }
    if (flags & kVolumeIdAndLocalBasePath) {
        auto base = text(info.u32(16), unicode ? info.u32(28) : 0);
        if (!base) return corrupt("local base path outside the link information");
        return *base + suffix;
    }
    if (flags & kNetworkLinkAndPathSuffix) {
        const uint32_t off = info.u32(20);
        if (!info.has(off, 0x14)) return corrupt("network link outside the link information");
        const uint32_t size = info.u32(off);
        if (size < 0x14 || !info.has(off, size)) return corrupt("network link size");
        const Bytes net = info.slice(off, size);
        const uint32_t nameOff = net.u32(8);
        uint32_t wideOff = 0;
        if (nameOff > 0x14) {
            if (!net.has(0, 0x1C)) return corrupt("network link too short");
            wideOff = net.u32(20);
        }
        std::optional<std::string> name;
        if (wideOff != 0) {
            if (auto w = net.wString(wideOff)) name = toUtf8(*w);
        } else if (auto a = net.cString(nameOff)) {
            name = fromAnsi(*a);
        }
        if (!name) return corrupt("share name outside the network link");
        if (suffix.empty()) return *name;
        return *name + "\\" + suffix;
    }
    return std::string();
}

// The file entry's long name from its extension block, else its own name.
std::string fileEntryName(const Bytes& item) {
    const uint8_t type = item.u8(2);
    const bool wide = type & 0x04;
    size_t p = 14;
    std::string shortName;
    if (wide) {
        auto w = item.wString(p);
        if (!w) return {};
        shortName = toUtf8(*w);
        p += 2 * (w->size() + 1);
    } else {
        auto a = item.cString(p);
        if (!a) return {};
        shortName = fromAnsi(*a);
        p += a->size() + 1;
    }
    if (p % 2) p++;
    if (!item.has(p, 8) || item.u32(p + 4) != 0xBEEF0004) return shortName;
    const uint16_t size = item.u16(p);
    const uint16_t version = item.u16(p + 2);
    if (size < 8 || !item.has(p, size) || version < 3) return shortName;
    const Bytes ext = item.slice(p, size);
    size_t nameOff = version >= 7 ? 38 : 20;
    if (version >= 8) nameOff += 4;
    if (version >= 9) nameOff += 4;
    auto longName = ext.wString(nameOff);
    if (!longName || longName->empty()) return shortName;
    return toUtf8(*longName);
}

// A drive path spelled out by the item ID list: "My Computer", a drive,
// then a file entry per folder. Anything else reads as no path.
std::string idListTarget(const Bytes& list) {
    std::string path;
    bool root = false;
    size_t p = 0;
    while (list.has(p, 2)) {
        const uint16_t size = list.u16(p);
        if (size == 0) break;
        if (size < 3 || !list.has(p, size)) return {};
        const Bytes item = list.slice(p, size);
        const uint8_t type = item.u8(2);
        if (type == 0x1F) {
            if (p != 0 || !item.has(4, 16) || item.view(4, 16) != std::string_view(
                    reinterpret_cast<const char*>(kMyComputerClsid), 16))
                return {};
            root = true;
        } else if ((type & 0x70) == 0x20) {
            auto drive = item.cString(3);
            if (!root || !drive || !path.empty()) return {};
            path = fromAnsi(*drive);
        } else if ((type & 0x70) == 0x30 && item.has(0, 15)) {
            const std::string name = fileEntryName(item);
            if (name.empty() || path.empty()) return {};
            if (path.back() != '\\') path += '\\';
            path += name;
        } else {
            return {};
        }
        p += size;
    }
    return path;
}

}  // namespace

Result<std::string> encode(std::string_view target, std::string_view workingDir) {
    const std::u16string wideTarget = toUtf16(target);
    const std::u16string wideDir = toUtf16(workingDir);
    if (wideDir.size() > 0xFFFF) return Error{"working directory too long for a shortcut"};

    std::string out;
    // Shell link header.
    put32(out, kHeaderSize);
    out.append(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid);
    put32(out, kHasLinkInfo | kHasWorkingDir | kIsUnicode);
    put32(out, kFileAttributeDirectory);
    out.append(24, '\0');  // creation, access and write times: unknown
    put32(out, 0);         // file size
    put32(out, 0);         // icon index
    put32(out, kShowNormal);
    put16(out, 0);         // hot key
    out.append(10, '\0');  // reserved

    // Link information: a volume and a local base path, ANSI and Unicode,
    // each followed by an empty suffix.
    const size_t info = out.size();
    const std::string ansiTarget = ansi(wideTarget);
    const uint32_t volumeOff = kLinkInfoUnicodeHeaderSize;
    const uint32_t volumeSize = 0x11;
    const uint32_t baseOff = volumeOff + volumeSize;
    const uint32_t suffixOff = baseOff + uint32_t(ansiTarget.size()) + 1;
    const uint32_t pad = (suffixOff + 1) % 2;  // Unicode texts start at even offsets
    const uint32_t wideBaseOff = suffixOff + 1 + pad;
    const uint32_t wideSuffixOff = wideBaseOff + 2 * uint32_t(wideTarget.size() + 1);
    const uint64_t infoSize = uint64_t(wideSuffixOff) + 2;
    if (infoSize > 0x7FFFFFFF) return Error{"target too long for a shortcut"};
    put32(out, uint32_t(infoSize));
    put32(out, kLinkInfoUnicodeHeaderSize);
    put32(out, kVolumeIdAndLocalBasePath);
    put32(out, volumeOff);
    put32(out, baseOff);
    put32(out, 0);  // no network link
    put32(out, suffixOff);
    put32(out, wideBaseOff);
    put32(out, wideSuffixOff);
    // Volume: a fixed drive without serial number, with an empty label.
    put32(out, volumeSize);
    put32(out, kDriveFixed);
    put32(out, 0);
    put32(out, 0x10);
    out += '\0';
    out += ansiTarget;
    out += '\0';
    out += '\0';  // suffix
    out.append(pad, '\0');
    putUtf16(out, wideTarget);
    put16(out, 0);
    put16(out, 0);  // Unicode suffix
    set32(out, info, uint32_t(out.size() - info));

    // String data: the working directory, counted, without a final zero.
    put16(out, uint32_t(wideDir.size()));
    putUtf16(out, wideDir);

    put32(out, 0);  // terminal block: no extra data
    return out;
}

Result<Link> decode(std::string_view data) {
    const Bytes file(data);
    if (file.has(0, 4) && file.u32(0) != kHeaderSize) return notShortcut();
    if (file.has(0, 20) &&
        file.view(4, 16) != std::string_view(reinterpret_cast<const char*>(kLinkClsid), 16))
        return notShortcut();
    if (!file.has(0, kHeaderSize)) return data.size() < 20 ? notShortcut() : truncated();

    const uint32_t flags = file.u32(20);
    size_t p = kHeaderSize;

    std::string fromIdList;
    if (flags & kHasIdList) {
        if (!file.has(p, 2)) return truncated();
        const uint16_t size = file.u16(p);
        if (!file.has(p + 2, size)) return truncated();
        fromIdList = idListTarget(file.slice(p + 2, size));
        p += 2 + size_t(size);
    }

    std::string fromLinkInfo;
    if (flags & kHasLinkInfo) {
        if (!file.has(p, 4)) return truncated();
        const uint32_t size = file.u32(p);
        if (size < 4) return corrupt("link information size");
        if (!file.has(p, size)) return truncated();
        auto target = linkInfoTarget(file.slice(p, size));
        if (!target) return target.error();
        fromLinkInfo = *target;
        p += size;
    }

    // String data, in the order of their flags.
    std::string relativePath, workingDir;
    const bool unicode = flags & kIsUnicode;
    for (uint32_t flag : {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments,
                          kHasIconLocation}) {
        if (!(flags & flag)) continue;
        if (!file.has(p, 2)) return truncated();
        const size_t count = file.u16(p);
        p += 2;
        const size_t bytes = unicode ? 2 * count : count;
        if (!file.has(p, bytes)) return truncated();
        // Some writers count a final zero; the text ends there.
        std::string text = unicode ? toUtf8(file.utf16(p, count)) : fromAnsi(file.view(p, count));
        if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
        if (flag == kHasRelativePath) relativePath = text;
        if (flag == kHasWorkingDir) workingDir = text;
        p += bytes;
    }

    Link link;
    link.workingDir = workingDir;
    if (!fromLinkInfo.empty()) {
        link.target = fromLinkInfo;
    } else if (!fromIdList.empty()) {
        link.target = fromIdList;
    } else {
        link.target = relativePath;
    }
    return link;
}

}  // namespace zv::shortcut::lnk
