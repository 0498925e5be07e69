// The meter's buttons and notes and the settings window in the real shell, under Xvfb with
// openbox (and a compositor where there is one): what a player sees of them, read back from
// the pages and from the X server.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/overlay_gui_rig.h"
#include "presence/presence_loop.h"
#include "support/party_boss_log.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;

// A window the test looks at may be gone by the time it asks (a tooltip that was taken down):
// Xlib's own handler would end the test program for that.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// Room for the settings window (760 x 820, in the middle) with the meter beside it.
class MeterSettingsGuiTest : public OverlayGuiTest {
 protected:
  MeterSettingsGuiTest() { screen_ = "1920x1080x24"; }

  void SetUp() override {
    OverlayGuiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    previous_handler_ = XSetErrorHandler(ignore_x_error);
    // Translucent windows drawn as on a desktop, where one is installed: up before the shell
    // starts, which looks for it once.
    compositor_ = server_->run("xcompmgr");
    const Atom manager = XInternAtom(display_, "_NET_WM_CM_S0", False);
    if (compositor_) {
      ASSERT_TRUE(wait_until([&] { return XGetSelectionOwner(display_, manager) != 0; }))
          << "xcompmgr did not come up";
    }
  }
  void TearDown() override {
    probe_.reset();
    compositor_.reset();
    OverlayGuiTest::TearDown();
    if (previous_handler_ != nullptr) XSetErrorHandler(previous_handler_);
  }

  // Asks the page of `label` until `condition` holds there.
  bool page_holds(const std::string& label, const std::string& condition) {
    for (int attempt = 0; attempt < 300; ++attempt) {
      auto answer = eval(
          label, "await new Promise((r) => setTimeout(r, 100)); return !!(" + condition + ");");
      if (answer == "true") return true;
    }
    return false;
  }

  Window window_titled(const std::string& title) {
    std::optional<Window> found;
    EXPECT_TRUE(wait_until([&] { return (found = client_titled(title)).has_value(); })) << title;
    return found.value_or(0);
  }

  // The rows of the party boss fight on the meter.
  void replay_the_fight() {
    const std::string log = testing::party_boss_log_path().string();
    auto replayed =
        eval("main",
             "return await window.korvaneShell.invoke('replay_file', {filePath: '" + log + "'});");
    ASSERT_TRUE(replayed);
    EXPECT_NE(replayed->find("Replay complete."), std::string::npos) << *replayed;
    ASSERT_TRUE(page_holds("main",
                           "document.querySelectorAll('.list .item:not([hidden])')"
                           ".length === 3"));
  }

  Window open_settings() {
    EXPECT_EQ(eval("main", "return await window.korvaneShell.invoke('open_settings_window');"),
              "null");
    const Window settings = window_titled("Korvane DPS Meter — Settings");
    EXPECT_TRUE(page_ready("settings"));
    EXPECT_TRUE(page_holds("settings", "window.dpsApp && window.dpsApp.started"));
    return settings;
  }

  // A tooltip window of the probe's on the screen.
  bool tooltip_shown() {
    const Atom tooltip = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root_, &root, &parent, &children, &count)) return false;
    bool shown = false;
    for (unsigned i = 0; i < count && !shown; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
      const auto owner = cardinals(children[i], "_NET_WM_PID", XA_CARDINAL);
      if (owner.empty() || owner[0] != static_cast<unsigned long>(probe_->child().pid())) continue;
      const auto types = cardinals(children[i], "_NET_WM_WINDOW_TYPE", XA_ATOM);
      shown = std::find(types.begin(), types.end(), tooltip) != types.end();
    }
    if (children) XFree(children);
    return shown;
  }

  std::optional<ChildProcess> compositor_;
  XErrorHandler previous_handler_ = nullptr;
};

