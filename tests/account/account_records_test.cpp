/*
 * Pins the JSON form of the account summary, the device grant and the device link start by running
 * bodies through their parsers and printers. Rows that must parse are printed again and compared
 * byte for byte; rows that must fail are checked for a fragment of the error text. The grant is
 * also turned into a link start, which ties the two records together. Nothing here needs a server,
 * a file or state shared between tests.
 */
#include "account/account_records.h"

#include <gtest/gtest.h>

namespace korvane::account {
namespace {

TEST(AccountSummaryRecord, ReadsAndWritesBackInItsOwnOrder) {
  struct Case {
    std::string body;
    std::string written;
  };
  // The three known members come first in a fixed order, with null, false and an empty list
  // standing in for absent ones. Further members follow sorted by key, so zeta before alpha in the
  // body is written as alpha, zeta. Of a repeated further member the last value stays, and keys
  // match by exact letter case: Supporter is kept as a further member while supporter remains
  // false.
  const std::vector<Case> cases = {
      {"{}", R"({"displayName":null,"supporter":false,"scopes":[]})"},
      {" \n\t{\"displayName\":\"Ålice "
       "한\",\"supporter\":true,\"scopes\":[\"upload\",\"read\"]}\r\n",
       R"({"displayName":"Ålice 한","supporter":true,"scopes":["upload","read"]})"},
      {R"({"zeta":{"b":[1,-2,3.5]},"alpha":"x","scopes":[],"displayName":null})",
       R"({"displayName":null,"supporter":false,"scopes":[],"alpha":"x","zeta":{"b":[1,-2,3.5]}})"},
      {R"({"plan":"a","plan":{"tier":2}})",
       R"({"displayName":null,"supporter":false,"scopes":[],"plan":{"tier":2}})"},
      {R"({"Supporter":true})",
       R"({"displayName":null,"supporter":false,"scopes":[],"Supporter":true})"},
      // Texts that need escapes stay escaped, in the keys of further members too.
      {R"({"displayName":"q\"\u0001\\","scopes":["a\\b","\t"],"k\"ey\n":[{"\u001f":null}]})",
       R"({"displayName":"q\"\u0001\\","supporter":false,"scopes":["a\\b","\t"],)"
       R"("k\"ey\n":[{"\u001f":null}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto summary = deserialize_account_summary(c.body);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(serialize_account_summary(*summary), c.written);
  }
}

TEST(AccountSummaryRecord, UnreadableBodies) {
  struct Case {
    std::string body;
    std::string error_part;
  };
  // Null is accepted for displayName alone; supporter and scopes may be left out but not set to
  // null. A repeated known member is an error even when both values agree, unlike a repeated
  // further member.
  const std::vector<Case> cases = {
      {"", "EOF while parsing"},
      {"   ", "EOF while parsing"},
      {"[]", "invalid type: sequence, expected struct AccountSummary"},
      {"\"x\"", "expected struct AccountSummary"},
      {R"({"supporter":null})", "invalid type: null, expected a boolean"},
      {R"({"scopes":null})", "invalid type: null, expected a sequence"},
      {R"({"scopes":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"displayName":5})", "expected a string"},
      {R"({"scopes":[],"scopes":[]})", "duplicate field `scopes`"},
      {R"({"supporter":true,"supporter":true})", "duplicate field `supporter`"},
      {R"({} x)", "trailing characters"},
      {R"({"a":1)", "EOF while parsing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto summary = deserialize_account_summary(c.body);
    ASSERT_FALSE(summary);
    EXPECT_NE(summary.error().find(c.error_part), std::string::npos) << summary.error();
  }
}

TEST(DeviceGrantRecord, AllSixFieldsAreRequired) {
  // The negative lifetime shows that parsing takes the number as it stands; limits are applied
  // later, when polling starts. The member named more is dropped without an error.
  const std::string full =
      R"({"device_code":"dc","user_code":"AB-CD","expires_in":-5,"interval":5,)"
      R"("verification_uri":"https://a.example/d","verification_uri_complete":"https://a.example/d?c=AB-CD","more":[1]})";
  const auto grant = deserialize_device_grant(full);
  ASSERT_TRUE(grant) << grant.error();
  EXPECT_EQ(*grant, (DeviceGrant{"dc", "AB-CD", -5, 5, "https://a.example/d",
                                 "https://a.example/d?c=AB-CD"}));
  // The link start carries neither device_code nor interval: those serve the poll, not the person
  // typing the code.
  EXPECT_EQ(serialize_device_link_start(device_link_start_from_grant(*grant)),
            R"({"userCode":"AB-CD","verificationUri":"https://a.example/d",)"
            R"("verificationUriComplete":"https://a.example/d?c=AB-CD","expiresIn":-5})");

  struct Case {
    std::string body;
    std::string error_part;
  };
  // A repeated field is reported ahead of missing ones: the row with device_code twice lacks five
  // other fields and still fails as a duplicate.
  const std::vector<Case> cases = {
      {R"({"device_code":"dc","user_code":"u","expires_in":600,"verification_uri":"v","verification_uri_complete":"w"})",
       "missing field `interval`"},
      {R"({"device_code":"dc","user_code":"u","expires_in":600.5,"interval":5,"verification_uri":"v","verification_uri_complete":"w"})",
       "expected i64"},
      {R"({"device_code":"dc","device_code":"dc"})", "duplicate field `device_code`"},
      {R"(["dc","u",600,5,"v"])", "struct DeviceGrant with 6 elements"},
      {"", "EOF while parsing"},
      {"7", "expected struct DeviceGrant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto bad = deserialize_device_grant(c.body);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find(c.error_part), std::string::npos) << bad.error();
  }
  // An array is read by position, in the order of the struct's fields, so the fourth element, 5,
  // becomes the interval. All six elements must be there.
  const auto array = deserialize_device_grant(R"(["dc","u",600,5,"v","w"])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->interval, 5);
}

}  // namespace
}  // namespace korvane::account
