// The archive an import writes, against what the library's file-based operations
// make of the same archive: every entry unpacked into a scratch folder
// (PodArchive::ExtractAll), the export folded in (DexImporter::ImportDex), the
// changed table's indexes rebuilt (RebuildTableIndexes) and the files packed again
// with the archive's own entry list and description (PodArchive::WriteEpd). The real
// TESKAR must leave those bytes, whatever the archive's directory looks like, the
// clock aside. Each crafted archive is written here field by field from the
// layouts, so odd directories can be made that no writer of the library makes.
// And the clock: whatever times and checksums the old directory holds, the new
// archive carries the run's time and checksums of the bytes it holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "archive/checksum.h"
#include "archive/pod_archive.h"
#include "foundation/dstring.h"
#include "foundation/dstring_list.h"
#include "navdb/dex_importer.h"
#include "navdb/table_kind.h"
#include "navdb/table_rebuild.h"
#include "platform/install_lock.h"
#include "tests/run/sample_installation.h"
#include "tests/support/epd_reader.h"
#include "tests/support/report_stub.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"

namespace {

namespace fs = std::filesystem;
using testing_files::Bytes;
using testing_files::EpdContents;
using testing_files::GetU32;
using testing_files::PutU32;
using testing_files::RunResult;
using testing_files::ShellQuote;
using testing_files::TempFolder;

constexpr char kExport[] = "exports/waypoint.dex";
constexpr char kTable[] = "waypoint";
constexpr size_t kEpdHeader = 272;
constexpr size_t kEpdRecord = 80;
constexpr size_t kPodHeader = 84;
constexpr size_t kPodRecord = 40;

// A small installation of the waypoint table (with the airport archive the locator
// looks for).
const std::string& Pristine() {
  return testing_files::PristineInstallation("--tables waypoint --scale 300");
}

// One entry as a crafted archive stores it.
struct Stored {
  std::string name;
  Bytes data;
};

// How a crafted archive lays out its entries' bytes.
struct Layout {
  std::vector<size_t> areaOrder;  // entries in the order their bytes lie; empty: directory order
  size_t gap = 0;                 // filler bytes before each entry's bytes and after the last
  bool soundStamps = true;        // true times and checksums; else wrong ones throughout
};

constexpr int32_t kOldTime = 1000000000;  // 2001-09-09, long before any run

void PutName(Bytes& b, size_t at, const std::string& name) {
  std::copy(name.begin(), name.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// The data area: each entry's bytes after `gap` filler bytes, followed by one zero
// byte, in `layout`'s order; `offsets` gets each entry's offset from `areaStart`.
Bytes DataArea(const std::vector<Stored>& entries, const Layout& layout, size_t areaStart,
               std::vector<uint32_t>* offsets) {
  std::vector<size_t> order = layout.areaOrder;
  if (order.empty()) {
    for (size_t i = 0; i < entries.size(); ++i) order.push_back(i);
  }
  Bytes area;
  offsets->assign(entries.size(), 0);
  for (size_t i : order) {
    for (size_t g = 0; g < layout.gap; ++g) area.push_back(static_cast<uint8_t>(0xA5 ^ g));
    (*offsets)[i] = static_cast<uint32_t>(areaStart + area.size());
    area.insert(area.end(), entries[i].data.begin(), entries[i].data.end());
    area.push_back(0);
  }
  for (size_t g = 0; g < layout.gap; ++g) area.push_back(static_cast<uint8_t>(0x5A ^ g));
  return area;
}

// An extended archive with its directory in the order of `entries`.
Bytes CraftEpd(const std::string& description, const std::vector<Stored>& entries,
               const Layout& layout) {
  const size_t areaStart = kEpdHeader + kEpdRecord * entries.size();
  std::vector<uint32_t> offsets;
  Bytes area = DataArea(entries, layout, areaStart, &offsets);
  Bytes b(areaStart, 0);
  memcpy(b.data(), "dtxe", 4);
  PutName(b, 4, description);
  PutU32(b, 260, static_cast<uint32_t>(entries.size()));
  PutU32(
      b, 268,
      layout.soundStamps ? testing_files::SlowDataChecksum(area.data(), area.size()) : 0x0BADC0DE);
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = kEpdHeader + kEpdRecord * i;
    const Bytes& data = entries[i].data;
    PutName(b, at, entries[i].name);
    PutU32(b, at + 64, static_cast<uint32_t>(data.size()));
    PutU32(b, at + 68, offsets[i]);
    PutU32(b, at + 72, static_cast<uint32_t>(kOldTime + static_cast<int32_t>(i)));
    PutU32(b, at + 76,
           layout.soundStamps ? testing_files::SlowEntryChecksum(data.data(), data.size())
                              : 0xFEED0000u + static_cast<uint32_t>(i));
  }
  b.insert(b.end(), area.begin(), area.end());
  return b;
}

// A plain archive: no times, no checksums.
Bytes CraftPod(const std::string& description, const std::vector<Stored>& entries,
               const Layout& layout) {
  const size_t areaStart = kPodHeader + kPodRecord * entries.size();
  std::vector<uint32_t> offsets;
  Bytes area = DataArea(entries, layout, areaStart, &offsets);
  Bytes b(areaStart, 0);
  PutU32(b, 0, static_cast<uint32_t>(entries.size()));
  PutName(b, 4, description.substr(0, 79));
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = kPodHeader + kPodRecord * i;
    PutName(b, at, entries[i].name);
    PutU32(b, at + 32, static_cast<uint32_t>(entries[i].data.size()));
    PutU32(b, at + 36, offsets[i]);
  }
  b.insert(b.end(), area.begin(), area.end());
  return b;
}

// The pristine archive's parts to craft from.
struct Source {
  std::string description;
  std::vector<Stored> entries;  // in the writer's (sorted) order
  Bytes Of(const std::string& name) const {
    for (const Stored& s : entries) {
      if (s.name == name) return s.data;
    }
    ADD_FAILURE() << "the sample archive lacks " << name;
    return {};
  }
};

const Source& Sample() {
  static Source source;
  static std::once_flag once;
  std::call_once(once, [] {
    EpdContents epd = testing_files::ReadEpd(Pristine() + "/system/" + kTable + ".epd");
    source.description = epd.description;
    for (const std::string& name : epd.names) source.entries.push_back({name, epd.entries[name]});
  });
  return source;
}

// The files a case puts in system/ in place of the table's archive.
struct Placed {
  std::string file;
  Bytes bytes;
};

struct Case {
  const char* name;
  std::function<std::vector<Placed>(const Source&)> build;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A data file of the same table cut to its first `count` records.
Bytes CutTable(Bytes data, uint32_t count) {
  const uint32_t size = GetU32(data, 20);
  PutU32(data, 16, count);
  data.resize(56 + size_t{size} * count);
  return data;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"EntriesInAnotherOrderWithGaps",
       [](const Source& s) {
         // Directory: WPTNAME, WAYPOINT.DBD, WAYKEY, WAYPOINT.DBT, WAYPOINT.DBI; bytes
         // in yet another order, with filler between them.
         std::vector<Stored> e = {s.entries[4], s.entries[1], s.entries[0], s.entries[3],
                                  s.entries[2]};
         Layout layout;
         layout.areaOrder = {3, 0, 4, 1, 2};
         layout.gap = 29;
         return std::vector<Placed>{{"waypoint.epd", CraftEpd(s.description, e, layout)}};
       }},
      {"EntriesTheImportDoesNotKnow",
       [](const Source& s) {
         std::vector<Stored> e = s.entries;
         e.insert(e.begin(), {"AAA\\FIRST.BIN", Bytes{1, 2, 3, 0, 0xFF, 0x80}});
         e.push_back({"DATABASE\\NOTES.TXT", Bytes{'k', 'e', 'e', 'p', '\n'}});
         e.push_back({"DATABASE\\EMPTY.DAT", Bytes{}});
         e.push_back({"DATABASE\\WAYOTHER.DBI", s.Of("DATABASE\\WAYKEY.DBI")});
         e.push_back({"MAPS\\REGION.BMP", Bytes(3000, 0xC3)});
         return std::vector<Placed>{{"waypoint.epd", CraftEpd(s.description, e, {})}};
       }},
      {"NamesInOtherCasesAndSeparators",
       [](const Source& s) {
         std::vector<Stored> e = {
             {"database\\waykey.dbi", s.Of("DATABASE\\WAYKEY.DBI")},
             {"Database/Waypoint.dbd", s.Of("DATABASE\\WAYPOINT.DBD")},
             {".\\DATABASE\\.\\WAYPOINT.DBI", s.Of("DATABASE\\WAYPOINT.DBI")},
             {"database/waypoint.DBT", s.Of("DATABASE\\WAYPOINT.DBT")},
             {"DATABASE/./wptname.dbi", s.Of("DATABASE\\WPTNAME.DBI")},
         };
         return std::vector<Placed>{{"waypoint.epd", CraftEpd(s.description, e, {})}};
       }},
      {"TwoEntriesNameTheDataFile",
       [](const Source& s) {
         // The later entry is extracted last, over the first: its table is the one
         // imported, and both entries carry the result.
         std::vector<Stored> e = s.entries;
         e.push_back({"database\\waypoint.dbd", CutTable(s.Of("DATABASE\\WAYPOINT.DBD"), 200)});
         return std::vector<Placed>{{"waypoint.epd", CraftEpd(s.description, e, {})}};
       }},
      {"DefinitionRefusesOneIndex",
       [](const Source& s) {
         // The name field's tag is gone, so the name index cannot be built.
         std::vector<Stored> e = s.entries;
         for (Stored& entry : e) {
           if (entry.name != "DATABASE\\WAYPOINT.DBT") continue;
           std::string text(entry.data.begin(), entry.data.end());
           text = Replaced(text, "wnam,", "wxxx,");
           entry.data.assign(text.begin(), text.end());
         }
         return std::vector<Placed>{{"waypoint.epd", CraftEpd(s.description, e, {})}};
       }},
      {"PlainArchiveWithoutExtendedOne",
       [](const Source& s) {
         Layout layout;
         layout.gap = 3;
         return std::vector<Placed>{{"waypoint.pod", CraftPod(s.description, s.entries, layout)}};
       }},
      {"BytesAfterTheRecordArea",
       [](const Source& s) {
         std::vector<Stored> e = s.entries;
         for (Stored& entry : e) {
           if (entry.name != "DATABASE\\WAYPOINT.DBD") continue;
           for (int i = 0; i < 61; ++i) entry.data.push_back(static_cast<uint8_t>(0x90 + i));
         }
         return std::vector<Placed>{{"waypoint.epd", CraftEpd(s.description, e, {})}};
       }},
  };
  return cases;
}

