// teskwin.exe in real windows: Wine on a virtual X display, driven through xdotool by
// gui_session.sh. With a path on its command line the program imports it and ends,
// painting its window as it goes; a path it cannot open ends it with the "Error" box;
// without one it shows the dialog, "Import..." opens the open-file dialog, the typed
// export is imported, and "Done" closes the program. Each import is checked on the
// rebuilt archive; the screenshots stay in the build folder (gui-artifacts/).
//
// The sessions share one Wine prefix of their own and one lock, so that parallel test
// runs take turns at the display server and the prefix.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"

namespace {

using testing_files::Bytes;
using testing_files::RunResult;
using testing_files::TempFolder;
using testing_wine::ShellQuote;

constexpr char kPrefix[] = "/tmp/teskwin-gui-prefix";
constexpr char kLock[] = "/tmp/teskwin-gui.lock";

bool Have(const char* tool) {
  return testing_files::Run(std::string("command -v ") + tool).status == 0;
}

// The path as a Windows program under Wine sees a native one: drive Z: is the root.
std::string WindowsPath(const std::string& native) {
  std::string path = "Z:" + native;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The key=value lines of a session.
std::map<std::string, std::string> Report(const std::string& output) {
  std::map<std::string, std::string> report;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    size_t equals = line.find('=');
    if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  return report;
}

int Number(const std::map<std::string, std::string>& report, const std::string& key) {
  auto found = report.find(key);
  return found == report.end() || found->second.empty() ? -1 : atoi(found->second.c_str());
}

// Whether `pixels` is what the system makes of `units` dialog units for some whole
// number of base units: pixels = units x base / divisor, rounded.
bool FitsDialogUnits(int pixels, int units, int divisor) {
  for (int base = 1; base <= 64; ++base) {
    if ((units * base + divisor / 2) / divisor == pixels) return true;
  }
  return false;
}

class WineGuiTest : public ::testing::Test {
 protected:
  WineGuiTest() : work_(false) {}

  void SetUp() override {
    for (const char* tool : {"wine", "xvfb-run", "xdotool", "import", "convert", "flock"}) {
      if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    program_ = testing_wine::WindowsProgram("teskwin.exe");
    if (program_.empty()) GTEST_SKIP() << "no Windows build of teskwin in " TESKAR_WIN_BUILD_DIR;
#ifndef DIALOG_SAMPLE_BINARY
    GTEST_SKIP() << "no sample generator in this build";
#else
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    artifacts_ = std::string(DIALOG_GUI_ARTIFACTS) + "/" + test->name();
    testing_files::Run("rm -rf " + ShellQuote(artifacts_));
    testing_files::MakeFolders(artifacts_);
    Install("", "airport-new.dex", "downloads");
#endif
  }

  // Writes the sample installation with `options` for make_sample, with the program in
  // it, and copies its export `name` into `folder` outside it, as a user's download.
  void Install(const std::string& options, const std::string& name, const std::string& folder) {
#ifdef DIALOG_SAMPLE_BINARY
    install_ = work_.path() + "/Zelvane";
    testing_files::Run("rm -rf " + ShellQuote(install_));
    RunResult made = testing_files::Run(ShellQuote(DIALOG_SAMPLE_BINARY) + " " +
                                        ShellQuote(install_) + " --tables airport " + options);
    ASSERT_EQ(made.status, 0) << made.error;
    // The program sits in the installation and starts there, so it finds it as its own.
    RunResult copied =
        testing_files::Run("cp " + ShellQuote(program_) + " " + ShellQuote(install_));
    ASSERT_EQ(copied.status, 0) << copied.error;
    testing_files::MakeFolders(work_.path() + "/" + folder);
    exportPath_ = work_.path() + "/" + folder + "/" + name;
    ASSERT_TRUE(testing_files::WriteFile(exportPath_,
                                         testing_files::ReadFile(install_ + "/exports/" + name)));
    before_ = testing_files::ReadEpd(Archive());
    ASSERT_TRUE(before_.ok);
    const Bytes& table = before_.entries["DATABASE\\AIRPORT.DBD"];
    ASSERT_GE(table.size(), 56u);
    recordsBefore_ = testing_files::GetU32(table, 16);
#endif
  }

  // Runs one session under the lock; the prefix is made on first use.
  std::map<std::string, std::string> Session(const char* mode, const std::string& exportPath) {
    std::string session = "xvfb-run -a -s '-screen 0 1024x768x24' bash " +
                          ShellQuote(DIALOG_GUI_SESSION) + " " + mode + " " + ShellQuote(install_) +
                          " " + ShellQuote(WindowsPath(exportPath));
    std::string command = "flock " + ShellQuote(kLock) +
                          " env ARTIFACTS=" + ShellQuote(artifacts_) + " " +
                          testing_wine::WineEnvironment(kPrefix) + session;
    RunResult run = testing_files::Run(command);
    testing_files::WriteText(artifacts_ + "/session.txt", command + "\n--- stdout\n" + run.output +
                                                              "\n--- stderr\n" + run.error);
    EXPECT_EQ(run.status, 0) << run.error;
    return Report(run.output);
  }

  // The airport archive, whatever the letter case its name has on disk.
  std::string Archive() {
    RunResult found = testing_files::Run("find " + ShellQuote(install_ + "/system") +
                                         " -maxdepth 1 -iname airport.epd");
    std::string path = found.output.substr(0, found.output.find('\n'));
    EXPECT_FALSE(path.empty()) << "no airport archive";
    return path;
  }

  // The archive was rewritten with the export's records in it and nothing extracted
  // was left behind. `newShare` is the share of the exported records with new keys:
  // all of them in the small exports, half in a fraction export (the other half
  // replaces stored records).
  enum Share { kAllNew, kHalfNew };
  void ExpectImported(Share newShare = kAllNew) {
    testing_files::EpdContents after = testing_files::ReadEpd(Archive());
    ASSERT_TRUE(after.ok);
    EXPECT_TRUE(after.checksumsHold);
    const Bytes& table = after.entries["DATABASE\\AIRPORT.DBD"];
    ASSERT_GE(table.size(), 56u);
    uint32_t exported = testing_files::GetU32(testing_files::ReadFile(exportPath_), 36);
    EXPECT_GT(exported, 0u);
    uint32_t added = newShare == kAllNew ? exported : exported - exported / 2;
    EXPECT_EQ(testing_files::GetU32(table, 16), recordsBefore_ + added);
    RunResult left =
        testing_files::Run("find " + ShellQuote(install_) +
                           " -type f -not -path '*/system/*' -not -path "
                           "'*/exports/*' -not -name teskwin.exe -not -name TESKAR.LCK");
    EXPECT_EQ(left.output, "") << "extracted files left behind";
  }

  TempFolder work_;
  std::string program_;
  std::string install_;
  std::string exportPath_;
  std::string artifacts_;
  testing_files::EpdContents before_;
  uint32_t recordsBefore_ = 0;
};

// A large import from the command tail, of a file whose path holds a blank: Wine hands
// it over in quotes, as Windows hands over a dropped file. The window stays painted
// while the run works, and its bottom line shows the running count of more than one
// index build: each build's counts arrive in one burst after its work, and the
// window shows the latest of them while the build writes its index.
TEST_F(WineGuiTest, DroppedLargeExportIsImportedWhileTheWindowShowsItsCounts) {
  Install("--scale 1000000 --export-fraction 0.1", "airport-fraction.dex", "downloads/my exports");
  before_ = testing_files::EpdContents();  // 400 MB that only the record count is wanted of
  std::map<std::string, std::string> report = Session("command-line", exportPath_);
  EXPECT_EQ(report["command_line_window"], "1") << "no window with the dialog's caption";
  EXPECT_EQ(report["command_line_status"], "0");
  EXPECT_GT(Number(report, "running_shots"), 2);
  EXPECT_GE(Number(report, "running_counts"), 2) << "the counts of fewer than two builds showed";
  // Buttons, texts and the etched line in every shot: never a blank window.
  EXPECT_GE(Number(report, "running_min_colours"), 4);
  ExpectImported(kHalfNew);
}

// Only a pair of quotes around the whole tail is taken off: an inner quote stays part
// of the path, which is then not found, though the file without it exists.
TEST_F(WineGuiTest, TailWithAnInnerQuoteShowsFileNotFoundAndEndsWithMinusOne) {
  Install("", "airport-new.dex", "downloads/my exports");
  std::map<std::string, std::string> report =
      Session("command-line-error", work_.path() + "/downloads/my exports/\"airport-new.dex");
  EXPECT_EQ(report["error_box"], "1") << "no \"Error\" box";
  EXPECT_GT(Number(report, "error-box_colours"), 1);
  EXPECT_EQ(report["command_line_status"], "255");
  testing_files::EpdContents after = testing_files::ReadEpd(Archive());
  EXPECT_EQ(after.entries, before_.entries) << "the archive changed";
}

TEST_F(WineGuiTest, DialogImportsTheChosenExportAndDoneCloses) {
  std::map<std::string, std::string> report = Session("dialog", exportPath_);
  ASSERT_NE(report["dialog_window"], "none") << "no window with the dialog's caption";

  // The window is the dialog's client area: 227 x 78 dialog units.
  int width = Number(report, "dialog_width");
  int height = Number(report, "dialog_height");
  EXPECT_TRUE(FitsDialogUnits(width, 227, 4)) << width;
  EXPECT_TRUE(FitsDialogUnits(height, 78, 8)) << height;
  EXPECT_GT(width, 2 * height) << "the dialog's shape is not its template's";

  // Not blank: buttons, texts and the etched line; the prompt on top, nothing below.
  EXPECT_GE(Number(report, "dialog-shown_colours"), 4);
  EXPECT_GT(Number(report, "dialog-shown_top_line_colours"), 1) << "no prompt on the top line";
  EXPECT_EQ(Number(report, "dialog-shown_middle_line_colours"), 1);
  EXPECT_EQ(Number(report, "dialog-shown_bottom_line_colours"), 1);

  EXPECT_EQ(report["open_dialog"], "1") << "\"Import...\" opened no open-file dialog";
  EXPECT_EQ(report.count("box"), 0u) << "unexpected " << report["box"] << " box";
  EXPECT_EQ(report["archive_rewritten"], "1");
  // After the run: the prompt, the path and the success text.
  EXPECT_GT(Number(report, "dialog-after-import_top_line_colours"), 1);
  EXPECT_GT(Number(report, "dialog-after-import_middle_line_colours"), 1);
  EXPECT_GT(Number(report, "dialog-after-import_bottom_line_colours"), 1);

  EXPECT_EQ(report["dialog_status"], "0") << "\"Done\" did not end the program";
  EXPECT_EQ(report["window_gone"], "1");
  ExpectImported();
}

}  // namespace
