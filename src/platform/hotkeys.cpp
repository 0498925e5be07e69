/*
 * Parses accelerator texts and runs the loop that turns presses into actions. HotkeyThread starts
 * one thread, which makes the backend, registers the combinations, waits for presses and gives the
 * combinations back, so every backend call stays on that thread. The shared StopSignal ties both
 * sides together: spawn starts it, the loop watches it, and the destructor stops it before
 * joining.
 */
#include "platform/hotkeys.h"

#include <fmt/format.h>

#include <array>
#include <span>
#include <utility>

#include "base/unicode_text.h"
#include "logging/logger.h"

namespace korvane::platform {
namespace {

struct Token {
  std::string_view text;
  std::uint32_t value;
};

// Matching is exact, so entries here must be lower case; parse_hotkey lowers each piece before the
// lookup. Two names may share a bit.
constexpr Token kModifierTokens[] = {
    {"alt", kModAlt},     {"ctrl", kModControl}, {"control", kModControl},
    {"shift", kModShift}, {"win", kModWin},      {"super", kModWin},
};

// Upper case for the same reason: the piece is raised before it is looked up here.
constexpr Token kNamedKeys[] = {
    {"F1", 0x70},     {"F2", 0x71},     {"F3", 0x72},    {"F4", 0x73},        {"F5", 0x74},
    {"F6", 0x75},     {"F7", 0x76},     {"F8", 0x77},    {"F9", 0x78},        {"F10", 0x79},
    {"F11", 0x7A},    {"F12", 0x7B},    {"UP", 0x26},    {"DOWN", 0x28},      {"LEFT", 0x25},
    {"RIGHT", 0x27},  {"HOME", 0x24},   {"END", 0x23},   {"PAGEUP", 0x21},    {"PAGEDOWN", 0x22},
    {"INSERT", 0x2D}, {"DELETE", 0x2E}, {"TAB", 0x09},   {"ESC", 0x1B},       {"ESCAPE", 0x1B},
    {"ENTER", 0x0D},  {"RETURN", 0x0D}, {"SPACE", 0x20}, {"BACKSPACE", 0x08},
};

std::optional<std::uint32_t> find_token(std::span<const Token> tokens, std::string_view text) {
  for (const Token& token : tokens) {
    if (token.text == text) return token.value;
  }
  return std::nullopt;
}

// For digits and A to Z the virtual-key code equals the ASCII code, so "R" gives 0x52 without a
// table entry.
std::optional<std::uint32_t> key_code(std::string_view upper) {
  if (upper.size() == 1 &&
      ((upper[0] >= '0' && upper[0] <= '9') || (upper[0] >= 'A' && upper[0] <= 'Z'))) {
    return static_cast<std::uint32_t>(upper[0]);
  }
  return find_token(kNamedKeys, upper);
}

std::string hex(std::uint32_t value) {
  return fmt::format("{:#x}", value);
}

struct Slot {
  HotkeyId id;
  const char* name;
  // Points into the caller's HotkeyBindings, which must outlive the loop.
  const HotkeyBinding* binding;
};

}  // namespace

// Reads the text piece by piece between plus signs, trying each as a modifier first and then as a
// key. "Ctrl+Alt+R" gives modifiers 0x2 | 0x1 = 0x3 and key 0x52. An empty piece matches neither
// table, so "Ctrl++R" and "Ctrl+" are refused.
std::optional<HotkeySpec> parse_hotkey(std::string_view text) {
  const std::string_view trimmed = base::trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::nullopt;
  HotkeySpec spec;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = trimmed.find('+', start);
    const std::string_view piece = base::trim_unicode_whitespace(trimmed.substr(
        start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (auto bit = find_token(kModifierTokens, base::to_lower_unicode(piece))) {
      spec.modifiers |= *bit;
    } else if (auto key = key_code(base::to_upper_unicode(piece))) {
      spec.key = *key;  // the last key wins
    } else {
      return std::nullopt;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // A key without a modifier is refused, as it would take that key from every other program.
  if (spec.key == 0 || spec.modifiers == 0) return std::nullopt;
  return spec;
}

HotkeySpec hotkey_from_setting(const std::optional<std::string>& text, HotkeySpec fallback) {
  // A missing setting becomes an empty text, which parse_hotkey refuses, so both cases end in the
  // fallback.
  return parse_hotkey(text.value_or(std::string())).value_or(fallback);
}

void run_hotkey_loop(HotkeyBackend& backend, const HotkeyBindings& bindings,
                     const StopSignal& running) {
  auto& log = logging::logger_for(kHotkeysLogTarget);
  const std::array<Slot, 3> slots = {{
      {HotkeyId::Reload, "Reload", &bindings.reload},
      {HotkeyId::Toggle, "Toggle", &bindings.toggle},
      {HotkeyId::Lock, "Lock", &bindings.lock},
  }};
  std::array<bool, 3> registered{};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const HotkeySpec spec = slots[i].binding->spec;
    if (spec.key == 0) continue;
    // A refusal is logged and the loop goes on, so the remaining combinations still work.
    registered[i] = backend.register_hotkey(slots[i].id, spec);
    if (registered[i]) {
      log.info("{} hotkey registered: mods={} vk={}", slots[i].name, hex(spec.modifiers),
               hex(spec.key));
    } else {
      // The cause describes the last failed registration, so it has to be asked for before the
      // next one is tried.
      log.warn("{} hotkey unavailable (mods={} vk={}) \u2014 {}", slots[i].name,
               hex(spec.modifiers), hex(spec.key), backend.failure_cause());
    }
    if (slots[i].binding->registered) slots[i].binding->registered(registered[i]);
  }
  log.info("Global hotkeys registered (reload={}+{}, toggle={}+{}, lock={}+{})",
           hex(bindings.reload.spec.modifiers), hex(bindings.reload.spec.key),
           hex(bindings.toggle.spec.modifiers), hex(bindings.toggle.spec.key),
           hex(bindings.lock.spec.modifiers), hex(bindings.lock.spec.key));

  // The flag is looked at between presses only; an action that is still running delays the end of
  // the loop.
  while (!running.stopped()) {
    const std::optional<HotkeyId> pressed = backend.next_press();
    if (!pressed) {
      // Waiting happens only once the queue is empty, so presses that are already queued are
      // handled without a pause.
      backend.wait(kHotkeyQuietPeriod, running);
      continue;
    }
    for (const Slot& slot : slots) {
      if (slot.id != *pressed || !slot.binding->action) continue;
      try {
        slot.binding->action();
      } catch (...) {
        // An action's failure is its own; the other hotkeys keep working.
      }
    }
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Only combinations that were really taken are given back.
    if (registered[i]) backend.unregister_hotkey(slots[i].id);
  }
}

std::unique_ptr<HotkeyThread> HotkeyThread::spawn(std::shared_ptr<StopSignal> running,
                                                  HotkeyBindings bindings,
                                                  HotkeyBackendFactory make_backend) {
  // start() doubles as the guard against a second loop on the same flag, so it must come before
  // the thread is created.
  if (!running->start()) return nullptr;
  // The constructor is private, which make_unique could not reach.
  std::unique_ptr<HotkeyThread> thread(new HotkeyThread());
  thread->running_ = running;
  // The lambda holds its own reference to the flag and owns the bindings, so nothing it uses
  // depends on the HotkeyThread object.
  thread->thread_ = std::thread(
      [running, bindings = std::move(bindings), make_backend = std::move(make_backend)] {
        std::unique_ptr<HotkeyBackend> backend = make_backend();
        // Without a backend the thread ends at once, and the flag stays started until the
        // destructor stops it.
        if (backend) run_hotkey_loop(*backend, bindings, *running);
      });
  return thread;
}

// Stopping must come first, or the join would wait for a loop that nobody ends. An action must not
// destroy this object, since it runs on the very thread being joined.
HotkeyThread::~HotkeyThread() {
  running_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace korvane::platform
