/*
 * Tests capture start-up and the per-device read loop against a scripted packet library. The start
 * tests record the threads that start_capture asks for and run their bodies by hand, which makes
 * the order of devices and the delay before physical ones checkable without real time. The loop
 * tests feed a list of reads to capture_device_loop and then inspect the queued packets, the
 * library calls and the log. Both sides share the running signal: it has to be started before a
 * loop reads, and stopping it ends the loop.
 */
#include "capture/pcap_capturer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "capture/link_frames.h"
#include "capture/pcap_segment.h"
#include "support/fake_pcap_api.h"
#include "support/log_capture.h"
#include "support/thread_sleep.h"

namespace korvane::capture {
namespace {

using logging::Level;
using testing::FakeDevice;
using testing::FakePcapApi;
using testing::FakeRead;
using Kind = FakeRead::Kind;

// Used both as the scripted open error and in the expected warning, so the test shows that the
// library's text reaches the log unchanged.
constexpr std::string_view kPermissionError =
    "You don't have permission to perform this capture on that device (socket: Operation not "
    "permitted)";

// start_capture against a scripted library, with threads recorded instead of started.
struct StartHarness {
  std::shared_ptr<FakePcapApi> api;
  std::optional<std::string> load_error;
  // Starts out stopped. A successful start_capture sets it running, while the failure tests expect
  // to find it stopped again.
  RunningFlag running = std::make_shared<platform::StopSignal>();
  std::pair<PacketSender, PacketReceiver> queue = make_packet_queue();
  // A thread that was requested but not started; a test decides if and when its body runs.
  struct Spawned {
    std::string label;
    std::function<void()> body;
  };
  std::vector<Spawned> spawned;
  int loads = 0;
  int delays = 0;
  // Runs inside the delay hook, so a test can change state while the physical devices are still
  // waiting.
  std::function<void()> during_delay;

  explicit StartHarness(std::vector<FakeDevice> devices)
      : api(std::make_shared<FakePcapApi>(std::move(devices))) {}

  // The three callbacks replace loading the library, spawning a thread and waiting. They hold a
  // pointer to this harness, so it must outlive the recorded bodies.
  CaptureHooks hooks() {
    return {[this]() -> PcapResult<SharedPcapApi> {
              ++loads;
              // The error is checked at call time, so a case can set it after the harness has been
              // built.
              if (load_error) return PcapResult<SharedPcapApi>::failure(*load_error);
              return SharedPcapApi(api);
            },
            [this](const std::string& label, std::function<void()> body) {
              spawned.push_back({label, std::move(body)});
            },
            [this] {
              ++delays;
              if (during_delay) during_delay();
            }};
  }

  void start() { start_capture(running, queue.first, hooks()); }

  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const Spawned& s : spawned) out.push_back(s.label);
    return out;
  }
};

TEST(StartCapture, FailuresAreLoggedAndClearTheFlagSoALaterStartTriesAgain) {
  struct Case {
    std::string name;
    std::function<void(StartHarness&)> arrange;
    std::string error;
  };
  // An empty device list counts as a listing failure too. The library gives no reason in that
  // case, so the message ends right after its colon.
  const std::vector<Case> cases = {
      {"library missing", [](StartHarness& h) { h.load_error = "Failed to load x. y\nError: z"; },
       "Failed to load x. y\nError: z"},
      {"listing fails", [](StartHarness& h) { h.api->fail_listing("boom"); },
       "Failed to list devices: pcap_findalldevs failed: boom"},
      {"empty list", [](StartHarness& h) { h.api->list_nothing(); },
       "Failed to list devices: pcap_findalldevs failed: "},
  };
  for (const Case& c : cases) {
    StartHarness h({{.name = "eth0"}});
    c.arrange(h);
    korvane::testing::LogCapture logs;
    h.start();
    EXPECT_TRUE(logs.contains(Level::Error, c.error)) << c.name;
    EXPECT_TRUE(h.running->stopped()) << c.name;
    EXPECT_TRUE(h.spawned.empty()) << c.name;
    // A flag left running would make this second start return early. The load count of 2 shows
    // that it really tried again.
    h.start();
    EXPECT_EQ(h.loads, 2) << c.name;
  }
}

