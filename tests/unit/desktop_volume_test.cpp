// Readings only a stand-in wpctl or pactl can give: a fraction with three decimals,
// the mute marker in odd places, unreadable output. The real sound servers are
// driven in tests/gui/system_volume_test.cpp.
#include <gtest/gtest.h>

#include "linux/volume.hpp"
#include "support/fakes/fake_programs.hpp"
#include "support/watchdog.hpp"

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(60));

using desktop::read_volume;
using desktop::step_volume;
using support::FakePrograms;

std::string printing(const std::string& text) { return "printf '%s' '" + text + "'"; }

TEST(DesktopVolume, WpctlReadingsRoundHalvesAwayFromZero) {
  const struct {
    const char* output;
    std::optional<unsigned> percent;
    bool muted;
  } cases[] = {
      {"Volume: 0.40\n", 40, false},
      {"Volume: 0.125\n", 13, false},
      {"Volume: 0.005\n", 1, false},
      {"Volume: 1.50\n", 150, false},
      {"Volume: 0.40 [MUTED]\n", 40, true},
      {"MUTED 0.20", 20, true},
      {"Volume: -0.30\n", 0, false},
      {"Volume: 99999999999\n", 4294967295u, false},
      {"Volume: loud\n", std::nullopt, false},
      {"Volume:\n", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    FakePrograms programs;
    programs.add("wpctl", printing(c.output));
    programs.add("pactl", "echo 'Volume: front-left: 26214 /  40% / -23.88 dB'");
    const auto reading = read_volume();
    ASSERT_EQ(reading.has_value(), c.percent.has_value()) << c.output;
    if (reading) {
      EXPECT_EQ(reading->percent, *c.percent) << c.output;
      EXPECT_EQ(reading->muted, c.muted) << c.output;
    }
    // A wpctl that answers is the one in charge: pactl is never asked.
    EXPECT_TRUE(programs.calls("pactl").empty()) << c.output;
  }
}

TEST(DesktopVolume, PactlReadingsTakeTheFirstChannel) {
  const struct {
    const char* volume;
    const char* mute;  // null: get-sink-mute fails
    std::optional<unsigned> percent;
    bool muted;
  } cases[] = {
      {"Volume: front-left: 26214 /  40% / -23.88 dB,   front-right: 39321 /  60% / -13.31 dB", "Mute: no", 40, false},
      {"Volume: mono: 98304 / 150% / 10.57 dB", "Mute: yes", 150, true},
      {"Volume: front-left: 26214 / +40%% / -23.88 dB", "Mute: yes", 40, true},
      {"Volume: front-left: 26214 /  40%", nullptr, 40, false},
      {"Volume: front-left: 26214 /  forty% / x", "Mute: no", std::nullopt, false},
      {"Volume: no slash here", "Mute: no", std::nullopt, false},
  };
  for (const auto& c : cases) {
    FakePrograms programs;
    programs.add("pactl", std::string("case \"$1\" in get-sink-volume) ") + printing(c.volume) + ";; " +
                              (c.mute ? "get-sink-mute) " + printing(c.mute) + ";; " : "") + "*) exit 1;; esac");
    const auto reading = read_volume();
    ASSERT_EQ(reading.has_value(), c.percent.has_value()) << c.volume;
    if (reading) {
      EXPECT_EQ(reading->percent, *c.percent) << c.volume;
      EXPECT_EQ(reading->muted, c.muted) << c.volume;
    }
  }
}

TEST(DesktopVolume, StepsFromAThreeDecimalReading) {
  FakePrograms programs;
  programs.add("wpctl", "[ \"$1\" = get-volume ] && echo 'Volume: 0.125'; exit 0");
  EXPECT_TRUE(step_volume(desktop::VolumeStep::Up, 1));  // 13 % + 2 %
  EXPECT_EQ(programs.calls("wpctl"),
            (std::vector<std::string>{"get-volume @DEFAULT_AUDIO_SINK@", "set-volume @DEFAULT_AUDIO_SINK@ 0.15",
                                      "set-mute @DEFAULT_AUDIO_SINK@ 0"}));
}

TEST(DesktopVolume, UnreadableWpctlFailsTheStepWithoutPactl) {
  FakePrograms programs;
  programs.add("wpctl", "echo 'Volume: n/a'");
  programs.add("pactl", "echo 'Volume: front-left: 26214 /  40% / -23.88 dB'");
  EXPECT_FALSE(step_volume(desktop::VolumeStep::Up, 5));
  EXPECT_EQ(programs.calls("wpctl"), std::vector<std::string>{"get-volume @DEFAULT_AUDIO_SINK@"});
  EXPECT_TRUE(programs.calls("pactl").empty());
}

TEST(DesktopVolume, NoSoundToolFails) {
  FakePrograms programs;
  EXPECT_FALSE(read_volume());
  EXPECT_FALSE(desktop::set_volume(30));
  EXPECT_FALSE(desktop::toggle_mute());
  EXPECT_FALSE(step_volume(desktop::VolumeStep::Down, 5));
}

}  // namespace
