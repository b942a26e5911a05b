#include "shell/data_control_clipboard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "wlr-data-control-unstable-v1.h"

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

// The types a text is offered as, and asked for, best first.
constexpr std::array<std::string_view, 5> TEXT_TYPES = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT",
                                                        "STRING"};
// A program that sends without end is read no further than this.
constexpr std::size_t READ_LIMIT = 16 * 1024 * 1024;
// How long a program pasting our text gets to take it.
constexpr std::chrono::seconds SEND_WAIT{5};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Whether `fd` became ready for `events` (or hung up) before the deadline.
bool wait_fd(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<std::int64_t>(left, 0, INT32_MAX)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Writes the text to a program that pastes it, on a thread of its own so a slow reader
// holds up nobody, and for at most SEND_WAIT.
void send_text(int raw_fd, std::shared_ptr<const std::string> text) {
  Fd fd(raw_fd);
  try {
    std::thread([fd = std::move(fd), text = std::move(text)] {
      // A reader that went away must not end the program with SIGPIPE; blocked here, the
      // signal dies with this thread.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      if (!set_nonblocking(fd.get())) return;
      const auto deadline = Clock::now() + SEND_WAIT;
      std::size_t sent = 0;
      while (sent < text->size()) {
        const ssize_t n = ::write(fd.get(), text->data() + sent, text->size() - sent);
        if (n > 0) {
          sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
          if (!wait_fd(fd.get(), POLLOUT, deadline)) return;
        } else if (n < 0 && errno != EINTR) {
          return;
        }
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to write: the paste gets nothing, which closing the descriptor tells it.
  }
}

// The text's bytes up to the end the owner marks by closing its side; none when the
// deadline passes first or reading fails.
std::optional<std::string> read_all(const Fd& fd, Clock::time_point deadline) {
  if (!set_nonblocking(fd.get())) return std::nullopt;
  std::string text;
  std::array<char, 65536> buffer;
  for (;;) {
    if (!wait_fd(fd.get(), POLLIN, deadline)) return std::nullopt;
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    text.append(buffer.data(), std::min(static_cast<std::size_t>(n), READ_LIMIT - text.size()));
    if (text.size() >= READ_LIMIT) return text;
  }
}

}  // namespace

// Everything of the connection. Before the loop thread starts only `connect` touches it;
// after that only the loop thread touches the Wayland objects, and other threads reach
// it through `post`.
struct DataControlClipboard::Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwlr_data_control_manager_v1* manager = nullptr;
  zwlr_data_control_device_v1* device = nullptr;
  // The current selection, and the types each offer announced.
  zwlr_data_control_offer_v1* selection = nullptr;
  std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers;
  // What this program offers while it holds the selection.
  zwlr_data_control_source_v1* source = nullptr;
  std::shared_ptr<const std::string> source_text;
  std::uint64_t source_generation = 0;
  // The seat's device went away or the connection broke.
  bool lost = false;
  // Sync requests still waiting for the compositor, each with what to do then.
  std::map<wl_callback*, std::function<void()>> syncs;

  Fd wake;
  std::mutex inbox_mutex;
  std::vector<std::function<void()>> inbox;  // under inbox_mutex
  bool stopping = false;                     // under inbox_mutex
  bool loop_ended = false;                   // under inbox_mutex
  std::thread loop;

  ~Connection();
  bool roundtrip(Clock::time_point deadline);
  void run_loop();
  bool serve_once();
  // Hands `work` to the loop thread; false when the loop has ended.
  bool post(std::function<void()> work);
  // Runs `work` on the loop thread, which answers through the promise it gets; none when
  // the loop has ended, dropped the work, or did not answer by the deadline.
  template <typename T, typename Work>
  std::optional<T> ask(Work work, Clock::time_point deadline);
  void sync_then(std::function<void()> then);
  void forget_offer(zwlr_data_control_offer_v1* offer);
  void forget_source();
};

namespace {

using Connection = DataControlClipboard::Connection;

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* c = static_cast<Connection*>(data);
  const std::string_view which(interface);
  // Version 1 of each is all this client uses.
  if (which == zwlr_data_control_manager_v1_interface.name && !c->manager) {
    c->manager = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  } else if (which == wl_seat_interface.name && !c->seat) {
    c->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener REGISTRY_LISTENER = {on_global, on_global_remove};

void on_offer_type(void* data, zwlr_data_control_offer_v1* offer, const char* mime_type) {
  auto* c = static_cast<Connection*>(data);
  c->offers[offer].emplace_back(mime_type);
}

constexpr zwlr_data_control_offer_v1_listener OFFER_LISTENER = {on_offer_type};

void on_data_offer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  auto* c = static_cast<Connection*>(data);
  c->offers[offer];
  zwlr_data_control_offer_v1_add_listener(offer, &OFFER_LISTENER, c);
}

void on_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  auto* c = static_cast<Connection*>(data);
  if (c->selection && c->selection != offer) c->forget_offer(c->selection);
  c->selection = offer;
}

void on_finished(void* data, zwlr_data_control_device_v1*) { static_cast<Connection*>(data)->lost = true; }

void on_primary_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  if (offer) static_cast<Connection*>(data)->forget_offer(offer);
}

constexpr zwlr_data_control_device_v1_listener DEVICE_LISTENER = {on_data_offer, on_selection, on_finished,
                                                                  on_primary_selection};

void on_send(void* data, zwlr_data_control_source_v1* source, const char*, std::int32_t fd) {
  auto* c = static_cast<Connection*>(data);
  if (source == c->source && c->source_text) {
    send_text(fd, c->source_text);
  } else {
    ::close(fd);
  }
}

void on_cancelled(void* data, zwlr_data_control_source_v1* source) {
  auto* c = static_cast<Connection*>(data);
  if (source == c->source) {
    c->forget_source();
  } else {
    zwlr_data_control_source_v1_destroy(source);
  }
}

constexpr zwlr_data_control_source_v1_listener SOURCE_LISTENER = {on_send, on_cancelled};

void on_sync_done(void* data, wl_callback* callback, std::uint32_t) {
  auto* c = static_cast<Connection*>(data);
  auto then = c->syncs.extract(callback);
  wl_callback_destroy(callback);
  if (!then.empty()) then.mapped()();
}

constexpr wl_callback_listener SYNC_LISTENER = {on_sync_done};

void on_roundtrip_done(void* data, wl_callback* callback, std::uint32_t) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(callback);
}

