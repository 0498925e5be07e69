// The program with the file capabilities an installation gives it, run as a user other than
// root on a private X display: it captures, yet holds the right to capture only while it opens
// its devices (permitted, never in effect between), gives up every other capability, and its
// web view's processes hold none.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/app_probe_driver.h"
#include "support/capture_lock.h"
#include "support/child_process.h"
#include "support/line_probe.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;
using korvane::testing::ChildProcess;
using korvane::testing::LineProbe;
using korvane::testing::TempDir;
using korvane::testing::XvfbServer;

constexpr std::chrono::milliseconds kWait{korvane::testing::kAppProbeWaitMs};
constexpr std::uint64_t kRawCapture = std::uint64_t{1} << 13;

// One process's or thread's capability sets, as /proc shows them.
struct Capabilities {
  std::uint64_t inheritable = ~std::uint64_t{0};
  std::uint64_t permitted = ~std::uint64_t{0};
  std::uint64_t effective = ~std::uint64_t{0};
  std::uint64_t ambient = ~std::uint64_t{0};
  bool operator==(const Capabilities&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Capabilities& c) {
  return out << std::hex << "CapInh " << c.inheritable << " CapPrm " << c.permitted << " CapEff "
             << c.effective << " CapAmb " << c.ambient << std::dec;
}

Capabilities capabilities_in(const fs::path& status_file) {
  Capabilities found;
  const std::string text = testing::read_file(status_file);
  const std::pair<std::string_view, std::uint64_t Capabilities::*> fields[] = {
      {"CapInh:\t", &Capabilities::inheritable},
      {"CapPrm:\t", &Capabilities::permitted},
      {"CapEff:\t", &Capabilities::effective},
      {"CapAmb:\t", &Capabilities::ambient}};
  for (const auto& [name, field] : fields) {
    const std::size_t at = text.find(name);
    if (at == std::string::npos) continue;
    const char* begin = text.data() + at + name.size();
    std::from_chars(begin, text.data() + text.size(), found.*field, 16);
  }
  return found;
}

std::string command_of(pid_t pid) {
  std::string name = testing::read_file("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// Every process started by pid or by one of those, oldest ancestry first.
std::vector<pid_t> descendants_of(pid_t pid) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    pid_t child = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), child).ec != std::errc()) continue;
    // "pid (command) state ppid ...": the command may hold blanks and parentheses.
    const std::string stat = testing::read_file(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    pid_t parent = 0;
    const char* at = stat.data() + close + 4;
    std::from_chars(at, stat.data() + stat.size(), parent);
    children.emplace(parent, child);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> open = {pid};
  while (!open.empty()) {
    const pid_t next = open.back();
    open.pop_back();
    auto [begin, end] = children.equal_range(next);
    for (auto it = begin; it != end; ++it) {
      found.push_back(it->second);
      open.push_back(it->second);
    }
  }
  return found;
}

// The program's threads each hold the right to capture permitted and nothing else.
void expect_only_raw_capture_permitted(pid_t pid, const std::string& when) {
  const Capabilities settled{0, kRawCapture, 0, 0};
  std::size_t threads = 0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    ++threads;
    EXPECT_EQ(capabilities_in(task.path() / "status"), settled)
        << when << ": thread " << task.path().filename().string() << " ("
        << testing::read_file(task.path() / "comm") << ")";
  }
  EXPECT_GT(threads, 1u) << when;
}

TEST(CaptureRightsGui, TheProgramHoldsTheRightToCaptureOnlyWhileItOpensDevices) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a file capabilities and running it as another user needs root";
  }
  const std::optional<std::string> setcap = testing::find_program("setcap");
  const std::optional<std::string> setpriv = testing::find_program("setpriv");
  if (!setcap || !setpriv) GTEST_SKIP() << "setcap or setpriv is not installed";
  const passwd* user = ::getpwnam("nobody");
  if (user == nullptr) GTEST_SKIP() << "there is no user \"nobody\" to run the program as";
  if (const auto unavailable = testing::lo_capture_unavailable()) GTEST_SKIP() << *unavailable;
  auto server = XvfbServer::start("1024x768x24");
  if (!server) GTEST_SKIP() << "Xvfb is not installed";

  // What the package sets, and what older installations set (the program gives up the rest).
  for (const std::string file_capabilities : {"cap_net_raw=p", "cap_net_raw,cap_net_admin=eip"}) {
    TempDir root;
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    const fs::path program = root / "korvane_dps_meter";
    fs::copy_file(KV_PROGRAM_PATH, program);
    std::optional<ChildProcess> set = ChildProcess::start(
        *setcap, {*setcap, file_capabilities, program.string()}, ChildProcess::Options{});
    ASSERT_TRUE(set.has_value());
    if (set->wait_for_exit(30'000) != 0) {
      GTEST_SKIP() << "the file system here cannot hold file capabilities";
    }
    const fs::path home = root / "home";
    fs::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), user->pw_uid, user->pw_gid), 0);

    const std::string home_text = home.string();
    LineProbe run(
        {*setpriv, "--reuid=" + std::to_string(user->pw_uid),
         "--regid=" + std::to_string(user->pw_gid), "--clear-groups", "--", program.string()},
        testing::AppProbe::environment(server->display_name(), home_text,
                                       {"KORVANE_LOG=info", "NO_COLOR=1"}));
    ASSERT_TRUE(run.started()) << file_capabilities;
    const pid_t pid = run.child().pid();

    const auto found = run.wait_for_text({" capture devices"}, kWait);
    ASSERT_TRUE(found.has_value()) << file_capabilities << ": the devices were not listed";
    const std::size_t count_at = found->find("Found ") + 6;
    const std::size_t devices = std::stoul(found->substr(count_at));
    ASSERT_GT(devices, 0u);

    // Right after the first device opened (loopback and virtual ones open at once, the others
    // 1.5 s later), and again once every device is open. A device that is down fails to open
    // for root too; none fails for want of the right.
    bool loopback = false;
    for (std::size_t outcome = 0; outcome < devices; ++outcome) {
      const auto line =
          run.wait_for_text({"Capture active on ", "Failed to open capture on "}, kWait);
      ASSERT_TRUE(line.has_value()) << file_capabilities << ": device " << outcome << " of "
                                    << devices << " neither opened nor failed";
      EXPECT_EQ(line->find("permission"), std::string::npos) << file_capabilities << ": " << *line;
      if (line->find("Capture active on lo ") == std::string::npos) continue;
      loopback = true;
      expect_only_raw_capture_permitted(pid, file_capabilities + ", after lo opened");
    }
    EXPECT_TRUE(loopback) << file_capabilities << ": lo did not open";

    // The web view's processes: started by the program, holding nothing.
    std::vector<pid_t> started;
    const auto give_up = std::chrono::steady_clock::now() + kWait;
    bool web_processes = false;
    while (!web_processes && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      started = descendants_of(pid);
      for (pid_t child : started) web_processes |= command_of(child).starts_with("WebKitWebProces");
    }
    ASSERT_TRUE(web_processes) << file_capabilities << ": no web process was started";
    expect_only_raw_capture_permitted(pid, file_capabilities + ", after every device opened");
    for (pid_t child : started) {
      EXPECT_EQ(capabilities_in("/proc/" + std::to_string(child) + "/status"),
                (Capabilities{0, 0, 0, 0}))
          << file_capabilities << ": " << command_of(child);
    }
  }
}

}  // namespace
}  // namespace korvane::app
