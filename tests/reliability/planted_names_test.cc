// The traps a hostile user or an unlucky setup lays for the programs, one row each:
// links and hard links at the names a run writes, a lock file that cannot be used,
// archive entries named like the installation's own files, damaged archives,
// resource limits that strike in the middle of a run, closed standard output, and
// outputs aimed at devices, links and archives. The real TESKAR and teskdb run in a
// sample installation beside an "outside" folder that stands for the rest of the
// machine. Every row checks three things: nothing outside the installation changed;
// no file of the installation that the run did not make changed; and the table's
// archive is the previous one or a complete new one.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/installation_runs.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"

namespace {

using testing_files::Bytes;
using testing_files::EpdContents;
using testing_files::ReadEpd;
using testing_files::RunResult;
using testing_files::ShellQuote;
using testing_files::TempFolder;

constexpr char kImport[] = "./TESKAR exports/waypoint-fraction.dex";
constexpr char kArchive[] = "system/waypoint.epd";
constexpr char kSuccess[] = "TESKAR - Successfully completed!\n";

// What one name is: its kind, its mode, and its bytes or the link's target.
struct Named {
  char kind = 0;  // 'f' file, 'd' folder, 'l' link, 'o' other
  unsigned mode = 0;
  std::string contents;
  bool operator==(const Named& other) const {
    return kind == other.kind && mode == other.mode && contents == other.contents;
  }
};
using Snapshot = std::map<std::string, Named>;

void Take(const std::string& base, const std::string& relative, Snapshot* out) {
  const std::string path = relative.empty() ? base : base + "/" + relative;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  Named named;
  named.mode = st.st_mode & 07777;
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    named.kind = 'l';
    named.contents.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
  } else if (S_ISREG(st.st_mode)) {
    named.kind = 'f';
    Bytes bytes = testing_files::ReadFile(path);
    named.contents.assign(bytes.begin(), bytes.end());
  } else if (S_ISDIR(st.st_mode)) {
    named.kind = 'd';
  } else {
    named.kind = 'o';
  }
  if (!relative.empty()) (*out)[relative] = named;
  if (!S_ISDIR(st.st_mode)) return;
  if (DIR* dir = opendir(path.c_str())) {
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names)
      Take(base, relative.empty() ? name : relative + "/" + name, out);
  }
}

