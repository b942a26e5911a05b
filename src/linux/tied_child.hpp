// Starting an outside program that cannot outlive the thread waiting for it.
#pragma once

#include <sys/types.h>

#include <expected>

namespace desktop {

// Where one standard stream of the child goes: left as the program's own, the null
// device, or a descriptor of the caller (the write end of a pipe).
struct ChildStream {
  enum Kind { Inherit, Null, Descriptor } kind = Inherit;
  int fd = -1;
};

struct TiedChildSetup {
  const char* path;
  char* const* argv;
  char* const* envp;
  ChildStream out;
  ChildStream err;
};

// Starts the program with standard input from the null device, in a process group
// of its own, and tied to the calling thread: the kernel kills it (SIGKILL) as soon
// as that thread ends, the whole program ending included. So the caller must keep
// the thread until it has reaped the child. The error number of a failed start.
std::expected<pid_t, int> start_tied_child(const TiedChildSetup& setup);

}  // namespace desktop
