/*
 * Turns the space's record into YAML text and back, and loads and saves it. Decoding runs through
 * nested sinks that write straight into one record: the outer one hands out the addresses of its
 * fields, the list's one adds an entry and lends a sink bound to it. Loading and updating hand the
 * decoder and encoder to the shared templates, which read the file and decide when to save; an
 * update makes its change there, under the lock.
 */
#include "cfg/project_config.h"

#include "cfg/config_file.h"
#include "cfg/yaml.h"

namespace zv::cfg {
namespace {

class OpenMethodSink : public yaml::RecordSink {
public:
    explicit OpenMethodSink(openMethod& m) : m_(m) {}
    const char* typeName() const override { return "openMethod"; }
    void reset() override { m_ = openMethod{}; }
    std::optional<yaml::Sink> field(std::string_view key) override {
        if (key == "Name") return yaml::Sink{&m_.Name};
        if (key == "Method") return yaml::Sink{&m_.Method};
        return std::nullopt;
    }

private:
    openMethod& m_;
};

class OpenListSink : public yaml::ListSink {
public:
    explicit OpenListSink(std::vector<openMethod>& list) : list_(list) {}
    const char* typeName() const override { return "[]openMethod"; }
    void clear() override { list_.clear(); }
    yaml::RecordSink& append() override {
        list_.emplace_back();
        // Made anew for each entry: growing the vector may move its elements, and a sink bound
        // before that would refer to freed memory.
        entry_.emplace(list_.back());
        return *entry_;
    }
    void dropLast() override {
        // The sink goes first, as it refers to the entry about to be destroyed.
        entry_.reset();
        list_.pop_back();
    }

private:
    std::vector<openMethod>& list_;
    std::optional<OpenMethodSink> entry_;
};

class ProjectConfigSink : public yaml::RecordSink {
public:
    explicit ProjectConfigSink(ProjectConfig& c) : c_(c), open_(c.Open) {}
    const char* typeName() const override { return "ProjectConfig"; }
    // The assignment replaces the contents, not the vector object, so the reference in `open_`
    // stays good.
    void reset() override { c_ = ProjectConfig{}; }
    std::optional<yaml::Sink> field(std::string_view key) override {
        if (key == "a") return yaml::Sink{&c_.A};
        if (key == "b") return yaml::Sink{&c_.B};
        if (key == "Open") return yaml::Sink{static_cast<yaml::ListSink*>(&open_)};
        return std::nullopt;
    }

private:
    ProjectConfig& c_;
    OpenListSink open_;
};

// Adds no separator, so the location must end with one: "/s/" gives "/s/.nookery.yaml", but "/s"
// would give "/s.nookery.yaml".
std::string fileIn(const std::string& spaceLocation) { return spaceLocation + kFileName; }

}  // namespace

Result<ProjectConfig> decodeProjectConfig(std::string_view text) {
    ProjectConfig c;
    ProjectConfigSink sink(c);
    auto st = yaml::decode(text, sink);
    // What the sink had filled in by then is dropped with `c`.
    if (!st) return st.error();
    return c;
}

Result<std::string> encodeProjectConfig(const ProjectConfig& c) {
    yaml::Writer w;
    w.beginMapping();
    w.key("a");
    w.text(c.A);
    w.key("b");
    w.integer(c.B);
    w.key("Open");
    w.beginList();
    for (const auto& m : c.Open) {
        w.beginMapping();
        w.key("Name");
        w.text(m.Name);
        w.key("Method");
        w.text(m.Method);
        w.endMapping();
    }
    w.endList();
    w.endMapping();
    return w.finish();
}

Result<ProjectConfig> ProjectConfig::LoadConfig(const std::string& spaceLocation) const {
    const std::string path = fileIn(spaceLocation);
    return loadRecord(path, kSpaceFileLinks, *this, decodeProjectConfig,
                      [&](platform::Existing existing) {
                          return writeConfigText(path, encodeProjectConfig(*this), kSpaceFileLinks,
                                                 existing);
                      });
}

std::string ProjectConfig::GetOpenMethod(std::string_view name) const {
    for (const auto& m : Open)
        if (m.Name == name) return m.Method;
    return {};
}

void ProjectConfig::SetOpenMethod(std::string_view name, std::string_view method) {
    for (auto& m : Open) {
        if (m.Name == name) {
            m.Method = std::string(method);
            return;
        }
    }
    Open.push_back({std::string(name), std::string(method)});
}

Result<ProjectConfig> ProjectConfig::UpdateOpenMethod(const std::string& spaceLocation,
                                                      std::string_view name,
                                                      std::string_view method,
                                                      Remembered remembered) const {
    return updateRecord(fileIn(spaceLocation), kSpaceFileLinks, *this, decodeProjectConfig,
                        encodeProjectConfig, [&](ProjectConfig& c) {
                            // Tested on the record the update passes in, not on `this`, so an
                            // editor another run saved in the meantime counts. With `keep`, "vim"
                            // in the file stays when "idea" is given, while an entry with an empty
                            // method is filled.
                            if (remembered == Remembered::replace || c.GetOpenMethod(name).empty())
                                c.SetOpenMethod(name, method);
                        });
}

}  // namespace zv::cfg
