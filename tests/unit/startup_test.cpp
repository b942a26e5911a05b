#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/startup_jobs.hpp"
#include "core/state.hpp"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;
using lumva::SecondLaunch;

TEST(HasArg, MatchesWholeArgumentsExactly) {
  const Args args = {"/usr/bin/lumva-desktop", "--pair", "x--quit", "--autostart=1", "--PERMISSIONS"};
  EXPECT_TRUE(lumva::has_arg(args, "--pair"));
  EXPECT_FALSE(lumva::has_arg(args, "--quit"));
  EXPECT_FALSE(lumva::has_arg(args, "--autostart"));
  EXPECT_FALSE(lumva::has_arg(args, "--permissions"));
  EXPECT_FALSE(lumva::has_arg(Args{}, "--pair"));
}

TEST(HasArg, ReadsTheProcesssOwnArguments) {
  EXPECT_FALSE(lumva::has_arg("--quit"));
  EXPECT_FALSE(lumva::started_with_autostart());
}

struct LaunchCase {
  Args args;
  SecondLaunch expected;
};

class SecondLaunchBranch : public testing::TestWithParam<LaunchCase> {};

TEST_P(SecondLaunchBranch, PermissionsThenPairThenQuitElseShow) {
  EXPECT_EQ(lumva::classify_second_launch(GetParam().args), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SecondLaunchBranch,
                         testing::Values(LaunchCase{{"prog", "--quit", "--permissions"}, SecondLaunch::Permissions},
                                         LaunchCase{{"prog", "--pair", "--permissions"}, SecondLaunch::Permissions},
                                         LaunchCase{{"prog", "--quit", "--pair"}, SecondLaunch::Pair},
                                         LaunchCase{{"prog", "--quit"}, SecondLaunch::Quit},
                                         LaunchCase{{"prog", "--autostart", "--quit"}, SecondLaunch::Quit},
                                         LaunchCase{{"prog", "--autostart"}, SecondLaunch::Show},
                                         LaunchCase{{"prog", "--Quit", "quit"}, SecondLaunch::Show},
                                         LaunchCase{{"prog"}, SecondLaunch::Show}, LaunchCase{{}, SecondLaunch::Show}));

class PairingOffer : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("startup_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    ::setenv("LUMVA_TEST_SERVICE_URL", "https://lumva.app", 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  lumva::AppHandle handle(std::optional<lumva::Device> device) {
    return {std::make_shared<lumva::State>(std::move(device), lumva::PermissionMap{}, 0), nullptr};
  }
  fs::path marker() const { return root_ / "app.lumva.desktop" / "pairing_offered"; }

  fs::path root_;
};

TEST_F(PairingOffer, FirstStartWithoutDeviceOffersOnceAndWritesTheMarker) {
  auto app = handle(std::nullopt);
  EXPECT_TRUE(lumva::claim_pairing_offer(app));
  ASSERT_TRUE(fs::exists(marker()));
  std::ifstream in(marker());
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "1");
  EXPECT_FALSE(lumva::claim_pairing_offer(app));
}

TEST_F(PairingOffer, PairedPcWritesNoMarkerSoALaterUnpairedStartOffers) {
  EXPECT_FALSE(lumva::claim_pairing_offer(handle(lumva::Device{"https://lumva.app", "id", "token"})));
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_TRUE(lumva::claim_pairing_offer(handle(std::nullopt)));
}

TEST_F(PairingOffer, AnyMarkerContentCounts) {
  fs::create_directories(marker().parent_path());
  std::ofstream(marker()) << "";
  EXPECT_FALSE(lumva::claim_pairing_offer(handle(std::nullopt)));
  EXPECT_EQ(fs::file_size(marker()), 0u);
}

}  // namespace
