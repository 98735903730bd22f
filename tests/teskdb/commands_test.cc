// teskdb's commands as a user meets them, with the real program on sample
// installations. The outputs of tables, fields, dump and show, and the exit statuses
// of the command line. Where the installation is found, and file arguments taken from
// the folder teskdb was started in. An installation left exactly as it was and a
// temporary folder left empty. And the wait for a running import, which an interrupt
// ends with status 130 after the scratch folder is gone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/install_lock.h"
#include "tests/archive/archive_builder.h"
#include "tests/locator/locator_env.h"
#include "tests/support/test_files.h"
#include "tests/teskdb/teskdb_runs.h"

using namespace teskar;

namespace {

using teskdb_testing::Bytes;
using teskdb_testing::Entries;
using teskdb_testing::Fields;
using teskdb_testing::Lines;
using teskdb_testing::Quote;
using teskdb_testing::TeskdbInstallation;
using testing_files::RunResult;
using testing_files::TempFolder;

TEST(TeskdbCommands, TablesListsTheCatalogueInOrder) {
  TeskdbInstallation install;
  // The runway archive in the plain layout, which has no checksums; the waypoint
  // archive with a flipped byte; no navaid archive.
  Entries runway = install.ReadEntries("runway");
  std::vector<archive_testing::RawEntry> raw;
  for (const auto& e : runway) raw.push_back({e.first, e.second, 0});
  // The extended archive goes first, so that the plain one is the only runway archive tables can
  // find.
  remove(install.Archive("runway").c_str());
  testing_files::WriteFile(install.File("system/runway.pod"),
                           archive_testing::BuildPod("runways", raw));
  Bytes waypoint = testing_files::ReadFile(install.Archive("waypoint"));
  // Flipping one bit is sure to change the byte, whatever it held. The archive still parses, as
  // the expected row keeps its 10000 records of 48 bytes, and the damage shows in the checksum
  // column alone.
  waypoint[2000] ^= 1;
  testing_files::WriteFile(install.Archive("waypoint"), waypoint);
  remove(install.Archive("navaid").c_str());

  RunResult r = install.Teskdb("tables");
  // A missing archive and a bad checksum are things tables reports in its rows, not failures of
  // the command, so the status stays 0.
  EXPECT_EQ(r.status, 0) << r.error;
  // In each row with an archive the entries are the index files plus two, the .DBD data and the
  // .DBT definition: Airport has 7 + 2 = 9, Runway 1 + 2 = 3. A missing archive keeps its place in
  // the order, with dashes for the values.
  EXPECT_EQ(r.output,
            "table\tarchive\tlayout\tentries\trecords\trecord size\tindex files\tchecksums\n"
            "Airport\tsystem\\airport.epd\tEPD\t9\t5197\t272\t7\tok\n"
            "Runway\tsystem\\runway.pod\tPOD\t3\t8588\t92\t1\t-\n"
            "Navaid\tsystem\\navaid.epd\tmissing\t-\t-\t-\t-\t-\n"
            "ILS\tsystem\\ils.epd\tEPD\t5\t4572\t112\t3\tok\n"
            "Waypoint\tsystem\\waypoint.epd\tEPD\t5\t10000\t48\t3\tbad\n"
            "Communication\tsystem\\comm.epd\tEPD\t4\t13838\t96\t2\tok\n"
            "Obstruction\tsystem\\obstruct.epd\tEPD\t3\t5000\t64\t1\tok\n");
  // A plain archive verifies too, without checksums.
  RunResult v = install.Teskdb("verify runway");
  EXPECT_EQ(v.status, 0) << v.output;
}

TEST(TeskdbCommands, FieldsShowTheDefinitionWithRepeatedTagsNamed) {
  TeskdbInstallation install;
  RunResult r = install.Teskdb("fields Airport");
  EXPECT_EQ(r.status, 0) << r.error;
  std::vector<std::string> lines = Lines(r.output);
  // The heading and 16 fields. The last field starts at 270 and is 1 byte wide, so it ends at 271,
  // inside the 272-byte record.
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "tag\toffset\twidth\ttype\tdescription");
  EXPECT_EQ(lines[1], "akey\t0\t8\tC\tAirport identifier");
  EXPECT_EQ(lines[16], "arwy\t270\t1\tB\tNumber of runways");

