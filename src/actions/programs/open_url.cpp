#include "actions/programs/open_url.hpp"

#include <nlohmann/json.hpp>

#include "actions/consent.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "core/url.hpp"
#include "linux/open_uri.hpp"

namespace lumva {

ActionResult action_open_url(const ActionJob& job, const Json& args) {
  const auto url = parse_url(arg_str(args, "url"));
  if (!url || (url->scheme != "http" && url->scheme != "https") || !url->host || url->host->empty())
    return fail_result(CODE_BAD_URL);

  // The user is asked about, and the browser gets, the one normalised form.
  const std::string normalized = serialize_url(*url);
  if (auto refused = ask_consent(job,
                                 tr("Lumva möchte diese Webseite im Browser öffnen:\n\n" + normalized,
                                    "Lumva wants to open this web page in the browser:\n\n" + normalized),
                                 OfferAlways::Yes))
    return std::move(*refused);

  if (!desktop::open_uri(normalized)) return fail_result(CODE_OPEN_FAILED);
  return done_result(nullptr);
}

}  // namespace lumva
