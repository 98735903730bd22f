// Whole imports through teskwin's logic with the real import run, on sample
// installations, the window system being the stand-in: the status lines moment by
// moment, the buttons around the run, a failed size check, two imports in one dialog,
// the command-tail code path, and the runs that end without a word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialog/import_app.h"
#include "dialog/import_dialog.h"
#include "dialog/resource.h"
#include "dialog/update_pace.h"
#include "foundation/safe_point.h"
#include "platform/install_lock.h"
#include "tests/dialog/installation.h"
#include "tests/dialog/stand_in_window_system.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using dialog_test::RegisteredInstallation;
using stand_in::ScopedStandIn;
using stand_in::StandInWindowSystem;
using stand_in::StatusLines;
using stand_in::Window;
using testing_files::Bytes;

const char kPrompt[] = "Click 'Import' to import a .DEX file.";
const char kExtracting[] = "Extracting files from Airport pod file...";
const char kImporting[] = "Importing .DEX file into database records...";
const char kPacking[] = "Rebuilding Airport pod file...";
const char kSuccess[] = "Import successfully completed.";

class DialogRunTest : public ::testing::Test {
 protected:
  DialogRunTest() : installation_(RegisteredInstallation::kSample) {}

  void SetUp() override {
    if (!installation_.ready()) GTEST_SKIP() << "no sample installation in this build";
    archiveBefore_ = testing_files::ReadFile(installation_.AirportArchive());
    ASSERT_FALSE(archiveBefore_.empty());
  }

  // A copy of the sample export `name` in the exports folder outside the installation,
  // with `change` applied to its bytes.
  std::string Export(const std::string& name, void (*change)(Bytes&) = nullptr) {
    Bytes bytes = testing_files::ReadFile(installation_.folder() + "/exports/" + name);
    EXPECT_GT(bytes.size(), 40u) << name;
    if (change != nullptr) change(bytes);
    std::string path = installation_.exports() + "/" + name;
    testing_files::WriteFile(path, bytes);
    return path;
  }

  // The airport table's record count in the archive as it is now.
  uint32_t AirportRecords() {
    testing_files::EpdContents archive = testing_files::ReadEpd(installation_.AirportArchive());
    EXPECT_TRUE(archive.ok);
    EXPECT_TRUE(archive.checksumsHold);
    const Bytes& table = archive.entries["DATABASE\\AIRPORT.DBD"];
    return table.size() >= 56 ? testing_files::GetU32(table, 16) : 0;
  }

  uint32_t RecordsIn(const std::string& exportPath) {
    return testing_files::GetU32(testing_files::ReadFile(exportPath), 36);
  }

  // Runs the program's start-up from the neutral start folder: a start folder that
  // holds an installation would make the program's own folder the installation.
  int Start(const std::string& commandLine) {
    installation_.EnterStartFolder();
    return theApp.Run(commandLine.c_str());
  }

  bool ArchiveUnchanged() {
    return testing_files::ReadFile(installation_.AirportArchive()) == archiveBefore_;
  }