TEST(StartCapture, DevicesWithoutAddressesAreNotCaptured) {
  StartHarness h(
      {{.name = "any", .has_addresses = false}, {.name = "nflog", .has_addresses = false}});
  korvane::testing::LogCapture logs;
  h.start();
  EXPECT_TRUE(logs.contains(Level::Error, "No capture devices found with addresses"));
  EXPECT_TRUE(h.running->stopped());
  EXPECT_TRUE(h.spawned.empty());
}

TEST(StartCapture, ASecondStartWhileRunningDoesNothing) {
  StartHarness h({{.name = "eth0"}});
  h.start();
  ASSERT_FALSE(h.running->stopped());
  h.start();
  // The second call returned before loading the library, so there is still one load and one
  // recorded thread.
  EXPECT_EQ(h.loads, 1);
  EXPECT_EQ(h.labels(), std::vector<std::string>{"eth0"});
}

TEST(StartCapture, ListsTheKeptDevices) {
  // The entry without addresses is dropped before numbering, so eth0 becomes [1]. A device is
  // shown by its description when it has one and by its name otherwise, as with lo.
  StartHarness h({{.name = "lo", .loopback = true},
                  {.name = "any", .description = "Pseudo-device", .has_addresses = false},
                  {.name = "eth0", .description = "Intel Ethernet"}});
  korvane::testing::LogCapture logs;
  h.start();
  std::vector<std::string> info;
  for (const auto& line : logs.lines_of(kPcapCapturerTarget)) {
    if (line.level == Level::Info) info.push_back(line.text);
  }
  EXPECT_EQ(info, (std::vector<std::string>{
                      "Found 2 capture devices", "  [0] lo (loopback=true, addresses=true)",
                      "  [1] Intel Ethernet (loopback=false, addresses=true)"}));
}

TEST(StartCapture, PhysicalDevicesWaitForTheVirtualOnesOnlyWhenThereAreAny) {
  struct Case {
    std::string name;
    std::vector<FakeDevice> devices;
    std::vector<std::string> at_once;
    std::vector<std::string> after_delay;  // empty: no delayed start at all
  };
  // Virtual devices and loopback start at once; the others go behind one extra thread labelled
  // "physical devices". Without virtual devices there is nothing to wait for and the physical ones
  // start directly. The third case is classed by its description, as its name says nothing useful.
  // The last case still records the delayed thread, which then starts no device.
  const std::vector<Case> cases = {
      {"physical only",
       {{.name = "eth0"}, {.name = "wlan0", .description = "Wireless"}},
       {"eth0", "Wireless"},
       {}},
      {"loopback first",
       {{.name = "eth0"}, {.name = "lo", .loopback = true}, {.name = "eth1"}},
       {"lo", "physical devices"},
       {"eth0", "eth1"}},
      {"virtual by its label",
       {{.name = "{guid}", .description = "TAP-Windows Adapter V9"},
        {.name = "\\Device\\NPF_{x}", .description = "Realtek PCIe"}},
       {"TAP-Windows Adapter V9", "physical devices"},
       {"Realtek PCIe"}},
      {"virtual only",
       {{.name = "wg0", .description = "WireGuard Tunnel"}},
       {"WireGuard Tunnel", "physical devices"},
       {}},
  };
  for (const Case& c : cases) {
    StartHarness h(c.devices);
    korvane::testing::LogCapture logs;
    h.start();
    EXPECT_EQ(h.labels(), c.at_once) << c.name;
    EXPECT_EQ(h.delays, 0) << c.name;
    if (h.labels().empty() || h.labels().back() != "physical devices") continue;

    // Running the delayed body appends to the same list, so the size taken here separates the late
    // devices from those started at once.
    const std::size_t before = h.spawned.size();
    h.spawned.back().body();
    EXPECT_EQ(h.delays, 1) << c.name;
    const std::vector<std::string> all = h.labels();
    const std::vector<std::string> later(all.begin() + static_cast<std::ptrdiff_t>(before),
                                         all.end());
    EXPECT_EQ(later, c.after_delay) << c.name;
    for (const std::string& label : c.after_delay) {
      EXPECT_TRUE(logs.contains(Level::Info, "Starting capture on physical device: " + label))
          << c.name;
    }
  }
}

