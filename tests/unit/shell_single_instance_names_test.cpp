#include <gtest/gtest.h>

#include <vector>

#include "shell/single_instance.hpp"

namespace {

TEST(SingleInstanceNames, FromTheApplicationId) {
  struct Case {
    const char* id;
    const char* bus_name;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"app.lumva.desktop", "app.lumva.desktop.SingleInstance", "/app/lumva/desktop/SingleInstance"},
      {"org.example.shell-probe", "org.example.shell-probe.SingleInstance", "/org/example/shell_probe/SingleInstance"},
      {"a-b.c-d", "a-b.c-d.SingleInstance", "/a_b/c_d/SingleInstance"},
  };
  for (const auto& c : cases) {
    auto names = shell::single_instance_names(c.id);
    EXPECT_EQ(names.bus_name, c.bus_name);
    EXPECT_EQ(names.object_path, c.path);
  }
}

}  // namespace
