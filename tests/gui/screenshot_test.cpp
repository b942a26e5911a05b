#include "actions/screen/screenshot.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "fake_service/fake_service.hpp"
#include "linux/screenshot_portal.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_bus_service.hpp"
#include "support/fakes/fake_notification_server.hpp"
#include "support/temp_folder.hpp"

using namespace lumva;
using namespace std::chrono_literals;
using support::Answer;
using support::BusCall;
using support::FakeBusService;
using support::Reply;
using support::ScriptedConsent;

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct DecodedPng {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

std::optional<DecodedPng> decode_png(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  DecodedPng out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return std::nullopt;
  return out;
}

// Plain X windows painted by the server in one colour each, no window manager needed.
class ColouredWindows {
 public:
  ColouredWindows() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~ColouredWindows() { xcb_disconnect(connection_); }
  void add(std::int16_t x, std::int16_t y, std::uint32_t pixel) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t values[] = {pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, x, y, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(connection_, window);
    // A round trip: once answered, the server has mapped and painted the window.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

 private:
  xcb_connection_t* connection_;
};

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.set_tokens({"tok"});
    url_.emplace("LUMVA_TEST_SERVICE_URL", service_.base_url());
  }

  ActionResult run(const std::string& id) {
    const ActionJob job = support::action_job(support::fresh_state(), "screenshot", id, nullptr, consent_,
                                              Device{service_.base_url(), "dev", "tok"});
    return action_screenshot(job, id, nullptr);
  }

  fake::FakeService service_;
  std::shared_ptr<const ConsentHooks> consent_;
  std::optional<support::EnvOverride> url_;
  support::LanguageOverride english_{"en"};
};

TEST_F(ScreenshotTest, X11RouteUploadsThePngOfTheWholeScreen) {
  ColouredWindows windows;
  windows.add(0, 0, 0xff0000);
  windows.add(200, 0, 0x00ff00);
  windows.add(400, 0, 0x0000ff);
  windows.add(600, 900, 0x123456);
  auto notifications = support::FakeNotificationServer::start();
  ASSERT_TRUE(notifications);
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();

  const ActionResult result = run("shot1");
  ASSERT_EQ(result.status, "done") << result.detail;
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text,
            "Lumva wants to take a screenshot of this PC and upload it to your Lumva Cloud.\n\nThe picture shows "
            "everything that is on the screen right now.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 2u);  // never "Always allow"

  ASSERT_EQ(service_.progress_calls().size(), 1u);
  const auto uploads = service_.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].file_name, "screenshot.png");
  EXPECT_EQ(*result.data, (Json{{"stored", "screenshot.png"}}));
  const auto png = decode_png(uploads[0].request.body);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 1280u);
  EXPECT_EQ(png->height, 1024u);
  EXPECT_EQ(png->at(50, 50), (Rgb{255, 0, 0}));
  EXPECT_EQ(png->at(250, 50), (Rgb{0, 255, 0}));
  EXPECT_EQ(png->at(450, 50), (Rgb{0, 0, 255}));
  EXPECT_EQ(png->at(650, 950), (Rgb{0x12, 0x34, 0x56}));

  const auto notice = notifications->wait_for(1, 5s);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->body, "Lumva took a screenshot of this PC.");
}

TEST_F(ScreenshotTest, DeclinedTakesNoPicture) {
  support::LanguageOverride german("de");
  ScriptedConsent script({Reply::closed()});
  consent_ = script.hooks();
  EXPECT_EQ(run("shot2").status, "declined");
  EXPECT_EQ(script.questions()[0].text,
            "Lumva möchte ein Bildschirmfoto von diesem PC machen und in deine Lumva Cloud laden.\n\nAuf dem Foto ist "
            "alles, was gerade auf dem Bildschirm zu sehen ist.");
  EXPECT_TRUE(service_.progress_calls().empty());
  EXPECT_TRUE(service_.uploads().empty());
}

