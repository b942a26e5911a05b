#include "actions/files/files_print.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_programs.hpp"
#include "support/fakes/private_cups.hpp"
#include "support/place_folders.hpp"
#include "support/temp_folder.hpp"
#include "support/watchdog.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using namespace std::chrono_literals;
using support::PlaceFolders;
using support::Reply;
using support::ScriptedConsent;
using support::swap_for_link;
using support::touch;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(400));

// A one-page PDF with a correct cross-reference table.
std::string one_page_pdf() {
  const std::string text = "BT /F1 24 Tf 20 100 Td (Report) Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

struct PrintWorld {
  PrintWorld() {
    PlaceFolders::get();
    cups_problem = support::PrivateCups::start(cups);
    touch(scratch.path() / "letter.txt", "Dear reader,\nthis is a letter.\n");
    support::run_output({"/usr/bin/soffice", "--headless", "--convert-to", "odt", "--outdir", scratch.path().string(),
                         (scratch.path() / "letter.txt").string()},
                        std::chrono::seconds(120));
    letter_odt = scratch.path() / "letter.odt";
  }
  std::unique_ptr<support::PrivateCups> cups;
  std::optional<std::string> cups_problem;
  support::TempFolder scratch;
  fs::path letter_odt;  // a real text document, made by LibreOffice itself
};

// Ends with the process, taking the scheduler and its settings file along.
PrintWorld& world() {
  static PrintWorld made;
  return made;
}

class PrintTest : public support::PlaceActionTest {
 protected:
  void SetUp() override {
    PrintWorld& w = world();
    if (!w.cups) {
      if (::geteuid() != 0) GTEST_SKIP() << *w.cups_problem;
      FAIL() << *w.cups_problem;
    }
    ASSERT_TRUE(fs::exists(w.letter_odt)) << "LibreOffice could not make the test document";
    PlaceActionTest::SetUp();
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
    cups_server_ = std::make_unique<support::EnvOverride>("CUPS_SERVER", w.cups->server());
    touch(docs_ / "report.PDF", one_page_pdf());
    touch(docs_ / "notes.txt", "Shopping list\n");
    fs::copy_file(w.letter_odt, docs_ / "letter.odt");
    fs::copy_file(w.letter_odt, docs_ / "letter");
  }
  void TearDown() override {
    // A job of one test must not be taken for the next one's.
    if (world().cups) {
      EXPECT_TRUE(world().cups->pdfs().empty());
    }
  }

  // Only these programs are found, each a link to the real one.
  void programs(std::initializer_list<const char*> names) {
    const fs::path dir = programs_.path() / std::to_string(program_sets_++);
    fs::create_directories(dir);
    for (const char* name : names) fs::create_symlink(fs::path("/usr/bin") / name, dir / name);
    program_dirs_ = std::make_unique<support::EnvOverride>("LUMVA_TEST_PROGRAM_DIRS", dir.string());
  }

  ActionResult run(const std::string& path) {
    const Json args{{"place", "documents"}, {"path", path}};
    return action_print_file(job("print_file", "p1", args), args);
  }

  support::TempFolder programs_;
  int program_sets_ = 0;
  std::unique_ptr<support::EnvOverride> program_dirs_, cups_server_;
  fs::path docs_;
};

TEST_F(PrintTest, SpoolerTypesGoStraightToLp) {
  programs({"lp"});
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run("report.PDF");
  ASSERT_EQ(result.status, "done") << result.detail << world().cups->error_log();
  EXPECT_TRUE(result.data->is_null());
  EXPECT_TRUE(world().cups->take_pdf(60s)) << world().cups->error_log();
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to print “Documents/report.PDF” on the default printer.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 2u);

  support::LanguageOverride german("de");
  ASSERT_EQ(run("notes.txt").status, "done");
  EXPECT_TRUE(world().cups->take_pdf(60s));
  EXPECT_EQ(script.questions()[1].text, "Lumva möchte „Dokumente/notes.txt“ auf dem Standarddrucker drucken.");
}

