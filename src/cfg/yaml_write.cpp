#include <yaml.h>

#include <vector>

#include "cfg/yaml.h"
#include "cfg/yaml_resolve.h"
#include "util/base64.h"
#include "util/unicode.h"

namespace zv::cfg::yaml {
namespace {

using util::validUtf8;


// A text that begins with a byte-order mark is written in double quotes with
// every character escaped, so that no reader takes the mark for the start of
// the stream.
std::string escapeAll(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    size_t i = 0;
    while (i < s.size()) {
        const uint32_t v = util::nextCodePoint(s, i);
        out += '\\';
        switch (v) {
        case 0x00: out += '0'; break;
        case 0x07: out += 'a'; break;
        case 0x08: out += 'b'; break;
        case 0x09: out += 't'; break;
        case 0x0A: out += 'n'; break;
        case 0x0B: out += 'v'; break;
        case 0x0C: out += 'f'; break;
        case 0x0D: out += 'r'; break;
        case 0x1B: out += 'e'; break;
        case 0x22: out += '"'; break;
        case 0x5C: out += '\\'; break;
        case 0x85: out += 'N'; break;
        case 0xA0: out += '_'; break;
        case 0x2028: out += 'L'; break;
        case 0x2029: out += 'P'; break;
        default: {
            int digits = v <= 0xFF ? 2 : v <= 0xFFFF ? 4 : 8;
            out += digits == 2 ? 'x' : digits == 4 ? 'u' : 'U';
            for (int k = digits - 1; k >= 0; k--) out += kHex[(v >> (4 * k)) & 0xF];
        }
        }
    }
    return out + "\"";
}

bool startsWithBom(std::string_view s) { return s.substr(0, 3) == "\xEF\xBB\xBF"; }

}  // namespace

// The calls are recorded and emitted at finish(), when every text is known:
// the stand-ins for texts written by escapeAll() must not occur in any of them.
struct Writer::Impl {
    enum class Op { BeginMapping, EndMapping, BeginList, EndList, Key, Text, Integer, Scalar };
    struct Call {
        Op op;
        std::string value;
        std::string tag;  // Scalar, BeginMapping, BeginList: "" for none
    };
    std::vector<Call> calls;
};

Writer::Writer() : impl_(std::make_unique<Impl>()) {}
Writer::~Writer() = default;

void Writer::beginMapping() { impl_->calls.push_back({Impl::Op::BeginMapping, {}, {}}); }
void Writer::endMapping() { impl_->calls.push_back({Impl::Op::EndMapping, {}, {}}); }
void Writer::beginList() { impl_->calls.push_back({Impl::Op::BeginList, {}, {}}); }
void Writer::endList() { impl_->calls.push_back({Impl::Op::EndList, {}, {}}); }
void Writer::key(std::string_view k) {
    impl_->calls.push_back({Impl::Op::Key, std::string(k), {}});
}
void Writer::text(std::string_view v) {
    impl_->calls.push_back({Impl::Op::Text, std::string(v), {}});
}
void Writer::integer(int64_t v) {
    impl_->calls.push_back({Impl::Op::Integer, std::to_string(v), {}});
}

void Writer::value(const Value& v) {
    auto& calls = impl_->calls;
    switch (v.kind) {
    case Value::Kind::scalar:
        // Quotes, or the tag "!" that stands for them, make a text; it is
        // written as every text is. A plain scalar or a tagged one is
        // written as it was, and reads back as it did.
        if (v.tag == "!" || (v.tag.empty() && !v.plain))
            calls.push_back({Impl::Op::Text, v.text, {}});
        else
            calls.push_back({Impl::Op::Scalar, v.text, v.tag});
        return;
    case Value::Kind::list:
    case Value::Kind::mapping: {
        const bool mapping = v.kind == Value::Kind::mapping;
        calls.push_back({mapping ? Impl::Op::BeginMapping : Impl::Op::BeginList, {}, v.tag});
        for (const Value& item : v.items) value(item);
        calls.push_back({mapping ? Impl::Op::EndMapping : Impl::Op::EndList, {}, {}});
        return;
    }
    }
}

namespace {

class Emitter {
public:
    Emitter() {
        yaml_emitter_initialize(&em_);
        yaml_emitter_set_output(&em_, &Emitter::write, this);
        yaml_emitter_set_unicode(&em_, 1);
    }
    ~Emitter() { yaml_emitter_delete(&em_); }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    bool emit(yaml_event_t& event) {
        if (failed_) {
            yaml_event_delete(&event);
            return false;
        }
        if (!yaml_emitter_emit(&em_, &event)) {
            failed_ = true;
            error_ = std::string("yaml: ") +
                     (em_.problem ? em_.problem : "unknown problem generating YAML content");
            return false;
        }
        return true;
    }

    bool scalar(std::string_view value, const char* tag, yaml_scalar_style_t style) {
        yaml_event_t e;
        const int implicit = tag && *tag ? 0 : 1;
        if (!yaml_scalar_event_initialize(
                &e, nullptr, reinterpret_cast<const yaml_char_t*>(tag),
                reinterpret_cast<const yaml_char_t*>(value.data()), int(value.size()), implicit,
                implicit, style))
            return fail("out of memory");
        return emit(e);
    }

    bool fail(const char* what) {
        failed_ = true;
        error_ = std::string("yaml: ") + what;
        return false;
    }

