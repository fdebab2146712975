// Runs settings-file operations through the platform layer and prints every
// answer, one line per command. Built twice: against the Linux stand-ins and,
// for Windows, against the system's own profile and file calls, so that the
// differential tests can run the same commands through both and compare the
// answers and the files left behind.
//
//   radio-slider-profile-probe FOLDER COMMANDS [FOLDER COMMANDS]...
//
// Each FOLDER and COMMANDS pair runs from the built-in settings record, and
// its answers end with a line holding only "=", which no answer is: a test
// runs many pairs in one start, as many starts would run them.
//
// FOLDER is where the files live (a Windows path under wine). COMMANDS holds
// one command a line, fields separated by tabs; inside fields a backslash
// starts an escape: t, r, n, a second backslash, or x and two hex digits.
// FILE fields are names inside FOLDER, joined to it with a backslash; an
// empty FILE names FOLDER itself. Answers use the same escapes.
//
//   read SECTION KEY FALLBACK FILE   Platform::ReadProfileInt
//   write SECTION KEY TEXT FILE      Platform::WriteProfileText
//   attributes FILE                  missing, folder or file
//   save FILE                        the settings record written with its comments and header
//   load FILE                        the settings record read back (the result, then the 13 fields)
//   reset                            the settings record back to its built-in values
//   rewrite FILE HEADER              the rewrite pass with that header
//   lines FILE SIZE                  every piece a text-mode read gives with a buffer of SIZE
//   text FILE TEXT                   a text-mode write of TEXT
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/SliderSettings.h"

namespace {

std::string Unescape(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const char next = field[++i];
        if (next == 't') text += '\t';
        else if (next == 'r') text += '\r';
        else if (next == 'n') text += '\n';
        else if (next == 'x' && i + 2 < field.size()) {
            text += static_cast<char>(std::strtol(field.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else text += next;
    }
    return text;
}

std::string Escape(const char* text) {
    std::string escaped;
    for (const char* c = text; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (*c == '\\') escaped += "\\\\";
        else if (*c == '\t') escaped += "\\t";
        else if (*c == '\r') escaped += "\\r";
        else if (*c == '\n') escaped += "\\n";
        else if (byte < 0x20 || byte >= 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            escaped += hex;
        } else escaped += *c;
    }
    return escaped;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

struct Probe {
    std::string folder;

    std::string File(const std::string& name) const { return name.empty() ? folder : folder + "\\" + name; }

    std::string Run(const std::vector<std::string>& f) const {
        const std::string& op = f[0];
        const auto has = [&](std::size_t n) { return f.size() == n + 1; };
        if (op == "read" && has(4)) {
            const std::int32_t fallback = static_cast<std::int32_t>(std::strtol(f[3].c_str(), nullptr, 10));
            return std::to_string(Platform::ReadProfileInt(f[1].c_str(), f[2].c_str(), fallback, File(f[4]).c_str()));
        }
        if (op == "write" && has(4))
            return Platform::WriteProfileText(f[1].c_str(), f[2].c_str(), f[3].c_str(), File(f[4]).c_str()) ? "ok" : "failed";
        if (op == "attributes" && has(1)) {
            const std::uint32_t bits = Platform::FileAttributes(File(f[1]).c_str());
            if (bits == Platform::kInvalidFileAttributes) return "missing";
            return (bits & Platform::kFolderAttribute) != 0 ? "folder" : "file";
        }
        if (op == "save" && has(1)) {
            theSettings.SaveTo(File(f[1]).c_str());
            return "saved";
        }
        if (op == "load" && has(1)) {
            std::string answer = theSettings.LoadFrom(File(f[1]).c_str()) ? "true" : "false";
            const SliderSettings& s = theSettings;
            for (const std::int32_t value :
                 {s.ReloadKey, s.ColorType, s.IconGap, s.IconSizeMultiplier, s.Alpha1stNonActive, s.Alpha2ndNonActive,
                  s.RadioSliderTimeout, s.RadioSliderAnimSpeed, s.OnlyPlayScrollOnPress, s.DisableScrollAnim,
                  s.CenterIconOnly, s.EnableBicycleRadioIcon, s.DisableIconDisplayWhileEntering})
                answer += " " + std::to_string(value);
            return answer;
        }
        if (op == "reset" && has(0)) {
            theSettings = SliderSettings{};
            return "reset";
        }
        if (op == "rewrite" && has(2)) {
            IniFile(File(f[1]).c_str()).RewriteWithHeader(f[2].c_str());
            return "rewritten";
        }
        if (op == "lines" && has(2)) {
            Platform::TextFile* file = Platform::OpenTextFile(File(f[1]).c_str(), false);
            if (file == nullptr) return "unopened";
            const int size = static_cast<int>(std::strtol(f[2].c_str(), nullptr, 10));
            std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 1));
            std::string answer;
            while (const char* piece = Platform::ReadTextLine(file, buffer.data(), size)) answer += "[" + Escape(piece) + "]";
            Platform::CloseTextFile(file);
            return answer;
        }
        if (op == "text" && has(2)) {
            Platform::TextFile* file = Platform::OpenTextFile(File(f[1]).c_str(), true);
            if (file == nullptr) return "unopened";
            const bool written = Platform::WriteText(file, f[2].c_str());
            Platform::CloseTextFile(file);
            return written ? "ok" : "failed";
        }
        return "bad command";
    }
};

// Runs one pair's commands; false where COMMANDS cannot be read.
bool RunPair(const char* folder, const char* commandsFile) {
    std::FILE* commands = std::fopen(commandsFile, "rb");
    if (commands == nullptr) {
        std::fprintf(stderr, "radio-slider-profile-probe: cannot read %s\n", commandsFile);
        return false;
    }
    theSettings = SliderSettings{};
    const Probe probe{folder};
    std::string line;
    for (int c = std::fgetc(commands);; c = std::fgetc(commands)) {
        if (c != EOF && c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty()) std::printf("%s\n", Escape(probe.Run(Fields(line)).c_str()).c_str());
        line.clear();
        if (c == EOF) break;
    }
    std::fclose(commands);
    std::printf("=\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: radio-slider-profile-probe FOLDER COMMANDS [FOLDER COMMANDS]...\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2)
        if (!RunPair(argv[i], argv[i + 1])) return 2;
    return 0;
}
