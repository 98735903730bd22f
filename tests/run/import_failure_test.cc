// The ways an import ends without completing: silent ends, refused exports,
// archives that cannot be unpacked in full or rewritten. Each must leave the user's
// archive exactly as it was and no unpacked file behind, and say what happened.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/locator/locator_env.h"
#include "tests/run/installed_table.h"
#include "tests/run/sample_installation.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"

namespace {

using testing_files::Bytes;
using testing_files::EpdContents;
using testing_files::Exists;
using testing_files::PutU32;
using testing_files::ReadEpd;
using testing_files::ReadFile;
using testing_files::RunResult;
using testing_files::SampleInstallation;
using testing_files::TableData;
using testing_files::WithoutClock;
using testing_files::WriteFile;

// The text a run prints once it has found the export. The start time appears as <when>, so it only
// matches output that went through WithoutClock.
std::string Framing(const std::string& exportPath) {
  return "\nTESKAR - importing file " + exportPath + "\nStarted:   <when>\n\n";
}

// Reads the record size out of the sample itself, so crafted headers fit the installed table. A
// helper that returns a value cannot use ASSERT, so an unreadable table marks the test failed and
// the run goes on with whatever size was read, 0 at first.
int RunwayRecordSize(const SampleInstallation& install) {
  TableData table;
  std::string why;
  EXPECT_TRUE(ReadTable(ReadEpd(install.Archive("runway")), "RUNWAY", &table, &why)) << why;
  return table.recordSize;
}

// An export file: header fields as given, then `body` bytes of zero.
Bytes MakeExport(const std::string& name, int32_t recordSize, int32_t recordCount, size_t body) {
  // The header is 40 bytes: name from 0, record size at 32, record count at 36. Neither number is
  // checked against `body`, which lets a test build headers that contradict the file's length. The
  // name must stay below 32 bytes to keep its closing zero.
  Bytes b(40 + body, 0);
  std::copy(name.begin(), name.end(), b.begin());
  PutU32(b, 32, static_cast<uint32_t>(recordSize));
  PutU32(b, 36, static_cast<uint32_t>(recordCount));
  return b;
}

// An extended archive holding `entries` in the given order; checksums are left 0,
// since mounting does not look at them.
Bytes MakeEpd(const std::vector<std::pair<std::string, Bytes>>& entries) {
  // The header and the whole directory are allocated first, so b.size() is the position of the
  // next entry's bytes. Two entries put the first data at 272 + 2 * 80 = 432.
  Bytes b(272 + 80 * entries.size(), 0);
  std::copy_n("dtxe", 4, b.begin());
  PutU32(b, 260, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t e = 272 + 80 * i;
    std::copy(entries[i].first.begin(), entries[i].first.end(), b.begin() + e);
    PutU32(b, e + 64, static_cast<uint32_t>(entries[i].second.size()));
    // The offset counts from the start of the file and has to be taken before the insert below
    // moves the end.
    PutU32(b, e + 68, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), entries[i].second.begin(), entries[i].second.end());
    // One zero byte follows each entry and is not part of its stored size: 10 bytes at 432 put the
    // next entry at 443.
    b.push_back(0);
  }
  return b;
}

// The plain layout of the same entries.
Bytes MakePod(const std::vector<std::pair<std::string, Bytes>>& entries) {
  // Header of 84 bytes, then 40 per entry: 32 for the name, then size and offset. Bytes 4 to 83
  // hold the description and stay zero here. Entries follow each other with no byte between, so
  // two entries start their data at 164.
  Bytes b(84 + 40 * entries.size(), 0);
  PutU32(b, 0, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t e = 84 + 40 * i;
    std::copy(entries[i].first.begin(), entries[i].first.end(), b.begin() + e);
    PutU32(b, e + 32, static_cast<uint32_t>(entries[i].second.size()));
    PutU32(b, e + 36, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), entries[i].second.begin(), entries[i].second.end());
  }
  return b;
}

// Goes by `names`, not by the map, so a crafted archive keeps the order of the directory that was
// read.
std::vector<std::pair<std::string, Bytes>> EntriesOf(const EpdContents& archive) {
  std::vector<std::pair<std::string, Bytes>> entries;
  for (const std::string& name : archive.names)
    entries.emplace_back(name, archive.entries.at(name));
  return entries;
}