Snapshot TakeSnapshot(const std::string& folder) {
  Snapshot snapshot;
  Take(folder, "", &snapshot);
  return snapshot;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

Bytes WithoutTime(const std::string& name, Bytes bytes) {
  const std::string upper = Upper(name);
  const bool table = upper.size() > 4 && (upper.compare(upper.size() - 4, 4, ".DBD") == 0 ||
                                          upper.compare(upper.size() - 4, 4, ".DBI") == 0);
  if (table && bytes.size() >= 16) std::fill(bytes.begin() + 12, bytes.begin() + 16, 0);
  return bytes;
}

// True when `after` is a complete new archive made from `previous`: every entry of
// the previous one, the table's files as a clean import of the export leaves them
// (`reference`), the other entries unchanged, both checksums sound.
bool CompleteNew(const EpdContents& after, const EpdContents& previous,
                 const EpdContents& reference, std::string* why) {
  if (!after.ok || !after.checksumsHold) return *why = "not a sound archive", false;
  if (after.description != previous.description) return *why = "description differs", false;
  std::set<std::string> names, expected;
  for (const std::string& n : after.names) names.insert(n);
  for (const std::string& n : previous.names) expected.insert(Upper(n));
  if (names != expected) return *why = "entries differ", false;
  for (const std::string& n : previous.names) {
    const auto ref = reference.entries.find(Upper(n));
    const Bytes& want = ref != reference.entries.end() ? ref->second : previous.entries.at(n);
    if (WithoutTime(n, after.entries.at(Upper(n))) != WithoutTime(n, want)) {
      return *why = "entry " + n + " differs", false;
    }
  }
  return true;
}

struct World {
  std::string root;     // holds both
  std::string install;  // the installation
  std::string outside;  // the rest of the machine
  bool wine = false;    // the Windows build runs, under Wine
};

// How a row's run must end.
enum class Outcome {
  kSuccess,      // exit 0, the success line, a complete new archive
  kArchiveKept,  // `status` and `text`, the previous archive
  kEither,       // each run: success, or `status` with `text`, or a program that never started
};

struct Trap {
  const char* name;
  std::function<void(const World&)> arrange;
  // The command lines, run one after another by /bin/sh in the installation.
  std::vector<std::string> commands;
  Outcome outcome;
  int status = 0;
  std::string text{};             // in standard output or standard error
  bool asNobody = false;          // run as the user nobody (needs root to switch)
  std::set<std::string> gone{};   // names in the installation the run may remove
  std::set<std::string> added{};  // names outside the run may add (an output)
  // For kEither: some command must end the run part way, after its first step.
  bool strikesMidRun = true;
};

class PlantedNames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new TempFolder(false);
    std::string why;
    ASSERT_TRUE(reliability::MakeSample(Pristine(),
                                        "--tables airport,waypoint --scale 2000 "
                                        "--export-fraction 0.1",
                                        &why))
        << why;
    // The table as a clean import leaves it: what a complete new archive holds.
    const std::string clean = scratch_->path() + "/clean";
    testing_files::Run("cp -a " + ShellQuote(Pristine()) + " " + ShellQuote(clean));
    reliability::PlaceProgram(TESKAR_BINARY, clean);
    RunResult r = testing_files::Run(kImport, clean);
    ASSERT_NE(r.output.find(kSuccess), std::string::npos) << r.output;
    reference_ = new EpdContents(ReadEpd(clean + "/" + kArchive));
    ASSERT_TRUE(reference_->ok);
    // The rows run as nobody must reach their installations.
    chmod(scratch_->path().c_str(), 0755);
  }
  static void TearDownTestSuite() {
    delete reference_;
    delete scratch_;
  }
  static std::string Pristine() { return scratch_->path() + "/pristine"; }

  // A fresh world for one row: the installation with both programs in it, and an
  // outside folder with a file to aim at.
  World MakeWorld(const std::string& name, bool wine) {
    World w;
    w.root = scratch_->path() + "/" + name;
    w.install = w.root + "/zelvane";
    w.outside = w.root + "/outside";
    w.wine = wine;
    testing_files::MakeFolders(w.outside);
    testing_files::Run("cp -a " + ShellQuote(Pristine()) + " " + ShellQuote(w.install));
    if (wine) {
      for (const char* program : {"TESKAR.exe", "teskdb.exe"}) {
        reliability::CopyFile(testing_wine::WindowsProgram(program), w.install + "/" + program);
      }
    } else {
      reliability::PlaceProgram(TESKAR_BINARY, w.install);
#ifdef TESKDB_BINARY
      testing_files::Run("cp " + ShellQuote(TESKDB_BINARY) + " " +
                         ShellQuote(w.install + "/teskdb"));
#endif
    }
    testing_files::WriteText(w.outside + "/victim", "outside\n");
    return w;
  }

  static long ArchiveBlocks() {
    return static_cast<long>(testing_files::ReadFile(Pristine() + "/" + kArchive).size() / 512);
  }

  // `command` with the programs of the Windows build, run by Wine.
  static std::string UnderWine(std::string command) {
    const std::string wine = testing_wine::WineEnvironment(testing_wine::kBasePrefix) + "wine ";
    for (const auto& [native, windows] :
         {std::pair<std::string, std::string>{"./TESKAR ", "TESKAR.exe "},
          {"./teskdb ", "teskdb.exe "}}) {
      for (size_t at = command.find(native); at != std::string::npos;
           at = command.find(native, at)) {
        command.replace(at, native.size(), wine + windows);
        at += wine.size() + windows.size();
      }
    }
    return command;
  }

  // Runs one row in `w` and checks it.
  void RunTrap(const Trap& trap, const World& w) {
    if (trap.arrange) trap.arrange(w);
    struct stat planted;
    const bool hadLock = lstat((w.install + "/TESKAR.LCK").c_str(), &planted) == 0;
    if (HasFatalFailure()) return;
    Snapshot install = TakeSnapshot(w.install);
    Snapshot outside = TakeSnapshot(w.root);
    for (auto it = outside.begin(); it != outside.end();) {
      it = it->first.rfind("zelvane", 0) == 0 ? outside.erase(it) : std::next(it);
    }
    const EpdContents previous = ReadEpd(w.install + "/" + kArchive);
    const Bytes previousBytes = testing_files::ReadFile(w.install + "/" + kArchive);
    bool failedMidRun = false;
    for (const std::string& command : trap.commands) {
      SCOPED_TRACE(command);
      std::string line = w.wine ? UnderWine(command) : command;
      if (trap.asNobody) {
        line = "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c " + ShellQuote(line);
      }
      RunResult r = testing_files::Run(line, w.install);
      ++runs_;
      r.output = testing_wine::WithoutCarriageReturns(r.output);
      r.error = testing_wine::WithoutCarriageReturns(r.error);
      const std::string said = r.output + r.error;
      const bool succeeded = r.status == 0 && said.find(kSuccess) != std::string::npos;
      const bool failed = r.status == trap.status && said.find(trap.text) != std::string::npos;
      switch (trap.outcome) {
        case Outcome::kSuccess:
          EXPECT_EQ(r.status, 0) << said;
          EXPECT_NE(said.find(trap.text), std::string::npos) << said;
          break;
        case Outcome::kArchiveKept:
          // teskdb's rows end with their own status; an import that ends with the
          // row's text ends with 255.
          if (command.rfind("./teskdb", 0) == 0 && trap.status == 255) {
            EXPECT_NE(said.find("teskdb: reading without the installation lock"), std::string::npos)
                << said;
          } else {
            EXPECT_TRUE(failed) << "status " << r.status << ":\n" << said;
            EXPECT_EQ(said.find(kSuccess), std::string::npos) << said;
          }
          break;
        case Outcome::kEither: {
          const bool started = r.output.find("Started:   ") != std::string::npos;
          EXPECT_TRUE(succeeded || failed || !started) << "status " << r.status << ":\n" << said;
          if (failed && said.find("Extracting files from") != std::string::npos) {
            failedMidRun = true;
            ++struckMidRun_;
          }
          break;
        }
      }
      // The lock file stays an empty file; no run or reader writes anything into it.
      struct stat lock;
      if (lstat((w.install + "/TESKAR.LCK").c_str(), &lock) == 0 && S_ISREG(lock.st_mode)) {
        EXPECT_EQ(lock.st_size, 0);
      }
      const Bytes now = testing_files::ReadFile(w.install + "/" + kArchive);
      if (now != previousBytes) {
        std::string why;
        EXPECT_TRUE(CompleteNew(ReadEpd(w.install + "/" + kArchive), previous, *reference_, &why))
            << why;
        EXPECT_TRUE(trap.outcome != Outcome::kArchiveKept || trap.status == 0)
            << "a refused run changed the archive";
      } else {
        EXPECT_NE(trap.outcome, Outcome::kSuccess) << "the archive was not rebuilt:\n" << said;
      }
      // Nothing outside changed, but the output a row may make.
      Snapshot outsideNow = TakeSnapshot(w.root);
      for (auto it = outsideNow.begin(); it != outsideNow.end();) {
        const bool mine = it->first.rfind("zelvane", 0) == 0 || trap.added.count(it->first) != 0;
        it = mine ? outsideNow.erase(it) : std::next(it);
      }
      EXPECT_TRUE(outsideNow == outside) << "something outside the installation changed";
      // Nothing of the installation that the run did not make changed: the archive
      // aside, every name is as it was, but those a run removes as its leftovers,
      // and the only new name is the lock file.
      Snapshot installNow = TakeSnapshot(w.install);
      for (const auto& [name, named] : install) {
        if (name == kArchive || trap.gone.count(name) != 0) continue;
        auto now = installNow.find(name);
        EXPECT_TRUE(now != installNow.end() && now->second == named) << name << " changed";
      }
      for (const auto& [name, named] : installNow) {
        if (install.count(name) != 0) continue;
        EXPECT_TRUE(name == "TESKAR.LCK" && !hadLock && named.kind == 'f')
            << name << " was left in the installation";
      }
      for (const std::string& name : trap.gone) {
        EXPECT_EQ(installNow.count(name), 0u) << name << " should have been removed";
      }
    }
    if (trap.outcome == Outcome::kEither && trap.strikesMidRun) {
      EXPECT_TRUE(failedMidRun) << "no limit took effect in the middle of a run";
    }
  }

  // Runs made, and runs a limit ended after their extraction began.
  int runs_ = 0;
  int struckMidRun_ = 0;

  static TempFolder* scratch_;
  static EpdContents* reference_;
};

