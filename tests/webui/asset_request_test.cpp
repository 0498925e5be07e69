/*
 * Checks how a request target from a page becomes a file of the compressed bundle, and the two
 * steps beneath that: percent decoding and Brotli decompression. The fixture compresses small
 * bodies, adds streams that are damaged on purpose and builds a bundle from them. Requests then
 * run against it, and each body tells which file answered, so the order of the fallbacks can be
 * read from the result.
 */
#include "webui/asset_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "webui/brotli_fixture.h"
#include "webui/brotli_stream.h"

namespace korvane::webui {
namespace {

using testing::brotli;

// A small bundle in the shape of the real one; the bodies name their own file.
class AssetBundle {
 public:
  // The damaged streams go into every bundle made here, also into one without an index page. All
  // streams are added before the first entry is made from them, because a growing vector may move
  // its strings and an entry may refer to them.
  AssetBundle(std::vector<std::pair<std::string, std::string>> files, bool with_index = true) {
    // The index page is the last fallback; leaving it out is what makes a refusal possible.
    if (with_index) files.emplace_back("/index.html", "<html>index</html>");
    for (auto& [path, body] : files) streams_.push_back({path, brotli(body)});
    streams_.push_back({"/broken.js", "not brotli at all"});
    streams_.push_back({"/broken.js.html", brotli("broken fallback page")});
    // Four bytes are a beginning without an end, so decoding has to notice that the stream stops
    // early.
    streams_.push_back({"/truncated.css", brotli("body { color: red; }").substr(0, 4)});
    for (const auto& [path, stream] : streams_) entries_.push_back({path, stream});
    bundle_ = PageBundle(entries_);
  }
  const PageBundle& bundle() const { return bundle_; }