// The name must match the catalogue exactly, letter case and extension included. A mismatch is no
// error: status 0 and nothing after the opening lines.
TEST(ImportEndsSilently, WhenTheHeaderNamesNoTableOfTheCatalogue) {
  struct Case {
    const char* name;
    const char* tableName;
  } cases[] = {{"unknown table", "FOO.DBD"},
               {"lower-case name", "runway.dbd"},
               {"name without extension", "RUNWAY"}};
  for (const Case& c : cases) {
    SampleInstallation install;
    Bytes archive = ReadFile(install.Archive("runway"));
    // True record size, no records and no body: apart from the name this export is well formed, so
    // only the name can end the run.
    WriteFile(install.File("exports/odd.dex"),
              MakeExport(c.tableName, RunwayRecordSize(install), 0, 0));
    RunResult r = install.RunProgram("exports/odd.dex");
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(WithoutClock(r.output), Framing("exports/odd.dex")) << c.name;
    EXPECT_FALSE(Exists(install.File("DATABASE"))) << c.name << ": something was extracted";
    EXPECT_TRUE(ReadFile(install.Archive("runway")) == archive) << c.name;
  }
}

// With neither layout of the archive present the run also ends with status 0, and it must not
// create an archive in place of the missing one.
TEST(ImportEndsSilently, WhenTheTablesArchiveIsMissing) {
  SampleInstallation install;
  ASSERT_EQ(remove(install.Archive("runway").c_str()), 0);
  RunResult r = install.RunProgram("exports/runway.dex");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(WithoutClock(r.output), Framing("exports/runway.dex"));
  EXPECT_FALSE(Exists(install.File("system/runway.EPD")));
}

TEST(ImportFromPlainArchive, WritesTheExtendedArchiveBesideItAndLeavesThePlainOne) {
  SampleInstallation install;
  EpdContents original = ReadEpd(install.Archive("runway"));
  ASSERT_TRUE(original.ok);
  Bytes pod = MakePod(EntriesOf(original));
  // The extended archive has to go, so that the plain one written next is the only source for the
  // table.
  ASSERT_EQ(remove(install.Archive("runway").c_str()), 0);
  WriteFile(install.File("system/runway.pod"), pod);
  // The new archive takes the plain one's permissions.
  ASSERT_EQ(chmod(install.File("system/runway.pod").c_str(), 0640), 0);

  RunResult r = install.RunProgram("exports/runway.dex");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("TESKAR - Successfully completed!"), std::string::npos) << r.output;
  EXPECT_TRUE(ReadFile(install.File("system/runway.pod")) == pod) << "the plain archive changed";
  EpdContents rebuilt = ReadEpd(install.File("system/runway.EPD"));
  // The plain layout stores no checksums, so these can only come from the run itself.
  EXPECT_TRUE(rebuilt.ok && rebuilt.checksumsHold);
  EXPECT_EQ(rebuilt.names, original.names);
  EXPECT_EQ(rebuilt.description, "");  // the plain layout's description field was empty
  struct stat st;
  ASSERT_EQ(stat(install.File("system/runway.EPD").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. 0640 differs from the 0644 that a new file
  // gets under the common umask 022, so a match shows that the mode was carried over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(install.LeftInDatabase().empty());
}

// One malformed header or length. `name` becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct SizeCase {
  const char* name;
  int sizeDelta;      // added to the table's record size in the header
  bool zeroSize;      // header record size 0
  size_t extraBytes;  // added after two records' worth of bytes
  const char* text;
};

// Instantiated tests run as SizeChecks/RefusedExport, while the plain TESTs below run as
// RefusedExport; a test filter has to cover both.
class RefusedExport : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RefusedExport, DeletesTheExtractedFilesAndLeavesTheArchive) {
  const SizeCase& c = GetParam();
  SampleInstallation install;
  Bytes archive = ReadFile(install.Archive("runway"));
  int size = RunwayRecordSize(install);
  int headerSize = c.zeroSize ? 0 : size + c.sizeDelta;
  // The body is two records of the size the header claims, so a wrong size alone still gives a
  // whole multiple. With a true size of 100 and a delta of 1 the body is 202 bytes and only the
  // size check can fail. A claimed size of zero or less cannot measure a body, so the true size
  // stands in.
  size_t body = 2 * static_cast<size_t>(headerSize > 0 ? headerSize : size) + c.extraBytes;
  WriteFile(install.File("exports/bad.dex"), MakeExport("RUNWAY.DBD", headerSize, 2, body));

  RunResult r = install.RunProgram("exports/bad.dex");
  EXPECT_EQ(r.status, 255);
  // The extracting line comes before the error: these refusals happen with files already unpacked,
  // which is why the folder is checked for leftovers below.
  EXPECT_EQ(WithoutClock(r.output),
            Framing("exports/bad.dex") +
                "Extracting files from Runway pod file...\nERROR: " + c.text + "\n\n");
  EXPECT_TRUE(install.LeftInDatabase().empty());
  EXPECT_TRUE(ReadFile(install.Archive("runway")) == archive);
}

