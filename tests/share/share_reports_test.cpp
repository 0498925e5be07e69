/*
 * Pins the exact JSON text of the preview and dev-log replies, which are compact, and of the slice
 * envelope, which is indented. Whole strings are compared, so key names, key order and number
 * formats cannot change unnoticed. The last two tests belong together: the envelope leaves out a
 * participant's missing account and server, while the single-field writers put null for them.
 */
#include "share/share_reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json_writer.h"
#include "share/slice_envelope.h"

namespace korvane::share {
namespace {

TEST(ShareReportsJson, ReplyBodies) {
  // The counters run from 1 to 8 so that two swapped fields show up in the text. The last is the
  // largest unsigned 64-bit value and must come out digit for digit, which a detour through a
  // double or a signed integer would spoil.
  SharePreviewReport report{"/tmp/out",
                            "/tmp/out/f.kvrx",
                            "/tmp/out/f.upload.json",
                            1,
                            2,
                            3,
                            4,
                            5,
                            6,
                            7,
                            8,
                            18446744073709551615u,
                            {"journal", "packets_20240101_000000.txt"}};
  EXPECT_EQ(share_preview_response(report),
            R"({"outDir":"/tmp/out","slicePath":"/tmp/out/f.kvrx",)"
            R"("envelopePath":"/tmp/out/f.upload.json","sliceBytes":1,"sliceCompressedBytes":2,)"
            R"("envelopeBytes":3,"packetsSeen":4,"packetsKept":5,"bytesSeen":6,"bytesKept":7,)"
            R"("namesBlinded":8,"participants":18446744073709551615,)"
            R"("sources":["journal","packets_20240101_000000.txt"]})");
  EXPECT_EQ(dev_logs_response({"AB12", 4}), R"({"code":"AB12","files":4})");
}

TEST(SliceEnvelopeJson, PrettyWithOptionalKeysLeftOut) {
  // The total damage of 5,000,000,000 does not fit in 32 bits. The second participant has neither
  // account nor server, and its dps is infinite.
  const SliceEnvelope envelope{
      "2.0.44",
      "p1",
      1700000000000,
      65000,
      2400001,
      300,
      false,
      5000000000,
      500000,
      {
          {0, 11, true, "ab01", 1001, 4000, 61.5},
          {1, 0, false, std::nullopt, std::nullopt, 0, std::numeric_limits<double>::infinity()},
      },
      {"a1"},
      {true, "00ff", 1234},
  };
  // JSON has no infinity, so that dps becomes null while its key stays; the accountRef and
  // serverId keys of the same participant vanish altogether.
  EXPECT_EQ(to_pretty_json(envelope),
            "{\n"
            "  \"appVersion\": \"2.0.44\",\n"
            "  \"parserVersion\": \"p1\",\n"
            "  \"clientStartMs\": 1700000000000,\n"
            "  \"durationMs\": 65000,\n"
            "  \"mobCode\": 2400001,\n"
            "  \"dungeonId\": 300,\n"
            "  \"isTrain\": false,\n"
            "  \"totalDamage\": 5000000000,\n"
            "  \"bossMaxHp\": 500000,\n"
            "  \"participants\": [\n"
            "    {\n"
            "      \"slot\": 0,\n"
            "      \"jobId\": 11,\n"
            "      \"isUploader\": true,\n"
            "      \"accountRef\": \"ab01\",\n"
            "      \"serverId\": 1001,\n"
            "      \"damage\": 4000,\n"
            "      \"dps\": 61.5\n"
            "    },\n"
            "    {\n"
            "      \"slot\": 1,\n"
            "      \"jobId\": 0,\n"
            "      \"isUploader\": false,\n"
            "      \"damage\": 0,\n"
            "      \"dps\": null\n"
            "    }\n"
            "  ],\n"
            "  \"anchors\": [\n"
            "    \"a1\"\n"
            "  ],\n"
            "  \"evidence\": {\n"
            "    \"present\": true,\n"
            "    \"sha256\": \"00ff\",\n"
            "    \"bytes\": 1234\n"
            "  }\n"
            "}");
}

TEST(SliceEnvelopeJson, OneKeyWritersWriteNullForAbsentValues) {
  json::JsonWriter writer(json::JsonLayout::Compact);
  // The field writers put out a key with its value, so they need an open object around them.
  writer.open_object();
  serialize_field_account_ref(writer, std::nullopt);
  serialize_field_server_id_opt(writer, std::nullopt);
  // NaN has no JSON form either and is written as null, like infinity.
  serialize_field_dps(writer, std::nan(""));
  // Default evidence and an empty participant list still give a full object and an empty array,
  // not null.
  serialize_field_evidence(writer, {});
  serialize_field_participants(writer, {});
  writer.close_object();
  EXPECT_EQ(writer.take(),
            R"({"accountRef":null,"serverId":null,"dps":null,)"
            R"("evidence":{"present":false,"sha256":"","bytes":0},"participants":[]})");
}

}  // namespace
}  // namespace korvane::share