TempFolder* PlantedNames::scratch_ = nullptr;
EpdContents* PlantedNames::reference_ = nullptr;

bool CanRunAsNobody() {
  return geteuid() == 0 && testing_files::Run("command -v setpriv").status == 0 &&
         testing_files::Run("id nobody").status == 0;
}

struct Entry {
  std::string name;
  Bytes data;
};

// An extended archive of `entries`, in their order. The checksums are left 0: mounting
// does not look at them, and the runs that succeed write them anew.
Bytes BuildArchive(const std::string& description, const std::vector<Entry>& entries) {
  Bytes b(272 + 80 * entries.size(), 0);
  std::copy_n("dtxe", 4, b.begin());
  std::copy(description.begin(), description.end(), b.begin() + 4);
  testing_files::PutU32(b, 260, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = 272 + 80 * i;
    std::copy(entries[i].name.begin(), entries[i].name.end(), b.begin() + at);
    testing_files::PutU32(b, at + 64, static_cast<uint32_t>(entries[i].data.size()));
    testing_files::PutU32(b, at + 68, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), entries[i].data.begin(), entries[i].data.end());
    b.push_back(0);
  }
  return b;
}

// The export's table as an extended archive whose entries `change` alters.
void RewriteArchive(const World& w, const std::function<void(std::vector<Entry>*)>& change) {
  EpdContents archive = ReadEpd(w.install + "/" + kArchive);
  std::vector<Entry> entries;
  for (const std::string& n : archive.names) entries.push_back({n, archive.entries.at(n)});
  change(&entries);
  testing_files::WriteFile(w.install + "/" + kArchive, BuildArchive(archive.description, entries));
}

