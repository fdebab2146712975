// The game process's own memory as the host's side reaches it: a host
// routine's caller (the thunk's arguments, memory probed before it is read or
// written, so that a bad pointer of the module stops the run instead of
// faulting the host) and the image, whose data part the host's values lie in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/real/CallerMemory.h"

namespace game32 {

// The module's caller side of a thunk: its stack arguments, and the first
// failure of the run in *failure.
class NativeCaller final : public real::CallerMemory {
public:
    NativeCaller(const std::uint32_t* arguments, std::string* failure) : arguments_(arguments), failure_(failure) {}
    std::uint32_t Argument(int index) const override { return arguments_[index]; }
    bool Read(std::uint32_t address, void* out, std::size_t size) const override;
    bool Write(std::uint32_t address, const void* data, std::size_t size) override;
    bool ReadText(std::uint32_t address, std::size_t limit, std::string* text) const override;
    bool ProtectionAt(std::uint32_t address, std::uint32_t* protection) const override;
    void Fail(const std::string& reason) override {
        if (failure_->empty()) *failure_ = reason;
    }
    bool Failed() const override { return !failure_->empty(); }

private:
    const std::uint32_t* arguments_;
    std::string* failure_;
};

// The image's data part, which is the process's own and always writable.
class NativeImage final : public real::ImageMemory {
public:
    bool Read(std::uint32_t address, void* out, std::size_t size) const override;
    bool Write(std::uint32_t address, const void* data, std::size_t size) override;
};

}  // namespace game32
