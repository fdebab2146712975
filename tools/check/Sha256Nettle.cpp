// SHA-256 through nettle (Debian's nettle-dev).
#include "tools/check/Sha256.h"

#include <nettle/sha2.h>

namespace check {

// Holds only nettle's running context; nothing can fail, so no failure flag is kept.
struct Sha256Hash::State {
    sha256_ctx context;
};

Sha256Hash::Sha256Hash() : state_(std::make_unique<State>()) { sha256_init(&state_->context); }

Sha256Hash::~Sha256Hash() = default;

// nettle's update and digest return nothing, so Add and Finish report success in every case;
// sha256_digest also resets the context for a new hash.
bool Sha256Hash::Add(const std::uint8_t* data, std::size_t size) {
    sha256_update(&state_->context, size, data);
    return true;
}

bool Sha256Hash::Finish(std::uint8_t (&digest)[kDigestSize]) {
    sha256_digest(&state_->context, kDigestSize, digest);
    return true;
}

}  // namespace check