// Every file below `folder`, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
  }
  return files;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// An extended archive with the clock taken out: each entry's time and the modified
// time in the headers of its data and index files zeroed, and both checksums
// summed again over the bytes that are left (with the library's checksum). Two
// archives made at different moments from the same work then compare equal byte for
// byte. Anything that is no sound extended archive stays as it is.
Bytes ArchiveWithoutClock(Bytes b) {
  if (b.size() < kEpdHeader || memcmp(b.data(), "dtxe", 4) != 0) return b;
  const uint32_t count = GetU32(b, 260);
  const size_t areaStart = kEpdHeader + kEpdRecord * size_t{count};
  if (areaStart > b.size()) return b;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kEpdHeader + kEpdRecord * i;
    const std::string name(reinterpret_cast<const char*>(&b[at]),
                           strnlen(reinterpret_cast<const char*>(&b[at]), 64));
    const size_t size = GetU32(b, at + 64);
    const size_t offset = GetU32(b, at + 68);
    PutU32(b, at + 72, 0);
    if (offset + size > b.size()) continue;
    const std::string upper = Upper(name);
    if ((EndsWith(upper, ".DBD") || EndsWith(upper, ".DBI")) && size >= 16) {
      for (size_t k = 12; k < 16; ++k) b[offset + k] = 0;
    }
    PutU32(b, at + 76, teskar::EntryChecksum::Of(b.data() + offset, size));
  }
  PutU32(b, 268, teskar::DataChecksum::Of(b.data() + areaStart, b.size() - areaStart));
  return b;
}

