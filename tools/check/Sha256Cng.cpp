// SHA-256 through Windows' own cryptography (CNG, bcrypt.dll), so that the
// shipped check needs no library beside it.
#include "tools/check/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

namespace check {

struct Sha256Hash::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool failed = false;
};

Sha256Hash::Sha256Hash() : state_(std::make_unique<State>()) {
    // The hash object's memory is CNG's own (no buffer given).
    state_->failed = !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM,
                                                                 nullptr, 0)) ||
                     !BCRYPT_SUCCESS(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256Hash::~Sha256Hash() {
    if (state_->hash) BCryptDestroyHash(state_->hash);
    if (state_->algorithm) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

bool Sha256Hash::Add(const std::uint8_t* data, std::size_t size) {
    // Pieces CNG's ULONG length can hold.
    while (!state_->failed && size > 0) {
        const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        state_->failed = !BCRYPT_SUCCESS(BCryptHashData(state_->hash, const_cast<PUCHAR>(data), piece, 0));
        data += piece;
        size -= piece;
    }
    return !state_->failed;
}

bool Sha256Hash::Finish(std::uint8_t (&digest)[kDigestSize]) {
    if (!state_->failed)
        state_->failed = !BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, digest, kDigestSize, 0));
    return !state_->failed;
}

}  // namespace check
