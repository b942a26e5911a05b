#include "support/obey_file_permissions.hpp"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace support {
namespace {

constexpr unsigned OVERRIDES = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Only the calling thread's sets change.
bool change_effective(bool raise) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  if (raise)
    data[0].effective |= OVERRIDES & data[0].permitted;
  else
    data[0].effective &= ~OVERRIDES;
  return ::syscall(SYS_capset, &header, data) == 0;
}

bool has_overrides() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  return ::syscall(SYS_capget, &header, data) == 0 && (data[0].effective & OVERRIDES) != 0;
}

}  // namespace

ObeyFilePermissions::ObeyFilePermissions() {
  if (has_overrides()) lowered_ = change_effective(false);
  holds_ = !has_overrides();
}

ObeyFilePermissions::~ObeyFilePermissions() {
  if (lowered_) change_effective(true);
}

}  // namespace support