TEST_F(PrintTest, OtherTypesGoThroughTheOfficeSuite) {
  programs({"lp", "soffice"});
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run("letter.odt");
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_TRUE(world().cups->take_pdf(90s)) << world().cups->error_log();

  // Without soffice its other name serves; a file without extension goes the same way.
  programs({"libreoffice"});
  ASSERT_EQ(run("letter").status, "done");
  EXPECT_TRUE(world().cups->take_pdf(90s)) << world().cups->error_log();
}

TEST_F(PrintTest, WithoutTheRightProgramPrintFailsAfterTheQuestion) {
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  programs({});
  for (const char* path : {"report.PDF", "letter.odt"}) {
    const ActionResult result = run(path);
    EXPECT_EQ(result.status, "failed") << path;
    EXPECT_EQ(result.detail, "print_failed") << path;
  }
  programs({"lp"});  // the spooler alone does not take office documents
  EXPECT_EQ(run("letter.odt").detail, "print_failed");
  programs({"soffice"});  // nor the office suite PDFs
  EXPECT_EQ(run("report.PDF").detail, "print_failed");
  EXPECT_EQ(script.dialog_calls(), 4u);
}

TEST_F(PrintTest, SpoolerThatRefusesGivesPrintFailed) {
  programs({"lp"});
  support::EnvOverride no_spooler("CUPS_SERVER", (programs_.path() / "no-such-socket").string());
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run("report.PDF");
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "print_failed");
}

TEST_F(PrintTest, RefusalsComeBeforeTheQuestionAndPrintNothing) {
  programs({"lp", "soffice"});
  touch(docs_ / "run.sh", "echo hi\n");
  touch(docs_ / "setup.exe", "MZ");
  touch(docs_ / "tool", std::string("\x7f"
                                    "ELF\x02\x01",
                                    6));
  fs::create_directories(docs_ / "Folder.pdf");
  const struct {
    const char* path;
    const char* code;
  } cases[] = {{"run.sh", "blocked_type"}, {"setup.exe", "blocked_type"}, {"tool", "blocked_type"},
               {"Folder.pdf", "not_file"}, {"gone.pdf", "not_found"},     {"../x.pdf", "outside"}};
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) {
    const ActionResult result = run(c.path);
    EXPECT_EQ(result.status, "failed") << c.path;
    EXPECT_EQ(result.detail, c.code) << c.path;
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
}

TEST_F(PrintTest, DeclinedPrintsNothing) {
  programs({"lp"});
  ScriptedConsent script({Reply::button(1)});
  consent_ = script.hooks();
  EXPECT_EQ(run("report.PDF").status, "declined");
  EXPECT_FALSE(world().cups->take_pdf(2s));
}

// A name swapped for a link while the user decides is refused with the path code and
// no print program is started.
TEST_F(PrintTest, ANameSwappedForALinkPrintsNothing) {
  support::FakePrograms fakes;
  fakes.add("lp");
  support::TempFolder elsewhere;
  touch(elsewhere.path() / "notes.txt", "secret");
  const struct {
    fs::path entry, link_to;
  } cases[] = {
      {docs_ / "notes.txt", elsewhere.path() / "notes.txt"}, {docs_, elsewhere.path()},  // the place folder itself
  };
  for (const auto& c : cases) {
    ScriptedConsent script({Reply::button_after([&] { swap_for_link(c.entry, c.link_to); })});
    consent_ = script.hooks();
    const ActionResult result = run("notes.txt");
    EXPECT_EQ(result.status, "failed") << c.entry;
    EXPECT_EQ(result.detail, c.entry == docs_ ? "not_found" : "outside") << c.entry;
    PlaceFolders::get().clear();
    touch(docs_ / "notes.txt", "Shopping list\n");
  }
  EXPECT_TRUE(fakes.calls("lp").empty());
}

}  // namespace
