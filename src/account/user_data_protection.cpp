/*
 * Encrypts and authenticates small texts with AES-256-GCM through OpenSSL. protect_user_data and
 * unprotect_user_data fetch the key from the key store and leave the cipher work to seal_with_key
 * and open_with_key, which build and take apart the same byte string by offsets. Sealing creates
 * and saves a key when the store has no usable one; opening never does.
 */
#include "account/user_data_protection.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace korvane::account {
namespace {

constexpr unsigned char kVersion = 1;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* bytes(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

// Wipes the key's bytes when the lookup goes out of scope.
struct WipedKey {
  std::string key;
  ~WipedKey() {
    if (!key.empty()) OPENSSL_cleanse(key.data(), key.size());
  }
};

}  // namespace

std::optional<std::string> seal_with_key(std::string_view key, std::string_view plain,
                                         std::string_view associated) {
  if (key.size() != kKeyBytes) return std::nullopt;
  // The ciphertext is as long as the plain text, as GCM needs no padding: 100 bytes give 1 + 12 +
  // 100 + 16 = 129.
  std::string sealed(1 + kNonceBytes + plain.size() + kTagBytes, '\0');
  sealed[0] = static_cast<char>(kVersion);
  unsigned char* nonce = bytes(sealed) + 1;
  // Written straight into the result, where open_with_key finds it. GCM loses its protection when
  // a nonce repeats under one key.
  if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return std::nullopt;
  Cipher context(EVP_CIPHER_CTX_new());
  int length = 0;
  // The order matters: cipher first, then the nonce length, and only then key and nonce. The
  // update with a null output takes its input as associated data, which the tag covers but the
  // result does not contain.
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce) != 1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(associated),
                        static_cast<int>(associated.size())) != 1) {
    return std::nullopt;
  }
  unsigned char* out = nonce + kNonceBytes;
  if (!plain.empty() && EVP_EncryptUpdate(context.get(), out, &length, bytes(plain),
                                          static_cast<int>(plain.size())) != 1) {
    return std::nullopt;
  }
  // The tag exists only after the final call, so it is fetched last and placed right behind the
  // ciphertext.
  if (EVP_EncryptFinal_ex(context.get(), out + plain.size(), &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + plain.size()) !=
          1) {
    return std::nullopt;
  }
  return sealed;
}

std::optional<std::string> open_with_key(std::string_view key, std::string_view sealed,
                                         std::string_view associated) {
  // The shortest accepted input is 29 bytes, a sealed empty text; this also keeps the subtraction
  // below from wrapping.
  if (key.size() != kKeyBytes || sealed.size() < 1 + kNonceBytes + kTagBytes ||
      static_cast<unsigned char>(sealed[0]) != kVersion) {
    return std::nullopt;
  }
  const unsigned char* nonce = bytes(sealed) + 1;
  const std::size_t cipher_bytes = sealed.size() - 1 - kNonceBytes - kTagBytes;
  const unsigned char* cipher_text = nonce + kNonceBytes;
  std::string tag(sealed.substr(sealed.size() - kTagBytes));
  std::string plain(cipher_bytes, '\0');
  Cipher context(EVP_CIPHER_CTX_new());
  int length = 0;
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce) != 1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(associated),
                        static_cast<int>(associated.size())) != 1) {
    return std::nullopt;
  }
  if (cipher_bytes > 0 && EVP_DecryptUpdate(context.get(), bytes(plain), &length, cipher_text,
                                            static_cast<int>(cipher_bytes)) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  // The tag has to be set before the final call, which compares it. Until that succeeds the
  // decrypted bytes are unverified, so on failure they are wiped, not returned.
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), bytes(plain) + cipher_bytes, &length) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;  // wrong key, associated text or bytes
  }
  return plain;
}

std::optional<std::string> protect_user_data(platform::UserKeyStore& keys, std::string_view plain,
                                             std::string_view associated) {
  platform::UserKeyLookup lookup = keys.load_key();
  WipedKey key{std::move(lookup.key)};
  // An unreachable store may still hold a key. Making a new one here could replace it and leave
  // earlier sealed data unopenable.
  if (lookup.status == platform::UserKeyLookup::Status::Unavailable) return std::nullopt;
  // A stored key of the wrong length counts as missing.
  if (lookup.status == platform::UserKeyLookup::Status::Missing || key.key.size() != kKeyBytes) {
    key.key.assign(kKeyBytes, '\0');
    if (RAND_bytes(bytes(key.key), static_cast<int>(kKeyBytes)) != 1) return std::nullopt;
    // A set result means the save failed. Text sealed under an unsaved key could never be opened
    // again, so nothing is sealed.
    if (keys.save_key(key.key)) return std::nullopt;
  }
  return seal_with_key(key.key, plain, associated);
}

Unprotected unprotect_user_data(platform::UserKeyStore& keys, std::string_view sealed,
                                std::string_view associated) {
  platform::UserKeyLookup lookup = keys.load_key();
  WipedKey key{std::move(lookup.key)};
  Unprotected result;
  switch (lookup.status) {
    case platform::UserKeyLookup::Status::Unavailable:
      result.status = Unprotected::Status::NoKeyring;
      result.error = std::move(lookup.error);
      return result;
    // Keeps the default Unreadable, as no key is left that could open the bytes.
    case platform::UserKeyLookup::Status::Missing:
      return result;
    case platform::UserKeyLookup::Status::Found:
      break;
  }
  if (auto plain = open_with_key(key.key, sealed, associated)) {
    result.status = Unprotected::Status::Opened;
    result.plain = std::move(*plain);
  }
  return result;
}

}  // namespace korvane::account
