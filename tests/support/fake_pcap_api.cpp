/*
 * Plays back a read script for each device behind the capture library interface. A handle is a
 * pointer to the device's State, so opening, reading, waiting and closing work on the same queue
 * of steps. When polling is on, wait_readable() consumes the steps about waiting and next_ex()
 * those about reading; when it is off, next_ex() consumes both kinds. One mutex guards the scripts
 * and the call records.
 */
#include "support/fake_pcap_api.h"

#include <cstring>

namespace korvane::testing {

using capture::PcapHandle;
using capture::PcapInterface;
using capture::PcapPacketHeader;
using Kind = FakeRead::Kind;

FakePcapApi::FakePcapApi(std::vector<FakeDevice> devices, bool can_poll) : can_poll_(can_poll) {
  for (FakeDevice& device : devices) {
    auto state = std::make_unique<State>();
    // The steps are copied out before the device is moved, which would leave them empty. Each
    // State is held by pointer so that its address, used as the handle, stays put while the vector
    // grows.
    state->pending.assign(device.reads.begin(), device.reads.end());
    state->device = std::move(device);
    states_.push_back(std::move(state));
  }
}

std::vector<FakePcapApi::OpenCall> FakePcapApi::open_calls() const {
  std::lock_guard lock(mutex_);
  return open_calls_;
}

std::vector<std::string> FakePcapApi::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

int FakePcapApi::free_calls() const {
  std::lock_guard lock(mutex_);
  return free_calls_;
}

int FakePcapApi::next_calls(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (auto& state : states_) {
    if (state->device.name == name) return state->next_calls;
  }
  // Tells an unknown device from a known one that has had no calls, which gives 0.
  return -1;
}

int FakePcapApi::wait_calls(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (auto& state : states_) {
    if (state->device.name == name) return state->wait_calls;
  }
  return -1;
}

std::vector<int> FakePcapApi::nonblock_calls(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (auto& state : states_) {
    if (state->device.name == name) return state->nonblock_calls;
  }
  return {};
}

int FakePcapApi::findalldevs(PcapInterface** devices, char* error_buffer) const {
  std::lock_guard lock(mutex_);
  if (list_error_) {
    std::strncpy(error_buffer, list_error_->c_str(), platform::kPcapErrorBufferSize - 1);
    return -1;
  }
  // Having no devices is a success with a null list, not an error.
  if (list_nothing_ || states_.empty()) {
    *devices = nullptr;
    return 0;
  }
  // Both arrays get their full size before any pointer into them is stored, since growing them
  // later could move the nodes. Another listing rebuilds them, so pointers from an earlier list
  // must not be kept.
  nodes_.assign(states_.size(), PcapInterface{});
  addresses_.assign(states_.size(), platform::PcapAddress{});
  for (std::size_t i = 0; i < states_.size(); ++i) {
    FakeDevice& device = states_[i]->device;
    nodes_[i].next = i + 1 < states_.size() ? &nodes_[i + 1] : nullptr;
    nodes_[i].name = device.name.data();
    nodes_[i].description = device.description ? device.description->data() : nullptr;
    nodes_[i].addresses = device.has_addresses ? &addresses_[i] : nullptr;
    nodes_[i].flags =
        (device.loopback ? platform::kPcapIfLoopback : 0) | (device.up ? platform::kPcapIfUp : 0);
  }
  *devices = nodes_.data();
  return 0;
}

void FakePcapApi::freealldevs(PcapInterface*) const {
  std::lock_guard lock(mutex_);
  // The list lives in members, so nothing is released here; the count lets a test check that
  // listings are paired with frees.
  ++free_calls_;
}

PcapHandle* FakePcapApi::open_live(const char* device, int snapshot_length, int promiscuous,
                                   int timeout_ms, char* error_buffer) const {
  std::lock_guard lock(mutex_);
  // Recorded before the lookup, so failed opens show up too.
  open_calls_.push_back({device, snapshot_length, promiscuous, timeout_ms});
  for (auto& state : states_) {
    if (state->device.name != device) continue;
    if (state->device.open_error) {
      std::strncpy(error_buffer, state->device.open_error->c_str(),
                   platform::kPcapErrorBufferSize - 1);
      return nullptr;
    }
    // Nothing resets the queue, so opening a device again continues its script where it stopped.
    return reinterpret_cast<PcapHandle*>(state.get());
  }
  std::strncpy(error_buffer, "No such device exists", platform::kPcapErrorBufferSize - 1);
  return nullptr;
}

FakePcapApi::State& FakePcapApi::state_of(PcapHandle* handle) const {
  return *reinterpret_cast<State*>(handle);
}

void FakePcapApi::close(PcapHandle* handle) const {
  std::lock_guard lock(mutex_);
  closed_.push_back(state_of(handle).device.name);
}

int FakePcapApi::next_ex(PcapHandle* handle, PcapPacketHeader** header,
                         const unsigned char** data) const {
  std::lock_guard lock(mutex_);
  State& state = state_of(handle);
  ++state.next_calls;
  if (state.pending.empty()) return -2;
  const FakeRead read = state.pending.front();
  if (read.kind == Kind::WaitTimeout || read.kind == Kind::StopRunning ||
      read.kind == Kind::Silent) {
    // Nothing to read now; a polling loop meets the step when it waits next.
    if (can_poll_) return 0;
    // Without polling no wait will meet this step, so it is consumed here and looks like a read
    // that timed out.
    state.pending.pop_front();
    if (read.kind == Kind::StopRunning && running_ != nullptr) running_->stop();
    return 0;
  }
  state.pending.pop_front();
  switch (read.kind) {
    case Kind::Packet:
      // The caller receives pointers into State, so the frame is copied there. They hold until the
      // next Packet step on this handle overwrites it.
      state.frame = read.frame;
      state.header.ts.tv_sec = read.seconds;
      state.header.ts.tv_usec = read.microseconds;
      state.header.caplen = static_cast<std::uint32_t>(state.frame.size());
      state.header.len = state.header.caplen;
      *header = &state.header;
      *data = state.frame.data();
      return 1;
    case Kind::Nothing:
      return 0;
    case Kind::Result:
      return read.result;
    default:
      return 0;
  }
}

int FakePcapApi::datalink(PcapHandle* handle) const {
  std::lock_guard lock(mutex_);
  return state_of(handle).device.link_type;
}

int FakePcapApi::setnonblock(PcapHandle* handle, int nonblock, char*) const {
  std::lock_guard lock(mutex_);
  state_of(handle).nonblock_calls.push_back(nonblock);
  return 0;
}

int FakePcapApi::get_selectable_fd(PcapHandle* handle) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < states_.size(); ++i) {
    // The index in states_ serves as the descriptor, and wait_readable() turns it back into a
    // State: the second device gets 1. It is no real descriptor and must not reach the system.
    if (states_[i].get() == &state_of(handle)) return static_cast<int>(i);
  }
  return -1;
}

