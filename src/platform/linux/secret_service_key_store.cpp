// The key lives in the default collection of the user's keyring as one item of our own
// schema. Every call opens its own Secret Service session and keeps nothing afterwards.
#include <libsecret/secret.h>

#include <cctype>
#include <string>

#include "platform/user_key_store.h"

namespace korvane::platform {
namespace {

// The schema is static because callers get a pointer to it. With SECRET_SCHEMA_NONE its name takes
// part in the match along with the attributes, so changing the name or the purpose makes keys
// saved earlier impossible to find.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.korvane.dps-meter.UserDataKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

constexpr const char* kPurpose = "user-data-protection";
constexpr const char* kLabel = "Korvane DPS Meter data protection key";

// Copies the message before the error is freed, and leaves the caller's pointer null. A null error
// is accepted and gives the fallback text.
std::string take_error(GError*& error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

// The key is raw bytes and may hold zeros or invalid UTF-8, while the keyring item is stored as
// text; hex carries every byte value at twice the length.
std::string to_hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Where char is signed, byte 0xA7 is -89 and would index before the table; as unsigned it
    // gives 10 and 7, "a7".
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

// The inverse of to_hex, also taking upper-case digits. An odd length or a foreign character
// rejects the whole text; empty text gives an empty string, not nullopt.
std::optional<std::string> from_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "a7" gives 10 * 16 + 7 = 167, the byte 0xA7 again.
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

// The session bus connection is shared by the whole process; losing it (the desktop
// session ending) must not end the program, which GLib would do by default.
bool keep_process_on_bus_loss(std::string& error_text) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    error_text = take_error(error, "the session bus cannot be reached");
    return false;
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_object_unref(bus);
  return true;
}

// Sets up the bus connection first, then opens the service together with its transfer session, so
// failures of either show here. On null, error_text is filled; otherwise the caller owns the
// reference and must release it.
SecretService* open_service(std::string& error_text) {
  if (!keep_process_on_bus_loss(error_text)) return nullptr;
  GError* error = nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) error_text = take_error(error, "the Secret Service cannot be opened");
  return service;
}

class SecretServiceKeyStore final : public UserKeyStore {
 public:
  // Tells three outcomes apart: Unavailable carries an error text, Missing means that no usable
  // key is stored, and Found carries the decoded bytes.
  UserKeyLookup load_key() override {
    UserKeyLookup lookup;
    SecretService* service = open_service(lookup.error);
    if (service == nullptr) {
      lookup.status = UserKeyLookup::Status::Unavailable;
      return lookup;
    }
    GHashTable* attributes = secret_attributes_build(key_schema(), "purpose", kPurpose, nullptr);
    GError* error = nullptr;
    SecretValue* value =
        secret_service_lookup_sync(service, key_schema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    if (value == nullptr) {
      // The lookup returns null both for a failure and for no match; only the error differs.
      // Reporting a failure as Missing would hide a key that may well exist.
      if (error != nullptr) {
        lookup.status = UserKeyLookup::Status::Unavailable;
        lookup.error = take_error(error, "the keyring did not answer");
      } else {
        lookup.status = UserKeyLookup::Status::Missing;
      }
      return lookup;
    }
    gsize length = 0;
    const gchar* text = secret_value_get(value, &length);
    // The text belongs to the secret value, so it is decoded into a string of its own before the
    // value is released.
    auto key = from_hex(std::string_view(text, length));
    secret_value_unref(value);
    if (!key) {
      lookup.status = UserKeyLookup::Status::Missing;  // unusable: as if there were none
      return lookup;
    }
    lookup.status = UserKeyLookup::Status::Found;
    lookup.key = std::move(*key);
    return lookup;
  }

  // Returns nullopt on success and the error text on failure, the reverse of what an optional
  // often suggests. Storing under the same attributes in the default collection updates the
  // existing item, so repeated saves do not pile up keys.
  std::optional<std::string> save_key(const std::string& key) override {
    std::string error_text;
    SecretService* service = open_service(error_text);
    if (service == nullptr) return error_text;
    const std::string hex = to_hex(key);
    SecretValue* value =
        secret_value_new(hex.c_str(), static_cast<gssize>(hex.size()), "text/plain");
    GHashTable* attributes = secret_attributes_build(key_schema(), "purpose", kPurpose, nullptr);
    GError* error = nullptr;
    const gboolean stored =
        secret_service_store_sync(service, key_schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                  kLabel, value, nullptr, &error);
    // Released before the result is looked at, so the success and failure paths both free
    // everything.
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    g_object_unref(service);
    if (!stored) return take_error(error, "the keyring refused the key");
    return std::nullopt;
  }
};

}  // namespace

std::shared_ptr<UserKeyStore> secret_service_key_store() {
  return std::make_shared<SecretServiceKeyStore>();
}

}  // namespace korvane::platform
