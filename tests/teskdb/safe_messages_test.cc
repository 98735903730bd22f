// Input that tries to forge or flood teskdb's output, with the real program: a key
// that holds a line end, an escape sequence in a CSV header, names of any length;
// lines past the readers' bound, refused through a pipe with bounded memory; an
// interrupt while a long input is read; and an installation found from a start
// folder longer than any fixed buffer.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/teskdb/teskdb_runs.h"

namespace {

using teskdb_testing::Lines;
using teskdb_testing::Quote;
using teskdb_testing::TeskdbInstallation;
using testing_files::RunResult;

TEST(TeskdbSafeMessages, AKeyWithALineEndCannotForgeALine) {
  TeskdbInstallation install;
  testing_files::WriteText(install.File("forged.csv"),
                           "rkey,rapt\r\n\"Z\nsame KSEA:16L\",KSEA\r\n\"Z\x1b[2J\",KSEA\r\n");
  RunResult made = install.Teskdb("make-dex runway forged.csv -o forged.dex --fill-zero");
  ASSERT_EQ(made.status, 0) << made.error;
  RunResult diff = install.Teskdb("diff forged.dex");
  EXPECT_EQ(diff.status, 0) << diff.error;
  EXPECT_EQ(diff.output, "new Z\\nsame KSEA:16L\nnew Z\\x1b[2J\n2 new, 0 changed, 0 the same\n");
}

TEST(TeskdbSafeMessages, TextsFromInputAreEscapedAndCut) {
  struct Case {
    const char* name;
    std::string file;
    std::string input;
    std::string error;  // a line of standard error
  } cases[] = {
      {"an escape sequence in a CSV header", "ansi.csv", "akey,\x1b[31mred\nKSEA,1\n",
       "teskdb: ansi.csv: line 1, column 2 (\\x1b[31mred): the table has no such column"},
      {"a long column name", "long.csv", "akey," + std::string(200, 'n') + "\nKSEA,1\n",
       "teskdb: long.csv: line 1, column 2 (" + std::string(80, 'n') +
           "...): the table has no such column"},
      {"a column name past the bound", "longer.csv", "akey," + std::string(257, 'n') + "\n",
       "teskdb: longer.csv: line 1, column 2: a column name longer than 256 bytes"},
      {"a member name past the bound", "member.json",
       "[\n{\"akey\":\"KSEA\",\"" + std::string(300, 'm') + "\":1}]",
       "teskdb: member.json: line 2: a member name longer than 256 bytes"},
      {"a value with a line end", "value.json", "[{\"akey\":\"KSEA\",\"aelv\":\"1\\nsame\"}]",
       "teskdb: value.json: record 1 (key KSEA): aelv: \"1\\nsame\" is not a whole number"},
      {"a key with an escape", "key.json", "[{\"akey\":\"\\u001b[2J\",\"nope\":1}]",
       "teskdb: key.json: record 1 (key \\x1b[2J): the table has no column nope"},
      {"a file name with a line end", "a\nb.csv", "akey\nKSEA\n",
       "teskdb: a\\nb.csv: line 1: the columns actr,"},
  };
  TeskdbInstallation install;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_files::WriteText(install.File(c.file), c.input);
    RunResult r = install.Teskdb("make-dex airport " + Quote(c.file) + " -o out.dex");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\x1b'), std::string::npos);
    for (const std::string& line : Lines(r.error)) {
      EXPECT_EQ(line.compare(0, 8, "teskdb: "), 0) << line;
      EXPECT_LT(line.size(), 400u);
    }
  }
  RunResult key = install.Teskdb("dump airport --key " + Quote("Z\x1b[2J"));
  EXPECT_EQ(key.error, "teskdb: no record of table airport has the key Z\\x1b[2J\n");
  RunResult file = install.Teskdb("show " + Quote("no\rne.dex"));
  EXPECT_EQ(file.error, "teskdb: File not found: no\\rne.dex.\n");
  RunResult folder = install.Teskdb("--install " + Quote("no\x1b[2J") + " tables");
  EXPECT_EQ(folder.error,
            "teskdb: no installation folder no\\x1b[2J (it holds no non-empty "
            "system\\airport.epd)\n");
}