 private:
  // Declared first and so destroyed last, after the entries and the bundle made from these
  // strings.
  std::vector<std::pair<std::string, std::string>> streams_;
  std::vector<BundleEntry> entries_;
  PageBundle bundle_;
};

// Built on first use and then shared; the tests only read it.
const AssetBundle& shaped_bundle() {
  static const AssetBundle bundle({
      {"/src/js/shellBridge.js", "bridge script"},
      {"/assets/검성.png", "gladiator icon"},
      {"/src/assets/logo.png", "logo"},
      {"/assets/logo.png", "logo"},
      {"/assets/index-DBVUlkaX.css", "style sheet"},
      {"/data/skill_icons.json", "{\"1\":\"a\"}"},
      {"/i18n/dungeons/en.json", "{}"},
      {"/about.html", "about page"},
      {"/guide/index.html", "guide page"},
      {"/bad\xEF\xBF\xBD.png", "found through the replacement character"},
      {"/%ZZ", "a literal percent sign"},
      {"/vendor/lucide.min.js", "icons"},
      {"/notes.txt", "plain text"},
  });
  return bundle;
}

TEST(AssetRequest, AnswersEachPathAsTheBundleHoldsIt) {
  struct Case {
    // The target as a page would request it, with any query, fragment or percent escapes still in
    // it.
    std::string target;
    std::string body;
    std::string content_type;
  };
  const std::vector<Case> cases = {
      {"/", "<html>index</html>", "text/html"},
      {"", "<html>index</html>", "text/html"},
      {"/index.html", "<html>index</html>", "text/html"},
      {"/src/js/shellBridge.js?v=202b2", "bridge script", "text/javascript"},
      {"/src/js/shellBridge.js#top", "bridge script", "text/javascript"},
      {"/assets/index-DBVUlkaX.css", "style sheet", "text/css"},
      {"/data/skill_icons.json", "{\"1\":\"a\"}", "application/json"},
      {"/vendor/lucide.min.js", "icons", "text/javascript"},
      {"/notes.txt", "plain text", "application/octet-stream"},
      // The Korean file name raw, percent-encoded (either case), and with a trailing "/".
      {"/assets/검성.png", "gladiator icon", "image/png"},
      {"/assets/%EA%B2%80%EC%84%B1.png", "gladiator icon", "image/png"},
      {"/assets/%ea%b2%80%ec%84%b1.png", "gladiator icon", "image/png"},
      {"/assets/%EA%B2%80%EC%84%B1.png/", "gladiator icon", "image/png"},
      {"/assets/%EA%B2%80%EC%84%B1.png?x=1", "gladiator icon", "image/png"},
      // Only the brawler's icon is missing under /src/assets/: the page answers, as HTML.
      {"/src/assets/%EA%B6%8C%EC%84%B1.png", "<html>index</html>", "text/html"},
      {"/i18n/dungeons/ja.json", "<html>index</html>", "text/html"},
      // Path + ".html" and path + "/index.html" come before the page.
      {"/about", "about page", "text/html"},
      {"/guide", "guide page", "text/html"},
      {"/guide/", "guide page", "text/html"},
      // Both paths of a pair with the same bytes.
      {"/assets/logo.png", "logo", "image/png"},
      {"/src/assets/logo.png", "logo", "image/png"},
      // A stream that does not decode counts as missing: the next candidate answers.
      {"/broken.js", "broken fallback page", "text/html"},
      {"/truncated.css", "<html>index</html>", "text/html"},
      // Invalid UTF-8 after decoding is read with U+FFFD in its place.
      {"/bad%FF.png", "found through the replacement character", "image/png"},
      // A "%" without two hex digits stays as it is.
      {"/%ZZ", "a literal percent sign", "application/octet-stream"},
      {"/nothing/here", "<html>index</html>", "text/html"},
  };
  // The candidates are the path itself, path + ".html", path + "/index.html" and last
  // "/index.html". "/guide" misses the first two and is answered by "/guide/index.html";
  // "/i18n/dungeons/ja.json" misses three and gets the application page.
  for (const Case& c : cases) {
    auto answer = answer_asset_request(shaped_bundle().bundle(), c.target);
    ASSERT_TRUE(answer.has_value()) << c.target;
    // A fallback also answers 200, so a page cannot tell a missing file by the status, only by the
    // content type or the body.
    EXPECT_EQ(answer->status, 200) << c.target;
    EXPECT_EQ(answer->body, c.body) << c.target;
    // The type follows the file that answered, not the name asked for: "/broken.js" comes back as
    // text/html.
    EXPECT_EQ(answer->content_type, c.content_type) << c.target;
  }
}

TEST(AssetRequest, IsRefusedOnlyWhenNotEvenTheApplicationPageIsThere) {
  const AssetBundle without_index({{"/src/js/core.js", "core"}}, false);
  EXPECT_FALSE(answer_asset_request(without_index.bundle(), "/").has_value());
  EXPECT_FALSE(answer_asset_request(without_index.bundle(), "/missing.png").has_value());
  // A file that exists is still served, so the missing index page matters only when the search
  // gets as far as it.
  auto found = answer_asset_request(without_index.bundle(), "/src/js/core.js");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->body, "core");
}

TEST(PercentDecode, DecodesBytesAndRepairsTheirUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The number of replacement characters is part of the rule. E2 82 is a valid beginning cut short
  // and becomes one; C0 can begin nothing, and ED may not be followed by A0, so there each byte is
  // replaced on its own.
  const std::vector<Case> cases = {
      {"/a%20b", "/a b"},
      {"%2F%2f", "//"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%G1", "%G1"},
      {"%E2%82", "\xEF\xBF\xBD"},                             // a cut-short sequence
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // an overlong "/" is no slash
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"검%EC%84%B1", "검성"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode_lossy(c.in), c.out) << c.in;
}

TEST(BrotliStream, DecodesOnlyOneCompleteStream) {
  // One letter repeated compresses to very little, so the output is far larger than its stream and
  // its size cannot be judged from the input.
  const std::string text(100000, 'k');
  const std::string stream = brotli(text);
  struct Case {
    const char* name;
    std::string stream;
    std::optional<std::string> out;
  };
  // Empty input is no stream and fails, while the stream of an empty text succeeds with an empty
  // string; callers have to keep the two apart.
  const std::vector<Case> cases = {
      {"whole", stream, text},
      {"empty input", "", std::nullopt},
      {"cut short", stream.substr(0, stream.size() - 1), std::nullopt},
      {"bytes after the end", stream + "x", std::nullopt},
      {"garbage", "\xff\xff\xff\xff", std::nullopt},
      {"empty stream", brotli(""), std::string()},
  };
  for (const Case& c : cases) EXPECT_EQ(decompress_brotli(c.stream), c.out) << c.name;
}

}  // namespace
}  // namespace korvane::webui
