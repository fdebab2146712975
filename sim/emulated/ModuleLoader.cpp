/*
 * Loads a PE32 module file into the emulated process and later detaches it. Load reads the image,
 * relocates it only when the requested base differs from its preferred one, registers it with the
 * system library, maps it with its imports filled and its sections protected, prepares its TLS,
 * and then runs the attach notification. Only a successful attach sets attached_, which Unload
 * checks first. Failures come back through the error string, or through the process's failure text
 * when emulated code was running.
 */
#include "sim/emulated/ModuleLoader.h"

#include <algorithm>

namespace emulated {
namespace {

constexpr std::uint32_t kDllProcessDetach = 0;
constexpr std::uint32_t kDllProcessAttach = 1;
// The loop below may read one entry past this count, so that a seventeenth non-zero callback is
// seen and refused.
constexpr std::size_t kMaxTlsCallbacks = 16;
constexpr std::uint32_t kPage = 0x1000;

std::uint32_t SectionProtection(const PeSection& section) {
    return (section.readable ? kRead : 0) | (section.writable ? kWrite : 0) | (section.executable ? kExecute : 0);
}

}  // namespace

bool ModuleLoader::Load(const std::vector<std::uint8_t>& file, const std::string& fileName, std::uint32_t base,
                        std::string* error) {
    fileName_ = fileName;
    if (!ReadPeImage(file, &image_, error)) return false;
    // A module loaded at its preferred base keeps its bytes as they are; a module with no
    // relocations can only load there.
    if (image_.base != base) {
        if (image_.relocations.empty()) {
            *error = "the module has no relocations and cannot be moved from its preferred base";
            return false;
        }
        Relocate(&image_, base);
    }
    system_.SetModule(base, image_.sizeOfImage, fileName);
    if (!Map(error) || !SetUpThreadStorage(error)) return false;
    process_.NameCode(base, image_.sizeOfImage, fileName);
    // A failed Notify leaves its reason in the process, so the reason is taken from there.
    if (!Notify(kDllProcessAttach, 0, "DLL_PROCESS_ATTACH")) {
        *error = process_.Failure();
        return false;
    }
    attached_ = true;
    return true;
}

bool ModuleLoader::Map(std::string* error) {
    // The pages start out writable so the image bytes can be copied in; Protect narrows them
    // afterwards.
    if (!process_.Map(image_.base, image_.sizeOfImage, kRead | kWrite)) {
        *error = "the module's image does not fit the emulated address space at its base";
        return false;
    }
    for (const PeImport& import : image_.imports) {
        // Each import slot in the image bytes gets its resolved 4-byte address before the image is
        // written.
        const std::uint32_t address = system_.Resolve(import);
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&address), 4, image_.bytes.begin() + import.slotRva);
    }
    if (!process_.Write(image_.base, image_.bytes.data(), image_.bytes.size())) {
        *error = "the module's image cannot be written into the emulated process";
        return false;
    }
    // The headers' pages are read-only; each section's pages get its own protection.
    process_.Protect(image_.base, kPage, kRead);
    for (const PeSection& section : image_.sections)
        if (section.size > 0) process_.Protect(image_.base + section.rva, section.size, SectionProtection(section));
    // Failures from Protect collect in the process and are checked once here.
    if (process_.Failed()) {
        *error = process_.Failure();
        return false;
    }
    return true;
}

// The module's TLS block for the one thread, at the module's TLS index 0,
// then the callbacks the directory lists.
bool ModuleLoader::SetUpThreadStorage(std::string* error) {
    const PeTls& tls = image_.tls;
    if (!tls.present) return true;
    const std::uint32_t block = system_.ProcessHeap().Allocate(tls.templateSize + tls.zeroFill);
    if (block == 0) {
        *error = "the module's thread-local storage does not fit the emulated heap";
        return false;
    }
    // The template is copied in and the zeroFill bytes that follow it stay 0.
    std::vector<std::uint8_t> data(tls.templateSize + tls.zeroFill, 0);
    std::copy_n(image_.bytes.begin() + tls.templateRva, tls.templateSize, data.begin());
    process_.Write(block, data.data(), data.size());
    // The block's address goes in the slot for TLS index 0, and the module's index variable is set
    // to 0.
    process_.WriteU32(addresses::kTlsBlocks, block);
    if (tls.indexRva != 0) process_.WriteU32(image_.base + tls.indexRva, 0);
    // With 16 callbacks already listed, size 16 still passes the test. A zero read next returns
    // true; a non-zero entry is pushed, giving size 17, and the check after the loop rejects it.
    for (std::uint32_t at = tls.callbacksRva; at != 0 && tlsCallbacks_.size() <= kMaxTlsCallbacks; at += 4) {
        std::uint32_t callback = 0;
        if (!ImageU32(image_, at, &callback)) {
            *error = "the module's TLS callback table runs past the end of its image";
            return false;
        }
        if (callback == 0) return true;
        // The unsigned subtraction wraps for an address below base, so one comparison rejects both
        // sides of the image.
        if (callback - image_.base >= image_.sizeOfImage) {
            *error = "a TLS callback of the module lies outside its image";
            return false;
        }
        tlsCallbacks_.push_back(callback);
    }
    if (tlsCallbacks_.size() > kMaxTlsCallbacks) {
        *error = "the module lists more than 16 TLS callbacks";
        return false;
    }
    return true;
}

// Attach: the TLS callbacks, then the entry point; detach: the other way round.
bool ModuleLoader::Notify(std::uint32_t reason, std::uint32_t reserved, const char* reasonName) {
    const std::string what = std::string(reasonName) + " of " + fileName_;
    auto callbacks = [&] {
        for (std::uint32_t callback : tlsCallbacks_)
            if (!process_.Call(callback, {image_.base, reason, reserved}, 12, "the TLS callback for " + what)) return false;
        return true;
    };
    auto entry = [&] {
        if (image_.entryRva == 0) return true;
        std::uint32_t result = 0;
        if (!process_.Call(image_.base + image_.entryRva, {image_.base, reason, reserved}, 12, "DllMain for " + what, &result))
            return false;
        // Only attach treats a zero return from DllMain as a refusal.
        if (reason == kDllProcessAttach && result == 0) {
            process_.Fail("DllMain refused " + what);
            return false;
        }
        return true;
    };
    // The && operator stops at the first failed call, so nothing later in the order runs.
    return reason == kDllProcessAttach ? callbacks() && entry() : entry() && callbacks();
}

bool ModuleLoader::Unload(bool processEnds) {
    if (!attached_) return true;
    // attached_ stays true here, so a later Unload(true) still detaches the module.
    if (!processEnds && system_.ModulePinned()) return true;  // it stays until the process ends
    // Cleared before notifying, so a failed detach is not run again: the next Unload returns true
    // at once.
    attached_ = false;
    if (!Notify(kDllProcessDetach, processEnds ? 1 : 0, "DLL_PROCESS_DETACH")) return false;
    // Freed while the process goes on: its pages are gone, and whatever still
    // calls into them stops the run there.
    if (!processEnds) process_.Unmap(image_.base, image_.sizeOfImage);
    return true;
}

}  // namespace emulated
