// The shell completion scripts: the bash one loads (bash -n, complete -p) and
// completes commands, a command's options, table names and export files; the zsh
// one parses and is bound by compinit, where zsh is installed.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_files.h"
#include "tests/teskdb/teskdb_runs.h"

namespace {

using teskdb_testing::Quote;
using testing_files::RunResult;
using testing_files::TempFolder;

const std::string kBash = std::string(TESKDB_COMPLETION_DIR) + "/teskdb.bash";

// What bash offers for the command line `line`, whose last word is completed, in
// `folder`: the words one per line.
std::string Offered(const std::string& line, const std::string& folder) {
  const std::string script = "source " + Quote(kBash) + "; COMP_WORDS=(" + line +
                             "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _teskdb; "
                             "printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  return testing_files::Run("bash -c " + Quote(script), folder).output;
}

TEST(TeskdbCompletion, TheBashScriptLoadsAndCompletes) {
  RunResult parsed = testing_files::Run("bash -n " + Quote(kBash));
  EXPECT_EQ(parsed.status, 0) << parsed.error;
  RunResult loaded =
      testing_files::Run("bash -c " + Quote("source " + Quote(kBash) + " && complete -p teskdb"));
  EXPECT_EQ(loaded.output, "complete -F _teskdb teskdb\n");

  TempFolder folder(false);
  testing_files::WriteText(folder.path() + "/new.dex", "");
  testing_files::WriteText(folder.path() + "/new.csv", "");
  struct Case {
    const char* line;
    const char* offered;
  } cases[] = {
      {"teskdb ''", "diff\ndump\nfields\nhelp\nmake-dex\nmap\nshow\ntables\nverify\nversion\n"},
      {"teskdb --install /tmp ve", "verify\nversion\n"},
      {"teskdb dump co", "comm\n"},
      {"teskdb dump comm --k", "--key\n--key-prefix\n"},
      {"teskdb dump comm --format ''", "csv\njson\njsonl\n"},
      {"teskdb tables --format ''", "json\n"},
      {"teskdb diff --s", "--stat\n"},
      {"teskdb make-dex --f", "--fill-zero\n--format\n"},
      {"teskdb make-dex airport n", "new.csv\nnew.dex\n"},
      {"teskdb show n", "new.dex\n"},
      {"teskdb verify airport r", "runway\n"},
      {"teskdb help ma", "make-dex\nmap\n"},
      {"teskdb verify --p", "--positions\n"},
      {"teskdb diff --m", "--max-move\n"},
      {"teskdb make-dex --a", "--allow-bad-positions\n"},
      {"teskdb map --d", "--dex\n"},
      {"teskdb map --dex n", "new.dex\n"},
      {"teskdb map --dex new.dex -o map.html wa", "waypoint\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Offered(c.line, folder.path()), c.offered) << c.line;
}

TEST(TeskdbCompletion, TheZshScriptParses) {
  if (testing_files::Run("command -v zsh").status != 0) GTEST_SKIP() << "zsh is not installed";
  RunResult parsed =
      testing_files::Run("zsh -n " + Quote(std::string(TESKDB_COMPLETION_DIR) + "/_teskdb"));
  EXPECT_EQ(parsed.status, 0) << parsed.error;
  // compinit finds it in $fpath and binds it to both names. -D: no dump file, so
  // nothing outside the test is written (a dump named /dev/null would replace the
  // device when run as root).
  RunResult bound = testing_files::Run(
      "zsh -fc " + Quote("fpath=(" + Quote(TESKDB_COMPLETION_DIR) +
                         " $fpath); autoload -Uz compinit; compinit -u -D; "
                         "print ${_comps[teskdb]} ${_comps[teskdb.exe]}"));
  EXPECT_EQ(bound.output, "_teskdb _teskdb\n") << bound.error;
}

}  // namespace
