// Faults the fuzz targets and the fault sweep found, each reproduced without either:
// small installations built here, the real code run on them, the files compared.
//
// A test whose fix lies in another area's file is DISABLED_ until that fix lands (run
// such tests with --gtest_also_run_disabled_tests); each says what must hold.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/pod_archive.h"
#include "foundation/dstring.h"
#include "foundation/dstring_list.h"
#include "navdb/dex_importer.h"
#include "tests/reliability/installation_runs.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"
#include "tests/support/unpack.h"

using namespace teskar;

namespace {

using testing_files::Bytes;
using testing_files::TempFolder;

void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A data file of 8-byte records whose first field is the 4-byte text key.
Bytes DataFile(const std::vector<std::string>& keys) {
  Bytes b(56, 0);
  memcpy(b.data(), "ndbt", 4);
  PutU32(b, 16, static_cast<uint32_t>(keys.size()));
  PutU32(b, 20, 8);
  for (size_t i = 0; i < keys.size(); ++i) {
    Bytes record(8, 0);
    memcpy(record.data(), keys[i].data(), std::min<size_t>(keys[i].size(), 4));
    record[4] = static_cast<uint8_t>('0' + i);
    b.insert(b.end(), record.begin(), record.end());
  }
  return b;
}

Bytes Export(const char* table, const std::vector<Bytes>& records) {
  Bytes b;
  b.reserve(40 + 8 * records.size());
  b.resize(40, 0);
  strncpy(reinterpret_cast<char*>(b.data()), table, 31);
  PutU32(b, 32, 8);
  PutU32(b, 36, static_cast<uint32_t>(records.size()));
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

const char kDefinition[] = "2\nxkey,0,4,C,Key\nxval,4,4,C,Value\n";

// An export names a table "XTABLEDBD" (it ends in DBD but has no '.'): the importer's
// own check reads the definition database\XTABLEDBD.DBT, while the table's data file
// name keeps the name and its definition is database\XTABLEDBT. With only the first
// present, the import went on with an empty definition, a key zero bytes wide that
// every record matches, and overwrote stored records with the exported one. A table
// whose definition cannot be read must change nothing.
// Fixed in navdb/dex_importer.cc (ApplyExport refuses a table without its own
// definition).
TEST(FoundFaults, ImportWithAnUnreadableTableDefinitionChangesNothing) {
  TempFolder folder;
  testing_files::MakeFolders("database");
  const Bytes stored = DataFile({"AAAA", "CCCC", "EEEE"});
  ASSERT_TRUE(testing_files::WriteFile("database/XTABLEDBD", stored));
  ASSERT_TRUE(testing_files::WriteText("database/XTABLEDBD.DBT", kDefinition));
  Bytes record(8, 0);
  memcpy(record.data(), "BBBBnew!", 8);
  ASSERT_TRUE(testing_files::WriteFile("x.dex", Export("XTABLEDBD", {record})));

  DexImporter importer;
  importer.ImportDex("x.dex");
  EXPECT_EQ(testing_files::ReadFile("database/XTABLEDBD"), stored)
      << "records were changed through an empty definition";
}

// An archive that lacks one of the table's index files. The rebuild writes that
// index, but the run packed and deleted only the names the archive listed. So the new
// index stayed in the installation as a loose file (and the new archive still lacked
// it). Found by run_fuzzer. After a completed run the installation must hold the
// files it held before and nothing else; either packing the rebuilt index into the
// new archive or deleting it satisfies that.
// Fixed in import/import_run.cc.
TEST(FoundFaults, RunLeavesNoRebuiltIndexBehindWhenTheArchiveLackedIt) {
  TempFolder scratch(false);
  std::string installation = scratch.path() + "/zelvane";
  std::string why;
  ASSERT_TRUE(reliability::MakeSample(installation, "--tables obstruct --scale 40", &why)) << why;
  {
    // The obstruction archive again, without its grid index.
    TempFolder work;
    testing_files::MakeFolders("system");
    ASSERT_TRUE(
        reliability::CopyFile(installation + "/system/obstruct.epd", "system/obstruct.epd"));
    DStringList names;
    char description[256] = {};
    ASSERT_TRUE(testing_files::Unpack(".\\system\\obstruct.epd", &names, description,
                                      "DATABASE\\OBSTGLOB.DBI"));
    PodArchive rebuilt;
    ASSERT_TRUE(rebuilt.WriteEpd(".\\system\\obstruct.epd", description, &names));
    // The writer replaced the existing file, whatever the case of its name.
    ASSERT_TRUE(
        reliability::CopyFile("system/obstruct.epd", installation + "/system/obstruct.epd"));
  }
  reliability::PlaceProgram(TESKAR_BINARY, installation);
  std::set<std::string> before = reliability::FilesBelow(installation);

  reliability::ProgramRun run =
      reliability::RunProgram(installation, "exports/obstruct.dex", {}, scratch.path());
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find(reliability::SuccessLine()), std::string::npos) << run.output;
  EXPECT_EQ(reliability::FilesBelow(installation), before) << "loose files after the run";
}

// An archive entry whose name is a file the run itself depends on: the archive being
// read (or another table's archive), or the export being imported. Extraction opened
// it for writing like any other entry, and the run then deleted it with the extracted
// files, so the user's archive or export was gone. Found by run_fuzzer (an entry
// named after the export). Whatever the run does with such an archive, the archive
// must stay the previous one or become a complete new one, and the export must stay
// as it was.
// Fixed in import/import_run.cc (such an entry ends the run before anything is
// written).
TEST(FoundFaults, ExtractionNeverOverwritesTheArchiveOrTheExport) {
  struct Case {
    const char* what;
    const char* entry;  // the name stored in the archive
    const char* file;   // the installation file it names, relative to the installation
  } cases[] = {
      {"the archive itself", "SYSTEM\\OBSTRUCT.EPD", "system/obstruct.epd"},
      {"another table's archive", "SYSTEM\\AIRPORT.EPD", "system/airport.epd"},
      {"the export", "EXPORTS\\OBSTRUCT.DEX", "exports/obstruct.dex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder scratch(false);
    std::string installation = scratch.path() + "/zelvane";
    std::string why;
    ASSERT_TRUE(reliability::MakeSample(installation, "--tables obstruct --scale 40", &why)) << why;
    {
      // The obstruction archive again, with one more entry: a copy of `file`.
      TempFolder work;
      testing_files::MakeFolders("system");
      testing_files::MakeFolders("exports");
      ASSERT_TRUE(
          reliability::CopyFile(installation + "/system/obstruct.epd", "system/obstruct.epd"));
      ASSERT_TRUE(
          reliability::CopyFile(installation + "/" + c.file, std::string(c.file) + ".copy"));
      DStringList names;
      char description[256] = {};
      ASSERT_TRUE(testing_files::Unpack(".\\system\\obstruct.epd", &names, description));
      std::string copy = std::string(c.file) + ".copy";
      ASSERT_EQ(rename(copy.c_str(), c.file), 0);
      names.Append(new DString(c.entry));
      PodArchive rebuilt;
      ASSERT_TRUE(rebuilt.WriteEpd(".\\system\\obstruct.epd", description, &names));
      ASSERT_TRUE(
          reliability::CopyFile("system/obstruct.epd", installation + "/system/obstruct.epd"));
    }
    reliability::PlaceProgram(TESKAR_BINARY, installation);
    const Bytes archive = testing_files::ReadFile(installation + "/system/obstruct.epd");
    const Bytes other = testing_files::ReadFile(installation + "/system/airport.epd");
    const Bytes exported = testing_files::ReadFile(installation + "/exports/obstruct.dex");

    reliability::ProgramRun run =
        reliability::RunProgram(installation, "exports/obstruct.dex", {}, scratch.path());
    bool ok = false;
    Bytes now = testing_files::ReadFile(installation + "/system/obstruct.epd", &ok);
    testing_files::EpdContents c2 = testing_files::ReadEpd(installation + "/system/obstruct.epd");
    EXPECT_TRUE(ok && (now == archive || (c2.ok && c2.checksumsHold)))
        << "the archive is gone or torn\n"
        << run.output;
    EXPECT_EQ(testing_files::ReadFile(installation + "/system/airport.epd"), other) << run.output;
    EXPECT_EQ(testing_files::ReadFile(installation + "/exports/obstruct.dex"), exported)
        << run.output;
  }
}

}  // namespace
