// The simulated host's log: one JSON object per line, floats as the shortest
// decimal text that reads back as the same single-precision value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/host/SimHost.h"

// Appends the shortest round-trip text of a single-precision value; JSON has
// no text for infinities and NaN, which are written as null.
void AppendFloat(std::string& out, float value);

class FrameLog {
public:
    explicit FrameLog(std::FILE* out) : out_(out) {}

    // Every line is written and flushed as it is made. The first write that
    // fails is kept: Failed() from then on, with the system's reason.
    bool Failed() const { return failure_ != 0; }
    std::string FailureReason() const;

    // What the kit's checks say of the host's executable (real layout).
    struct Binding {
        bool bound;
        std::string refused;  // empty when bound
    };
    void Load(const char* edition, std::int32_t build, bool redirected, const Binding* binding = nullptr);
    void Load(const char* edition, std::int32_t build, bool redirected, const Binding& binding) {
        Load(edition, build, redirected, &binding);
    }
    void Event(const char* name);
    void Event(const char* name, const char* flag, bool value);
    // An event with whole-number fields, in order.
    struct Field {
        const char* name;
        std::int64_t value;
    };
    void Event(const char* name, std::initializer_list<Field> fields);
    void Frame(const SimHost& host);
    // The renderer's start: what the host's start-up routine answered (real
    // layout; null elsewhere) and the icon names the module looked up in its
    // dictionaries while it started, those found and those missing.
    void RendererStart(const std::int64_t* startupResult, const std::vector<SimHost::TextureLookup>& lookups);
    // A file the module looked for, opened or failed to open: kind is
    // "settings", "dictionary" or "file"; path as the log shows it; why, where
    // the host's own file routines could not open the file the module named,
    // the reason (else empty). The same use repeated with no other line
    // between is one line; true when the use made a line of its own.
    bool FileUse(const char* kind, const std::string& path, bool writing, bool opened, const std::string& why = {});

private:
    void Flush();

    std::FILE* out_;
    std::string line_;
    std::string lastFileUse_;  // the last line when it was a file use, else empty
    int failure_ = 0;          // errno of the first failed write
};
