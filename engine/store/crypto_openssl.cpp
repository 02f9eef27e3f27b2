// The store's crypto on libcrypto (desktop builds).
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "engine/store/crypto.h"

namespace eng::crypto {
namespace {

// Derives keys, fills buffers with random bytes, and encrypts and decrypts with AES-256-GCM
// through libcrypto's EVP calls. Each seal or open builds its own cipher context, held by a smart
// pointer so that early returns free it too, and nothing is kept between calls. Both follow the
// order GCM needs: cipher, IV length, key and IV, additional data, text, then the tag. Failures
// come back as nullopt or false without a reason. The ...Then forms run the synchronous ones and
// pass the result to the callback on the caller's stack.
struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// libcrypto takes int lengths.
bool fitsInt(std::size_t n) {
    return n <= static_cast<std::size_t>(INT_MAX);
}

}  // namespace

bool randomBytes(std::span<std::uint8_t> out) {
    if (out.empty()) return true;
    if (!fitsInt(out.size())) return false;
    // RAND_bytes can return 0 or -1 on failure, so only an exact 1 counts as success.
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::optional<Key> deriveKey(std::string_view password, ByteView salt, std::uint32_t iterations) {
    // The count is passed on as an int, so one above INT_MAX would turn negative in the cast.
    if (iterations == 0 || iterations > static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
    if (!fitsInt(password.size()) || !fitsInt(salt.size())) return std::nullopt;
    // Never hand libcrypto a null pointer for an empty input.
    static const char emptyText = 0;
    static const unsigned char emptyBytes = 0;
    const char* pass = password.empty() ? &emptyText : password.data();
    const unsigned char* saltData = salt.empty() ? &emptyBytes : salt.data();
    Key key{};
    // Lengths are passed explicitly, so the password view needs no terminating zero.
    if (PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), saltData,
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(key.size()), key.data()) != 1) {
        return std::nullopt;
    }
    return key;
}

std::optional<Bytes> seal(const Key& key, ByteView iv, ByteView aad, ByteView plaintext) {
    // Checking the sum covers both the text length cast to int below and the size of the output
    // buffer.
    if (iv.size() != ivSize || !fitsInt(aad.size()) || !fitsInt(plaintext.size() + tagSize)) {
        return std::nullopt;
    }
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    int len = 0;
    // The cipher is set first without key or IV, because the IV length has to be in place before
    // the IV is read.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivSize), nullptr) !=
            1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.data()) != 1) {
        return std::nullopt;
    }
    // A null output pointer tells EVP that this input is additional data; it must go in before any
    // text.
    if (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(),
                                          static_cast<int>(aad.size())) != 1) {
        return std::nullopt;
    }
    // One buffer holds both parts: 100 bytes of text make 116, with the tag written at offset 100.
    // Empty text gives just the 16-byte tag.
    Bytes out(plaintext.size() + tagSize);
    int written = 0;
    if (!plaintext.empty()) {
        if (EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(),
                              static_cast<int>(plaintext.size())) != 1) {
            return std::nullopt;
        }
        written = len;
    }
    // GCM is a stream mode: Final produces no bytes, only the tag.
    unsigned char tail[EVP_MAX_BLOCK_LENGTH];
    if (EVP_EncryptFinal_ex(ctx.get(), tail, &len) != 1 || len != 0) return std::nullopt;
    if (static_cast<std::size_t>(written) != plaintext.size()) return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagSize),
                            out.data() + plaintext.size()) != 1) {
        return std::nullopt;
    }
    return out;
}

std::optional<Bytes> open(const Key& key, ByteView iv, ByteView aad, ByteView sealed) {
    // The minimum size is checked before the subtraction below, which would otherwise wrap around.
    // Exactly 16 bytes is accepted and stands for an empty text.
    if (iv.size() != ivSize || sealed.size() < tagSize || !fitsInt(aad.size()) ||
        !fitsInt(sealed.size())) {
        return std::nullopt;
    }
    const std::size_t textSize = sealed.size() - tagSize;
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    int len = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivSize), nullptr) !=
            1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.data()) != 1) {
        return std::nullopt;
    }
    if (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(),
                                          static_cast<int>(aad.size())) != 1) {
        return std::nullopt;
    }
    Bytes out(textSize);
    int written = 0;
    if (textSize > 0) {
        // The bytes written here are not yet authenticated; they stay in the local buffer, which
        // is dropped if a later step fails.
        if (EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data(),
                              static_cast<int>(textSize)) != 1) {
            return std::nullopt;
        }
        written = len;
    }
    // The ctrl takes a non-const pointer; give it a copy rather than casting const away.
    std::array<std::uint8_t, tagSize> tag{};
    std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(textSize), sealed.end(), tag.begin());
    // The expected tag must be set before the Final call that compares it.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize),
                            tag.data()) != 1) {
        return std::nullopt;
    }
    // Final is where the tag is checked: nothing decrypted is trusted before it passes.
    unsigned char tail[EVP_MAX_BLOCK_LENGTH];
    if (EVP_DecryptFinal_ex(ctx.get(), tail, &len) != 1 || len != 0) return std::nullopt;
    if (static_cast<std::size_t>(written) != textSize) return std::nullopt;
    return out;
}

// The views are used up before this returns, so nothing needs copying; an exception thrown by the
// callback reaches the caller.
void deriveKeyThen(std::string_view password, ByteView salt, std::uint32_t iterations, KeyDone done) {
    done(deriveKey(password, salt, iterations));
}

void sealThen(const Key& key, ByteView iv, ByteView aad, ByteView plaintext, BytesDone done) {
    done(seal(key, iv, aad, plaintext));
}

void openThen(const Key& key, ByteView iv, ByteView aad, ByteView sealed, BytesDone done) {
    done(open(key, iv, aad, sealed));
}

}  // namespace eng::crypto