TEST(TeskdbSafeMessages, ALinePastTheBoundIsRefusedWithBoundedMemory) {
  TeskdbInstallation install;
  // 1 MiB is the bound: a line of just that many bytes is read (and its value then
  // refused), one byte more is refused as a line.
  const std::string atBound = "K," + std::string((1 << 20) - 2, 'x');
  testing_files::WriteText(install.File("at.csv"), "akey,anam\n" + atBound + "\n");
  testing_files::WriteText(install.File("past.csv"), "akey,anam\n" + atBound + "x\n");
  RunResult at = install.Bash("$T make-dex airport - -o out.dex --fill-zero <at.csv");
  EXPECT_EQ(at.status, 2);
  EXPECT_NE(at.error.find("line 2, column 2 (anam): a text of 1048574 bytes does not fit"),
            std::string::npos)
      << at.error;
  RunResult past = install.Bash("$T make-dex airport - -o out.dex --fill-zero <past.csv");
  EXPECT_EQ(past.status, 2);
  EXPECT_NE(past.error.find("standard input: line 2: a line longer than 1 MiB (1048576 bytes)"),
            std::string::npos)
      << past.error;

  // Short lines do not make room for a long row or record: a quoted value of many
  // line ends, a record of many members.
  RunResult row = install.Bash(
      "{ printf 'akey,anam\\nK,\"'; yes '' | head -c 2000000; } | "
      "$T make-dex airport - -o out.dex --fill-zero");
  EXPECT_EQ(row.status, 2);
  EXPECT_NE(row.error.find("standard input: line 2: a row longer than 1 MiB (1048576 bytes)"),
            std::string::npos)
      << row.error;
  RunResult members = install.Bash(
      "{ printf '[{\"akey\":\"K\"'; yes ',\"x\":1' | head -n 5000; "
      "printf '}]'; } | $T make-dex airport - --format json -o out.dex");
  EXPECT_EQ(members.status, 2);
  EXPECT_NE(members.error.find("standard input: line 1001: a record of more than 1000 members"),
            std::string::npos)
      << members.error;
  // Empty lines between rows are no part of a row.
  RunResult blank = install.Bash(
      "{ printf 'akey,aelv\\n'; yes '' | head -c 2000000; "
      "printf 'KSEA,1\\n'; } | $T make-dex airport - -o out.dex --update");
  EXPECT_EQ(blank.status, 0) << blank.error;
  remove(install.File("out.dex").c_str());

  // A line of 512 MiB through a pipe, in a process allowed 200 MB: the readers hold
  // no more than the bound. (AddressSanitizer reserves more than that for itself.)
#if defined(__SANITIZE_ADDRESS__)
  const std::string allowed = "";
#else
  const std::string allowed = "ulimit -v 200000; ";
#endif
  for (const char* format : {"csv", "json", "jsonl"}) {
    SCOPED_TRACE(format);
    const std::string start =
        std::string(format) == "csv" ? "printf 'akey,anam\\nK,'" : "printf '[{\"akey\":\"'";
    RunResult huge = install.Bash(
        "{ " + start + "; head -c 536870912 /dev/zero | tr '\\0' x; } | " + "(" + allowed +
        "$T make-dex airport - --format " + format + " -o out.dex --fill-zero)");
    EXPECT_EQ(huge.status, 2);
    EXPECT_NE(huge.error.find(": a line longer than 1 MiB (1048576 bytes)\n"), std::string::npos)
        << huge.error;
    EXPECT_LT(huge.error.size(), 400u);
  }
  EXPECT_FALSE(testing_files::Exists(install.File("out.dex")));
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
}

TEST(TeskdbSafeMessages, AnInterruptStopsALongRead) {
  TeskdbInstallation install;
  const std::string errors = install.workFolder() + "/errors.txt";
  // An endless input of rows that all fail: nothing is written, so only the
  // interrupt ends the read.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  pid_t writer = fork();
  if (writer == 0) {
    dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execlp("yes", "yes", "ZZZZ,1", static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_t reader = fork();
  if (reader == 0) {
    dup2(pipeEnds[0], 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (chdir(install.path().c_str()) != 0) _exit(127);
    setenv("TMPDIR", install.temporaryFolder().c_str(), 1);
    const std::string command = "exec " + Quote(TESKDB_BINARY) +
                                " make-dex airport - --update -o out.dex 2>" + Quote(errors);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  usleep(300 * 1000);
  kill(reader, SIGINT);
  int status = 0;
  waitpid(reader, &status, 0);
  kill(writer, SIGTERM);
  waitpid(writer, nullptr, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  teskdb_testing::Bytes text = testing_files::ReadFile(errors);
  EXPECT_EQ(std::string(text.begin(), text.end()), "teskdb: interrupted\n");
  EXPECT_FALSE(testing_files::Exists(install.File("out.dex")));
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
}

TEST(TeskdbSafeMessages, TheInstallationIsFoundFromAStartFolderOfAnyLength) {
  TeskdbInstallation install;
  // Over 1,200 characters below the installation, which is moved to the bottom.
  std::string deep = install.workFolder();
  for (int i = 0; i < 60; ++i) deep += "/abcdefghijklmnopqrst";
  testing_files::MakeFolders(deep);
  testing_files::Run("mv " + Quote(install.File("system")) + " " + Quote(deep + "/system"));
  const std::string env = "TMPDIR=" + Quote(install.temporaryFolder()) +
                          " HOME=" + Quote(install.workFolder()) +
                          " WINEPREFIX=" + Quote(install.workFolder() + "/none") + " ";
  RunResult r = testing_files::Run(env + Quote(TESKDB_BINARY) + " verify airport", deep);
  EXPECT_EQ(r.status, 0) << r.error;
  r = testing_files::Run(env + Quote(TESKDB_BINARY) + " dump airport --key KSEA", deep);
  EXPECT_EQ(Lines(r.output).size(), 2u) << r.error;

  // A 0-byte probe file is no installation, as for TESKAR.
  testing_files::Run("mv " + Quote(deep + "/system/airport.epd") + " " +
                     Quote(deep + "/airport.epd") + " && : >" +
                     Quote(deep + "/system/airport.epd"));
  r = testing_files::Run(env + Quote(TESKDB_BINARY) + " tables", deep);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.error.find("Zelvane cannot be located on this machine."), std::string::npos);
}

}  // namespace
