#pragma once

// The start page, loaded again after a failed load until one succeeds: a program
// started at sign-in often runs before the network is up.

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glib/gref.hpp"
#include "glib/signal_connection.hpp"

namespace lumva {

// The wait before the next try after `failures` failed tries in a row (at least 1):
// 3 s, doubling with every failure, at most a minute.
std::chrono::seconds start_page_retry_delay(unsigned failures);

// Calls a function once after a delay on the GUI thread. The program uses the main
// loop's; tests hand in their own, so they see the wait chosen and end it at will.
class RetryTimer {
 public:
  virtual ~RetryTimer() = default;
  // Replaces a call still pending.
  virtual void start(std::chrono::seconds delay, std::function<void()> due) = 0;
  virtual void stop() = 0;
};
std::unique_ptr<RetryTimer> main_loop_retry_timer();

// Belongs to one web view and lives as long as it. Every member is for the GUI thread.
class StartPageRetry {
 public:
  // Attaches a new one to `view`, replacing one attached before.
  static StartPageRetry& attach(WebKitWebView* view, std::unique_ptr<RetryTimer> timer);
  // The one attached to `view`; null when there is none.
  static StartPageRetry* of(WebKitWebView* view);

  ~StartPageRetry();
  StartPageRetry(const StartPageRetry&) = delete;
  StartPageRetry& operator=(const StartPageRetry&) = delete;

  // Loads `page` now, passing the text unchanged, and tries again after each failure
  // until a load of it succeeds or the view goes elsewhere. Meanwhile the view keeps
  // the page it showed before.
  void load(const std::string& page);
  // The window came on screen: a page waiting for its next try gets it now.
  void window_shown();
  // A page waiting for its next try gets it now, and the waits start short again.
  void network_changed();

  // How many loads of the start page it began.
  unsigned tries() const { return tries_; }
  // Whether a failed start page waits for its next try.
  bool waiting() const { return phase_ == Phase::Waiting; }

 private:
  enum class Phase { Idle, Requested, Loading, Waiting };

  StartPageRetry(WebKitWebView* view, std::unique_ptr<RetryTimer> timer);
  void try_now();
  void stop_waiting();
  void load_started();
  void load_finished();
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);

  WebKitWebView* view_;
  std::unique_ptr<RetryTimer> timer_;
  glib::GRef<GNetworkMonitor> monitor_;
  std::vector<glib::SignalConnection> connections_;
  std::string page_;
  Phase phase_ = Phase::Idle;
  bool loading_start_page_ = false;  // the load under way is one of the start page
  bool try_again_ = false;           // the start page failed in a way another try may mend
  bool cancelled_ = false;
  unsigned failures_ = 0;
  unsigned tries_ = 0;
};

}  // namespace lumva
