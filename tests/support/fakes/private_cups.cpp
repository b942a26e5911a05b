#include "support/fakes/private_cups.hpp"

#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/files.hpp"

namespace support {

namespace fs = std::filesystem;

namespace {

constexpr const char* CUPSD = "/usr/sbin/cupsd";
constexpr const char* LPADMIN = "/usr/sbin/lpadmin";
constexpr const char* LPSTAT = "/usr/bin/lpstat";
constexpr const char* CUPS_PDF_BACKEND = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* CUPS_PDF_PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

std::optional<std::string> PrivateCups::start(std::unique_ptr<PrivateCups>& out) {
  if (::geteuid() != 0) return "the cups-pdf backend runs only for a scheduler started as root";
  for (const char* needed : {CUPSD, LPADMIN, LPSTAT, CUPS_PDF_BACKEND, CUPS_PDF_PPD})
    if (!fs::exists(needed)) return std::string(needed) + " is missing (scripts/install-deps.sh installs it)";

  std::unique_ptr<PrivateCups> cups(new PrivateCups());
  const fs::path root = cups->folder_.path();
  // Filters run as the user lp and read the queue's PPD below here.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  for (const char* dir : {"conf/ppd", "spool/tmp", "cache", "state", "log", "out", "pdf-spool"})
    fs::create_directories(root / dir);
  cups->socket_ = root / "cups.sock";
  cups->output_ = root / "out";
  const std::string conf = root / "conf";
  bool written = write_file(root / "conf" / "cupsd.conf",
                            "Listen " + cups->socket_.string() +
                                "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  written =
      written &&
      write_file(root / "conf" / "cups-files.conf",
                 "RequestRoot " + (root / "spool").string() + "\nTempDir " + (root / "spool" / "tmp").string() +
                     "\nCacheDir " + (root / "cache").string() + "\nStateDir " + (root / "state").string() +
                     "\nErrorLog " + (root / "log" / "error_log").string() + "\nAccessLog " +
                     (root / "log" / "access_log").string() + "\nPageLog " + (root / "log" / "page_log").string() +
                     "\nUser lp\nGroup lp\nSystemGroup root\nFileDevice No\n");
  // cups-pdf picks "cups-pdf-NAME.conf" for the device URI "cups-pdf:/NAME".
  const std::string instance = "lumva-test-" + std::to_string(::getpid());
  cups->queue_settings_ = fs::path("/etc/cups") / ("cups-pdf-" + instance + ".conf");
  written = written &&
            write_file(cups->queue_settings_, "Out " + cups->output_.string() + "\nAnonDirName " +
                                                  cups->output_.string() + "\nSpool " + (root / "pdf-spool").string() +
                                                  "\nGrp root\nLog " + (root / "log").string() + "\n");
  if (!written) return "cannot write the scheduler's settings";

  cups->scheduler_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{CUPSD, "-f", "-c", conf + "/cupsd.conf", "-s", conf + "/cups-files.conf"},
      edited_environment({}), root, root / "log" / "cupsd.out");
  if (!cups->scheduler_->started()) return "cupsd did not start";
  const std::string server = cups->server();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!run_output({LPSTAT, "-h", server, "-r"}, std::chrono::seconds(5))) {
    if (std::chrono::steady_clock::now() > deadline) return "cupsd did not answer: " + cups->error_log();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!run_output(
          {LPADMIN, "-h", server, "-p", "Lumva-PDF", "-E", "-v", "cups-pdf:/" + instance, "-P", CUPS_PDF_PPD}) ||
      !run_output({LPADMIN, "-h", server, "-d", "Lumva-PDF"}))
    return "lpadmin could not set up the queue: " + cups->error_log();
  out = std::move(cups);
  return std::nullopt;
}

PrivateCups::~PrivateCups() {
  scheduler_.reset();
  std::error_code ignored;
  if (!queue_settings_.empty()) fs::remove(queue_settings_, ignored);
}

std::vector<fs::path> PrivateCups::pdfs() const {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(output_, error))
    if (entry.path().extension() == ".pdf") found.push_back(entry.path());
  return found;
}

std::optional<std::string> PrivateCups::take_pdf(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& pdf : pdfs()) {
      // Ghostscript writes the trailer last.
      std::string content = read_file(pdf).value_or("");
      if (content.rfind("%PDF-", 0) == 0 && content.find("%%EOF") != std::string::npos) {
        std::error_code ignored;
        fs::remove(pdf, ignored);
        return content;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

std::string PrivateCups::error_log() const {
  return read_file(folder_.path() / "log" / "error_log").value_or("(no log)");
}

}  // namespace support