// Where two files first differ, for the failure message.
// The data checksum (bytes 268..271) differs whenever anything else does, so it is
// named only when nothing else differs.
std::string FirstDifference(const Bytes& a, const Bytes& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && (a[i] == b[i] || (i >= 268 && i < 272))) ++i;
  if (i == a.size() && i == b.size() && a != b) i = 268;
  if (i == a.size() && i == b.size()) return "none";
  return "byte " + std::to_string(i) + " (sizes " + std::to_string(a.size()) + " and " +
         std::to_string(b.size()) + ")";
}

// A copy of the pristine installation in `folder` with the table's archive replaced
// by `placed`.
void Install(const std::string& folder, const std::vector<Placed>& placed) {
  testing_files::Run("cp -a " + ShellQuote(Pristine()) + "/. " + ShellQuote(folder));
  fs::remove(folder + "/system/" + kTable + ".epd");
  for (const Placed& p : placed) {
    ASSERT_TRUE(testing_files::WriteFile(folder + "/system/" + p.file, p.bytes));
  }
}

// What the library's file-based operations make of the installation in the working
// folder, as the import did them before it became one pass. Returns the steps they
// reported.
std::vector<std::string> FileBasedImport() {
  const teskar::TableKind& kind = *teskar::TableKindByHeaderName("WAYPOINT.DBD");
  testing_report::Clear();
  teskar::DStringList names;
  char description[256] = {};
  {
    teskar::PodArchive source(kind.archivePath);
    EXPECT_TRUE(source.IsMounted());
    source.GetDescription(description);
    for (uint32_t i = 0; i < source.EntryCount(); ++i) {
      teskar::PodEntry entry;
      char name[64] = {};
      EXPECT_TRUE(source.GetEntry(i, &entry));
      entry.GetName(name);
      names.Append(new teskar::DString(name));
    }
    EXPECT_TRUE(source.ExtractAll());
  }
  teskar::DexImporter importer;
  importer.SetReporter(&testing_report::Recorder());
  importer.SetDurableTables(false);
  const int flags = importer.ImportDex(kExport);
  for (uint8_t flag : teskar::kRebuildFlagOrder) {
    if ((flags & flag) != 0) RebuildTableIndexes(*teskar::TableKindByFlag(flag), &importer);
  }
  EXPECT_FALSE(importer.WriteFailed());
  teskar::PodArchive rebuilt;
  EXPECT_TRUE(rebuilt.WriteEpd(kind.archivePath, description, &names));
  return testing_report::Steps();
}