constexpr wl_callback_listener ROUNDTRIP_LISTENER = {on_roundtrip_done};

}  // namespace

DataControlClipboard::Connection::~Connection() {
  if (loop.joinable()) {
    {
      std::lock_guard lock(inbox_mutex);
      stopping = true;
    }
    const std::uint64_t one = 1;
    (void)!::write(wake.get(), &one, sizeof one);
    loop.join();
  }
  for (auto& entry : syncs) wl_callback_destroy(entry.first);
  syncs.clear();  // their waiters see a dropped answer
  forget_source();
  while (!offers.empty()) forget_offer(offers.begin()->first);
  if (device) zwlr_data_control_device_v1_destroy(device);
  if (manager) zwlr_data_control_manager_v1_destroy(manager);
  if (seat) wl_seat_destroy(seat);
  if (registry) wl_registry_destroy(registry);
  if (display) wl_display_disconnect(display);
}

void DataControlClipboard::Connection::forget_offer(zwlr_data_control_offer_v1* offer) {
  if (selection == offer) selection = nullptr;
  offers.erase(offer);
  zwlr_data_control_offer_v1_destroy(offer);
}

void DataControlClipboard::Connection::forget_source() {
  if (source) zwlr_data_control_source_v1_destroy(source);
  source = nullptr;
  source_text.reset();
}

bool DataControlClipboard::Connection::roundtrip(Clock::time_point deadline) {
  bool done = false;
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &ROUNDTRIP_LISTENER, &done);
  while (!done) {
    if (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) break;
      continue;
    }
    if ((wl_display_flush(display) < 0 && errno != EAGAIN) || !wait_fd(wl_display_get_fd(display), POLLIN, deadline)) {
      wl_display_cancel_read(display);
      break;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) break;
  }
  if (!done) wl_callback_destroy(callback);
  return done && !lost;
}

bool DataControlClipboard::Connection::post(std::function<void()> work) {
  {
    std::lock_guard lock(inbox_mutex);
    if (loop_ended || stopping) return false;
    inbox.push_back(std::move(work));
  }
  const std::uint64_t one = 1;
  return ::write(wake.get(), &one, sizeof one) == sizeof one;
}

