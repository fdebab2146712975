/*
 * Builds each log line in line_ as a JSON object by hand and has Flush add the newline, write it
 * to out_ and flush it. Every writer below appends its whole object and then calls Flush, so a
 * line is never left half built. Flush clears lastFileUse_ on every line, and FileUse then
 * restores it after its own Flush, so only a file use repeated with no other line between is
 * dropped. After the first failed write, lines are still built and cleared but no longer written.
 */
#include "sim/log/FrameLog.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

void AppendFloat(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

namespace {

void AppendInt(std::string& out, std::int64_t value) {
    // 24 bytes hold the longest int64 text, "-9223372036854775808", which has 20 characters.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// A JSON string; names come from user files, so quotes, backslashes and
// control bytes are escaped.
void AppendString(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

}  // namespace

void FrameLog::Flush() {
    line_ += '\n';
    // Once failure_ is set, nothing more is written, but line_ is still cleared below so the next
    // line starts empty.
    if (failure_ == 0) {
        // errno is reset first so that a stale value is not kept; when the library leaves it at 0,
        // EIO stands in as the reason.
        errno = 0;
        if (std::fwrite(line_.data(), 1, line_.size(), out_) != line_.size() || std::fflush(out_) != 0)
            failure_ = errno != 0 ? errno : EIO;
    }
    // Clearing this on every line means any other line between two identical file uses lets the
    // second one be written.
    lastFileUse_.clear();
    line_.clear();
}

// Empty while no write has failed.
std::string FrameLog::FailureReason() const { return failure_ != 0 ? std::strerror(failure_) : std::string(); }

void FrameLog::RendererStart(const std::int64_t* startupResult, const std::vector<SimHost::TextureLookup>& lookups) {
    line_ += "{\"event\":\"renderer-start\"";
    if (startupResult != nullptr) {
        line_ += ",\"startupResult\":";
        AppendInt(line_, *startupResult);
    }
    // Two passes over the same lookups, first found and then missing, each in first-seen order:
    // lookups a (found), b (missing), a (found) give iconsFound ["a"] and iconsMissing ["b"].
    for (const bool found : {true, false}) {
        line_ += found ? ",\"iconsFound\":[" : ",\"iconsMissing\":[";
        bool first = true;
        for (std::size_t i = 0; i < lookups.size(); ++i) {
            if (lookups[i].found != found) continue;
            bool seen = false;  // a name looked up twice is listed once
            for (std::size_t j = 0; j < i && !seen; ++j) seen = lookups[j].name == lookups[i].name;
            if (seen) continue;
            if (!first) line_ += ',';
            first = false;
            AppendString(line_, lookups[i].name);
        }
        line_ += ']';
    }
    line_ += '}';
    Flush();
}

bool FrameLog::FileUse(const char* kind, const std::string& path, bool writing, bool opened, const std::string& why) {
    line_ += "{\"event\":\"";
    line_ += kind;
    line_ += "\",\"path\":";
    AppendString(line_, path);
    line_ += ",\"writing\":";
    line_ += writing ? "true" : "false";
    line_ += ",\"opened\":";
    line_ += opened ? "true" : "false";
    if (!why.empty()) {
        line_ += ",\"why\":";
        AppendString(line_, why);
    }
    line_ += '}';
    // The whole built object (kind, path, flags and why) is compared, so the same path with a
    // different flag still makes a line.
    if (line_ == lastFileUse_) {
        line_.clear();
        return false;
    }
    // The line is copied before Flush clears both line_ and lastFileUse_; it is set back
    // afterwards, so this use becomes the one the next call compares against.
    const std::string use = line_;
    Flush();
    lastFileUse_ = use;
    return true;
}

void FrameLog::Load(const char* edition, std::int32_t build, bool redirected, const Binding* binding) {
    line_ += "{\"event\":\"load\",\"edition\":\"";
    line_ += edition;
    line_ += "\",\"build\":";
    AppendInt(line_, build);
    line_ += ",\"redirected\":";
    line_ += redirected ? "true" : "false";
    if (binding != nullptr) {
        line_ += ",\"bound\":";
        line_ += binding->bound ? "true" : "false";
        line_ += ",\"refused\":";
        // refused is null when bound, else the reason text.
        if (binding->bound) line_ += "null";
        else AppendString(line_, binding->refused);
    }
    line_ += '}';
    Flush();
}

void FrameLog::Event(const char* name, const char* flag, bool value) {
    line_ += "{\"event\":\"";
    line_ += name;
    line_ += "\",\"";
    line_ += flag;
    line_ += "\":";
    line_ += value ? "true" : "false";
    line_ += '}';
    Flush();
}

void FrameLog::Event(const char* name) {
    line_ += "{\"event\":\"";
    line_ += name;
    line_ += "\"}";
    Flush();
}

void FrameLog::Event(const char* name, std::initializer_list<Field> fields) {
    line_ += "{\"event\":\"";
    line_ += name;
    line_ += '"';
    for (const Field& field : fields) {
        line_ += ",\"";
        line_ += field.name;
        line_ += "\":";
        AppendInt(line_, field.value);
    }
    line_ += '}';
    Flush();
}

void FrameLog::Frame(const SimHost& host) {
    const SimFrame& frame = host.LastFrame();
    line_ += "{\"frame\":";
    AppendInt(line_, static_cast<std::int64_t>(frame.number));
    line_ += ",\"clock\":";
    AppendInt(line_, frame.clock);
    line_ += ",\"hostStationName\":";
    line_ += frame.hostStationName ? "true" : "false";

    line_ += ",\"states\":[";
    for (std::size_t i = 0; i < frame.states.size(); ++i) {
        if (i != 0) line_ += ',';
        line_ += '[';
        AppendInt(line_, frame.states[i][0]);
        line_ += ',';
        AppendInt(line_, frame.states[i][1]);
        line_ += ']';
    }

    line_ += "],\"draws\":[";
    for (std::size_t i = 0; i < frame.draws.size(); ++i) {
        const SimDraw& draw = frame.draws[i];
        if (i != 0) line_ += ',';
        line_ += "{\"texture\":";
        // A draw with no texture shows null, and a pointer that TextureAt does not know shows "?".
        if (draw.texture == nullptr) {
            line_ += "null";
        } else {
            const txd::Texture* texture = host.TextureAt(draw.texture);
            AppendString(line_, texture != nullptr ? texture->name : std::string("?"));
        }
        line_ += ",\"rect\":[";
        for (int k = 0; k < 4; ++k) {
            if (k != 0) line_ += ',';
            AppendFloat(line_, draw.rect[k]);
        }
        line_ += "],\"rgba\":[";
        for (int k = 0; k < 4; ++k) {
            if (k != 0) line_ += ',';
            AppendInt(line_, draw.rgba[k]);
        }
        line_ += "]}";
    }

    line_ += "],\"commands\":[";
    for (std::size_t i = 0; i < frame.commands.size(); ++i) {
        if (i != 0) line_ += ',';
        line_ += "{\"op\":\"";
        line_ += frame.commands[i].op;
        line_ += "\",\"value\":";
        AppendInt(line_, frame.commands[i].value);
        line_ += '}';
    }

    line_ += "],\"host\":{\"station\":";
    // The vehicle's station byte is shown only outside the SA edition and while a vehicle is in
    // use; otherwise it is null.
    if (host.Edition() != Edition::SA && host.HasVehicle()) AppendInt(line_, host.VehicleStationByte());
    else line_ += "null";
    line_ += ",\"radioOutput\":";
    AppendInt(line_, host.RadioOutput());
    line_ += ",\"tunerFlag\":";
    AppendInt(line_, host.TunerFlag());
    line_ += ",\"tunerTime\":";
    AppendInt(line_, host.TunerTime());
    line_ += "}}";
    Flush();
}