  // A definition that declares a tag twice, a field past the record and a tab in a
  // description.
  install.EditArchive("obstruct", [](Entries& e) {
    // The first line counts the field lines below it, and each of those gives tag, offset, width,
    // type and description. The second okey starts at 12, which makes its name okey@12, while the
    // first keeps the plain tag. oout would end at 60 + 8 = 68, past the 64-byte record.
    const std::string text =
        "4\nokey,0,12,C,Key\nolat,12,8,F,Lat\tin seconds\nokey,12,8,X,Again\n"
        "oout,60,8,C,Past the end\n";
    e["DATABASE\\OBSTRUCT.DBT"] = Bytes(text.begin(), text.end());
  });
  r = install.Teskdb("fields obstruct");
  // The field outside the record is still listed, since fields shows the definition as it stands.
  // The tab in the description is written as a backslash and a t, which keeps every row at five
  // columns.
  EXPECT_EQ(r.output,
            "tag\toffset\twidth\ttype\tdescription\n"
            "okey\t0\t12\tC\tKey\n"
            "olat\t12\t8\tF\tLat\\tin seconds\n"
            "okey@12\t12\t8\tX\tAgain\n"
            "oout\t60\t8\tC\tPast the end\n");
  r = install.Teskdb("dump obstruct --key US-0000001");
  std::vector<std::string> rows = Lines(r.output);
  ASSERT_GE(rows.size(), 1u) << r.error;
  // Rows of the CSV end in "\r\n" and Lines splits at the "\n", so the "\r" stays on the row. oout
  // is absent here: dump leaves out what it cannot read from the record, and says so on standard
  // error.
  EXPECT_EQ(rows[0], "okey,olat,okey@12\r");
  EXPECT_NE(
      r.error.find("field oout (offset 60, width 8) lies outside the 64-byte record; left out"),
      std::string::npos)
      << r.error;
}

TEST(TeskdbCommands, DumpFindsOneKeyOrSaysThereIsNone) {
  TeskdbInstallation install;
  RunResult r = install.Teskdb("dump comm --key KSEA:APP:135700 --format json");
  EXPECT_EQ(r.status, 0) << r.error;
  std::vector<std::string> lines = Lines(r.output);
  // The opening bracket, one line for the single matching record, and the closing bracket.
  ASSERT_EQ(lines.size(), 3u) << r.output;
  EXPECT_EQ(lines[0], "[");
  const std::string start = "{\"ckey\":\"KSEA:APP:135700\",\"capt\":\"KSEA\",";
  EXPECT_EQ(lines[1].compare(0, start.size(), start), 0) << lines[1];
  EXPECT_EQ(lines[2], "]");

  r = install.Teskdb("dump comm --key KSEA:TWR:1");
  // Status 1 tells a key that was not found from a command line that was wrong, which gives 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.error, "teskdb: no record of table comm has the key KSEA:TWR:1\n");
}

TEST(TeskdbCommands, ShowGivesTheHeaderAndTheRecordsDumpWouldGive) {
  TeskdbInstallation install;
  RunResult plain = install.Teskdb("show exports/waypoint.dex");
  EXPECT_EQ(plain.status, 0) << plain.error;
  std::vector<std::string> lines = Lines(plain.output);
  // Four lines about the file, a blank line, the column names and 24 records: 30 lines in all.
  ASSERT_EQ(lines.size(), 4u + 1u + 1u + 24u) << plain.output;
  EXPECT_EQ(lines[0], "table\tWAYPOINT.DBD");
  EXPECT_EQ(lines[1], "record size\t48");
  EXPECT_EQ(lines[2], "record count\t24");
  // An export has a 40-byte header, so the length is 40 + 24 x 48 = 1192.
  EXPECT_EQ(lines[3], "file length\t1192 bytes: the header and 24 records, as the header counts");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "record\twkey\twnam\twlat\twlon\twctr\twtyp\twapt");
  // The record number and the seven fields of the waypoint table.
  EXPECT_EQ(Fields(lines[6]).size(), 8u);
  EXPECT_EQ(Fields(lines[6])[0], "1");

  // With --format the records go out as dump writes them, and feed make-dex.
  RunResult csv = install.Teskdb("show exports/waypoint.dex --format csv");
  EXPECT_EQ(csv.status, 0);
  // With --format the four lines about the file move to standard error, so standard output holds
  // records alone and can be fed to make-dex. The substr keeps the text up to the blank line, with
  // the newline that ends the fourth line.
  EXPECT_EQ(csv.error, plain.output.substr(0, plain.output.find("\n\n") + 1));
  testing_files::WriteText(install.File("w.csv"), csv.output);
  RunResult made = install.Teskdb("make-dex waypoint w.csv -o again.dex");
  ASSERT_EQ(made.status, 0) << made.error;
  // The round trip through CSV must give back the same file byte for byte, header included.
  EXPECT_TRUE(testing_files::ReadFile(install.File("again.dex")) ==
              testing_files::ReadFile(install.File("exports/waypoint.dex")));

  // An export whose length does not fit its header.
  Bytes cut = testing_files::ReadFile(install.File("exports/waypoint.dex"));
  // 1192 - 30 = 1162 bytes. Less the 40-byte header that leaves 1122, which is 23 records of 48
  // (1104) and 18 bytes over.
  cut.resize(cut.size() - 30);
  testing_files::WriteFile(install.File("cut.dex"), cut);
  RunResult r = install.Teskdb("show cut.dex --format json");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.error.find("file length\t1162 bytes: the header, 23 records and 18 bytes more; the header "
                   "counts 24\n"),
      std::string::npos)
      << r.error;
  // The whole records are still written, 23 of them between the two brackets, although the status
  // is 1.
  EXPECT_EQ(Lines(r.output).size(), 2u + 23u);
}