// The portal on the private session bus: answers each Screenshot call with the request
// path, then the test sends the Response signal the real portal would.
class FakePortal {
 public:
  FakePortal() {
    service_ = FakeBusService::start(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", [](const BusCall& call) {
      if (call.member != "Screenshot") return Answer::error("org.freedesktop.DBus.Error.UnknownMethod");
      return Answer::reply(g_variant_new("(o)", "/org/freedesktop/portal/desktop/request/x/y"));
    });
  }
  explicit operator bool() const { return static_cast<bool>(service_); }

  // The handle token of the n-th Screenshot call, once it has come.
  std::optional<std::string> token(std::size_t n) const {
    const auto call = service_->wait_for_call(n, 10s);
    if (!call || call->signature != "(sa{sv})") return std::nullopt;
    const glib::GRef<GVariant> options = glib::adopt_gref(g_variant_get_child_value(call->body.get(), 1));
    const char* token = nullptr;
    if (!g_variant_lookup(options.get(), "handle_token", "&s", &token)) return std::nullopt;
    return token;
  }
  std::string sender(std::size_t n) const { return service_->wait_for_call(n, 10s)->sender; }
  bool options_are_not_interactive(std::size_t n) const {
    const auto call = service_->wait_for_call(n, 10s);
    return call->body_text().find("'interactive': <false>") != std::string::npos &&
           call->body_text().find("'modal': <false>") != std::string::npos;
  }

  // Answers the n-th call with (code, results).
  bool respond(std::size_t n, std::uint32_t code, std::optional<std::string> uri) const {
    const auto request_token = token(n);
    if (!request_token) return false;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (uri) g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri->c_str()));
    const std::string path = desktop::portal_request_path(sender(n), *request_token);
    return service_->emit_signal(sender(n), path, "org.freedesktop.portal.Request", "Response",
                                 g_variant_new("(ua{sv})", code, &results));
  }

 private:
  std::unique_ptr<FakeBusService> service_;
};

class PortalScreenshotTest : public ScreenshotTest {
 protected:
  support::EnvOverride wayland_{"XDG_SESSION_TYPE", "wayland"};
  support::TempFolder pictures_;

  std::string picture(const std::string& name, const std::string& bytes) {
    const auto path = pictures_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return "file://" + path.string();
  }

  // Runs the action on its own thread while the portal answers the n-th call.
  ActionResult run_answered(const FakePortal& portal, std::size_t n, std::uint32_t code,
                            std::optional<std::string> uri) {
    ActionResult result;
    std::thread action([&] { result = run("portal" + std::to_string(n)); });
    const bool responded = portal.respond(n, code, std::move(uri));
    action.join();
    EXPECT_TRUE(responded);
    return result;
  }
};

TEST_F(PortalScreenshotTest, UsesThePortalUnderWaylandAndUploadsItsFileUnchanged) {
  ColouredWindows windows;  // an X display is there, yet under Wayland it is never asked
  windows.add(0, 0, 0xff0000);
  FakePortal portal;
  ASSERT_TRUE(portal);
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();

  const std::string bytes("not even a png \x00\x01", 17);
  const std::string uri = picture("Screenshot.png", bytes);
  const ActionResult result = run_answered(portal, 1, 0, uri);
  ASSERT_EQ(result.status, "done") << result.detail;
  ASSERT_EQ(service_.uploads().size(), 1u);
  EXPECT_EQ(service_.uploads()[0].request.body, bytes);
  EXPECT_FALSE(std::filesystem::exists(pictures_.path() / "Screenshot.png"));
  EXPECT_TRUE(portal.options_are_not_interactive(1));

  // Tokens count up by one per request, with the process id in front.
  ASSERT_EQ(run_answered(portal, 2, 1, std::nullopt).detail, "declined_on_pc");
  const std::regex form("lumva" + std::to_string(::getpid()) + "n([0-9]+)");
  std::smatch first, second;
  const std::string token1 = *portal.token(1), token2 = *portal.token(2);
  ASSERT_TRUE(std::regex_match(token1, first, form)) << token1;
  ASSERT_TRUE(std::regex_match(token2, second, form)) << token2;
  EXPECT_EQ(std::stoul(second[1]), std::stoul(first[1]) + 1);
}

