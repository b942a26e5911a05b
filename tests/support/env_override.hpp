// Tests change the environment of their own process; this puts it back.
#pragma once

#include <optional>
#include <string>

namespace support {

// Sets or clears one environment variable for the life of the object. Only while
// no thread of the program under test runs.
class EnvOverride {
 public:
  EnvOverride(const char* name, std::optional<std::string> value);
  ~EnvOverride();
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The language the program speaks (LANGUAGE) for the life of the object.
class LanguageOverride : public EnvOverride {
 public:
  explicit LanguageOverride(const char* language) : EnvOverride("LANGUAGE", language) {}
};

}  // namespace support
