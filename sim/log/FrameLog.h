// The simulated host's log: one JSON object per line, floats as the shortest
// decimal text that reads back as the same single-precision value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "sim/host/SimHost.h"

// Appends the shortest round-trip text of a single-precision value; JSON has
// no text for infinities and NaN, which are written as null.
void AppendFloat(std::string& out, float value);

class FrameLog {
public:
    explicit FrameLog(std::FILE* out) : out_(out) {}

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

private:
    void Flush();

    std::FILE* out_;
    std::string line_;
};