TEST_F(PortalScreenshotTest, PortalAnswersAndTheirResults) {
  FakePortal portal;
  ASSERT_TRUE(portal);
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  struct Case {
    std::uint32_t code;
    std::optional<std::string> uri;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {1, std::nullopt, "declined_on_pc"},
      {2, std::nullopt, "capture_failed"},
      {0, std::nullopt, "capture_failed"},
      {0, std::string("file:///nonexistent/picture.png"), "capture_failed"},
      {0, std::string("not a uri"), "capture_failed"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ActionResult result = run_answered(portal, i + 1, cases[i].code, cases[i].uri);
    EXPECT_EQ(result.status, "failed");
    EXPECT_EQ(result.detail, cases[i].detail) << i;
  }
  EXPECT_TRUE(service_.uploads().empty());
}

TEST_F(PortalScreenshotTest, SizeLimitAndAReplyWithoutName) {
  FakePortal portal;
  ASSERT_TRUE(portal);
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();

  const ActionResult too_large =
      run_answered(portal, 1, 0, picture("big.png", std::string(SCREENSHOT_MAX_BYTES + 1, 'x')));
  EXPECT_EQ(too_large.detail, "too_large");
  EXPECT_TRUE(service_.uploads().empty());

  // A picture file as large as a disk is judged by its size, never read into memory.
  const std::string huge = picture("huge.png", "");
  std::filesystem::resize_file(pictures_.path() / "huge.png", std::uintmax_t{1} << 40);
  EXPECT_EQ(run_answered(portal, 2, 0, huge).detail, "too_large");
  EXPECT_FALSE(std::filesystem::exists(pictures_.path() / "huge.png"));
  EXPECT_TRUE(service_.uploads().empty());

  service_.misbehave("/api/desktop/upload", fake::Misbehaviour::with_status(200, R"({"ok":true})"));
  const ActionResult exact = run_answered(portal, 3, 0, picture("exact.png", std::string(SCREENSHOT_MAX_BYTES, 'x')));
  ASSERT_EQ(exact.status, "done") << exact.detail;
  EXPECT_EQ(*exact.data, (Json{{"stored", nullptr}}));
  std::size_t uploaded = 0;
  for (const auto& request : service_.requests())
    if (request.target.starts_with("/api/desktop/upload")) uploaded = request.body.size();
  EXPECT_EQ(uploaded, SCREENSHOT_MAX_BYTES);
}

TEST_F(PortalScreenshotTest, WithoutAnAnswerOrAPortalTheCaptureFails) {
  {
    FakePortal silent;
    ASSERT_TRUE(silent);
    const auto started = std::chrono::steady_clock::now();
    const auto picture = desktop::portal_screenshot(SCREENSHOT_MAX_BYTES, 300ms);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);  // not given up early
    ASSERT_FALSE(picture);
    EXPECT_EQ(picture.error(), desktop::PortalFailure::CaptureFailed);
  }
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const auto started = std::chrono::steady_clock::now();
  const ActionResult result = run("noportal");
  EXPECT_EQ(result.detail, "capture_failed");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);  // a failed call does not wait for an answer
}

TEST_F(ScreenshotTest, WithoutADisplayTheX11RouteGivesWayToThePortal) {
  support::EnvOverride no_display("DISPLAY", std::nullopt);
  FakePortal portal;
  ASSERT_TRUE(portal);
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  support::TempFolder folder;
  const auto path = folder.path() / "p.png";
  std::ofstream(path) << "portal";
  ActionResult result;
  std::thread action([&] { result = run("nodisplay"); });
  EXPECT_TRUE(portal.respond(1, 0, "file://" + path.string()));
  action.join();
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(service_.uploads()[0].request.body, "portal");
}

}  // namespace