TEST(StartCapture, PhysicalDevicesDoNotStartWhenCaptureStoppedDuringTheDelay) {
  StartHarness h({{.name = "lo", .loopback = true}, {.name = "eth0"}});
  // The stop arrives during the delay, so the delayed body has to look at the signal after waiting
  // and not only before.
  h.during_delay = [&] { h.running->stop(); };
  korvane::testing::LogCapture logs;
  h.start();
  ASSERT_EQ(h.labels(), (std::vector<std::string>{"lo", "physical devices"}));
  h.spawned.back().body();
  // Still the two threads from the start: eth0 was never added.
  EXPECT_EQ(h.spawned.size(), 2u);
  EXPECT_EQ(logs.count(Level::Info, "Starting capture on physical device: eth0"), 0u);
}

TEST(StartCapture, SpawnedThreadsReadTheirDevicesIntoTheQueue) {
  const auto frame = testing::ethernet(testing::ipv4_tcp({.payload = testing::bytes("hi")}));
  StartHarness h({{.name = "lo", .loopback = true, .reads = {{.frame = frame}}},
                  {.name = "eth0", .reads = {{.frame = frame}}}});
  h.start();
  // The size is read again on each pass, so the eth0 body added by the delayed one also runs. The
  // order is lo, the delayed start, then eth0.
  for (std::size_t i = 0; i < h.spawned.size(); ++i) h.spawned[i].body();  // grows on the way
  std::vector<std::string> devices;
  while (auto packet = h.queue.second.try_receive()) devices.push_back(packet->device.value());
  EXPECT_EQ(devices, (std::vector<std::string>{"lo", "eth0"}));
  EXPECT_EQ(h.api->closed(), (std::vector<std::string>{"lo", "eth0"}));
}

// capture_device_loop run on the test thread against one scripted device.
struct LoopRun {
  std::vector<CapturedPacket> packets;
  std::shared_ptr<FakePcapApi> api;
};

// Runs the loop to its end on the calling thread, so the script must lead to an end: a stop, an
// error or simply no reads left. Packets are collected only afterwards, which means the capacity
// limits how many can survive.
LoopRun run_loop(FakeDevice device, bool can_poll = true, std::size_t capacity = 16,
                 bool drop_receiver = false, bool start_running = true) {
  LoopRun run;
  run.api = std::make_shared<FakePcapApi>(std::vector<FakeDevice>{device}, can_poll);
  platform::StopSignal running;
  if (start_running) running.start();
  // Gives the fake access to the signal, so that a StopRunning step can stop the loop from inside
  // a library call.
  run.api->set_running_flag(&running);
  auto [sender, receiver] = make_packet_queue(capacity);
  // Held in an optional so the receiver can be destroyed before the loop runs, which leaves the
  // sender with an abandoned queue.
  std::optional<PacketReceiver> kept(std::move(receiver));
  if (drop_receiver) kept.reset();
  capture_device_loop(*run.api, device.name, device.description.value_or(device.name), sender,
                      running);
  if (kept) {
    while (auto packet = kept->try_receive()) run.packets.push_back(std::move(*packet));
  }
  return run;
}

std::vector<testing::Bytes> payloads(const LoopRun& run) {
  std::vector<testing::Bytes> out;
  for (const CapturedPacket& packet : run.packets) out.push_back(packet.payload);
  return out;
}

testing::Bytes tcp_frame(std::string_view payload) {
  return testing::ethernet(testing::ipv4_tcp({.payload = testing::bytes(payload)}));
}