TEST(TeskdbCommands, ExitStatusesTellWhatHappened) {
  struct Case {
    const char* arguments;
    int status;
    const char* error;  // the start of standard error ("" for nothing in particular)
  } cases[] = {
      {"--help", 0, ""},
      {"dump --help", 0, ""},
      {"--version", 0, ""},
      {"", 2, ""},
      {"frobnicate", 2, "teskdb: unknown command \"frobnicate\"; the nearest is"},
      {"dmup airport", 2, "teskdb: unknown command \"dmup\"; the nearest is \"dump\""},
      {"help dupm", 2, "teskdb: unknown command \"dupm\"; the nearest is \"dump\""},
      {"--install . make-dx", 2,
       "teskdb: unknown command \"make-dx\"; the nearest is \"make-dex\""},
      {"mpa --dex x.dex", 2, "teskdb: unknown command \"mpa\"; the nearest is \"map\""},
      {"help map", 0, ""},
      {"diff x.dex --max-move inf", 2, ""},
      {"map --dex \"x\033[2J.dex\" -o m.html", 2, "teskdb: File not found: x\\x1b[2J.dex."},
      {"help", 0, ""},
      {"help dump", 0, ""},
      {"version", 0, ""},
      {"tables --frobnicate", 2, ""},
      {"fields", 2, ""},
      {"make-dex airport in.csv", 2, ""},
      {"fields runways", 2,
       "teskdb: unknown table runways (the tables are airport, runway, navaid, "
       "ils, waypoint, comm, obstruct)"},
      {"dump airport --format xml", 2, "teskdb: --format xml: give csv, json or jsonl"},
      {"tables --format csv", 2, "teskdb: --format csv: give json"},
      {"diff x.dex --format jsonl", 2, "teskdb: --format jsonl: give json"},
      {"fields \"air\033[2Jport\"", 2, "teskdb: unknown table air\\x1b[2Jport"},
      {"dump airport --type anam=float", 2, "teskdb: --type anam=float: anam is 64 bytes wide"},
      {"dump airport --type anam", 2,
       "teskdb: --type anam: give NAME=text, int, uint, float or hex"},
      {"show none.dex", 2, "teskdb: File not found: none.dex."},
      {"make-dex airport none.csv -o x.dex", 2, "teskdb: cannot open none.csv"},
      {"make-dex airport none.txt -o x.dex", 2,
       "teskdb: INPUT none.txt: give a .csv, .json or .jsonl file, or name the format with "
       "--format"},
      {"--install nowhere tables", 2, "teskdb: no installation folder nowhere"},
      {"dump airport --key NONE", 1, "teskdb: no record of table airport has the key NONE"},
  };
  TeskdbInstallation install;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // The arguments pass through a shell, so the quotes inside some cases are shell quotes that
    // keep a name with an escape character in one piece. The expected messages show that character
    // as \x1b, so it does not reach the terminal raw.
    RunResult r = install.Teskdb(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.output << r.error;
    // Compares just the start of standard error, so a message may go on after the expected text,
    // and an empty string matches anything.
    EXPECT_EQ(r.error.compare(0, strlen(c.error), c.error), 0) << r.error;
  }
  RunResult version = install.Teskdb("--version");
  EXPECT_EQ(version.output, "teskdb " TESKAR_PROJECT_VERSION "\n");
  EXPECT_EQ(install.Teskdb("version").output, version.output);
  // Each command's help names the options that apply to it, --install among them.
  for (const char* command :
       {"tables", "fields", "dump", "verify", "show", "diff", "make-dex", "map"}) {
    SCOPED_TRACE(command);
    RunResult help = install.Teskdb(std::string(command) + " --help");
    EXPECT_NE(help.output.find("--install"), std::string::npos) << help.output;
    // The two spellings must print the same text, so help for a command cannot differ with the way
    // it was asked for.
    EXPECT_EQ(install.Teskdb(std::string("help ") + command).output, help.output);
  }
  EXPECT_NE(install.Teskdb("dump --help").output.find("--key-prefix"), std::string::npos);
  EXPECT_NE(install.Teskdb("make-dex --help").output.find("--update"), std::string::npos);
  EXPECT_NE(install.Teskdb("make-dex --help").output.find("--allow-bad-positions"),
            std::string::npos);
  EXPECT_NE(install.Teskdb("map --help").output.find("--max-move"), std::string::npos);
  EXPECT_EQ(install.Teskdb("help").output, install.Teskdb("--help").output);
}