// The console program's output for a completed import that reported `steps` between
// the import's line and the packing's.
std::string CompletedOutput(const std::vector<std::string>& steps) {
  std::string out = std::string("\nTESKAR - importing file ") + kExport +
                    "\nStarted:   <when>\n\nExtracting files from Waypoint pod file...\n"
                    "Importing .DEX file into database records...\n";
  for (const std::string& step : steps) out += step + "\n";
  return out +
         "Rebuilding Waypoint pod file...\n\nEnded:     <when>\nTESKAR - Successfully completed!\n";
}

// The program under test: the native TESKAR, or TESKAR.exe under Wine.
struct Program {
  const char* name;
  bool wine;
};

void PrintTo(const Program& p, std::ostream* out) { *out << p.name; }

const Program kPrograms[] = {{"Native", false}, {"Wine", true}};

// How a test runs `program` in an installation folder.
struct Runner {
  std::string binary;   // the file copied into the folder
  std::string file;     // its name there
  std::string command;  // the command line up to the export's name
  std::string skip;     // why the program cannot run here; empty when it can
};

Runner RunnerFor(const Program& program) {
  Runner runner{TESKAR_BINARY, "TESKAR", "./TESKAR ", ""};
  if (!program.wine) return runner;
  if (!testing_wine::WineInstalled()) return {"", "", "", "Wine is not installed"};
  runner.binary = testing_wine::WindowsProgram("TESKAR.exe");
  if (runner.binary.empty()) return {"", "", "", "TESKAR.exe was not built"};
  std::string why;
  EXPECT_TRUE(testing_wine::PrepareBasePrefix(&why)) << why;
  runner.file = "TESKAR.exe";
  runner.command = testing_wine::WineEnvironment(testing_wine::kBasePrefix) + "wine TESKAR.exe ";
  return runner;
}

class RewrittenArchive : public ::testing::TestWithParam<std::tuple<Program, Case>> {};

