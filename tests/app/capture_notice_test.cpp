/*
 * Checks how the reason for missing capture is chosen and then turned into a log line, a message
 * and, for a missing permission, a command to paste.
 */
#include "app/capture_notice.h"

#include <gtest/gtest.h>

namespace korvane::app {
namespace {

// With both missing (false, false) the library is named, since the permission alone would not help
// without it.
TEST(CaptureNotice, TheCauseIsTheLibraryFirstThenThePermission) {
  EXPECT_EQ(capture_block(false, false), CaptureBlock::Library);
  EXPECT_EQ(capture_block(false, true), CaptureBlock::Library);
  EXPECT_EQ(capture_block(true, false), CaptureBlock::Permission);
  EXPECT_EQ(capture_block(true, true), std::nullopt);
}

// The command is shown for the user to paste into a shell: the path stays one word.
TEST(CaptureNotice, TheSetcapCommandQuotesThePath) {
  EXPECT_EQ(setcap_command("/usr/bin/korvane_dps_meter"),
            "sudo setcap cap_net_raw=p '/usr/bin/korvane_dps_meter'");
  // A single quote cannot stand inside single quotes, so it's becomes it'\''s: close, escaped
  // quote, open again. The blank, the semicolon and the tilde stay plain text inside the quotes.
  EXPECT_EQ(setcap_command("/home/a b/it's; rm -rf ~"),
            "sudo setcap cap_net_raw=p '/home/a b/it'\\''s; rm -rf ~'");
}

TEST(CaptureNotice, EachCauseHasItsOwnTexts) {
  const CaptureOffNotice library = capture_off_notice(CaptureBlock::Library, "/p");
  EXPECT_EQ(library.log_line, "libpcap is not installed \u2014 packet capture disabled");
  // No setcap command can supply a library, so there is nothing to paste here.
  EXPECT_EQ(library.command, std::nullopt);
  EXPECT_EQ(library.message,
            "Capture is off: the packet-capture library libpcap is not installed (Debian package "
            "libpcap0.8).");

  const CaptureOffNotice permission = capture_off_notice(CaptureBlock::Permission, "/p");
  EXPECT_EQ(permission.command, "sudo setcap cap_net_raw=p '/p'");
  EXPECT_EQ(permission.log_line,
            "Packet capture needs root or the CAP_NET_RAW capability \u2014 packet capture "
            "disabled; allow it once with: sudo setcap cap_net_raw=p '/p'");
  EXPECT_EQ(permission.message,
            "Capture is off: this program may not capture packets. Allow it once with this "
            "command, then start the meter again:");
}

}  // namespace
}  // namespace korvane::app
