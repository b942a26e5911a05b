#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/main_window.hpp"

namespace {

using lumva::MainNavigation;

// The rules read the service URL and the start page from the environment at each call.
class WithService : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LUMVA_TEST_SERVICE_URL", "https://lumva.app", 1);
    ::unsetenv("LUMVA_DESKTOP_URL");
  }
  void TearDown() override { ::unsetenv("LUMVA_DESKTOP_URL"); }
};

struct NavigationCase {
  const char* url;
  MainNavigation expected;
};

class PairingNavigation : public WithService, public testing::WithParamInterface<NavigationCase> {};

TEST_P(PairingNavigation, StartsPairingOnlyForStartOneWithoutCode) {
  EXPECT_EQ(lumva::classify_main_navigation(GetParam().url), GetParam().expected) << GetParam().url;
}

constexpr auto START = MainNavigation::StartPairing;
constexpr auto PROCEED = MainNavigation::Proceed;

INSTANTIATE_TEST_SUITE_P(Table, PairingNavigation,
                         testing::Values(NavigationCase{"https://lumva.app/pc/connect?start=1", START},
                                         NavigationCase{"https://lumva.app:443/pc/connect?start=1", START},
                                         NavigationCase{"https://LUMVA.app/pc/connect?start=1#top", START},
                                         NavigationCase{"https://lumva.app/pc/connect?start=%31", START},
                                         NavigationCase{"https://lumva.app/pc/connect?st%61rt=1", START},
                                         NavigationCase{"https://lumva.app/pc/connect?x&start=1", START},
                                         NavigationCase{"https://lumva.app/pc/connect?start=0&start=1", START},
                                         NavigationCase{"https://lumva.app/pc/connect?start=1&start=0", START},
                                         NavigationCase{"https://lumva.app/pc/connect?start=1+", PROCEED},
                                         NavigationCase{"https://lumva.app/pc/connect?start=true", PROCEED},
                                         NavigationCase{"https://lumva.app/pc/connect?start", PROCEED},
                                         NavigationCase{"https://lumva.app/pc/connect?start%3D1", PROCEED},
                                         NavigationCase{"https://lumva.app/pc/connect?code=AB12&start=1", PROCEED},
                                         NavigationCase{"https://lumva.app/pc/connect?start=1&code=AB12", PROCEED},
                                         NavigationCase{"https://lumva.app/pc/connect?start=1&code", PROCEED},
                                         NavigationCase{"https://lumva.app/pc/connect", PROCEED},
                                         NavigationCase{"https://lumva.app/pc/connect/?start=1", PROCEED},
                                         NavigationCase{"https://lumva.app/PC/connect?start=1", PROCEED},
                                         NavigationCase{"https://lumva.app/launch?start=1", PROCEED},
                                         NavigationCase{"http://lumva.app/pc/connect?start=1", PROCEED},
                                         NavigationCase{"https://lumva.app:8443/pc/connect?start=1", PROCEED},
                                         NavigationCase{"https://evil.test/pc/connect?start=1", PROCEED},
                                         NavigationCase{"lumva://localhost/pc/connect?start=1", PROCEED},
                                         NavigationCase{"about:blank", PROCEED}));

TEST(PcMarker, KeepsOnlyLettersDigitsAndUnderscore) {
  EXPECT_EQ(lumva::pc_marker_value("ab-12.c_D"), "ab12c_D");
  EXPECT_EQ(lumva::pc_marker_value(""), "");
  EXPECT_EQ(lumva::pc_marker_value("x';alert(1);//\\"), "xalert1");
  EXPECT_EQ(lumva::pc_marker_value("\xC3\xA4_1\n"), "_1");
  EXPECT_EQ(lumva::pc_marker_script("ab-12.c_D"), "window.__LUMVA_DESKTOP_PC__ = 'ab12c_D';");
  EXPECT_EQ(lumva::pc_marker_script(""), "window.__LUMVA_DESKTOP_PC__ = '';");
}

TEST_F(WithService, StartUrlIsTheEnvironmentsTextUnchangedOrTheLaunchPage) {
  EXPECT_EQ(lumva::start_url(), "https://lumva.app/launch");
  ::setenv("LUMVA_DESKTOP_URL", " not even a url ", 1);
  EXPECT_EQ(lumva::start_url(), " not even a url ");
  ::setenv("LUMVA_DESKTOP_URL", "http://other.test/\xFF", 1);
  EXPECT_EQ(lumva::start_url(), "https://lumva.app/launch");
}

TEST_F(WithService, ServiceOriginFollowsTheServiceUrl) {
  EXPECT_TRUE(lumva::is_service_origin("https://lumva.app:443/launch"));
  EXPECT_FALSE(lumva::is_service_origin("http://lumva.app/launch"));
  ::setenv("LUMVA_TEST_SERVICE_URL", "http://127.0.0.1:4567", 1);
  EXPECT_TRUE(lumva::is_service_origin("http://127.0.0.1:4567/launch"));
  EXPECT_FALSE(lumva::is_service_origin("https://lumva.app/launch"));
  // A service URL that does not parse trusts nothing.
  ::setenv("LUMVA_TEST_SERVICE_URL", "lumva app", 1);
  EXPECT_FALSE(lumva::is_service_origin("lumva app"));
  ::setenv("LUMVA_TEST_SERVICE_URL", "https://lumva.app", 1);
}

}  // namespace
