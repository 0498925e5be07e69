#pragma once
// The account service's answer to a fight upload (also the reply of `upload_fight`).

#include <cstdint>
#include <string>
#include <type_traits>

#include "json/json_result.h"

namespace korvane::json {
class JsonMemberCursor;
class JsonValue;
struct JsonRecordSpec;
}  // namespace korvane::json

namespace korvane::share {

struct UploadResult {
  std::string url;
  std::string visibility;
  bool duplicate = false;

  friend bool operator==(const UploadResult&, const UploadResult&) = default;
};

enum class UploadResultField : std::uint8_t {
  Url = 0,
  Visibility = 1,
  Duplicate = 2,
  Ignored,
  End
};
// Moves to the next member of the object being read and names its field (End after the
// last); the member's value stays in the cursor for the read that follows.
UploadResultField upload_result_field(json::JsonMemberCursor& members);

const json::JsonRecordSpec& json_record_spec(std::type_identity<UploadResult>);

// The service's parsed reply body.
json::JsonResult<UploadResult> parse_upload_result(const json::JsonValue& value);
// The reply body of `upload_fight`.
std::string upload_result_response(const UploadResult& result);

}  // namespace korvane::share
