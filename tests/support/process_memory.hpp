// A process's resident memory, for tests that bound what the program keeps.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace support {

// Bytes resident now (VmRSS) and the peak since start or the last reset (VmHWM);
// 0 when the process is gone.
std::uint64_t resident_bytes(pid_t pid);
std::uint64_t peak_resident_bytes(pid_t pid);
// Starts the peak afresh at the current resident size; false when the kernel refuses.
bool reset_peak_resident(pid_t pid);

}  // namespace support