TEST(TeskdbCommands, TheInstallationIsFoundWhereTeskarWouldFindIt) {
  TeskdbInstallation install;
  TempFolder home(false);
  TempFolder elsewhere(false);
  // HOME and WINEPREFIX point at places with no Wine prefix, so an installation registered for the
  // user who runs the tests cannot be found by accident. TMPDIR lets the check at the end of the
  // test cover these runs too.
  const std::string env = "HOME=" + Quote(home.path()) +
                          " WINEPREFIX=" + Quote(home.path() + "/none") +
                          " TMPDIR=" + Quote(install.temporaryFolder()) + " ";
  // Started elsewhere, with no installation named anywhere.
  RunResult r = testing_files::Run(env + Quote(TESKDB_BINARY) + " tables", elsewhere.path());
  EXPECT_EQ(r.status, 2);
  const std::string notLocated = "teskdb: Zelvane cannot be located on this machine. ";
  EXPECT_EQ(r.error.compare(0, notLocated.size(), notLocated), 0) << r.error;

  // Named with --install, relative to the folder teskdb was started in.
  const std::string inside = elsewhere.path() + "/inside";
  testing_files::MakeFolders(inside);
  // The test climbs from inside to the root and back down: from /tmp/x/inside three steps up reach
  // /, and substr(1) drops the leading slash of the installation's path so that it can follow
  // them.
  r = testing_files::Run(env + Quote(TESKDB_BINARY) + " --install ../../../" +
                             install.path().substr(1) + " verify waypoint",
                         inside);
  EXPECT_EQ(r.status, 0) << r.error;

  // The program's own folder, as TESKAR takes it when copied into the installation.
  testing_files::Run("cp " + Quote(TESKDB_BINARY) + " " + Quote(install.File("teskdb")));
  // Same environment and same starting folder as the run that found nothing, so what leads to the
  // installation is the place of the program itself.
  r = testing_files::Run(env + Quote(install.File("teskdb")) + " verify waypoint",
                         elsewhere.path());
  EXPECT_EQ(r.status, 0) << r.error;

  // The folder the simulator's setup registered, in the Wine prefix's registry.
  const std::string prefix = home.path() + "/prefix";
  // The backslashes are doubled once for C++ and once for the registry file, so the value stands
  // for D:\Zelvane\zelvane.exe.
  ASSERT_TRUE(locator_env::WriteSystemReg(
      prefix, locator_env::AppPathSection("@=\"D:\\\\Zelvane\\\\zelvane.exe\"")));
  testing_files::MakeFolders(prefix + "/dosdevices");
  // Drive D: of the prefix is the present path of the installation. The link holds the path as
  // text, so it still leads there after the next step puts a new folder in its place.
  ASSERT_EQ(symlink(install.path().c_str(), (prefix + "/dosdevices/d:").c_str()), 0);
  // Moves the installation one level down, to where D:\Zelvane leads. It takes a detour through a
  // second name because a folder cannot be moved into itself.
  testing_files::Run("mv " + Quote(install.path()) + " " + Quote(install.path() + "-moved") +
                     " && mkdir " + Quote(install.path()) + " && mv " +
                     Quote(install.path() + "-moved") + " " + Quote(install.path() + "/Zelvane"));
  r = testing_files::Run("HOME=" + Quote(home.path()) + " WINEPREFIX=" + Quote(prefix) +
                             " TMPDIR=" + Quote(install.temporaryFolder()) + " " +
                             Quote(TESKDB_BINARY) + " verify waypoint",
                         elsewhere.path());
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
}