bool FakePcapApi::wait_until_silent(std::chrono::milliseconds guard) const {
  std::unique_lock lock(mutex_);
  // The flag is not reset after a silent wait, so later calls return true at once.
  return silent_wait_begun_.wait_for(lock, guard, [this] { return silent_wait_; });
}

platform::WaitOutcome FakePcapApi::wait_readable(int fd, const platform::StopSignal& stop) const {
  std::unique_lock lock(mutex_);
  State& state = *states_.at(static_cast<std::size_t>(fd));
  ++state.wait_calls;
  // An ended script counts as readable, so the loop goes on to next_ex() and meets the -2 there.
  if (state.pending.empty()) return platform::WaitOutcome::Readable;
  const Kind kind = state.pending.front().kind;
  if (kind == Kind::Silent) {
    state.pending.pop_front();
    silent_wait_ = true;
    silent_wait_begun_.notify_all();
    // The sleep must happen without the lock, or other calls on this object would block until the
    // wait ends.
    lock.unlock();
    return stop.wait_readable(silence_.read_end(), std::nullopt);
  }
  if (kind == Kind::WaitTimeout || kind == Kind::StopRunning) {
    state.pending.pop_front();
    if (kind == Kind::StopRunning && running_ != nullptr) running_->stop();
    return platform::WaitOutcome::TimedOut;
  }
  // Packet, Nothing and Result steps stay in the queue for next_ex() to take.
  return platform::WaitOutcome::Readable;
}

}  // namespace korvane::testing
