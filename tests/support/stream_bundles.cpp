/*
 * Builds payloads in which stream bundles follow misleading plain bytes, compress very well,
 * declare a large size or come in numbers. Each case lists the entity and HP pairs that must turn
 * up once its bundles have been opened.
 */
#include "support/stream_bundles.h"

#include "decode/record_builders.h"

namespace korvane::testing {

std::vector<StreamBundleCase> stream_bundle_cases(std::uint32_t first_entity) {
  const std::uint32_t e = first_entity;
  // About 3 KB that compress to about 1.6 KB, as game data does.
  const auto ordinary = [](std::uint32_t entity, std::uint32_t hp) {
    // The random bytes hardly shrink and the zeros nearly vanish, which gives that ratio.
    return stream_bundle(concat({max_hp_frame(entity, hp), frame(0x1234, random_bytes(1500, 7)),
                                 frame(0x1234, zeros(1400))}));
  };
  // A plain frame of 123 bytes: a byte, an int32 -1 and a zero, behind one-byte length 70.
  const Bytes minus_one = frame(0x1234, concat({hex("01 02 03 70 FF FF FF FF 00 00"), zeros(110)}));
  // As a little-endian int32, FE FF FF FF is -2, so this frame differs from the one above in a
  // single byte and serves as its counterpart without a -1.
  const Bytes minus_one_fe =
      frame(0x1234, concat({hex("01 02 03 70 FE FF FF FF 00 00"), zeros(110)}));
  // The same behind two-byte lengths, 81 01 and 90 01.
  const Bytes minus_ones = frame(
      0x1234, concat({hex("81 01 FF FF FF FF 00 00 09 90 01 FF FF FF FF 00 00"), zeros(600)}));

  // Each bundle gets an entity of its own, so the cases can share one store: the single ones use e
  // to e+4 and the last case e+5 to e+44.
  std::vector<StreamBundleCase> cases;
  cases.push_back({"an int32 -1 in a plain frame before an ordinary bundle",
                   concat({minus_one, ordinary(e, 123'000)}),
                   {{e, 123'000}}});
  cases.push_back({"the same with FE in place of the first FF",
                   concat({minus_one_fe, ordinary(e + 1, 124'000)}),
                   {{e + 1, 124'000}}});
  cases.push_back({"int32 -1 behind two-byte lengths before an ordinary bundle",
                   concat({minus_ones, minus_ones, ordinary(e + 2, 125'000)}),
                   {{e + 2, 125'000}}});
  // A mostly zero table: about 200 bytes that declare about 40 KB.
  cases.push_back(
      {"a 200-byte bundle declaring 40 KB, alone",
       stream_bundle(concat({max_hp_frame(e + 3, 126'000), frame(0x1234, zeros(40'000))})),
       {{e + 3, 126'000}}});
  const Bytes last = max_hp_frame(e + 4, 127'000);
  // The padding makes the content exactly 1 000 000 bytes with the record at its very end, so a
  // decoder that stops early does not find it.
  const Bytes largest = concat({zeros(1'000'000 - last.size()), last});
  cases.push_back({"a bundle declaring 1 000 000 bytes of mostly zeros",
                   stream_bundle(largest),
                   {{e + 4, 127'000}}});
  StreamBundleCase forty{"40 bundles in one payload", {}, {}};
  // HP runs from 200000 to 200039 along with the entity, so a bundle that was skipped can be told
  // from its neighbours.
  for (std::uint32_t k = 0; k < 40; ++k) {
    const std::uint32_t entity = e + 5 + k;
    const auto hp = static_cast<std::int32_t>(200'000 + k);
    forty.payload = concat(
        {forty.payload, stream_bundle(concat({max_hp_frame(entity, static_cast<std::uint32_t>(hp)),
                                              zeros(3'000)}))});
    forty.max_hp.emplace_back(entity, hp);
  }
  cases.push_back(std::move(forty));
  return cases;
}

}  // namespace korvane::testing