TEST(TeskdbCommands, NoCommandChangesTheInstallationOrLeavesTemporaryFiles) {
  TeskdbInstallation install;
  // Written before the snapshot is taken, so it counts as part of the installation's original
  // state.
  testing_files::WriteText(install.File("out/.keep"), "");
  const std::vector<std::string> commands = {
      "tables",
      "fields ils",
      "dump navaid --format json > /dev/null",
      "verify",
      "show exports/comm.dex",
      "diff exports/airport-new.dex",
      "diff exports/airport-changed.dex",
  };
  const auto before = install.Snapshot();
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    RunResult r = install.Teskdb(command);
    EXPECT_EQ(r.status, 0) << r.error;
    // Checked after each command and not once at the end, so the trace names the command that made
    // the change.
    EXPECT_TRUE(install.Snapshot() == before);
    EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
  }
  // make-dex writes its output and nothing else.
  const std::string named = "--install " + Quote(install.path()) + " ";
  const std::string inside = install.workFolder() + "/inside";
  testing_files::MakeFolders(inside);
  install.Teskdb(named + "dump runway > runway.csv", install.workFolder());
  // Started one folder below the CSV, so both ../ paths lead to the work folder only if teskdb
  // takes them from the folder it was started in.
  RunResult r = install.Teskdb(named + "make-dex runway ../runway.csv -o ../runway.dex", inside);
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_TRUE(install.Snapshot() == before);
  EXPECT_TRUE(testing_files::Exists(install.workFolder() + "/runway.dex"));
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
}

// Starts teskdb with `arguments` in the installation, its standard error going to
// `errors`; returns its process id.
pid_t StartTeskdb(const TeskdbInstallation& install, const std::string& arguments,
                  const std::string& errors) {
  // Run gives its result after the program has ended, but the test has to act while teskdb is
  // still waiting, so the process is started by hand.
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit, so it does not flush buffers or run exit handlers copied
    // from the test program. 127 is the shell's own status for a command that could not be run.
    if (chdir(install.path().c_str()) != 0) _exit(127);
    setenv("TMPDIR", install.temporaryFolder().c_str(), 1);
    // With exec the shell is replaced by teskdb and the process id stays the same, so a signal
    // sent to it reaches teskdb and not a shell in between.
    std::string command =
        "exec " + Quote(TESKDB_BINARY) + " " + arguments + " >/dev/null 2>" + Quote(errors);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits (up to some seconds) until `path` holds `text`.
bool WaitForText(const std::string& path, const std::string& text) {
  // 500 tries with 10 ms between them, about 5 seconds. A file the shell has not created yet reads
  // as empty, so polling may begin at once.
  for (int i = 0; i < 500; ++i) {
    Bytes b = testing_files::ReadFile(path);
    if (std::string(b.begin(), b.end()).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A process ended by a signal gives -1, so a status of 130 in the test means that teskdb caught
  // the interrupt and exited by itself.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TeskdbCommands, WaitsForARunningImportAndStopsCleanlyWhenInterrupted) {
  const char kWaiting[] = "teskdb: waiting for the running import to finish...\n";
  for (bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "interrupted while waiting" : "the import ends");
    TeskdbInstallation install;
    platform::InstallLock lock;
    // The test plays the running import. It must hold the lock before teskdb starts, or verify
    // would go ahead without waiting.
    ASSERT_EQ(lock.TryTake(install.path().c_str()), platform::LockState::kHeld);
    const std::string errors = install.workFolder() + "/errors.txt";
    pid_t pid = StartTeskdb(install, "verify", errors);
    // The message proves that teskdb has reached the wait; an interrupt or a release sent earlier
    // would test something else.
    ASSERT_TRUE(WaitForText(errors, kWaiting));
    // It waits with its scratch folder made, and has read no archive yet.
    EXPECT_EQ(install.LeftInTemporaryFolder().size(), 1u);
    if (interrupt) {
      kill(pid, SIGINT);
    } else {
      lock.Release();
    }
    // 130 is 128 + 2, the usual shell status for SIGINT. Once the lock is released, verify runs to
    // its end and gives 0.
    EXPECT_EQ(WaitForExit(pid), interrupt ? 130 : 0);
    Bytes text = testing_files::ReadFile(errors);
    // The whole of standard error is compared, so the waiting message must appear exactly once,
    // and nothing may follow it when the import ends.
    EXPECT_EQ(std::string(text.begin(), text.end()),
              std::string(kWaiting) + (interrupt ? "teskdb: interrupted\n" : ""));
    EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
  }
}

}  // namespace