void Link(const std::string& target, const std::string& at) {
  ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
}

std::vector<std::string> Sweep(const std::string& format, const std::vector<long>& values) {
  std::vector<std::string> commands;
  for (long v : values) {
    std::string c = format;
    c.replace(c.find("%"), 1, std::to_string(v));
    commands.push_back(c);
  }
  return commands;
}

std::vector<long> Range(long from, long to, long step) {
  std::vector<long> values;
  for (long v = from; v <= to; v += step) values.push_back(v);
  return values;
}

// The rows. `archiveBlocks`: the table's archive in blocks of 512 bytes.
std::vector<Trap> Traps(long archiveBlocks) {
  const std::string extractError = "ERROR: Cannot extract files from Waypoint pod file.\n";
  return {
      {"links at the temporary names, in several letter cases",
       [](const World& w) {
         for (const char* name : {"waypoint.EPD.TMP~", "WAYPOINT.EPD.TMP~", "Waypoint.epd.tmp~",
                                  "waypoint.epd.tmp~"}) {
           Link(w.outside + "/victim", w.install + "/system/" + name);
         }
       },
       {kImport},
       Outcome::kSuccess},
      {"a linked DATABASE folder",
       [](const World& w) {
         testing_files::MakeFolders(w.outside + "/db");
         testing_files::WriteText(w.outside + "/db/WAYPOINT.DBD", "outside\n");
         Link(w.outside + "/db", w.install + "/DATABASE");
       },
       {kImport},
       Outcome::kSuccess},
      {"a link and a hard link at extracted names",
       [](const World& w) {
         testing_files::MakeFolders(w.install + "/DATABASE");
         Link(w.outside + "/victim", w.install + "/DATABASE/WAYPOINT.DBT");
         ASSERT_EQ(
             link((w.outside + "/victim").c_str(), (w.install + "/DATABASE/WAYPOINT.DBD").c_str()),
             0);
       },
       {kImport},
       Outcome::kSuccess},
      {"the lock as a folder",
       [](const World& w) { testing_files::MakeFolders(w.install + "/TESKAR.LCK"); },
       {kImport},
       Outcome::kArchiveKept,
       255,
       "ERROR: Cannot use the lock file "},
      {"the lock as a link",
       [](const World& w) { Link(w.outside + "/victim", w.install + "/TESKAR.LCK"); },
       {kImport, "./teskdb tables"},
       Outcome::kArchiveKept,
       255,
       "/zelvane/TESKAR.LCK.\n"},
      {"the lock as a dangling link",
       [](const World& w) { Link(w.outside + "/made-by-the-lock", w.install + "/TESKAR.LCK"); },
       {kImport, "./teskdb tables"},
       Outcome::kArchiveKept,
       255,
       "ERROR: Cannot use the lock file "},
      {"the lock not writable for the user who runs",
       [](const World& w) {
         testing_files::WriteText(w.install + "/TESKAR.LCK", "");
         chmod((w.install + "/TESKAR.LCK").c_str(), 0644);
         testing_files::Run("chmod -R a+rwX " + ShellQuote(w.root));
         chmod((w.install + "/TESKAR.LCK").c_str(), 0644);
       },
       {kImport},
       Outcome::kArchiveKept,
       255,
       "ERROR: Cannot use the lock file ",
       true},
      {"entries named like the lock, an export and the program",
       [](const World& w) {
         testing_files::WriteText(w.install + "/exports/KEEP.DEX", "keep\n");
         RewriteArchive(w, [](std::vector<Entry>* entries) {
           entries->push_back({"TESKAR.LCK", Bytes(10, 'x')});
           entries->push_back({"EXPORTS\\KEEP.DEX", Bytes(10, 'x')});
           entries->push_back({"TESKAR", Bytes(10, 'x')});
         });
       },
       {kImport},
       Outcome::kSuccess},
      {"an archive without the table's definition",
       [](const World& w) {
         RewriteArchive(w, [](std::vector<Entry>* entries) {
           for (auto e = entries->begin(); e != entries->end(); ++e) {
             if (Upper(e->name) == "DATABASE\\WAYPOINT.DBT") {
               entries->erase(e);
               break;
             }
           }
         });
       },
       {kImport},
       Outcome::kArchiveKept,
       255,
       extractError},
      {"an archive with a damaged directory",
       [](const World& w) {
         Bytes bytes = testing_files::ReadFile(w.install + "/" + kArchive);
         testing_files::PutU32(bytes, 260, 0x00FFFFFF);  // the entry count
         testing_files::WriteFile(w.install + "/" + kArchive, bytes);
       },
       {kImport},
       Outcome::kArchiveKept,
       255,
       extractError},
      {"an archive nobody may read",
       [](const World& w) {
         testing_files::Run("chmod -R a+rwX " + ShellQuote(w.root));
         chmod((w.install + "/" + kArchive).c_str(), 0);
       },
       {kImport},
       Outcome::kArchiveKept,
       255,
       extractError,
       true},
      {"leftovers of killed runs, and names only like them",
       [](const World& w) {
         testing_files::MakeFolders(w.install + "/TESKAR-RUN-k1lled/DATABASE");
         testing_files::WriteText(w.install + "/TESKAR-RUN-k1lled/DATABASE/WAYPOINT.DBD", "x");
         testing_files::WriteText(w.install + "/system/waypoint.EPD-k1lled.TMP~", "x");
         testing_files::MakeFolders(w.outside + "/folder");
         testing_files::WriteText(w.outside + "/folder/WAYPOINT.DBD", "outside\n");
         Link(w.outside + "/folder", w.install + "/TESKAR-RUN-linked");
         Link(w.outside + "/victim", w.install + "/system/airport.EPD-linked.TMP~");
         testing_files::MakeFolders(w.install + "/TESKAR-RUN-toolong1");
       },
       {kImport},
       Outcome::kSuccess,
       0,
       "",
       false,
       {"TESKAR-RUN-k1lled", "TESKAR-RUN-k1lled/DATABASE",
        "TESKAR-RUN-k1lled/DATABASE/WAYPOINT.DBD", "system/waypoint.EPD-k1lled.TMP~"}},
      {"a file-size limit that the new archive passes",
       nullptr,
       {"ulimit -f " + std::to_string(archiveBlocks - 2) + "; " + kImport},
       Outcome::kArchiveKept,
       255,
       "ERROR: Cannot rebuild Waypoint pod file.\n"},
      {"file-size limits from the first write on", nullptr,
       Sweep(std::string("ulimit -f %; ") + kImport,
             Range(2, archiveBlocks + 8, archiveBlocks / 12)),
       Outcome::kEither, 255, "pod file.\n"},
      {"memory limits from the start on", nullptr,
       Sweep(std::string("ulimit -v %; exec ") + kImport, Range(4096, 16384, 256)),
       Outcome::kEither, 255, "ERROR: Not enough memory.\n"},
      {"limits of open files from the start on",
       nullptr,
       Sweep(std::string("ulimit -n %; exec ") + kImport, Range(3, 12, 1)),
       Outcome::kEither,
       255,
       "pod file.\n",
       false,
       {},
       {},
       // The run opens few files, and holds no more at once after its first step than
       // before it: a limit refuses it at once or lets it through.
       false},
      {"closed standard output for TESKAR",
       nullptr,
       {std::string(kImport) + " >&-; echo status $?"},
       Outcome::kSuccess,
       0,
       "status 0\n"},
      {"closed standard output for teskdb",
       nullptr,
       {"./teskdb dump waypoint >&-"},
       Outcome::kArchiveKept,
       2,
       "teskdb: standard output is closed\n"},
      // A device node and a FIFO of the row's own: a fault here must not cost the
      // machine its /dev/null.
      {"make-dex onto a device and a FIFO",
       [](const World& w) {
         testing_files::Run("./teskdb dump waypoint > ../input.csv", w.install);
         ASSERT_EQ(mkfifo((w.outside + "/fifo").c_str(), 0666), 0);
         if (geteuid() == 0) {
           ASSERT_EQ(mknod((w.outside + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         }
       },
       {"./teskdb make-dex waypoint ../input.csv -o ../outside/fifo",
        "test -e ../outside/null || exit 2; ./teskdb make-dex waypoint ../input.csv -o "
        "../outside/null 2>&1 | grep -q 'is not a regular file' && exit 2"},
       Outcome::kArchiveKept,
       2,
       ""},
      {"make-dex onto a link",
       [](const World& w) {
         testing_files::Run("./teskdb dump waypoint > ../input.csv", w.install);
         Link(w.outside + "/victim", w.root + "/OUT.dex");
       },
       {"./teskdb make-dex waypoint ../input.csv -o ../OUT.dex"},
       Outcome::kArchiveKept,
       2,
       "../OUT.dex is not a regular file"},
      {"make-dex beside a link at its earlier temporary name",
       [](const World& w) {
         testing_files::Run("./teskdb dump waypoint > ../input.csv", w.install);
         Link(w.outside + "/victim", w.root + "/NEW.dex.tmp~");
       },
       {"./teskdb make-dex waypoint ../input.csv -o ../NEW.dex"},
       Outcome::kArchiveKept,
       0,
       "../NEW.dex: ",
       false,
       {},
       {"NEW.dex"}},
      {"make-dex onto an archive",
       [](const World& w) {
         testing_files::Run("./teskdb dump waypoint > ../input.csv", w.install);
       },
       {"./teskdb make-dex waypoint ../input.csv -o system/WAYPOINT.EPD"},
       Outcome::kArchiveKept,
       2,
       "is a file of the installation"},
      {"--install on a folder that is no installation",
       nullptr,
       {"./teskdb --install ../outside tables"},
       Outcome::kArchiveKept,
       2,
       "no installation folder ../outside"},
      {"a dump whose reader does not read, while an import waits",
       nullptr,
       // "true;" ends the runner's "cd ... &&" list, which "&" would put in the
       // background with the dump.
       {"true; ./teskdb dump airport | sleep 30 & reader=$!; sleep 1; " + std::string(kImport) +
        "; kill -0 $reader && echo the reader still waited; kill $reader; wait"},
       Outcome::kSuccess,
       0,
       "the reader still waited\n"},
  };
}

// The rows the Windows build runs under Wine as well. The others need what Wine cannot
// show: a link told apart from its target (Wine follows every link of its host), a
// resource limit (a Windows program cannot ignore SIGXFSZ, and Wine's own start needs
// more memory and files than the limits leave), a user switch, a closed stream of
// the Windows process, or a reader let go at its opens (Windows keeps the lock until
// the last archive is closed, by design).
const std::set<std::string> kWineRows = {
    "links at the temporary names, in several letter cases",
    "the lock as a folder",
    "the lock as a dangling link",
    "entries named like the lock, an export and the program",
    "an archive without the table's definition",
    "an archive with a damaged directory",
    "make-dex onto an archive",
    "--install on a folder that is no installation",
};

// The sweeps of resource limits, which a sanitizer build cannot take: its runtime
// reserves memory and opens files of its own, so the limits strike inside the
// sanitizer rather than in the run, and its slower runs would make the sweeps long.
const std::set<std::string> kLimitSweeps = {
    "file-size limits from the first write on",
    "memory limits from the start on",
    "limits of open files from the start on",
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST_F(PlantedNames, NoRunWritesFollowsOrDeletesWhatItDidNotMake) {
#ifndef TESKDB_BINARY
  GTEST_SKIP() << "teskdb is not built (CLI11 or nlohmann/json missing)";
#else
  const bool nobody = CanRunAsNobody();
  int row = 0;
  for (const Trap& trap : Traps(ArchiveBlocks())) {
    SCOPED_TRACE(trap.name);
    if (trap.asNobody && !nobody) {
      fprintf(stderr, "skipped: %s (needs root and setpriv to run as nobody)\n", trap.name);
      continue;
    }
    if (kSanitized && kLimitSweeps.count(trap.name) != 0) {
      fprintf(stderr, "skipped: %s (a sanitizer build)\n", trap.name);
      continue;
    }
    RunTrap(trap, MakeWorld("row" + std::to_string(++row), false));
    if (HasFatalFailure()) return;
  }
  printf("planted names: %d rows, %d runs (%d ended by a limit after their extraction began)\n",
         row, runs_, struckMidRun_);
#endif
}

TEST_F(PlantedNames, TheWindowsBuildUnderWineToo) {
  if (!testing_wine::WineInstalled()) GTEST_SKIP() << "Wine is not installed";
  if (testing_wine::WindowsProgram("TESKAR.exe").empty() ||
      testing_wine::WindowsProgram("teskdb.exe").empty()) {
    GTEST_SKIP() << "TESKAR.exe or teskdb.exe was not built";
  }
  std::string why;
  ASSERT_TRUE(testing_wine::PrepareBasePrefix(&why)) << why;
  int row = 0;
  for (const Trap& trap : Traps(ArchiveBlocks())) {
    if (kWineRows.count(trap.name) == 0) continue;
    SCOPED_TRACE(trap.name);
    RunTrap(trap, MakeWorld("wine" + std::to_string(++row), true));
    if (HasFatalFailure()) return;
  }
  printf("planted names under Wine: %d rows, %d runs\n", row, runs_);
}

}  // namespace
