// Details requests routed to the window that shows them ("details", "history" or the window
// of one saved fight), parked for a window that has just been built, and the monitor list
// the settings page offers for the live details window.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/commands/invoke_handler.h"
#include "app/details_monitor.h"
#include "app/tool_windows.h"
#include "json/json_value_writer.h"
#include "json/json_writer.h"
#include "shell/shell.h"

namespace korvane::app::commands {
namespace {

using json::JsonValue;

// A member that is missing or not a string gives nullptr, so callers handle both with one default.
// The pointer reaches into the object and must not outlive it.
const std::string* text_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.find(key);
  return value != nullptr && value->kind() == JsonValue::Kind::String ? &value->as_string()
                                                                      : nullptr;
}

// The payload as an object (anything else: an empty one) with "seq" set to the number.
JsonValue stamped_request(const JsonValue& payload, std::uint64_t seq) {
  JsonValue::Object members;
  if (payload.kind() == JsonValue::Kind::Object) members = payload.as_object();
  // Drops a "seq" sent by the page, so the result holds exactly one: with number 4,
  // {"kind":"fight","seq":9} becomes {"kind":"fight","seq":4}.
  std::erase_if(members, [](const json::JsonMember& m) { return m.key == "seq"; });
  members.push_back({"seq", JsonValue(seq)});
  return JsonValue(std::move(members));
}

// Holds at most one request per window label; a newer one replaces the older.
void park(AppState& state, const std::string& label, JsonValue request) {
  std::lock_guard lock(state.pending_details_requests.mutex);
  state.pending_details_requests.value.insert_or_assign(label, std::move(request));
}

// Finds and removes under one lock, so two callers cannot both receive the same request.
std::optional<JsonValue> take_parked(AppState& state, const std::string& label) {
  std::lock_guard lock(state.pending_details_requests.mutex);
  auto& parked = state.pending_details_requests.value;
  auto it = parked.find(label);
  if (it == parked.end()) return std::nullopt;
  JsonValue request = std::move(it->second);
  parked.erase(it);
  return request;
}

// Unminimize, show, focus; each failure ignored.
void restore(shell::Shell& shell, const std::string& label) {
  (void)shell.unminimize(label);
  (void)shell.show(label);
  (void)shell.focus(label);
}

// Where a monitor lies from the primary one; "" for the primary itself, without a primary,
// or when the two overlap.
std::string_view side_of(const shell::Monitor& m, const shell::Monitor& primary) {
  // Widened to 64 bits so that adding a size to a position cannot overflow a 32-bit range. The
  // horizontal tests come first and touching edges count as apart: with a 1920x1080 primary at
  // 0,0, a monitor at 1920,1080 is "right", not "below".
  const std::int64_t x = m.position.x, y = m.position.y;
  const std::int64_t w = m.size.width, h = m.size.height;
  const std::int64_t px = primary.position.x, py = primary.position.y;
  const std::int64_t pw = primary.size.width, ph = primary.size.height;
  if (x >= px + pw) return "right";
  if (x + w <= px) return "left";
  if (y >= py + ph) return "below";
  if (y + h <= py) return "above";
  return "";
}

}  // namespace