// BothChecksFail fixes the order of the checks: the length is judged before the record size, so
// its message wins. RecordSizeNegative relies on a runway record shorter than 1000 bytes; a longer
// one would leave a positive size and bring the other message.
INSTANTIATE_TEST_SUITE_P(
    SizeChecks, RefusedExport,
    ::testing::Values(
        SizeCase{"RecordSizeDiffers", 1, false, 0, "Invalid record size in export file."},
        SizeCase{"LengthNotAMultiple", 0, false, 1, "Corrupt database import file."},
        SizeCase{"BothChecksFail", 1, false, 1, "Corrupt database import file."},
        SizeCase{"RecordSizeZero", 0, true, 0, "Corrupt database import file."},
        SizeCase{"RecordSizeNegative", -1000, false, 0, "Corrupt database import file."}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the size cases, a header cut short is refused before anything is unpacked: no extracting
// line and no DATABASE folder.
TEST(RefusedExport, ShorterThanItsHeaderTouchesNothing) {
  SampleInstallation install;
  Bytes archive = ReadFile(install.Archive("runway"));
  Bytes shortExport = MakeExport("RUNWAY.DBD", RunwayRecordSize(install), 0, 0);
  shortExport.resize(36);  // the record count was never written
  WriteFile(install.File("exports/short.dex"), shortExport);
  RunResult r = install.RunProgram("exports/short.dex");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(WithoutClock(r.output),
            Framing("exports/short.dex") + "ERROR: Corrupt database import file.\n\n");
  EXPECT_FALSE(Exists(install.File("DATABASE")));
  EXPECT_TRUE(ReadFile(install.Archive("runway")) == archive);
}

// The export is looked for before the opening lines are printed, so the output holds no time and
// is compared as it is.
TEST(RefusedExport, MissingFileIsTheOnlyLine) {
  SampleInstallation install;
  RunResult r = install.RunProgram("exports/nope.dex");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.output, "ERROR: File not found: exports/nope.dex.\n\n");
}

TEST(EmptyExport, StillRebuildsTheIndexesAndTheArchive) {
  SampleInstallation install;
  EpdContents before = ReadEpd(install.Archive("runway"));
  WriteFile(install.File("exports/empty.dex"),
            MakeExport("RUNWAY.DBD", RunwayRecordSize(install), 0, 0));
  RunResult r = install.RunProgram("exports/empty.dex");
  EXPECT_EQ(r.status, 0);
  // Both lines are searched as one string, so the packing must follow directly on the table's
  // single index.
  EXPECT_NE(r.output.find("Rebuilding RUNWAY.DBI index...\nRebuilding Runway pod file..."),
            std::string::npos)
      << r.output;
  EpdContents after = ReadEpd(install.Archive("runway"));
  ASSERT_TRUE(after.ok && after.checksumsHold);
  // Nothing changed, so the data file keeps its bytes, modified time included.
  EXPECT_TRUE(after.entries["DATABASE\\RUNWAY.DBD"] == before.entries["DATABASE\\RUNWAY.DBD"]);
  // The index is written anew even without new records, so its header time moves and is left out
  // of the comparison.
  EXPECT_TRUE(testing_files::WithoutModifiedTime(after.entries["DATABASE\\RUNWAY.DBI"]) ==
              testing_files::WithoutModifiedTime(before.entries["DATABASE\\RUNWAY.DBI"]));
}

TEST(ArchiveThatCannotBeRewritten, EndsWithAnErrorAndKeepsThePreviousArchive) {
  SampleInstallation install;
  Bytes archive = ReadFile(install.Archive("runway"));
  // A file-size limit that every extracted file fits but the new archive does not:
  // the write fails as on a full disk (the signal it would raise is ignored).
  const long limitBlocks = static_cast<long>(archive.size() / 512) - 2;
  // The limit is set in the shell that starts the program, so the test process keeps its own.
  // POSIX counts it in blocks of 512 bytes: an archive of 1,000,000 bytes gives 1953 - 2 = 1951
  // blocks, or 998,912 bytes.
  RunResult r = testing_files::Run(
      "ulimit -f " + std::to_string(limitBlocks) + "; ./TESKAR exports/runway.dex", install.path());
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(
      r.output.find("Rebuilding Runway pod file...\nERROR: Cannot rebuild Runway pod file.\n\n"),
      std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Successfully"), std::string::npos);
  // The write stops partway, so this holds only if the old archive stays in place until the new
  // one is complete.
  EXPECT_TRUE(ReadFile(install.Archive("runway")) == archive);
  EXPECT_TRUE(install.LeftInDatabase().empty());
}

TEST(ArchiveThatCannotBeExtracted, EndsBeforeTheTableIsTouchedAndWritesNothingOutside) {
  SampleInstallation install;
  EpdContents original = ReadEpd(install.Archive("runway"));
  auto entries = EntriesOf(original);
  // Placed after the sound entries, so the refusal has to cover the whole archive and leave none
  // of the earlier files behind.
  entries.emplace_back("..\\ESCAPED.TXT", Bytes{'x'});
  Bytes hostile = MakeEpd(entries);
  WriteFile(install.Archive("runway"), hostile);

  RunResult r = install.RunProgram("exports/runway.dex");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(WithoutClock(r.output), Framing("exports/runway.dex") +
                                        "Extracting files from Runway pod file...\n"
                                        "ERROR: Cannot extract files from Runway pod file.\n\n");
  // Entry names are taken from the installation folder, so the leading ".." would land in its
  // parent.
  EXPECT_FALSE(Exists(install.path() + "/../ESCAPED.TXT"));
  EXPECT_TRUE(install.LeftInDatabase().empty());
  EXPECT_TRUE(ReadFile(install.Archive("runway")) == hostile);
}

TEST(RelativeExportPath, IsTakenAgainstTheInstallationNotTheStartFolder) {
  SampleInstallation install("");
  // With false the test's own working folder stays as it is; the start folder is handed to Run
  // instead.
  testing_files::TempFolder elsewhere(false);
  testing_files::TempFolder prefix(false);
  // The installation registered through the Wine prefix, its drive C: at the
  // installation's parent.
  testing_files::MakeFolders(prefix.path() + "/dosdevices");
  // For /tmp/a/install this gives /tmp/a. With c: linked there, C:\install\zelvane.exe leads back
  // to the installation, which works only while its folder is called "install".
  std::string parent = install.path().substr(0, install.path().rfind('/'));
  ASSERT_EQ(symlink(parent.c_str(), (prefix.path() + "/dosdevices/c:").c_str()), 0);
  // The escapes leave two backslashes per separator in the written text, as the registry file
  // format stores them.
  ASSERT_TRUE(locator_env::WriteSystemReg(
      prefix.path(), locator_env::AppPathSection("@=\"C:\\\\install\\\\zelvane.exe\"")));
  testing_files::MakeFolders(elsewhere.path() + "/exports");  // a decoy beside the start folder
  std::string program = elsewhere.path() + "/TESKAR";
  testing_files::Run("cp " + testing_wine::ShellQuote(TESKAR_BINARY) + " " +
                     testing_wine::ShellQuote(program));
  EpdContents before = ReadEpd(install.Archive("runway"));

  // HOME and WINEPREFIX keep the locator away from the Wine prefix of whoever runs the test. The
  // second argument is the start folder, whose empty exports folder would make a wrongly resolved
  // path end in status 255.
  RunResult r = testing_files::Run("HOME=" + elsewhere.path() + " WINEPREFIX=" + prefix.path() +
                                       " " + program + " exports/runway.dex",
                                   elsewhere.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("TESKAR - Successfully completed!"), std::string::npos) << r.output;
  EpdContents after = ReadEpd(install.Archive("runway"));
  // Changed records in the installed table show that the export was read from the installation and
  // merged there.
  EXPECT_FALSE(after.entries["DATABASE\\RUNWAY.DBD"] == before.entries["DATABASE\\RUNWAY.DBD"]);
}

}  // namespace

namespace {

TEST(ArchiveThatCannotBeExtracted, NeverOverwritesTheExportOrAnArchive) {
  // The entries differ from the files on disk in letter case or separator, so comparing the names
  // byte for byte would miss each of them.
  struct Case {
    const char* what;
    const char* entry;  // as stored in the hostile archive
    const char* file;   // the installation file it names
  } cases[] = {{"the export", "EXPORTS\\RUNWAY.DEX", "exports/runway.dex"},
               {"the archive itself", "SYSTEM\\RUNWAY.EPD", "system/runway.epd"},
               {"another table's archive", "system\\airport.epd", "system/airport.epd"}};
  for (const Case& c : cases) {
    SampleInstallation install;
    auto entries = EntriesOf(ReadEpd(install.Archive("runway")));
    entries.emplace_back(c.entry, Bytes{'x'});
    WriteFile(install.Archive("runway"), MakeEpd(entries));
    // Read after the crafted archive is in place: in the case of the archive itself, the crafted
    // bytes are the ones that must survive.
    Bytes before = ReadFile(install.File(c.file));
    RunResult r = install.RunProgram("exports/runway.dex");
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_NE(r.output.find("ERROR: Cannot extract files from Runway pod file.\n\n"),
              std::string::npos)
        << c.what << ": " << r.output;
    EXPECT_TRUE(ReadFile(install.File(c.file)) == before) << c.what;
  }
}

}  // namespace
