#include "fake_service/pages.hpp"

namespace fake {

namespace {

std::string escape_html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The page reports the PC marker whenever the program sets or changes it, so a
// test in another process can see it through the request log.
constexpr const char* MARKER_REPORT = R"(
(function () {
  var last;
  function report() {
    var v = window.__LUMVA_DESKTOP_PC__;
    if (v === undefined || v === last) return;
    last = v;
    fetch('/_page/marker', { method: 'POST', body: String(v) }).catch(function () {});
  }
  setInterval(report, 50);
})();
)";

std::string page(const std::string& title, const std::string& content, const std::string& extra_script) {
  return "<!doctype html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head>\n<body>\n" + content + "\n<script>" + MARKER_REPORT + "</script>\n<script>" + extra_script +
         "</script>\n</body></html>\n";
}

}  // namespace

std::string launch_page(const std::string& extra_script) {
  return page("Lumva", "<h1>Lumva</h1>\n<p><a id=\"pair\" href=\"/pc/connect?start=1\">PC mit Lumva verbinden</a></p>",
              extra_script);
}

std::string connect_page(const std::string& code, bool pair_header_seen, const std::string& extra_script) {
  return page("Lumva – PC verbinden",
              "<h1>PC verbinden</h1>\n<p id=\"code\">" + escape_html(code) + "</p>\n<p id=\"pair-header\">" +
                  (pair_header_seen ? "yes" : "no") + "</p>",
              extra_script);
}

}  // namespace fake
