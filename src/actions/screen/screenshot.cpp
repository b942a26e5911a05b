#include "actions/screen/screenshot.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "actions/consent.hpp"
#include "core/language.hpp"
#include "core/notify_user.hpp"
#include "core/results.hpp"
#include "linux/png.hpp"
#include "linux/screenshot_portal.hpp"
#include "linux/session.hpp"
#include "linux/x11.hpp"
#include "service/progress.hpp"
#include "service/upload.hpp"

namespace lumva {
namespace {

std::optional<std::vector<std::uint8_t>> x11_screenshot() {
  const std::optional<desktop::X11Connection> x11 = desktop::x11_connect_display();
  if (!x11) return std::nullopt;
  const std::optional<desktop::RgbImage> image = desktop::capture_screen(*x11);
  if (!image) return std::nullopt;
  return desktop::encode_png(image->pixels, image->width, image->height);
}

std::expected<std::vector<std::uint8_t>, std::string_view> take_picture() {
  if (!desktop::is_wayland())
    if (auto png = x11_screenshot()) return std::move(*png);
  auto picture = desktop::portal_screenshot(SCREENSHOT_MAX_BYTES);
  if (picture) return std::move(*picture);
  switch (picture.error()) {
    case desktop::PortalFailure::DeclinedOnPc:
      return std::unexpected(CODE_DECLINED_ON_PC);
    case desktop::PortalFailure::TooLarge:
      return std::unexpected(CODE_TOO_LARGE);
    case desktop::PortalFailure::CaptureFailed:
      break;
  }
  return std::unexpected(CODE_CAPTURE_FAILED);
}

}  // namespace

ActionResult action_screenshot(const ActionJob& job, std::string_view id, const Json&) {
  std::string question =
      tr("Lumva möchte ein Bildschirmfoto von diesem PC machen und in deine Lumva Cloud laden.\n\nAuf dem Foto ist "
         "alles, was gerade auf dem Bildschirm zu sehen ist.",
         "Lumva wants to take a screenshot of this PC and upload it to your Lumva Cloud.\n\nThe picture shows "
         "everything that is on the screen right now.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::No)) return std::move(*refused);
  report_progress(job, std::string(id));

  auto picture = take_picture();
  if (!picture) return fail_result(picture.error());
  if (picture->size() > SCREENSHOT_MAX_BYTES) return fail_result(CODE_TOO_LARGE);
  auto reply = upload_file(job, std::string(id), "screenshot.png", std::move(*picture));
  if (!reply) return fail_result(reply.error());

  notify_user(tr("Lumva hat ein Bildschirmfoto dieses PCs gemacht.", "Lumva took a screenshot of this PC."));
  const Json stored = reply->is_object() && reply->contains("name") ? (*reply)["name"] : Json(nullptr);
  return done_result(Json{{"stored", stored}});
}

}  // namespace lumva