// Numbers the request, picks the window by kind, then delivers it in one of two ways: parked for a
// window that must first be opened, or sent as an event to one that exists.
CommandResult request_details_view(const CommandContext& context, const Arguments& args) {
  const std::shared_ptr<AppState> state = context.app->state();
  if (!state) return CommandResult::error(state_missing_text(context.command));
  // fetch_add returns the old value, so an old value of 4 makes this request 5, and requests
  // running at the same time still get different numbers.
  const std::uint64_t seq = state->details_request_counter.fetch_add(1) + 1;
  const JsonValue request = stamped_request(args.json("payload"), seq);
  const std::string* kind_text = text_member(request, "kind");
  const std::string* fight_text = text_member(request, "fightId");
  const std::string kind = kind_text != nullptr ? *kind_text : "row";
  const std::string fight_id = fight_text != nullptr ? *fight_text : "";
  // A "fight" without an id has no window of its own and goes to the shared details window, as
  // does any kind other than "history".
  const bool one_fight = kind == "fight" && !fight_id.empty();

  std::string label;
  if (one_fight) {
    label = fight_details_label(fight_id);
  } else if (kind == "history") {
    label = std::string(kHistoryLabel);
  } else {
    label = std::string(kDetailsLabel);
  }

  shell::Shell& shell = context.app->shell();
  if (!shell.exists(label)) {
    // The new page takes it when it starts: it cannot have been listening yet.
    park(*state, label, request);
    // Parking comes before opening because the new page may ask for its request before the open
    // call returns.
    shell::ShellStatus opened;
    if (one_fight) {
      opened = open_fight_details_window(context.app, label);
    } else if (kind == "history") {
      opened = show_history_window(context.app);
    } else if (auto monitor = details_monitor_setting(context.app)) {
      opened = open_details_window_on_monitor(context.app, *monitor, false);
    } else {
      state->details_placed_monitor.store(-1);
      opened = show_details_window(context.app);
    }
    // Takes the request back out, so a window opened later under this label does not show one
    // whose caller was told it failed.
    if (!opened) {
      (void)take_parked(*state, label);
      return CommandResult::error(opened.error());
    }
    return CommandResult::null();
  }

  // The window hears it as an event; whatever was parked for it is stale now.
  (void)take_parked(*state, label);
  // A hidden window is restored without asking whether it is minimized, since restore undoes both.
  // If the visibility query fails, the minimized check still runs.
  bool restored = false;
  auto visible = shell.is_visible(label);
  if (visible && !*visible) {
    restore(shell, label);
    restored = true;
  } else {
    auto minimized = shell.is_minimized(label);
    if (minimized && *minimized) {
      restore(shell, label);
      restored = true;
    }
  }
  // restore has already asked for focus. Otherwise only a "fight" request brings the window
  // forward; other kinds leave the focus where it is.
  if (!restored && kind == "fight") (void)shell.focus(label);
  shell::ShellStatus sent = shell.emit(label, "details-request", json::to_compact_json(request));
  return sent ? CommandResult::null() : CommandResult::error(sent.error());
}

// Looks only under the calling window's own label. Taking removes the request, so a second call
// answers null unless another was parked in between.
CommandResult take_pending_details_request(const CommandContext& context, const Arguments&) {
  const std::shared_ptr<AppState> state = context.app->state();
  if (!state) return CommandResult::null();
  std::optional<JsonValue> parked = take_parked(*state, context.window_label);
  return parked ? CommandResult::json(json::to_compact_json(*parked)) : CommandResult::null();
}

CommandResult list_monitors(const CommandContext& context, const Arguments&) {
  shell::Shell& shell = context.app->shell();
  std::optional<shell::Monitor> primary;
  // If this query fails, primary stays empty: no monitor is marked primary and every side is "".
  if (auto asked = shell.primary_monitor()) primary = *asked;
  auto listed = shell.monitors();
  // A failed listing is answered with an empty array, not an error.
  if (!listed) return CommandResult::json("[]");
  const std::vector<shell::Monitor>& monitors = *listed;

  std::vector<std::string> names;
  std::vector<bool> is_primary;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    // The fallback counts from one, so an unnamed monitor at index 1 becomes "Display 2".
    names.push_back(monitors[i].name.value_or("Display " + std::to_string(i + 1)));
    is_primary.push_back(primary && primary->name && names.back() == *primary->name);
  }
  std::vector<std::size_t> order(monitors.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indexes, not monitors, so "index" in the reply still means the position in the shell's
  // list. With the primary at 1 of three, the order is 1, 0, 2; the stable sort keeps the others
  // in sequence.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return is_primary[a] && !is_primary[b]; });

  json::JsonWriter out(json::JsonLayout::Compact);
  out.open_array();
  for (std::size_t i : order) {
    const shell::Monitor& m = monitors[i];
    out.element();
    out.open_object();
    out.plain_key("height");
    out.integer(m.size.height);
    out.plain_key("index");
    out.integer(i);
    out.plain_key("isPrimary");
    out.boolean(is_primary[i]);
    out.plain_key("name");
    out.string(names[i]);
    out.plain_key("scaleFactor");
    out.number(m.scale_factor);
    out.plain_key("side");
    out.string(is_primary[i] || !primary ? std::string_view() : side_of(m, *primary));
    out.plain_key("width");
    out.integer(m.size.width);
    out.plain_key("x");
    out.integer(m.position.x);
    out.plain_key("y");
    out.integer(m.position.y);
    out.close_object();
  }
  out.close_array();
  return CommandResult::json(out.take());
}

}  // namespace korvane::app::commands
