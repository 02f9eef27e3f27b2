// The store's crypto on the browser's Web Crypto (crypto_webcrypto.js): PBKDF2-HMAC-SHA256 and
// AES-256-GCM with the same parameters as the desktop's OpenSSL, so the files are the same.
// Web Crypto only answers through promises, so only the ...Then forms exist here.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "engine/store/crypto.h"

namespace {

// One operation on its way: the buffer the browser writes its answer into, and what to do then.
struct Pending {
    eng::crypto::Bytes out;
    std::function<void(bool ok, eng::crypto::Bytes& out)> finish;
};

}  // namespace

extern "C" {
// crypto_webcrypto.js; each copies its inputs at once and calls idolguard_webcrypto_done once.
void idolguard_webcrypto_derive(const std::uint8_t* password, std::size_t passwordSize,
                                const std::uint8_t* salt, std::size_t saltSize,
                                std::uint32_t iterations, std::uint8_t* out, void* pending);
void idolguard_webcrypto_gcm(int encrypt, const std::uint8_t* key, const std::uint8_t* iv,
                             const std::uint8_t* aad, std::size_t aadSize, const std::uint8_t* in,
                             std::size_t inSize, std::uint8_t* out, std::size_t outSize,
                             void* pending);

EMSCRIPTEN_KEEPALIVE void idolguard_webcrypto_done(void* pending, int ok) {
    const std::unique_ptr<Pending> p(static_cast<Pending*>(pending));
    p->finish(ok != 0, p->out);
}
}

namespace eng::crypto {

bool randomBytes(std::span<std::uint8_t> out) {
    // getentropy (the browser's crypto.getRandomValues) gives at most 256 bytes a call.
    for (std::size_t at = 0; at < out.size(); at += 256) {
        const std::size_t n = std::min<std::size_t>(256, out.size() - at);
        if (::getentropy(out.data() + at, n) != 0) return false;
    }
    return true;
}

void deriveKeyThen(std::string_view password, ByteView salt, std::uint32_t iterations, KeyDone done) {
    if (iterations == 0) return done(std::nullopt);
    auto* p = new Pending{Bytes(keySize), [done = std::move(done)](bool ok, Bytes& out) {
                              if (!ok) return done(std::nullopt);
                              Key key{};
                              std::copy(out.begin(), out.end(), key.begin());
                              done(key);
                          }};
    idolguard_webcrypto_derive(reinterpret_cast<const std::uint8_t*>(password.data()), password.size(),
                               salt.data(), salt.size(), iterations, p->out.data(), p);
}

namespace {

void gcm(bool encrypt, const Key& key, ByteView iv, ByteView aad, ByteView in, std::size_t outSize,
         BytesDone done) {
    auto* p = new Pending{Bytes(outSize), [done = std::move(done)](bool ok, Bytes& out) {
                              if (!ok) return done(std::nullopt);
                              done(std::move(out));
                          }};
    idolguard_webcrypto_gcm(encrypt ? 1 : 0, key.data(), iv.data(), aad.data(), aad.size(), in.data(),
                            in.size(), p->out.data(), outSize, p);
}

}  // namespace

void sealThen(const Key& key, ByteView iv, ByteView aad, ByteView plaintext, BytesDone done) {
    if (iv.size() != ivSize) return done(std::nullopt);
    gcm(true, key, iv, aad, plaintext, plaintext.size() + tagSize, std::move(done));
}

void openThen(const Key& key, ByteView iv, ByteView aad, ByteView sealed, BytesDone done) {
    if (iv.size() != ivSize || sealed.size() < tagSize) return done(std::nullopt);
    gcm(false, key, iv, aad, sealed, sealed.size() - tagSize, std::move(done));
}

}  // namespace eng::crypto
