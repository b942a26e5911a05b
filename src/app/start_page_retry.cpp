#include "app/start_page_retry.hpp"

#include <algorithm>
#include <utility>

namespace lumva {
namespace {

constexpr const char* RETRY_KEY = "lumva-start-page-retry";
constexpr std::chrono::seconds FIRST_WAIT{3};
constexpr std::chrono::seconds LONGEST_WAIT{60};

// A load that was replaced or stopped, one the navigation hook refused, or a scheme
// nothing serves: another try would end the same way.
bool worth_another_try(const GError* error) {
  if (!error) return true;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR) return false;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code != WEBKIT_NETWORK_ERROR_CANCELLED && error->code != WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL;
  }
  return true;
}

bool is_cancellation(const GError* error) {
  return error && error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED;
}

class MainLoopRetryTimer final : public RetryTimer {
 public:
  ~MainLoopRetryTimer() override { stop(); }

  void start(std::chrono::seconds delay, std::function<void()> due) override {
    stop();
    due_ = std::move(due);
    source_ = g_timeout_add_seconds(static_cast<guint>(delay.count()), fire, this);
  }

  void stop() override {
    if (source_) g_source_remove(source_);
    source_ = 0;
  }

 private:
  static gboolean fire(gpointer data) {
    auto* self = static_cast<MainLoopRetryTimer*>(data);
    self->source_ = 0;
    // The call may start the timer again.
    auto due = std::move(self->due_);
    if (due) due();
    return G_SOURCE_REMOVE;
  }

  guint source_ = 0;
  std::function<void()> due_;
};

}  // namespace

std::chrono::seconds start_page_retry_delay(unsigned failures) {
  std::chrono::seconds wait = FIRST_WAIT;
  for (unsigned i = 1; i < failures && wait < LONGEST_WAIT; ++i) wait *= 2;
  return std::min(wait, LONGEST_WAIT);
}

std::unique_ptr<RetryTimer> main_loop_retry_timer() { return std::make_unique<MainLoopRetryTimer>(); }

StartPageRetry& StartPageRetry::attach(WebKitWebView* view, std::unique_ptr<RetryTimer> timer) {
  auto* retry = new StartPageRetry(view, std::move(timer));
  g_object_set_data_full(G_OBJECT(view), RETRY_KEY, retry,
                         [](gpointer data) { delete static_cast<StartPageRetry*>(data); });
  return *retry;
}

StartPageRetry* StartPageRetry::of(WebKitWebView* view) {
  return view ? static_cast<StartPageRetry*>(g_object_get_data(G_OBJECT(view), RETRY_KEY)) : nullptr;
}

StartPageRetry::StartPageRetry(WebKitWebView* view, std::unique_ptr<RetryTimer> timer)
    : view_(view), timer_(std::move(timer)), monitor_(g_network_monitor_get_default()) {
  connections_.push_back(glib::SignalConnection::connect(view_, "load-changed", G_CALLBACK(on_load_changed), this));
  connections_.push_back(glib::SignalConnection::connect(view_, "load-failed", G_CALLBACK(on_load_failed), this));
  // A view that is destroyed may linger until its last reference goes: nothing may
  // load in it any more.
  connections_.push_back(glib::SignalConnection::connect(
      view_, "destroy",
      G_CALLBACK(+[](GtkWidget* view, gpointer) { g_object_set_data(G_OBJECT(view), RETRY_KEY, nullptr); }), this));
  if (monitor_) {
    connections_.push_back(
        glib::SignalConnection::connect(monitor_.get(), "network-changed", G_CALLBACK(on_network_changed), this));
  }
}

StartPageRetry::~StartPageRetry() { timer_->stop(); }

void StartPageRetry::load(const std::string& page) {
  page_ = page;
  failures_ = 0;
  timer_->stop();
  try_now();
}

void StartPageRetry::window_shown() {
  if (phase_ != Phase::Waiting) return;
  timer_->stop();
  try_now();
}

void StartPageRetry::network_changed() {
  failures_ = 0;
  window_shown();
}

void StartPageRetry::try_now() {
  phase_ = Phase::Requested;
  ++tries_;
  webkit_web_view_load_uri(view_, page_.c_str());
}

void StartPageRetry::stop_waiting() {
  phase_ = Phase::Idle;
  timer_->stop();
}

void StartPageRetry::load_started() {
  if (phase_ == Phase::Requested) {
    phase_ = Phase::Loading;
    loading_start_page_ = true;
    try_again_ = false;
    cancelled_ = false;
    return;
  }
  loading_start_page_ = false;
  // Another page took the view; it is not the start page's to take back.
  stop_waiting();
}

void StartPageRetry::load_finished() {
  if (!std::exchange(loading_start_page_, false)) return;
  // A newer load of the start page is under way.
  if (cancelled_ && phase_ == Phase::Requested) return;
  if (!cancelled_ && !try_again_) {
    phase_ = Phase::Idle;
    failures_ = 0;
    return;
  }
  // A try that was stopped is made again later too; another page taking the view
  // ends the wait when it starts.
  if (try_again_) ++failures_;
  phase_ = Phase::Waiting;
  timer_->start(start_page_retry_delay(failures_), [this] { window_shown(); });
}

void StartPageRetry::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<StartPageRetry*>(data);
  if (event == WEBKIT_LOAD_STARTED) self->load_started();
  if (event == WEBKIT_LOAD_FINISHED) self->load_finished();
}

gboolean StartPageRetry::on_load_failed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) {
  auto* self = static_cast<StartPageRetry*>(data);
  if (!self->loading_start_page_) return FALSE;
  if (is_cancellation(error)) {
    self->cancelled_ = true;
    return FALSE;
  }
  self->try_again_ = worth_another_try(error);
  // While it is tried again the page before it, the loading page, stays: WebKit's own
  // page about the failure would say it failed, and would arrive late enough to
  // cancel a try begun right after the failure.
  return self->try_again_;
}

void StartPageRetry::on_network_changed(GNetworkMonitor*, gboolean, gpointer data) {
  static_cast<StartPageRetry*>(data)->network_changed();
}

}  // namespace lumva
