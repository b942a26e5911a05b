#include "linux/volume.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "linux/decimal.hpp"
#include "linux/programs.hpp"
#include "linux/utf8.hpp"

namespace desktop {
namespace {

constexpr const char* WPCTL_SINK = "@DEFAULT_AUDIO_SINK@";
constexpr const char* PACTL_SINK = "@DEFAULT_SINK@";
constexpr unsigned FULL_VOLUME = 100;

// The tools run with LC_ALL=C, so their words are separated by ASCII white space.
constexpr std::string_view WHITE_SPACE = " \t\n\r\f\v";

// The n-th word (0-based) of the text split at white space.
std::optional<std::string_view> word(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t index = 0;; ++index) {
    pos = text.find_first_not_of(WHITE_SPACE, pos);
    if (pos == std::string_view::npos) return std::nullopt;
    const std::size_t end = std::min(text.find_first_of(WHITE_SPACE, pos), text.size());
    if (index == n) return text.substr(pos, end - pos);
    pos = end;
  }
}

// A decimal fraction such as "0.30"; g_ascii_strtod, since neither the locale's
// decimal comma nor every standard library's from_chars for double may be relied on.
std::optional<double> parse_exact_fraction(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double value = g_ascii_strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

unsigned percent_of_fraction(double fraction) {
  const double percent = std::round(fraction * 100.0);  // halves away from zero
  if (!(percent > 0)) return 0;                         // NaN as well
  if (percent >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<unsigned>(percent);
}

// "0.30" for 30: wpctl takes the level as a fraction.
std::string fraction_text(unsigned percent) {
  std::string text = std::to_string(percent / 100) + ".";
  const unsigned rest = percent % 100;
  if (rest < 10) text += '0';
  return text + std::to_string(rest);
}

// "Volume: 0.40 [MUTED]"
std::optional<VolumeReading> wpctl_reading(std::string_view output) {
  const auto second = word(output, 1);
  if (!second) return std::nullopt;
  const auto fraction = parse_exact_fraction(*second);
  if (!fraction) return std::nullopt;
  return VolumeReading{percent_of_fraction(*fraction), output.find("MUTED") != std::string_view::npos};
}

// "Volume: front-left: 26214 /  40% / -23.88 dB,   front-right: …"
std::optional<unsigned> pactl_percent(std::string_view output) {
  const auto first = output.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view field = output.substr(first + 1);
  field = field.substr(0, field.find('/'));
  field = trim_white_space(field);
  while (field.ends_with('%')) field.remove_suffix(1);
  return parse_decimal_u32(trim_white_space(field));
}

}  // namespace

bool set_volume(unsigned percent) {
  percent = std::min(percent, FULL_VOLUME);
  if (run_capture("wpctl", {"set-volume", WPCTL_SINK, fraction_text(percent)})) {
    if (percent != 0) (void)run_capture("wpctl", {"set-mute", WPCTL_SINK, "0"});
    return true;
  }
  if (run_capture("pactl", {"set-sink-volume", PACTL_SINK, std::to_string(percent) + "%"})) {
    if (percent != 0) (void)run_capture("pactl", {"set-sink-mute", PACTL_SINK, "0"});
    return true;
  }
  return false;
}

std::optional<VolumeReading> read_volume() {
  // A wpctl that answers but cannot be read ends here: pactl would describe
  // another sound server than the one in charge.
  if (auto output = run_capture("wpctl", {"get-volume", WPCTL_SINK})) return wpctl_reading(*output);
  auto output = run_capture("pactl", {"get-sink-volume", PACTL_SINK});
  if (!output) return std::nullopt;
  auto percent = pactl_percent(*output);
  if (!percent) return std::nullopt;
  const auto mute = run_capture("pactl", {"get-sink-mute", PACTL_SINK});
  return VolumeReading{*percent, mute && mute->find("yes") != std::string::npos};
}

bool step_volume(VolumeStep direction, unsigned amount) {
  const auto current = read_volume();
  if (!current) return false;
  // Wide enough that neither the step nor a boosted level can wrap around.
  const std::uint64_t step = 2 * std::uint64_t{amount};
  const std::uint64_t now = current->percent;
  const std::uint64_t level =
      direction == VolumeStep::Up ? std::min<std::uint64_t>(now + step, FULL_VOLUME) : (now > step ? now - step : 0);
  return set_volume(static_cast<unsigned>(level));
}

bool toggle_mute() {
  return run_capture("wpctl", {"set-mute", WPCTL_SINK, "toggle"}) ||
         run_capture("pactl", {"set-sink-mute", PACTL_SINK, "toggle"});
}

}  // namespace desktop
