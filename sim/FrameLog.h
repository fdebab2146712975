// The simulated host's log: one JSON object per line, floats as the shortest
// decimal text that reads back as the same single-precision value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "sim/SimHost.h"

// Appends the shortest round-trip text of a single-precision value; JSON has
// no text for infinities and NaN, which are written as null.
void AppendFloat(std::string& out, float value);

class FrameLog {
public:
    explicit FrameLog(std::FILE* out) : out_(out) {}

    void Load(const char* edition, std::int32_t build, bool redirected);
    void Event(const char* name);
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
