#pragma once
// A bounded multi-producer, single-consumer queue. Producers never wait: an element that does
// not fit is dropped. The queue closes for the consumer once every sender is gone and it is
// empty; it closes for producers once the receiver is gone.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "capture/captured_packet.h"

namespace korvane::capture {

template <typename T>
class QueueSender;
template <typename T>
class QueueReceiver;

namespace detail {

template <typename T>
struct QueueState {
  explicit QueueState(std::size_t limit) : capacity(limit) {}
  std::mutex mutex;
  std::condition_variable readable;
  std::deque<T> items;
  const std::size_t capacity;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool consumer_waiting = false;
};

}  // namespace detail

template <typename T>
class QueueSender {
 public:
  QueueSender(const QueueSender& other) : state_(other.state_) { attach(); }
  QueueSender& operator=(const QueueSender& other) {
    if (this != &other) {
      detach();
      state_ = other.state_;
      attach();
    }
    return *this;
  }
  QueueSender(QueueSender&& other) noexcept : state_(std::move(other.state_)) {}
  QueueSender& operator=(QueueSender&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~QueueSender() { detach(); }

  // False when the element was dropped (the queue is full or its receiver is gone); the
  // element is then left as it was.
  bool try_send(T&& item) {
    if (!state_) return false;
    bool wake = false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive || state_->items.size() >= state_->capacity) return false;
      state_->items.push_back(std::move(item));
      wake = state_->consumer_waiting;
    }
    if (wake) state_->readable.notify_one();
    return true;
  }

 private:
  template <typename U>
  friend std::pair<QueueSender<U>, QueueReceiver<U>> make_bounded_queue(std::size_t capacity);

  explicit QueueSender(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {
    attach();
  }
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->readable.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::QueueState<T>> state_;
};

template <typename T>
class QueueReceiver {
 public:
  QueueReceiver(QueueReceiver&& other) noexcept = default;
  QueueReceiver& operator=(QueueReceiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  QueueReceiver(const QueueReceiver&) = delete;
  QueueReceiver& operator=(const QueueReceiver&) = delete;
  ~QueueReceiver() { release(); }

  // Waits for the next element; absent once the queue is closed and empty.
  std::optional<T> receive() {
    std::unique_lock lock(state_->mutex);
    state_->consumer_waiting = true;
    state_->readable.wait(lock, [&] { return ready_locked(); });
    state_->consumer_waiting = false;
    return pop_locked();
  }

  // Waits at most timeout; absent when nothing came or the queue is closed and empty.
  template <typename Rep, typename Period>
  std::optional<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(state_->mutex);
    state_->consumer_waiting = true;
    state_->readable.wait_for(lock, timeout, [&] { return ready_locked(); });
    state_->consumer_waiting = false;
    return pop_locked();
  }

  // The next element if one is waiting.
  std::optional<T> try_receive() {
    std::lock_guard lock(state_->mutex);
    return pop_locked();
  }

  // True once every sender is gone and nothing is left to take.
  bool closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->items.empty();
  }

 private:
  template <typename U>
  friend std::pair<QueueSender<U>, QueueReceiver<U>> make_bounded_queue(std::size_t capacity);

  explicit QueueReceiver(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}

  bool ready_locked() const { return !state_->items.empty() || state_->senders == 0; }

  std::optional<T> pop_locked() {
    if (state_->items.empty()) return std::nullopt;
    std::optional<T> item(std::move(state_->items.front()));
    state_->items.pop_front();
    return item;
  }

  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->items.clear();
  }

  std::shared_ptr<detail::QueueState<T>> state_;
};

template <typename T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_bounded_queue(std::size_t capacity) {
  auto state = std::make_shared<detail::QueueState<T>>(capacity);
  QueueSender<T> sender(state);
  QueueReceiver<T> receiver(std::move(state));
  return {std::move(sender), std::move(receiver)};
}

inline constexpr std::size_t kPacketQueueCapacity = 4096;

using PacketSender = QueueSender<CapturedPacket>;
using PacketReceiver = QueueReceiver<CapturedPacket>;

inline std::pair<PacketSender, PacketReceiver> make_packet_queue(
    std::size_t capacity = kPacketQueueCapacity) {
  return make_bounded_queue<CapturedPacket>(capacity);
}

}  // namespace korvane::capture