    yaml_emitter_t* get() { return &em_; }
    std::string& out() { return out_; }
    const std::string& error() const { return error_; }
    bool failed() const { return failed_; }

private:
    static int write(void* data, unsigned char* buffer, size_t size) {
        static_cast<Emitter*>(data)->out_.append(reinterpret_cast<const char*>(buffer), size);
        return 1;
    }

    yaml_emitter_t em_{};
    std::string out_;
    std::string error_;
    bool failed_ = false;
};

// Puts each text that began with a byte-order mark in the place of its
// stand-in, in order. libyaml would write such a text with the mark as it
// is, which a reader then takes for the start of the stream; so the emitter
// was given a plain stand-in that no other text holds, and the fully
// escaped form (escapeAll) goes in its place here.
Result<std::string> spliceStandIns(
    std::string out, const std::vector<std::pair<std::string, std::string>>& standIns) {
    size_t from = 0;
    for (const auto& [standIn, text] : standIns) {
        size_t at = out.find(standIn, from);
        if (at == std::string::npos) return Error{"yaml: lost a scalar while writing"};
        out.replace(at, standIn.size(), text);
        from = at + text.size();
    }
    return out;
}

}  // namespace

// The calls were recorded; here they are replayed into libyaml's emitter,
// which needs the whole stream, start to end, in one go.
Result<std::string> Writer::finish() {
    // What a stand-in must differ from.
    std::vector<std::string> forms;
    for (const auto& c : impl_->calls) {
        if (c.op != Impl::Op::Key && c.op != Impl::Op::Text && c.op != Impl::Op::Scalar) continue;
        forms.push_back(c.op == Impl::Op::Text && !validUtf8(c.value) ? util::encodeBase64(c.value)
                                                                       : c.value);
    }
    auto unused = [&](const std::string& candidate) {
        for (const auto& f : forms)
            if (f.find(candidate) != std::string::npos) return false;
        return true;
    };
    std::vector<std::pair<std::string, std::string>> standIns;

    Emitter em;
    yaml_event_t e;
    yaml_stream_start_event_initialize(&e, YAML_UTF8_ENCODING);
    em.emit(e);
    yaml_document_start_event_initialize(&e, nullptr, nullptr, nullptr, 1);
    em.emit(e);

    // A collection's tag for libyaml: none when it has none.
    auto tagOf = [](const Impl::Call& c) {
        return c.tag.empty() ? nullptr : reinterpret_cast<const yaml_char_t*>(c.tag.c_str());
    };
    int counter = 0;
    for (const auto& c : impl_->calls) {
        switch (c.op) {
        case Impl::Op::BeginMapping:
            yaml_mapping_start_event_initialize(&e, nullptr, tagOf(c), c.tag.empty(),
                                                YAML_BLOCK_MAPPING_STYLE);
            em.emit(e);
            break;
        case Impl::Op::EndMapping:
            yaml_mapping_end_event_initialize(&e);
            em.emit(e);
            break;
        case Impl::Op::BeginList:
            yaml_sequence_start_event_initialize(&e, nullptr, tagOf(c), c.tag.empty(),
                                                 YAML_BLOCK_SEQUENCE_STYLE);
            em.emit(e);
            break;
        case Impl::Op::EndList:
            yaml_sequence_end_event_initialize(&e);
            em.emit(e);
            break;
        case Impl::Op::Key:
        case Impl::Op::Integer:
            em.scalar(c.value, nullptr, YAML_PLAIN_SCALAR_STYLE);
            break;
        case Impl::Op::Scalar:
            em.scalar(c.value, c.tag.c_str(), YAML_PLAIN_SCALAR_STYLE);
            break;
        case Impl::Op::Text: {
            const std::string& v = c.value;
            if (!validUtf8(v)) {
                std::string b64 = util::encodeBase64(v);
                const bool multiline = b64.find('\n') != std::string::npos;
                em.scalar(b64, "tag:yaml.org,2002:binary",
                          multiline ? YAML_LITERAL_SCALAR_STYLE : YAML_PLAIN_SCALAR_STYLE);
            } else if (startsWithBom(v)) {
                std::string standIn;
                do standIn = "zvbom" + std::to_string(counter++);
                while (!unused(standIn));
                standIns.emplace_back(standIn, escapeAll(v));
                em.scalar(standIn, nullptr, YAML_PLAIN_SCALAR_STYLE);
            } else {
                yaml_scalar_style_t style = YAML_DOUBLE_QUOTED_SCALAR_STYLE;
                if (v.find('\n') != std::string::npos) style = YAML_LITERAL_SCALAR_STYLE;
                else if (readsBackAsText(v)) style = YAML_PLAIN_SCALAR_STYLE;
                em.scalar(v, nullptr, style);
            }
            break;
        }
        }
    }
    yaml_document_end_event_initialize(&e, 1);
    em.emit(e);
    yaml_stream_end_event_initialize(&e);
    em.emit(e);
    if (!em.failed() && !yaml_emitter_flush(em.get()))
        em.fail(em.get()->problem ? em.get()->problem : "cannot write");
    if (em.failed()) return Error{em.error()};

    std::string out = std::move(em.out());
    // libyaml ends the stream with a document end marker after a block
    // scalar that keeps its final line breaks; the reader needs none.
    if (out.size() >= 5 && out.compare(out.size() - 5, 5, "\n...\n") == 0) out.resize(out.size() - 4);
    return spliceStandIns(std::move(out), standIns);
}

}  // namespace zv::cfg::yaml
