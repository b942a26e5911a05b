// Starts one outside program from a worker thread, as an action does, and then waits
// to be killed: "run NAME" waits for it as for a helper tool, "spawn NAME" leaves it
// running as a program started for the user.
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <thread>

#include "linux/programs.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string_view how = argv[1];
  const std::string name = argv[2];
  std::thread action([&] {
    if (how == "run") {
      (void)desktop::run_capture(name, {}, std::chrono::hours(1));
    } else if (const auto path = desktop::find_program(name)) {
      if (!desktop::new_command(*path).spawn()) std::fputs("spawn failed\n", stderr);
    }
  });
  action.detach();
  for (;;) ::pause();
}
