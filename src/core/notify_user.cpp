#include "core/notify_user.hpp"

#include "core/icon_name.hpp"
#include "core/identity.hpp"
#include "linux/notification.hpp"

namespace lumva {

void notify_user(std::string_view body) { desktop::send_notification({PRODUCT_NAME, ICON_NAME}, body); }

}  // namespace lumva
