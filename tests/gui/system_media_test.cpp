// The media keys of the "system" kind on two real mpv players with mpv-mpris: one
// paused, one playing. The playing one gets the command.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "actions/system/system_controls.hpp"
#include "linux/media_player.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/fakes/mpv_player.hpp"
#include "support/files.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using support::MpvPlayer;
using support::Reply;
using support::ScriptedConsent;
using support::StartAs;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

ActionResult run_system(const ScriptedConsent& script, const Json& args) {
  return action_system(script.ask(support::action_job(support::fresh_state(), "system", "m1", args)), args);
}

TEST(SystemMedia, ThePlayingPlayerIsControlled) {
  const auto paused = MpvPlayer::start(StartAs::Paused);
  ASSERT_TRUE(paused);
  const auto playing = MpvPlayer::start(StartAs::Playing);
  ASSERT_TRUE(playing);
  EXPECT_EQ(desktop::choose_media_player(), playing->bus_name());
  ScriptedConsent script({}, Reply::button(0));

  EXPECT_EQ(run_system(script, Json{{"command", "next_track"}}).status, "done");
  EXPECT_TRUE(playing->wait_for_property("playlist-pos", "1"));
  EXPECT_EQ(run_system(script, Json{{"command", "previous_track"}}).status, "done");
  EXPECT_TRUE(playing->wait_for_property("playlist-pos", "0"));
  EXPECT_EQ(run_system(script, Json{{"command", "play_pause"}}).status, "done");
  EXPECT_TRUE(playing->wait_for_property("pause", "true"));

  EXPECT_EQ(paused->property("playlist-pos"), "0");
  EXPECT_EQ(paused->property("pause"), "true");
}

TEST(SystemMedia, APausedPlayerComesBeforeAStoppedOne) {
  const auto stopped = MpvPlayer::start(StartAs::Idle);
  ASSERT_TRUE(stopped);
  const auto paused = MpvPlayer::start(StartAs::Paused);
  ASSERT_TRUE(paused);
  const auto stopped_too = MpvPlayer::start(StartAs::Idle);
  ASSERT_TRUE(stopped_too);
  EXPECT_EQ(desktop::choose_media_player(), paused->bus_name());
  ScriptedConsent script({}, Reply::button(0));
  EXPECT_EQ(run_system(script, Json{{"command", "play_pause"}}).status, "done");
  EXPECT_TRUE(paused->wait_for_property("pause", "false"));
}

TEST(SystemMedia, NoPlayerFails) {
  ScriptedConsent script({}, Reply::button(0));
  // Players of earlier tests leave the bus shortly after they end.
  ASSERT_TRUE(support::wait_until([] { return !desktop::choose_media_player(); }, std::chrono::seconds(10)));
  for (const char* command : {"play_pause", "next_track", "previous_track"}) {
    const ActionResult result = run_system(script, Json{{"command", command}});
    EXPECT_EQ(result.status, "failed") << command;
    EXPECT_EQ(result.detail, "system_failed") << command;
  }
}

}  // namespace
