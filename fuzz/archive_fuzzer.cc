// Fuzz target: mounting an archive of arbitrary bytes in either layout, extracting
// all of it, and packing the extracted files into a new extended archive.
//
// Input: one layout byte (bit 0 set: the bytes are system\airport.pod, else
// system\airport.epd), then the archive's bytes. Besides crashes, sanitizer reports
// and writes outside the installation, the target checks what the archive's
// contract promises. A mounted directory fits the file. When ExtractAll says it
// wrote everything, each entry's file holds exactly the entry's bytes (the last
// entry wins when two names reach one file). An archive that WriteEpd says is in
// place reads back through the tests' independent reader: its checksums hold, its
// names are in upper case and ascending order, and each entry equals its file on
// disk.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/pod_archive.h"
#include "foundation/dlist_iterator.h"
#include "foundation/dstring.h"
#include "foundation/dstring_list.h"
#include "fuzz/harness/fatal_end.h"
#include "fuzz/harness/file_guard.h"
#include "fuzz/harness/sandbox.h"
#include "fuzz/harness/tally.h"
#include "platform/files.h"
#include "tests/support/epd_reader.h"

using namespace teskar;

namespace {

using Bytes = std::vector<uint8_t>;

struct Listed {
  std::string name;
  uint32_t size = 0;
  uint32_t offset = 0;
};

void CheckExtracted(const Bytes& archive, const std::vector<Listed>& entries) {
  // The native file each name reaches; later entries overwrite earlier ones.
  std::map<std::string, const Listed*> last;
  for (const Listed& e : entries) last[platform::NativePath(e.name.c_str())] = &e;
  for (const auto& [path, e] : last) {
    bool ok = false;
    Bytes got = fuzz::GetFile(path, &ok);
    if (!ok) fuzz::Fail("ExtractAll said true but " + path + " is missing");
    if (uint64_t{e->offset} + e->size > archive.size()) {
      fuzz::Fail("mounted entry " + e->name + " lies beyond the file");
    }
    if (got.size() != e->size ||
        (e->size > 0 && memcmp(got.data(), archive.data() + e->offset, e->size) != 0)) {
      fuzz::Fail("extracted " + path + " differs from its entry's bytes");
    }
  }
}

void CheckWritten(const std::string& epdPath, const std::vector<std::string>& listed) {
  testing_files::EpdContents c = testing_files::ReadEpd(fuzz::InstallationPath() + "/" + epdPath);
  if (!c.ok || !c.checksumsHold)
    fuzz::Fail("WriteEpd said true but the archive does not read back");
  if (c.names.size() != listed.size()) fuzz::Fail("written directory size differs from the list");
  for (size_t i = 0; i < c.names.size(); ++i) {
    const std::string& n = c.names[i];
    if (n != listed[i]) fuzz::Fail("written name " + n + " is not the list's " + listed[i]);
    for (char ch : n) {
      if (ch >= 'a' && ch <= 'z') fuzz::Fail("written name not upper-cased: " + n);
    }
    if (i > 0 && strcmp(c.names[i - 1].c_str(), n.c_str()) > 0) {
      fuzz::Fail("written names out of order: " + c.names[i - 1] + ", " + n);
    }
    bool ok = false;
    Bytes disk = fuzz::GetFile(platform::NativePath(n.c_str()), &ok);
    if (!ok || disk != c.entries[n]) fuzz::Fail("written entry " + n + " differs from its file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::ResetSandbox();
  bool plain = (data[0] & 1) != 0;
  Bytes archive(data + 1, data + size);
  fuzz::PutFile(plain ? "system/airport.pod" : "system/airport.epd", archive);

  std::vector<Listed> entries;
  DStringList names;
  char description[256];
  bool mounted = false, extracted = false;
  {
    fuzz::ArmedGuard guard;
    PodArchive source(".\\system\\airport.epd");
    mounted = source.IsMounted();
    if (mounted) {
      memset(description, 0x5a, sizeof description);
      uint32_t copied = source.GetDescription(description);
      if (copied < 1 || copied > 256 || description[copied - 1] != '\0') {
        fuzz::Fail("GetDescription copied no terminated text");
      }
      uint64_t least = plain ? 84 + 40ull * source.EntryCount() : 272 + 80ull * source.EntryCount();
      if (least > archive.size()) fuzz::Fail("mounted a directory longer than the file");
      for (uint32_t i = 0; i < source.EntryCount(); ++i) {
        PodEntry entry;
        char name[64] = {};
        if (!source.GetEntry(i, &entry)) fuzz::Fail("GetEntry failed below EntryCount");
        entry.GetName(name);
        if (memchr(name, 0, sizeof name) == nullptr) fuzz::Fail("entry name without terminator");
        entries.push_back({name, entry.Size(), entry.Offset()});
        names.Append(new DString(name));
      }
      PodEntry past;
      if (source.GetEntry(source.EntryCount(), &past)) fuzz::Fail("GetEntry past the end");
      extracted = source.ExtractAll();
    }
  }
  fuzz::Tally(!mounted ? "refused" : extracted ? "extracted" : "extracted-in-part");
  if (extracted) CheckExtracted(archive, entries);
  if (mounted) {
    bool written;
    {
      fuzz::ArmedGuard guard;
      PodArchive rebuilt;
      written = rebuilt.WriteEpd(".\\system\\out.epd", description, &names);
    }
    std::vector<std::string> listed;
    DListIterator<DString> it(&names);
    it.Reset();
    while (!it.AtEnd()) {
      DString* n = it.Next(true);
      if (n != nullptr) listed.push_back(n->CStr());
    }
    fuzz::Tally(written ? "repacked" : "not-repacked");
    if (written) CheckWritten("system/out.EPD", listed);
  }
  fuzz::CheckNothingOutside();
  return 0;
}