TEST_P(RewrittenArchive, IsWhatTheFileBasedOperationsMake) {
  const Runner runner = RunnerFor(std::get<0>(GetParam()));
  if (!runner.skip.empty()) GTEST_SKIP() << runner.skip;
  const std::vector<Placed> placed = std::get<1>(GetParam()).build(Sample());

  TempFolder run(false);
  Install(run.path(), placed);
  const std::set<std::string> before = FilesBelow(run.path());
  testing_files::Run("cp " + ShellQuote(runner.binary) + " " +
                     ShellQuote(run.path() + "/" + runner.file));
  RunResult r = testing_files::Run(runner.command + kExport, run.path());
  fs::remove(run.path() + "/" + runner.file);

  TempFolder oracle;  // the working folder from here on
  Install(oracle.path(), placed);
  const std::vector<std::string> steps = FileBasedImport();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(testing_files::WithoutClock(testing_wine::WithoutCarriageReturns(r.output)),
            CompletedOutput(steps));
  EXPECT_EQ(r.error, "");

  // The archives the two leave in system/, file by file; nothing else of the
  // installation is left changed by the run.
  const std::set<std::string> ours = FilesBelow(run.path() + "/system");
  const std::set<std::string> expected = FilesBelow(oracle.path() + "/system");
  ASSERT_EQ(ours, expected);
  for (const std::string& file : expected) {
    const Bytes got = testing_files::ReadFile(run.path() + "/system/" + file);
    const Bytes want = testing_files::ReadFile(oracle.path() + "/system/" + file);
    EXPECT_TRUE(ArchiveWithoutClock(got) == ArchiveWithoutClock(want))
        << file << " differs at "
        << FirstDifference(ArchiveWithoutClock(got), ArchiveWithoutClock(want));
    if (got.size() >= 4 && memcmp(got.data(), "dtxe", 4) == 0) {
      EXPECT_TRUE(testing_files::ReadEpd(run.path() + "/system/" + file).checksumsHold) << file;
    }
  }
  // The lock file stays by design: it is the installation's, not the run's.
  auto outsideSystem = [](const std::set<std::string>& files) {
    std::set<std::string> others;
    for (const std::string& f : files) {
      if (f.rfind("system/", 0) != 0 && f != teskar::platform::kInstallLockName) others.insert(f);
    }
    return others;
  };
  EXPECT_EQ(outsideSystem(FilesBelow(run.path())), outsideSystem(before))
      << "the run left files outside system/";
}

INSTANTIATE_TEST_SUITE_P(CraftedArchives, RewrittenArchive,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(Cases())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

// An old archive whose directory holds wrong times and checksums: the new one holds
// the checksums of the bytes it holds, and each entry's time is the run's clock,
// not the old directory's or the extracted file's. So is the merged data file's
// modified time. Times are seconds since 1970 UTC, so the run is made in a time zone
// far from UTC, where a local time would stand hours off (the native program's only:
// Wine takes its zone from the system, not from TZ).
class RewrittenArchiveClock : public ::testing::TestWithParam<Program> {};

TEST_P(RewrittenArchiveClock, EntriesCarryTheRunsTimeAndSoundChecksums) {
  const Runner runner = RunnerFor(GetParam());
  if (!runner.skip.empty()) GTEST_SKIP() << runner.skip;
  Layout layout;
  layout.soundStamps = false;
  TempFolder run(false);
  Install(run.path(), {{"waypoint.epd", CraftEpd(Sample().description, Sample().entries, layout)}});
  testing_files::Run("cp " + ShellQuote(runner.binary) + " " +
                     ShellQuote(run.path() + "/" + runner.file));

  const time_t started = time(nullptr);
  RunResult r = testing_files::Run("TZ=Asia/Kathmandu " + runner.command + kExport, run.path());
  const time_t ended = time(nullptr);
  ASSERT_EQ(r.status, 0) << r.output;
  // Whole seconds; a file's time may come from the system's coarse clock, which can
  // stand up to a tick behind the clock read here.
  auto withinRun = [&](int32_t stamp) {
    return stamp >= static_cast<int32_t>(started) - 1 && stamp <= static_cast<int32_t>(ended);
  };

  const Bytes b = testing_files::ReadFile(run.path() + "/system/waypoint.epd");
  ASSERT_GE(b.size(), kEpdHeader);
  const uint32_t count = GetU32(b, 260);
  ASSERT_EQ(count, Sample().entries.size());
  const size_t areaStart = kEpdHeader + kEpdRecord * size_t{count};
  ASSERT_LE(areaStart, b.size());
  EXPECT_EQ(GetU32(b, 268), teskar::DataChecksum::Of(b.data() + areaStart, b.size() - areaStart));
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kEpdHeader + kEpdRecord * i;
    const size_t size = GetU32(b, at + 64);
    const size_t offset = GetU32(b, at + 68);
    const int32_t stamp = static_cast<int32_t>(GetU32(b, at + 72));
    ASSERT_LE(offset + size, b.size());
    const std::string name(reinterpret_cast<const char*>(&b[at]));
    SCOPED_TRACE(name);
    EXPECT_EQ(GetU32(b, at + 76), teskar::EntryChecksum::Of(b.data() + offset, size));
    EXPECT_TRUE(withinRun(stamp)) << stamp << " not in " << started << ".." << ended;
    if (name == "DATABASE\\WAYPOINT.DBD") {
      ASSERT_GE(size, 16u);
      const int32_t modified = static_cast<int32_t>(GetU32(b, offset + 12));
      EXPECT_TRUE(withinRun(modified)) << "modified " << modified;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(NativeAndWine, RewrittenArchiveClock, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