  RegisteredInstallation installation_;
  Bytes archiveBefore_;
};

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "Rebuilding <NAME>.DBI index..." with an upper-case index name.
bool IsRebuildLine(const std::string& text) {
  const std::string head = "Rebuilding ", tail = ".DBI index...";
  if (!StartsWith(text, head) || !EndsWith(text, tail) ||
      text.size() == head.size() + tail.size()) {
    return false;
  }
  for (size_t i = head.size(); i < text.size() - tail.size(); ++i) {
    if (!isupper(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Digits from `*at`; false when there are none.
bool SkipDigits(const std::string& text, size_t* at) {
  size_t start = *at;
  while (*at < text.size() && isdigit(static_cast<unsigned char>(text[*at]))) ++*at;
  return *at > start;
}

// "<n> of <m> records indexed".
bool IsCount(const std::string& text) {
  size_t at = 0;
  if (!SkipDigits(text, &at) || text.compare(at, 4, " of ") != 0) return false;
  at += 4;
  return SkipDigits(text, &at) && text.substr(at) == " records indexed";
}

// The record count M of "<n> of <M> records indexed".
long CountTotal(const std::string& text) { return atol(text.c_str() + text.find(" of ") + 4); }

// Checks the distinct states of the status lines during a dialog that showed, ran one
// successful import of `path` and returned: exactly the rows of the moments, with the
// rebuilds in the middle, each with its own line, and only running counts below them.
// Returns the bottom lines shown during each rebuild, in order.
std::vector<std::vector<std::string>> ExpectSuccessfulRunLines(
    const std::vector<StatusLines>& shown, const std::string& path) {
  struct Row {
    const char* moment;
    std::string top, middle, bottom;
  };
  const Row before[] = {
      {"the toolkit's own first push", "", "", ""},
      {"dialog shown", kPrompt, "", ""},
      {"run started", path, "", ""},
      {"extracting", path, kExtracting, ""},
      {"importing", path, kImporting, ""},
  };
  const Row after[] = {
      {"packing", path, kPacking, ""},
      {"done", kPrompt, path, kSuccess},
  };
  std::vector<std::vector<std::string>> counts;
  size_t at = 0;
  auto expectRow = [&](const Row& row) {
    if (at >= shown.size()) {
      ADD_FAILURE() << "missing: " << row.moment;
      return;
    }
    EXPECT_EQ(shown[at].top, row.top) << row.moment;
    EXPECT_EQ(shown[at].middle, row.middle) << row.moment;
    EXPECT_EQ(shown[at].bottom, row.bottom) << row.moment;
    ++at;
  };
  for (const Row& row : before) expectRow(row);
  std::vector<std::string> rebuilt;
  while (at < shown.size() && IsRebuildLine(shown[at].middle)) {
    EXPECT_EQ(shown[at].top, path) << "index rebuild";
    EXPECT_TRUE(shown[at].bottom.empty() || IsCount(shown[at].bottom)) << shown[at].bottom;
    if (rebuilt.empty() || rebuilt.back() != shown[at].middle) {
      // Each step's own line shows first, with the count line cleared.
      EXPECT_EQ(shown[at].bottom, "") << shown[at].middle;
      EXPECT_EQ(std::count(rebuilt.begin(), rebuilt.end(), shown[at].middle), 0)
          << shown[at].middle << " shown twice";
      rebuilt.push_back(shown[at].middle);
      counts.emplace_back();
    } else {
      counts.back().push_back(shown[at].bottom);
    }
    ++at;
  }
  EXPECT_EQ(rebuilt, (std::vector<std::string>{
                         "Rebuilding AIRPORT.DBI index...", "Rebuilding APRTSTAT.DBI index...",
                         "Rebuilding APRTGLOB.DBI index...", "Rebuilding APRTFAA.DBI index...",
                         "Rebuilding APRTICAO.DBI index...", "Rebuilding APRTCTRY.DBI index...",
                         "Rebuilding APRTNAME.DBI index..."}));
  for (const Row& row : after) expectRow(row);
  EXPECT_EQ(at, shown.size()) << "states after the end: " << shown.back().top << " / "
                              << shown.back().middle << " / " << shown.back().bottom;
  return counts;
}

// The paces a run is held to: every change pushed, the program's own pace on a clock
// that a run moves by a millisecond at each reading, and a pace never due.
struct Pace {
  const char* name;
  int64_t milliseconds;
  int64_t clockStep;
};
const Pace kPaces[] = {
    {"small pace", 0, 0},
    {"the program's pace", kUpdatePace, 1},
    {"large pace", int64_t{1} << 40, 1},
};

// Every step's text and the last text of every line reach the window whatever the
// pace: with the small one every count of every build shows, with the large one one
// count at most in the whole run, and with the program's own the counts show a pace
// apart at the least.
TEST_F(DialogRunTest, StatusLinesFollowASuccessfulImportMomentByMomentAtEveryPace) {
  for (const Pace& pace : kPaces) {
    SCOPED_TRACE(pace.name);
    std::string path = Export("airport-new.dex");
    uint32_t before = AirportRecords();
    ScopedStandIn system;
    SetUpdatePace(pace.milliseconds);
    system->clockStep = pace.clockStep;
    system->fileAnswers.push_back(path);
    bool enabledAfter = false;
    StatusLines afterRun;
    system->actions.push_back(StandInWindowSystem::Click(IDC_IMPORT));
    system->actions.push_back(StandInWindowSystem::Run([&](Window& window) {
      afterRun = stand_in::Shown(window);
      enabledAfter = window.controls[IDC_DONE].enabled && window.controls[IDC_IMPORT].enabled;
    }));
    system->actions.push_back(StandInWindowSystem::Click(IDC_DONE));
    EXPECT_EQ(Start("teskwin.exe"), 0);

    std::vector<std::vector<std::string>> counts =
        ExpectSuccessfulRunLines(system->DistinctPushes(), path);
    EXPECT_EQ(afterRun, StatusLines(kPrompt, path, kSuccess)) << "the run's last lines were lost";
    for (const std::vector<std::string>& build : counts) {
      if (pace.milliseconds == 0) {
        // Every 100th record, from the first to the last.
        ASSERT_FALSE(build.empty());
        long total = CountTotal(build.front());
        ASSERT_EQ(build.size(), static_cast<size_t>((total + 99) / 100));
        for (size_t i = 0; i < build.size(); ++i) {
          EXPECT_EQ(build[i],
                    std::to_string(i * 100) + " of " + std::to_string(total) + " records indexed");
        }
      }
    }
    // The pushes that showed a new count, and when.
    std::vector<int64_t> countsShownAt;
    for (size_t i = 1; i < system->pushes.size(); ++i) {
      const StatusLines& push = system->pushes[i];
      if (IsCount(push.bottom) && push.bottom != system->pushes[i - 1].bottom) {
        countsShownAt.push_back(push.at);
      }
    }
    if (pace.milliseconds > kUpdatePace) {
      EXPECT_LE(countsShownAt.size(), 1u) << "counts were shown more often than the pace";
    } else if (pace.milliseconds == kUpdatePace) {
      EXPECT_FALSE(countsShownAt.empty()) << "no count was ever shown";
      for (size_t i = 1; i < countsShownAt.size(); ++i) {
        EXPECT_GE(countsShownAt[i] - countsShownAt[i - 1], kUpdatePace);
      }
    }
    // From the first step of the run to its last line, neither button can be pressed.
    bool running = false;
    for (const StatusLines& lines : system->pushes) {
      running = running || lines.middle == kExtracting;
      if (running) {
        EXPECT_FALSE(lines.doneEnabled) << lines.middle << " / " << lines.bottom;
        EXPECT_FALSE(lines.importEnabled) << lines.middle << " / " << lines.bottom;
      }
    }
    EXPECT_TRUE(running);
    EXPECT_TRUE(enabledAfter) << "the buttons stayed disabled after the run";
    // The run's safe points kept the window painted.
    EXPECT_GT(system->paintHandlings, 0);
    EXPECT_TRUE(system->boxes.empty());
    EXPECT_EQ(AirportRecords(), before + RecordsIn(path));
    EXPECT_EQ(installation_.ExtractedLeftBehind(), std::vector<std::string>{});
    // The next pace imports into the same table.
    ASSERT_TRUE(testing_files::WriteFile(installation_.AirportArchive(), archiveBefore_));
  }
}

// A click on "Import..." and an Escape while the run works wait in the queue; when the
// run returns they are dropped, so neither starts a second run nor closes the dialog.
TEST_F(DialogRunTest, InputQueuedDuringARunNeverActsAfterIt) {
  std::string path = Export("airport-new.dex");
  ScopedStandIn system;
  system->fileAnswers.push_back(path);
  system->afterPush = [&](Window& window) {
    if (window.controls[IDC_MIDDLE_LINE].text != kImporting) return;
    system->queuedInput.push_back(StandInWindowSystem::Click(IDC_IMPORT));
    system->queuedInput.push_back(StandInWindowSystem::PressEscape());
  };
  bool openAfterRun = false;
  system->actions.push_back(StandInWindowSystem::Click(IDC_IMPORT));
  system->actions.push_back(StandInWindowSystem::Run([&](Window& window) {
    openAfterRun = !window.ended;
    system->afterPush = nullptr;
  }));
  system->actions.push_back(StandInWindowSystem::Click(IDC_DONE));
  EXPECT_EQ(Start("teskwin.exe"), 0);
  EXPECT_TRUE(openAfterRun);
  EXPECT_EQ(system->inputDropped, 2u);
  EXPECT_EQ(system->fileRequests.size(), 1u) << "the queued click started a second run";
  EXPECT_TRUE(system->actions.empty()) << "the queued Escape closed the dialog";
  EXPECT_EQ(system->DistinctPushes().back(), StatusLines(kPrompt, path, kSuccess, false, false));
}

// While another import holds the installation, the run says it waits, and its safe
// points keep the window painted until the lock is free; then it imports as usual.
TEST_F(DialogRunTest, WindowStaysPaintedWhileTheRunWaitsForAnotherImport) {
  std::string path = Export("airport-new.dex");
  platform::InstallLock other;  // the other import's
  ASSERT_EQ(other.TryTake(installation_.folder().c_str()), platform::LockState::kHeld);
  ScopedStandIn system;
  SetUpdatePace(0);  // every safe point does the hook's work
  system->fileAnswers.push_back(path);
  int paintedWhileWaiting = 0;
  std::string middleWhileWaiting;
  system->whilePainting = [&] {
    if (!other.Held()) return;
    middleWhileWaiting = system->Last(IDD_IMPORT_DIALOG)->controls[IDC_MIDDLE_LINE].text;
    if (++paintedWhileWaiting == 3) other.Release();  // the other import ends
  };
  // A wait that passes no safe point would wait for ever: the watchdog ends it as an
  // interrupt would, and the test fails with the process.
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!ended.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) RequestInterrupt();
  });
  system->actions.push_back(StandInWindowSystem::Click(IDC_IMPORT));
  system->actions.push_back(StandInWindowSystem::Click(IDC_DONE));
  EXPECT_EQ(Start("teskwin.exe"), 0);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ended.notify_one();
  watchdog.join();

  EXPECT_EQ(paintedWhileWaiting, 3);
  EXPECT_EQ(middleWhileWaiting, "Waiting for another import to end...");
  EXPECT_EQ(system->DistinctPushes().back(), StatusLines(kPrompt, path, kSuccess, false, false));
  EXPECT_TRUE(system->boxes.empty());
}

TEST_F(DialogRunTest, FailedSizeCheckWarnsAndTheDialogGoesOn) {
  struct Case {
    const char* name;
    void (*change)(Bytes&);
    const char* warning;
  } cases[] = {
      {"record size differs, length fits it",
       [](Bytes& b) { testing_files::PutU32(b, 32, testing_files::GetU32(b, 32) / 2); },
       "Invalid record size in export file."},
      {"length not a multiple of the record size", [](Bytes& b) { b.push_back(0); },
       "Corrupt database import file."},
      {"both checks fail",
       [](Bytes& b) { testing_files::PutU32(b, 32, testing_files::GetU32(b, 32) - 1); },
       "Corrupt database import file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Export("airport-new.dex", c.change);
    ScopedStandIn system;
    system->fileAnswers.push_back(path);
    system->fileAnswers.push_back("");
    Window* dialog = nullptr;
    bool buttonsOffDuringBox = false;
    system->whileBoxShown = [&](const stand_in::MessageBoxShown&) {
      dialog = system->Last(IDD_IMPORT_DIALOG);
      buttonsOffDuringBox =
          !dialog->controls[IDC_DONE].enabled && !dialog->controls[IDC_IMPORT].enabled;
      // The user tries a second run while the box is up.
      StandInWindowSystem::Click(IDC_IMPORT)(*system, *dialog);
    };
    StatusLines afterRun;
    system->actions.push_back(StandInWindowSystem::Click(IDC_IMPORT));
    system->actions.push_back(
        StandInWindowSystem::Run([&](Window& window) { afterRun = stand_in::Shown(window); }));
    // The dialog goes on: another "Import...", cancelled, then "Done".
    system->actions.push_back(StandInWindowSystem::Click(IDC_IMPORT));
    system->actions.push_back(StandInWindowSystem::Click(IDC_DONE));
    EXPECT_EQ(Start("teskwin.exe"), 0);

    ASSERT_EQ(system->boxes.size(), 1u);
    EXPECT_EQ(system->boxes[0].text, c.warning);
    EXPECT_EQ(system->boxes[0].title, "Warning");
    EXPECT_EQ(system->boxes[0].icon, toolkit::MessageIcon::kWarning);
    EXPECT_TRUE(buttonsOffDuringBox);
    EXPECT_EQ(afterRun, StatusLines(path, kExtracting, "", true, true));
    EXPECT_EQ(system->fileRequests.size(), 2u) << "the click during the box started a run";
    EXPECT_TRUE(ArchiveUnchanged());
    EXPECT_EQ(installation_.ExtractedLeftBehind(), std::vector<std::string>{});
  }
}

TEST_F(DialogRunTest, SecondImportStartsFromTheInstallationFolderAgain) {
  std::string first = Export("airport-new.dex");
  std::string second = Export("airport-changed.dex");
  uint32_t before = AirportRecords();
  ScopedStandIn system;
  // The open-file dialog leaves the working folder in the exports folder each time.
  system->fileAnswers.push_back(first);
  system->fileAnswers.push_back(second);
  system->actions.push_back(StandInWindowSystem::Click(IDC_IMPORT));
  system->actions.push_back(StandInWindowSystem::Click(IDC_IMPORT));
  system->actions.push_back(StandInWindowSystem::Click(IDC_DONE));
  EXPECT_EQ(Start("teskwin.exe"), 0);

  std::vector<std::string> extractedFrom;
  for (const StatusLines& lines : system->DistinctPushes()) {
    if (lines.middle == kExtracting) extractedFrom.push_back(lines.workingFolder);
  }
  EXPECT_EQ(extractedFrom,
            (std::vector<std::string>{installation_.folder(), installation_.folder()}));
  EXPECT_EQ(system->DistinctPushes().back(), StatusLines(kPrompt, second, kSuccess, false, false));
  EXPECT_TRUE(system->boxes.empty());
  // The changed airports replace stored ones; only the new ones add records.
  EXPECT_EQ(AirportRecords(), before + RecordsIn(first));
  EXPECT_EQ(installation_.ExtractedLeftBehind(), std::vector<std::string>{});
}

TEST_F(DialogRunTest, CommandTailImportsTheExportAndEnds) {
  struct Case {
    const char* name;
    std::string tail;
    std::string shownPath;
  } cases[] = {
      {"absolute path", " " + Export("airport-new.dex") + " ", Export("airport-new.dex")},
      {"path relative to the installation", "exports\\airport-changed.dex",
       "exports\\airport-changed.dex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes before = testing_files::ReadFile(installation_.AirportArchive());
    ScopedStandIn system;
    EXPECT_EQ(Start("teskwin.exe " + c.tail), 0);
    EXPECT_EQ(system->events,
              (std::vector<std::string>{"modeless 102", "show 102", "destroy 102"}));
    ExpectSuccessfulRunLines(system->DistinctPushes(), c.shownPath);
    EXPECT_TRUE(system->boxes.empty());
    EXPECT_NE(testing_files::ReadFile(installation_.AirportArchive()), before)
        << "the archive was not rewritten";
    AirportRecords();  // parses, with its checksums
    EXPECT_EQ(installation_.ExtractedLeftBehind(), std::vector<std::string>{});
  }
}

TEST_F(DialogRunTest, RunsThatFindNothingToDoShowOnlyThePath) {
  struct Case {
    const char* name;
    void (*change)(Bytes&);
  } cases[] = {
      {"table name in lower case",
       [](Bytes& b) {
         for (size_t i = 0; i < 11; ++i) b[i] = static_cast<uint8_t>(tolower(b[i]));
       }},
      {"a table whose archive is not installed",
       [](Bytes& b) {
         const char name[] = "RUNWAY.DBD";
         for (size_t i = 0; i < 32; ++i) b[i] = i < sizeof name ? name[i] : 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Export("airport-new.dex", c.change);
    ScopedStandIn system;
    system->fileAnswers.push_back(path);
    StatusLines afterRun;
    system->actions.push_back(StandInWindowSystem::Click(IDC_IMPORT));
    system->actions.push_back(
        StandInWindowSystem::Run([&](Window& window) { afterRun = stand_in::Shown(window); }));
    system->actions.push_back(StandInWindowSystem::Click(IDC_DONE));
    EXPECT_EQ(Start("teskwin.exe"), 0);
    EXPECT_EQ(afterRun, StatusLines(path, "", "", true, true));
    EXPECT_TRUE(system->boxes.empty());
    EXPECT_TRUE(ArchiveUnchanged());
    EXPECT_EQ(installation_.ExtractedLeftBehind(), std::vector<std::string>{});
  }
}

// A damaged archive used to end the run silently with the buttons enabled again, as
// if there had been nothing to do. It is an error the user must hear of: the error
// box, then the program ends, and the run leaves nothing behind.
TEST_F(DialogRunTest, DamagedArchiveShowsTheErrorBoxAndEndsTheProgram) {
  Bytes damaged = archiveBefore_;
  testing_files::PutU32(damaged, 260, 0x00FFFFFF);  // more entries than the file holds
  testing_files::WriteFile(installation_.AirportArchive(), damaged);
  const std::string path = Export("airport-new.dex");
  EXPECT_EXIT(
      {
        ScopedStandIn system;
        system->fileAnswers.push_back(path);
        system->actions.push_back(StandInWindowSystem::Click(IDC_IMPORT));
        system->actions.push_back(StandInWindowSystem::Click(IDC_DONE));
        Start("teskwin.exe");
        exit(0);
      },
      ::testing::ExitedWithCode(255),
      "\\[Error box\\] Cannot extract files from Airport pod file\\.");
  EXPECT_EQ(testing_files::ReadFile(installation_.AirportArchive()), damaged);
  EXPECT_EQ(installation_.ExtractedLeftBehind(), std::vector<std::string>{});
}

}  // namespace