// Each icon button of the meter says what it does when the pointer rests on it.
TEST_F(MeterSettingsGuiTest, TheMetersIconButtonsSayWhatTheyDoInATooltip) {
  start_probe({"KV_PROBE_PAGES=program"});
  const Window main = window_titled("Korvane DPS Meter");
  ASSERT_TRUE(page_holds("main", "window.dpsApp && window.dpsApp.started"));
  for (const char* button :
       {".bossIcon", ".historyBtn", ".resetBtn", ".settingsBtn", ".collapseBtn"}) {
    move_pointer(0, 0);
    ASSERT_TRUE(wait_until([&] { return !tooltip_shown(); }));
    const auto point = element_point(main, "main", button);
    ASSERT_TRUE(point) << button;
    // The pointer rests on the button, stirring by a pixel now and then as a hand's does: the
    // shell asks the page for the tooltip when the pointer moves.
    int looks = 0;
    EXPECT_TRUE(wait_until([&] {
      if (looks++ % 40 == 0) move_pointer(point->first + looks / 40 % 2, point->second);
      return tooltip_shown();
    })) << "no tooltip on "
        << button;
    if (std::string(button) == ".resetBtn") keep_screenshot("meter-tooltip-reset");
  }
  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

// No account service, maybe no Discord application, capture not started: the settings say so
// in plain sentences, and the device list offers only interfaces that are up.
TEST_F(MeterSettingsGuiTest, WithNothingConfiguredTheSettingsSayWhatIsOff) {
  start_probe({"KV_PROBE_PAGES=program"});
  window_titled("Korvane DPS Meter");
  open_settings();
  EXPECT_TRUE(page_holds("settings",
                         "document.querySelector('.accountState').textContent === 'Sign-in is off: "
                         "no account service is set up for this meter.'"));
  EXPECT_EQ(
      eval("settings",
           "const s = document.querySelector('.accountState');"
           "return s.scrollWidth <= s.clientWidth + 1 && s.scrollHeight <= s.clientHeight + 1 &&"
           " s.title.startsWith('no address is set for the account service');"),
      "true")
      << "the sentence is cut off, or the reason is not its tooltip";
  if (presence::built_in_discord_application_id().empty()) {
    EXPECT_TRUE(page_holds("settings",
                           "document.querySelector('.discordActivityCheckbox').disabled &&"
                           " !document.querySelector('.discordActivityCheckbox').checked &&"
                           " document.querySelector('.discordActivityNote').textContent === 'Not "
                           "available: this build has no Discord application id.'"));
  }
  // Nothing is locked and the game is not running: the status's address, no port, and no
  // device found yet in the device field.
  EXPECT_TRUE(page_holds("settings",
                         "document.querySelector('.lockedIp').textContent === 'Local Loopback' &&"
                         " document.querySelector('.lockedPort').textContent === 'Auto' &&"
                         " document.querySelector('.deviceDropdown .settingsDropdownBtn')"
                         ".textContent === '-'"));
  // No interface that is down is offered.
  const auto offered = eval("settings",
                            "return [...document.querySelectorAll('.deviceDropdown "
                            ".settingsDropdownItem')].map((el) => el.dataset.value);");
  ASSERT_TRUE(offered);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/sys/class/net", error)) {
    const std::string flags = testing::read_file(entry.path() / "flags");
    const bool up = (std::strtoul(flags.c_str(), nullptr, 16) & 0x1) != 0;  // IFF_UP
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(up || offered->find("\"" + name + "\"") == std::string::npos)
        << name << " is down but offered: " << *offered;
  }
  EXPECT_EQ(eval("settings",
                 "document.querySelector('.accountGroup').scrollIntoView({block: 'center'});"
                 "await new Promise((r) => setTimeout(r, 300)); return true;"),
            "true");
  keep_screenshot("settings-account-and-discord");
  EXPECT_EQ(eval("settings",
                 "document.querySelector('.lockedIp').scrollIntoView({block: 'center'});"
                 "await new Promise((r) => setTimeout(r, 300)); return true;"),
            "true");
  keep_screenshot("settings-device-line-automatic");

  // A device chosen by hand is the device the field names; the line still names what the
  // capture status says.
  ASSERT_NE(*offered, "[]") << "no device to choose";
  const auto chosen =
      eval("settings",
           "document.querySelector('.autoDetectDeviceCheckbox').click();"
           "const field = document.querySelector('.deviceDropdown .settingsDropdownBtn');"
           // The list is filled again for the hand choice: its field then names a device.
           "for (let i = 0; i < 100 && (field.disabled || field.textContent === '-'); i++)"
           "  await new Promise((r) => setTimeout(r, 50));"
           "const item = [...document.querySelectorAll('.deviceDropdown "
           ".settingsDropdownItem')].pop();"
           "field.click(); item.click(); return item.dataset.value;");
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(page_holds("settings",
                         "document.querySelector('.deviceDropdown .settingsDropdownBtn')"
                         ".textContent === " +
                             *chosen +
                             " && document.querySelector('.lockedIp').textContent === "
                             "'Local Loopback'"));
  keep_screenshot("settings-device-line-by-hand");
  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

// The meter's camera says that the picture went to the clipboard; the details camera, told to
// save into a folder, names the file it wrote.
TEST_F(MeterSettingsGuiTest, EachCaptureSaysWhereItWent) {
  const fs::path pictures = home_.path() / "pictures";
  const auto data = home_.path() / "data" / "com.korvane.dps-meter";
  fs::create_directories(data);
  testing::write_file(data / "settings.json",
                      R"({"dpsMeter.detailsSaveScreenshotToFolder": "true",)"
                      R"( "dpsMeter.detailsScreenshotFolder": ")" +
                          pictures.string() + R"("})");
  start_probe({"KV_PROBE_PAGES=program",
               "KV_PROBE_RESOURCES=" + testing::replay_resources_path().string()});
  const Window main = window_titled("Korvane DPS Meter");
  replay_the_fight();
  const auto camera = element_point(main, "main", ".bossIcon");
  ASSERT_TRUE(camera);
  move_pointer(camera->first, camera->second);
  click();
  EXPECT_TRUE(page_holds("main",
                         "document.querySelector('.meterScreenshotNote.isVisible') &&"
                         " document.querySelector('.meterScreenshotNote').textContent === "
                         "'Saved to clipboard'"));
  keep_screenshot("meter-capture-note");

  EXPECT_EQ(eval("main",
                 "return await window.korvaneShell.invoke('request_details_view',"
                 " {payload: {kind: 'row'}});"),
            "null");
  const Window details = window_titled("Korvane DPS Meter — Details");
  ASSERT_TRUE(page_ready("details"));
  ASSERT_TRUE(page_holds("details",
                         "window.dpsApp && window.dpsApp.started &&"
                         " document.querySelector('.detailsPanel.open')"));
  const auto button = element_point(details, "details", ".detailsScreenshotBtn");
  ASSERT_TRUE(button);
  move_pointer(button->first, button->second);
  click();
  ASSERT_TRUE(page_holds("details", "document.querySelector('.detailsScreenshotNote.isVisible')"));
  const auto note = eval("details",
                         "const n = document.querySelector('.detailsScreenshotNote');"
                         "return [n.textContent, n.title];");
  ASSERT_TRUE(wait_until([&] { return fs::exists(pictures) && !fs::is_empty(pictures); }));
  const fs::path written = fs::directory_iterator(pictures)->path();
  EXPECT_EQ(note, "[\"Saved to clipboard + file: " + written.filename().string() + "\",\"" +
                      written.string() + "\"]");
  keep_screenshot("details-capture-note");
  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

}  // namespace
}  // namespace korvane::app