template <typename T, typename Work>
std::optional<T> DataControlClipboard::Connection::ask(Work work, Clock::time_point deadline) {
  auto answer = std::make_shared<std::promise<T>>();
  std::future<T> reply = answer->get_future();
  if (!post([answer, work = std::move(work)]() mutable { work(answer); })) return std::nullopt;
  if (reply.wait_until(deadline) != std::future_status::ready) return std::nullopt;
  try {
    return reply.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

void DataControlClipboard::Connection::sync_then(std::function<void()> then) {
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &SYNC_LISTENER, this);
  syncs.emplace(callback, std::move(then));
}

// One turn of the loop: the posted work, then whatever the compositor sent. False once
// the loop should end.
bool DataControlClipboard::Connection::serve_once() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(inbox_mutex);
    if (stopping) return false;
    work.swap(inbox);
  }
  for (auto& item : work) item();
  work.clear();

  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  const bool flushed = wl_display_flush(display) >= 0;
  if (!flushed && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return false;
  }
  const auto display_events = static_cast<short>(POLLIN | (flushed ? 0 : POLLOUT));
  std::array<pollfd, 2> ready = {pollfd{wl_display_get_fd(display), display_events, 0}, pollfd{wake.get(), POLLIN, 0}};
  if (::poll(ready.data(), ready.size(), -1) < 0 && errno != EINTR) {
    wl_display_cancel_read(display);
    return false;
  }
  if (ready[0].revents & (POLLIN | POLLERR | POLLHUP)) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  if (ready[1].revents & POLLIN) {
    std::uint64_t count = 0;
    (void)!::read(wake.get(), &count, sizeof count);
  }
  return wl_display_dispatch_pending(display) >= 0 && !lost;
}

void DataControlClipboard::Connection::run_loop() {
  while (serve_once()) {
  }
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(inbox_mutex);
    loop_ended = true;
    dropped.swap(inbox);
  }
  // A broken connection answers nothing more: waiters see their answers dropped.
  for (auto& entry : syncs) wl_callback_destroy(entry.first);
  syncs.clear();
}

DataControlClipboard::DataControlClipboard(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

DataControlClipboard::~DataControlClipboard() = default;

std::unique_ptr<DataControlClipboard> DataControlClipboard::connect(const std::string& display_name,
                                                                    std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  auto c = std::make_unique<Connection>();
  c->display = wl_display_connect(display_name.empty() ? nullptr : display_name.c_str());
  if (!c->display) return nullptr;
  c->registry = wl_display_get_registry(c->display);
  wl_registry_add_listener(c->registry, &REGISTRY_LISTENER, c.get());
  if (!c->roundtrip(deadline) || !c->manager || !c->seat) return nullptr;
  c->device = zwlr_data_control_manager_v1_get_data_device(c->manager, c->seat);
  zwlr_data_control_device_v1_add_listener(c->device, &DEVICE_LISTENER, c.get());
  // The current selection and its types arrive before this answer.
  if (!c->roundtrip(deadline)) return nullptr;
  c->wake = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!c->wake) return nullptr;
  try {
    c->loop = std::thread([raw = c.get()] { raw->run_loop(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::unique_ptr<DataControlClipboard>(new DataControlClipboard(std::move(c)));
}

std::optional<std::string> DataControlClipboard::read_text(std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  Connection* c = connection_.get();
  // The loop thread asks the owner to send; this thread reads, so a text this program
  // owns is written by the loop's own sender meanwhile.
  auto pipe_end = c->ask<Fd>(
      [c](const std::shared_ptr<std::promise<Fd>>& answer) {
        if (!c->selection) return answer->set_value(Fd());
        const auto& types = c->offers[c->selection];
        const auto type = std::ranges::find_if(
            TEXT_TYPES, [&](std::string_view wanted) { return std::ranges::find(types, wanted) != types.end(); });
        if (type == TEXT_TYPES.end()) return answer->set_value(Fd());
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return answer->set_value(Fd());
        Fd read_end(ends[0]);
        const Fd write_end(ends[1]);
        // The request carries a copy of the write end; ours closes here, so the end of
        // the text shows as the end of the pipe.
        zwlr_data_control_offer_v1_receive(c->selection, std::string(*type).c_str(), write_end.get());
        if (wl_display_flush(c->display) < 0 && errno != EAGAIN) return answer->set_value(Fd());
        answer->set_value(std::move(read_end));
      },
      deadline);
  if (!pipe_end || !*pipe_end) return std::nullopt;
  return read_all(*pipe_end, deadline);
}

bool DataControlClipboard::write_text(std::string text, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  Connection* c = connection_.get();
  auto shared = std::make_shared<const std::string>(std::move(text));
  auto taken = c->ask<bool>(
      [c, shared](const std::shared_ptr<std::promise<bool>>& answer) {
        zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(c->manager);
        zwlr_data_control_source_v1_add_listener(source, &SOURCE_LISTENER, c);
        for (std::string_view type : TEXT_TYPES) zwlr_data_control_source_v1_offer(source, std::string(type).c_str());
        zwlr_data_control_device_v1_set_selection(c->device, source);
        c->forget_source();
        c->source = source;
        c->source_text = shared;
        const std::uint64_t generation = ++c->source_generation;
        // Taken when, once the compositor has caught up, no one has cancelled the source:
        // a refused selection or a quicker owner would have.
        c->sync_then([c, generation, answer] {
          answer->set_value(c->source && c->source_generation == generation && !c->lost);
        });
      },
      deadline);
  return taken.value_or(false);
}

}  // namespace shell
