/*
 * Turns account service replies into records and records into compact JSON, along two paths. The
 * device grant and the sign-in start have fixed shapes, so constant field tables describe them and
 * the generic JSON code finds each table through its json_record_spec overload. The account
 * summary is read member by member, so that members it does not know survive: known keys are
 * decoded on the spot, others are noted as slices of the body and parsed once the whole object has
 * been accepted. Writing puts the known keys first and the kept ones after them.
 */
#include "account/account_records.h"

#include "json/json_cursor.h"
#include "json/json_errors.h"
#include "json/json_record.h"
#include "json/json_value_writer.h"
#include "json/json_writer.h"

namespace korvane::account {

using json::json_field;
using json::JsonFieldNeed;
using json::JsonFieldSpec;
using json::JsonRecordSpec;

const JsonRecordSpec& json_record_spec(std::type_identity<DeviceGrant>) {
  using R = DeviceGrant;
  // The order matters as well as the names: the array form is matched to the fields by position,
  // so moving a row changes which value lands where.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::device_code>("device_code", JsonFieldNeed::Required),
      json_field<&R::user_code>("user_code", JsonFieldNeed::Required),
      json_field<&R::expires_in>("expires_in", JsonFieldNeed::Required),
      json_field<&R::interval>("interval", JsonFieldNeed::Required),
      json_field<&R::verification_uri>("verification_uri", JsonFieldNeed::Required),
      json_field<&R::verification_uri_complete>("verification_uri_complete",
                                                JsonFieldNeed::Required),
  };
  // Holds a reference to kFields. Both are static, so the reference handed out stays valid after
  // the return.
  static constexpr JsonRecordSpec kSpec{"DeviceGrant", kFields};
  return kSpec;
}

const JsonRecordSpec& json_record_spec(std::type_identity<DeviceLinkStart>) {
  using R = DeviceLinkStart;
  // The page's camelCase keys, in the order they are written. The device code and the poll
  // interval have no row here.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::user_code>("userCode", JsonFieldNeed::Required),
      json_field<&R::verification_uri>("verificationUri", JsonFieldNeed::Required),
      json_field<&R::verification_uri_complete>("verificationUriComplete", JsonFieldNeed::Required),
      json_field<&R::expires_in>("expiresIn", JsonFieldNeed::Required),
  };
  static constexpr JsonRecordSpec kSpec{"DeviceLinkStart", kFields};
  return kSpec;
}

namespace {

using json::JsonCursor;
using json::JsonValue;

constexpr std::string_view kSummaryExpected = "struct AccountSummary";

// Reads the value of one member whose key has just been read. False means that the cursor holds
// the error and reading must stop.
bool read_summary_member(JsonCursor& cursor, std::string_view key, const char* key_end,
                         AccountSummary& out, unsigned& seen,
                         std::vector<std::pair<std::string, std::string_view>>& further) {
  // Each known key owns one bit of `seen` (1, 2, 4). A second "scopes" finds bit 4 set and fails
  // at the key's end, before its value is read.
  const auto known = [&](unsigned bit) {
    if ((seen & bit) != 0) return cursor.fail_at(json::duplicate_field_text(key), key_end);
    seen |= bit;
    return true;
  };
  if (key == "displayName") {
    if (!known(1)) return false;
    return json::JsonCodec<std::optional<std::string>>::read_text(cursor, out.display_name);
  }
  if (key == "supporter") {
    if (!known(2)) return false;
    return json::JsonCodec<bool>::read_text(cursor, out.supporter);
  }
  if (key == "scopes") {
    if (!known(4)) return false;
    return json::JsonCodec<std::vector<std::string>>::read_text(cursor, out.scopes);
  }
  std::string name(key);  // the key's view ends with the value's read
  // Steps over blanks first, so that the slice begins at the value's first character.
  cursor.peek();
  const char* start = cursor.position();
  if (!cursor.skip_value()) return false;
  // The slice points into the body and copies nothing, so it must be parsed while the body is
  // still alive.
  further.emplace_back(
      std::move(name),
      std::string_view(start, static_cast<std::size_t>(cursor.position() - start)));
  return true;
}

}  // namespace

json::JsonResult<AccountSummary> deserialize_account_summary(std::string_view body) {
  JsonCursor cursor(body);
  AccountSummary summary;
  if (cursor.peek() != '{') {
    cursor.fail_invalid_type(kSummaryExpected);
    return json::JsonError{cursor.error_text()};
  }
  unsigned seen = 0;
  std::vector<std::pair<std::string, std::string_view>> further;
  const bool read = cursor.read_object([&](std::string_view key, const char* key_end) {
    return read_summary_member(cursor, key, key_end, summary, seen, further);
  });
  // finish() refuses text after the closing brace. No unknown value is built before the whole body
  // has passed.
  if (!read || !cursor.finish()) return json::JsonError{cursor.error_text()};
  // In the order met, so a key given twice keeps its last value.
  for (auto& [key, text] : further) {
    auto value = json::parse_json_value(text);
    if (!value) return json::JsonError{value.error()};
    summary.extra.insert_or_assign(std::move(key), std::move(value).value());
  }
  return summary;
}

// Relies on `extra` holding none of the three known keys; otherwise a key would be written twice.
std::string serialize_account_summary(const AccountSummary& summary) {
  json::JsonWriter writer(json::JsonLayout::Compact);
  writer.open_object();
  json::write_json_member(writer, "displayName", summary.display_name);
  json::write_json_member(writer, "supporter", summary.supporter);
  json::write_json_member(writer, "scopes", summary.scopes);
  for (const auto& [key, value] : summary.extra) {
    writer.key(key);
    json::write_json_value(writer, value);
  }
  writer.close_object();
  return writer.take();
}

std::string serialize_account_summary(const std::optional<AccountSummary>& summary) {
  // The dereferenced value matches the plain overload exactly, so this does not call itself.
  return summary ? serialize_account_summary(*summary) : std::string("null");
}

json::JsonResult<DeviceGrant> deserialize_device_grant(std::string_view body) {
  return json::read_json_text<DeviceGrant>(body);
}

// Leaves the device code, which the token requests need, out of the page's record. The values are
// matched by position and three neighbours are strings, so a swap would still compile.
DeviceLinkStart device_link_start_from_grant(const DeviceGrant& grant) {
  return {grant.user_code, grant.verification_uri, grant.verification_uri_complete,
          grant.expires_in};
}

std::string serialize_device_link_start(const DeviceLinkStart& start) {
  return json::write_json(start, json::JsonLayout::Compact);
}

}  // namespace korvane::account