TEST(CaptureDeviceLoop, QueuesEachTcpPayloadWithItsCaptureTime) {
  korvane::testing::LogCapture logs;
  // Only the two TCP frames produce packets; the ARP frame, the empty read and the timed-out wait
  // are passed over without ending the loop. Microseconds are cut to whole milliseconds, so
  // 123,456 adds 123.
  LoopRun run = run_loop({.name = "eth0",
                          .description = "Wired",
                          .reads = {{.frame = tcp_frame("one"), .microseconds = 123'456},
                                    {.frame = testing::ethernet({1, 2, 3}, {}, 0x0806)},
                                    {.kind = Kind::Nothing},
                                    {.kind = Kind::WaitTimeout},
                                    {.frame = tcp_frame("two"), .seconds = 1'700'000'001}}});
  EXPECT_EQ(payloads(run),
            (std::vector<testing::Bytes>{testing::bytes("one"), testing::bytes("two")}));
  ASSERT_EQ(run.packets.size(), 2u);
  EXPECT_EQ(run.packets[0].timestamp_ms, 1'700'000'000'123u);
  EXPECT_EQ(run.packets[1].timestamp_ms, 1'700'000'001'000u);
  EXPECT_EQ(run.packets[0].device, "Wired");
  EXPECT_EQ(run.api->closed(), std::vector<std::string>{"eth0"});
  // The handle is switched to non-blocking mode once, since the loop waits on the descriptor and
  // not inside the read.
  EXPECT_EQ(run.api->nonblock_calls("eth0"), std::vector<int>{1});
  EXPECT_TRUE(logs.contains(Level::Info, "Capture active on Wired (link type 1)"));
  EXPECT_TRUE(logs.contains(Level::Info, "Capture stopped on Wired"));
}

TEST(CaptureDeviceLoop, ImplausibleHeaderTimesAreReplacedByTheWallClock) {
  struct Case {
    long seconds;
    long microseconds;
    bool wall_clock;
  };
  // The limits themselves are excluded. At 1,000,000,000 s the time is replaced, yet 1,000
  // microseconds later it is one millisecond inside and kept.
  const Case cases[] = {{1'000'000'000, 0, true},
                        {1'000'000'000, 1'000, false},
                        {1'999'999'999, 999'999, false},
                        {2'000'000'000, 0, true},
                        {0, 0, true},
                        {-1'700'000'000, 0, true}};
  for (const Case& c : cases) {
    // A replaced time cannot be predicted, so the clock is read before and after the run and the
    // stamp must lie between the two.
    const std::uint64_t before = unix_time_ms();
    LoopRun run = run_loop(
        {.name = "eth0",
         .reads = {
             {.frame = tcp_frame("x"), .seconds = c.seconds, .microseconds = c.microseconds}}});
    const std::uint64_t after = unix_time_ms();
    ASSERT_EQ(run.packets.size(), 1u) << c.seconds;
    const std::uint64_t t = run.packets[0].timestamp_ms;
    if (c.wall_clock) {
      EXPECT_TRUE(t >= before && t <= after) << c.seconds << " " << c.microseconds;
    } else {
      EXPECT_EQ(t, static_cast<std::uint64_t>(c.seconds) * 1000 +
                       static_cast<std::uint64_t>(c.microseconds) / 1000)
          << c.seconds;
    }
  }
}

TEST(HeaderTimeMs, KeepsOnlyTimesStrictlyInsideThePlausibleWindow) {
  struct Case {
    long seconds;
    long microseconds;
    std::optional<std::uint64_t> expected;
  };
  // Negative microseconds are subtracted: 1,700,000,000 s minus 5 ms gives 1,699,999,999,995. The
  // last two values would overflow 64 bits when multiplied by 1000, so they have to be rejected
  // without wrapping into the accepted range.
  const Case cases[] = {
      {1'000'000'000, 0, std::nullopt},
      {1'000'000'000, 999, std::nullopt},  // the microseconds truncate to 0 ms
      {1'000'000'000, 1'000, 1'000'000'000'001},
      {1'999'999'999, 999'999, 1'999'999'999'999},
      {2'000'000'000, 0, std::nullopt},
      {1'700'000'000, -5'000, 1'699'999'999'995},
      {9'000'000'000'000'000'000, 0, std::nullopt},
      {-9'000'000'000'000'000'000, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(header_time_ms(c.seconds, c.microseconds), c.expected)
        << c.seconds << "." << c.microseconds;
  }
}

TEST(CaptureDeviceLoop, EndsOnReadErrorOrEndOfPackets) {
  struct Case {
    std::string name;
    std::vector<FakeRead> reads;
    std::optional<std::string> warning;
    std::size_t packets;
  };
  // In libpcap, -2 means no more packets and -1 an error, so only the first ends without a
  // warning. A result outside the known set is treated like an error. Frame b follows the end in
  // the script and must not be read, which keeps the count at 1.
  const std::vector<Case> cases = {
      {"no more packets",
       {{.frame = tcp_frame("a")}, {.kind = Kind::Result, .result = -2}, {.frame = tcp_frame("b")}},
       std::nullopt,
       1},
      {"read error",
       {{.frame = tcp_frame("a")}, {.kind = Kind::Result, .result = -1}, {.frame = tcp_frame("b")}},
       "Capture error on eth0 (ret=-1)",
       1},
      {"unknown result", {{.kind = Kind::Result, .result = 7}}, "Capture error on eth0 (ret=7)", 0},
  };
  for (const Case& c : cases) {
    korvane::testing::LogCapture logs;
    LoopRun run = run_loop({.name = "eth0", .reads = c.reads});
    EXPECT_EQ(run.packets.size(), c.packets) << c.name;
    EXPECT_EQ(run.api->closed(), std::vector<std::string>{"eth0"}) << c.name;
    EXPECT_TRUE(logs.contains(Level::Info, "Capture stopped on eth0")) << c.name;
    std::size_t warnings = 0;
    // Warnings are counted as well as matched, so an additional one would fail the case.
    for (const auto& line : logs.lines()) warnings += line.level == Level::Warn;
    EXPECT_EQ(warnings, c.warning ? 1u : 0u) << c.name;
    if (c.warning) {
      EXPECT_TRUE(logs.contains(Level::Warn, *c.warning)) << c.name;
    }
  }
}

TEST(CaptureDeviceLoop, SeesTheRunningFlagWhileTheDeviceIsIdle) {
  LoopRun run = run_loop({.name = "eth0",
                          .reads = {{.kind = Kind::WaitTimeout},
                                    {.kind = Kind::WaitTimeout},
                                    {.kind = Kind::StopRunning},
                                    {.frame = tcp_frame("late")}}});
  EXPECT_TRUE(run.packets.empty());
  // Each scripted step was used up by a wait. The third one stopped the capture, so the loop left
  // without reading the frame that came after it.
  EXPECT_EQ(run.api->wait_calls("eth0"), 3);
  EXPECT_EQ(run.api->next_calls("eth0"), 0);
  EXPECT_EQ(run.api->closed(), std::vector<std::string>{"eth0"});
}

// The wait for the device has no time limit: only the stop's wake-up ends it.
TEST(CaptureDeviceLoop, EndsWhenStoppedWhileTheDeviceStaysSilent) {
  korvane::testing::LogCapture logs;
  FakePcapApi api({{.name = "eth0", .reads = {{.kind = Kind::Silent}, {.frame = tcp_frame("a")}}}});
  platform::StopSignal running;
  running.start();
  auto [sender, receiver] = make_packet_queue();
  // Carries the kernel's id for the loop thread, which only that thread can report about itself.
  std::promise<int> loop_id;
  std::promise<void> ended;
  std::future<void> loop_ended = ended.get_future();
  std::thread loop([&, &sender = sender] {
    loop_id.set_value(korvane::testing::kernel_thread_id());
    capture_device_loop(api, "eth0", "eth0", sender, running);
    ended.set_value();
  });
  // First the fake reports that the loop has entered the silent wait, then the kernel has to show
  // the thread asleep. The result is kept for later because an ASSERT returning here would destroy
  // a joinable thread and terminate the process.
  const bool slept = api.wait_until_silent(std::chrono::seconds(10)) &&
                     korvane::testing::wait_until_asleep(loop_id.get_future().get());
  // The loop is already asleep, so it cannot notice the stop by checking the signal before
  // waiting; only a wake-up gets it out.
  running.stop();
  const bool ended_by_the_stop =
      loop_ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended_by_the_stop) api.break_silence();  // lets the loop go, the test failed already
  loop.join();
  EXPECT_TRUE(slept);
  EXPECT_TRUE(ended_by_the_stop);
  // The frame scripted behind the silence stays unread, so the stop ended the loop and not an
  // arriving packet.
  EXPECT_EQ(api.next_calls("eth0"), 0);
  EXPECT_FALSE(receiver.try_receive().has_value());
  EXPECT_EQ(api.closed(), std::vector<std::string>{"eth0"});
  EXPECT_TRUE(logs.contains(Level::Info, "Capture stopped on eth0"));
}

TEST(CaptureDeviceLoop, DrainsPendingPacketsBeforeWaitingAgain) {
  LoopRun run = run_loop({.name = "eth0",
                          .reads = {{.frame = tcp_frame("a")},
                                    {.frame = tcp_frame("b")},
                                    {.kind = Kind::Nothing},
                                    {.kind = Kind::StopRunning}}});
  EXPECT_EQ(payloads(run), (std::vector<testing::Bytes>{testing::bytes("a"), testing::bytes("b")}));
  // One wait announced a; b and the empty read followed without waiting; one wait stopped.
  EXPECT_EQ(run.api->wait_calls("eth0"), 2);
  // The reads are a, b and the empty one. The stop was met in the second wait and needed no read.
  EXPECT_EQ(run.api->next_calls("eth0"), 3);
}

TEST(CaptureDeviceLoop, ReadsBlockingWhenTheLibraryCannotPoll) {
  // The last argument makes can_poll return false. The loop then neither sets non-blocking mode
  // nor waits on a descriptor, and relies on the read itself to block.
  LoopRun run = run_loop({.name = "eth0", .reads = {{.frame = tcp_frame("a")}}}, false);
  EXPECT_EQ(run.packets.size(), 1u);
  EXPECT_TRUE(run.api->nonblock_calls("eth0").empty());
  EXPECT_EQ(run.api->wait_calls("eth0"), 0);
}

TEST(CaptureDeviceLoop, ADeviceThatCannotBeOpenedOnlyWarns) {
  korvane::testing::LogCapture logs;
  LoopRun run = run_loop({.name = "eth0",
                          .description = "Wired",
                          .open_error = std::string(kPermissionError),
                          .reads = {{.frame = tcp_frame("a")}}});
  EXPECT_TRUE(logs.contains(
      Level::Warn,
      "Failed to open capture on Wired: pcap_open_live failed: " + std::string(kPermissionError)));
  EXPECT_TRUE(run.packets.empty());
  // The failed open returned no handle, so there is nothing to close.
  EXPECT_TRUE(run.api->closed().empty());
  EXPECT_EQ(logs.count(Level::Info, "Capture active on Wired (link type 1)"), 0u);
}

TEST(CaptureDeviceLoop, AFullOrAbandonedQueueDropsPacketsAndReadingGoesOn) {
  const std::vector<FakeRead> reads = {
      {.frame = tcp_frame("a")}, {.frame = tcp_frame("b")}, {.frame = tcp_frame("c")}};
  // The queue holds one packet and is not emptied during the run, so a stays while b and c are
  // dropped.
  LoopRun full = run_loop({.name = "eth0", .reads = reads}, true, 1);
  EXPECT_EQ(payloads(full), std::vector<testing::Bytes>{testing::bytes("a")});
  EXPECT_EQ(full.api->next_calls("eth0"), 4);  // three packets and the end

  LoopRun abandoned = run_loop({.name = "eth0", .reads = reads}, true, 16, true);
  // A missing receiver does not end the loop either: it still reads the three frames and the end,
  // then closes the device.
  EXPECT_EQ(abandoned.api->next_calls("eth0"), 4);
  EXPECT_EQ(abandoned.api->closed(), std::vector<std::string>{"eth0"});
}

TEST(CaptureDeviceLoop, UsesTheDeviceLinkType) {
  // The cooked header differs from an Ethernet one, so the payload comes out intact only if frames
  // are parsed by the link type the handle reports.
  const auto ip = testing::ipv4_tcp({.payload = testing::bytes("cooked")});
  korvane::testing::LogCapture logs;
  LoopRun run = run_loop({.name = "any",
                          .link_type = kLinkLinuxCooked,
                          .reads = {{.frame = testing::linux_cooked(ip)}}});
  EXPECT_EQ(payloads(run), std::vector<testing::Bytes>{testing::bytes("cooked")});
  EXPECT_TRUE(logs.contains(Level::Info, "Capture active on any (link type 113)"));
}

TEST(CaptureDeviceLoop, AStoppedCaptureClosesWithoutReading) {
  // The final false leaves the signal stopped. The device is opened all the same and has to be
  // closed again, but its waiting frame is not touched.
  LoopRun run =
      run_loop({.name = "eth0", .reads = {{.frame = tcp_frame("a")}}}, true, 16, false, false);
  EXPECT_TRUE(run.packets.empty());
  EXPECT_EQ(run.api->next_calls("eth0"), 0);
  EXPECT_EQ(run.api->closed(), std::vector<std::string>{"eth0"});
}

}  // namespace
}  // namespace korvane::capture
