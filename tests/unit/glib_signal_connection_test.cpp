#include <gio/gio.h>
#include <gtest/gtest.h>

#include "glib/gref.hpp"
#include "glib/signal_connection.hpp"

using glib::SignalConnection;

namespace {

// A disconnect of a handler GLib no longer knows is a warning; here it fails the test.
const bool FATAL_WARNINGS = [] {
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
  return true;
}();

struct Receiver {
  int calls = 0;
};

void on_activate(GSimpleAction*, GVariant*, gpointer data) { ++static_cast<Receiver*>(data)->calls; }

// Counts its own activations and tells a flag outside when it is freed.
struct Payload {
  int* calls;
  bool* freed;
  ~Payload() { *freed = true; }
};

void on_activate_payload(GSimpleAction*, GVariant*, gpointer data) { ++*static_cast<Payload*>(data)->calls; }

glib::GRef<GSimpleAction> new_action() { return glib::adopt_gref(g_simple_action_new("a", nullptr)); }

void activate(const glib::GRef<GSimpleAction>& action) { g_action_activate(G_ACTION(action.get()), nullptr); }

TEST(SignalConnection, HandlerRunsUntilTheConnectionEnds) {
  auto action = new_action();
  Receiver receiver;
  {
    auto connection = SignalConnection::connect(action.get(), "activate", G_CALLBACK(on_activate), &receiver);
    activate(action);
    EXPECT_EQ(receiver.calls, 1);
    SignalConnection moved = std::move(connection);
    activate(action);
    EXPECT_EQ(receiver.calls, 2);
  }
  activate(action);
  EXPECT_EQ(receiver.calls, 2);
}

TEST(SignalConnection, AssigningEndsTheEarlierHandler) {
  auto first = new_action();
  auto second = new_action();
  Receiver receiver;
  auto connection = SignalConnection::connect(first.get(), "activate", G_CALLBACK(on_activate), &receiver);
  connection = SignalConnection::connect(second.get(), "activate", G_CALLBACK(on_activate), &receiver);
  activate(first);
  activate(second);
  EXPECT_EQ(receiver.calls, 1);
}

// The instance finalized first, disposed first while a reference still holds it
// (what gtk_widget_destroy does to a widget we keep), or the handler removed some
// other way: each time the end is quiet.
TEST(SignalConnection, EndsQuietlyWhenTheHandlerWentFirst) {
  Receiver receiver;
  {
    auto action = new_action();
    auto connection = SignalConnection::connect(action.get(), "activate", G_CALLBACK(on_activate), &receiver);
    action = nullptr;
  }
  auto action = new_action();
  auto disposed = SignalConnection::connect(action.get(), "activate", G_CALLBACK(on_activate), &receiver);
  g_object_run_dispose(G_OBJECT(action.get()));
  disposed.disconnect();

  auto other = new_action();
  auto removed = SignalConnection::connect(other.get(), "activate", G_CALLBACK(on_activate), &receiver);
  g_signal_handler_disconnect(other.get(), removed.id());
  removed.disconnect();
  EXPECT_EQ(removed.id(), 0u);
}

TEST(SignalConnection, OwnedPayloadGoesWithItsHandler) {
  int calls = 0;
  bool freed = false;
  auto action = new_action();
  {
    auto connection = SignalConnection::connect_owned(action.get(), "activate", G_CALLBACK(on_activate_payload),
                                                      std::make_unique<Payload>(&calls, &freed));
    activate(action);
    EXPECT_FALSE(freed);
  }
  EXPECT_TRUE(freed);
  activate(action);
  EXPECT_EQ(calls, 1);
}

TEST(SignalConnection, LeftToTheInstanceItLastsAsLongAsIt) {
  int calls = 0;
  bool freed = false;
  auto action = new_action();
  SignalConnection::connect_owned(action.get(), "activate", G_CALLBACK(on_activate_payload),
                                  std::make_unique<Payload>(&calls, &freed))
      .end_with_instance();
  activate(action);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(freed);
  action = nullptr;
  EXPECT_TRUE(freed);
}

}  // namespace
