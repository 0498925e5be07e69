/*
 * Exercises the code that lists capture devices, labels and classifies them, opens one for capture
 * and binds the capture library at run time. The listing and opening tests talk to FakePcapApi,
 * which is set up from device descriptions, counts frees and records open calls, so arguments and
 * ownership can be checked as well as results. The load_wpcap tests go through the real loader, so
 * what they find depends on the libraries the machine has.
 */
#include "capture/pcap_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pcap_library.h"
#include "support/fake_pcap_api.h"

namespace korvane::capture {
namespace {

using testing::FakeDevice;
using testing::FakePcapApi;

// Fields left out of a fake device take defaults that the expected values reveal: the description
// becomes an empty string, and the device counts as up and as having addresses. The last member of
// CaptureDevice, false for ifb0, is true when omitted.
TEST(FindCaptureDevices, ConvertsTheListInLibraryOrder) {
  FakePcapApi api({{.name = "lo", .loopback = true},
                   {.name = "eth0", .description = "Intel \xFF Ethernet"},
                   {.name = "any", .description = "", .has_addresses = false},
                   {.name = "ifb0", .up = false}});
  auto devices = find_capture_devices(api);
  ASSERT_TRUE(devices.ok()) << devices.error();
  EXPECT_EQ(devices.value(),
            (std::vector<CaptureDevice>{{"lo", "", true, true},
                                        {"eth0", "Intel \xEF\xBF\xBD Ethernet", true, false},
                                        {"any", "", false, false},
                                        {"ifb0", "", true, false, false}}));
  // The list must be freed exactly once; the devices compared above outlive it, so they can't
  // point into it.
  EXPECT_EQ(api.free_calls(), 1);
}

TEST(FindCaptureDevices, ReportsTheLibraryError) {
  FakePcapApi failing({{.name = "eth0"}});
  failing.fail_listing("socket: Address family not supported");
  auto result = find_capture_devices(failing);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "pcap_findalldevs failed: socket: Address family not supported");
  // A failed listing hands over no list, so there is nothing to free.
  EXPECT_EQ(failing.free_calls(), 0);
}

TEST(TextFromLibrary, ReplacesEachIllFormedSequence) {
  struct Case {
    const char* name;
    const char* text;
    std::string expected;
  };
  // One replacement stands for the whole truncated sequence E2 82, but FF and FE can't start a
  // sequence and get one each.
  const Case cases[] = {
      {"null", nullptr, ""},
      {"ascii", "eth0", "eth0"},
      {"valid multibyte", "r\xC3\xA9seau", "r\xC3\xA9seau"},
      {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
      {"truncated sequence at the end", "a\xE2\x82", "a\xEF\xBF\xBD"},
      {"two bad bytes", "\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_from_library(c.text), c.expected) << c.name;
}

TEST(DeviceLabel, IsTheDescriptionElseTheName) {
  EXPECT_EQ(device_label({"eth0", "Intel Ethernet", true, false}), "Intel Ethernet");
  EXPECT_EQ(device_label({"eth0", "", true, false}), "eth0");
}

TEST(IsVirtualAdapter, RecognisesLoopbackAndTunnelAdapters) {
  struct Case {
    CaptureDevice device;
    bool is_virtual;
  };
  // Case is ignored: Loopback, TAP and Tap all match. With an empty description the label is the
  // name, which is why tap0 counts as virtual on its own but not beside a hardware description.
  const Case cases[] = {
      {{"lo", "", true, true}, true},
      {{"\\Device\\NPF_Loopback", "Realtek", true, false}, true},
      {{"eth0", "Adapter for loopback traffic capture", true, false}, true},
      {{"{x}", "TAP-Windows Adapter V9", true, false}, true},
      {{"{x}", "Mullvad Tap", true, false}, true},
      {{"{x}", "Wintun Userspace Tunnel", true, false}, true},
      {{"wg0", "", true, false}, false},
      {{"{x}", "WireGuard Tunnel", true, false}, true},
      {{"loopback0", "Intel Ethernet", true, false}, true},
      // The name is only searched for loopback; tunnel words count in the label alone.
      {{"tap0", "Intel Ethernet", true, false}, false},
      {{"tap0", "", true, false}, true},
      {{"eth0", "Intel Ethernet", true, false}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_virtual_adapter(c.device), c.is_virtual)
        << c.device.name << " / " << c.device.description;
  }
}

TEST(OpenCapture, OpensWholeFramesPromiscuouslyWithTheReadTimeout) {
  FakePcapApi api({{.name = "eth0"}, {.name = "eth1", .open_error = "eth1: No such device"}});
  auto opened = open_capture(api, "eth0");
  ASSERT_TRUE(opened.ok()) << opened.error();
  ASSERT_EQ(api.open_calls().size(), 1u);
  const auto call = api.open_calls()[0];
  EXPECT_EQ(call.name, "eth0");
  EXPECT_EQ(call.snapshot_length, 65535);
  EXPECT_EQ(call.promiscuous, 1);
  EXPECT_EQ(call.timeout_ms, 100);

  auto failed = open_capture(api, "eth1");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "pcap_open_live failed: eth1: No such device");
}

TEST(OpenCapture, RejectsANameWithANulCharacter) {
  FakePcapApi api({{.name = "eth0"}});
  // The explicit length 5 keeps the bytes after the NUL at index 3; built from the plain literal,
  // the view would end at "eth".
  auto opened = open_capture(api, std::string_view("eth\0x", 5));
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "Invalid device name: nul byte found in provided data at position: 3");
  EXPECT_TRUE(api.open_calls().empty());
}

TEST(ListCaptureDeviceNames, OffersOnlyDevicesWithAddressesThatAreUp) {
  FakePcapApi api({{.name = "eth0", .description = "Intel Ethernet"},
                   {.name = "any", .has_addresses = false},
                   {.name = "ifb0", .up = false},
                   {.name = "lo", .loopback = true},
                   {.name = "ifb1", .up = false}});
  auto names = list_capture_device_names(api);
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(names.value(), (std::vector<std::string>{"Intel Ethernet", "lo"}));

  // With no devices and no message set, an error with nothing after the colon is expected rather
  // than an empty list.
  FakePcapApi failing({});
  auto failed = list_capture_device_names(failing);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "pcap_findalldevs failed: ");
}

// Gets the loader's own wording for a missing library, so the expected text doesn't depend on the
// platform's phrasing. It also fails the calling test if the name does load.
std::string system_load_error(std::string_view name) {
  std::string error;
  EXPECT_FALSE(platform::SharedLibrary::open(name, error));
  return error;
}

TEST(LoadWpcap, NamesEveryCandidateWhenNoneLoads) {
  const std::string_view candidates[] = {"libkv-missing-a.so", "libkv-missing-b.so.1"};
  auto result = load_wpcap(candidates);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "Failed to load libkv-missing-a.so or libkv-missing-b.so.1. "
            "Is libpcap installed? On Debian it comes with the package libpcap0.8 "
            "(sudo apt install libpcap0.8)\nError: "
            "libkv-missing-a.so: " +
                system_load_error("libkv-missing-a.so") +
                "; libkv-missing-b.so.1: " + system_load_error("libkv-missing-b.so.1"));
}

TEST(LoadWpcap, ReportsTheFirstMissingFunction) {
  // zlib loads but exports no capture function.
  const std::string_view candidates[] = {"libkv-missing.so", "libz.so.1"};
  // The missing first name must not end the search; the second loads, and binding then stops at
  // the first function it lacks.
  auto result = load_wpcap(candidates);
  ASSERT_FALSE(result.ok());
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(result.error().rfind("pcap_findalldevs: ", 0), 0u) << result.error();
}

TEST(LoadWpcap, BindsTheInstalledLibrary) {
  auto result = load_wpcap();
  if (!result.ok()) GTEST_SKIP() << "no capture library here: " << result.error();
  EXPECT_TRUE(npcap_available());
  EXPECT_TRUE(result.value()->can_poll());
  auto devices = find_capture_devices(*result.value());
  EXPECT_TRUE(devices.ok()) << devices.error();
}

}  // namespace
}  // namespace korvane::capture
