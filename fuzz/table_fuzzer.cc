// Fuzz target: DbTable on arbitrary data, definition and index files, driven by an
// arbitrary sequence of lookups, insertions and updates.
//
// Input: a bundle (harness/bundle.h) of database\TABLE.DBT, database\TABLE.DBD,
// database\TABLE.DBI and an operation script. The script's first byte chooses the
// mode (bit 0: "r+b", else read-only); each operation then takes an opcode byte and
// its operands. Every operation is also applied to a byte-for-byte model of the data
// file that follows the table's procedures literally. The model searches over the
// whole key width for a lookup and over the key as text for an insertion, moves
// records up by one and rewrites the header. The results, the current record and in
// the end the whole file (the header's modified time aside) must agree with the model.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness/bundle.h"
#include "fuzz/harness/fatal_end.h"
#include "fuzz/harness/file_guard.h"
#include "fuzz/harness/sandbox.h"
#include "fuzz/harness/tally.h"
#include "navdb/db_table.h"

using namespace teskar;

namespace {

using Bytes = std::vector<uint8_t>;

int32_t GetI32(const Bytes& b, size_t at) {
  return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 |
                              uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24);
}

void PutI32(Bytes& b, size_t at, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The data file as the procedures on disk leave it.
struct Model {
  Bytes file;
  bool open = false;
  bool writable = false;
  int32_t count = 0, size = 0, current = 0;
  int32_t keyOffset = 0, keyWidth = 0;
  bool changed = false;

  const uint8_t* Record(int32_t i) const { return file.data() + 56 + int64_t{i} * size; }
  bool KeyInside() const {
    return keyOffset >= 0 && keyWidth >= 0 && int64_t{keyOffset} + keyWidth <= size;
  }

  bool Find(const uint8_t* key, Bytes* out, int length) {
    if (!open || count <= 0 || !KeyInside()) return false;
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
      int32_t mid = static_cast<int32_t>((int64_t{lo} + hi) / 2);
      current = mid + 1;
      int order = memcmp(key, Record(mid) + keyOffset, static_cast<size_t>(keyWidth));
      if (order == 0) {
        int copy = length < size ? length : size;
        if (copy > 0) memcpy(out->data(), Record(mid), static_cast<size_t>(copy));
        return true;
      }
      if (order < 0) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    return false;
  }

  void Insert(const Bytes& record, bool allowDuplicate) {
    if (!open || int64_t(record.size()) != size || !KeyInside() || count == INT32_MAX) return;
    const char* key = reinterpret_cast<const char*>(record.data() + keyOffset);
    int32_t lo = 0, hi = count - 1, pos = 0;
    while (lo <= hi) {
      int32_t mid = static_cast<int32_t>((int64_t{lo} + hi) / 2);
      const char* probed = reinterpret_cast<const char*>(Record(mid) + keyOffset);
      int order = strncmp(key, probed, static_cast<size_t>(keyWidth));
      if (order == 0) {
        if (!allowDuplicate) return;
        pos = mid;
        break;
      }
      if (order < 0) {
        hi = mid - 1;
        pos = mid;
      } else {
        lo = mid + 1;
        pos = mid + 1;
      }
    }
    current = pos + 1;
    if (!writable) return;
    size_t start = 56 + size_t(pos) * size;
    size_t end = 56 + size_t(count) * size;
    if (file.size() < end + size) file.resize(end + size);
    memmove(file.data() + start + size, file.data() + start, end - start);
    memcpy(file.data() + start, record.data(), record.size());
    ++count;
    PutI32(file, 16, count);
    changed = true;
  }

  void Update(const Bytes& record) {
    if (!open || current < 1 || current > count || int64_t(record.size()) != size) return;
    if (!writable) return;
    memcpy(file.data() + 56 + size_t(current - 1) * size, record.data(), record.size());
    changed = true;
  }
};

std::string Hex(const Bytes& b, size_t at, size_t n) {
  std::string s;
  char t[4];
  for (size_t i = at; i < at + n && i < b.size(); ++i) {
    snprintf(t, sizeof t, "%02x", b[i]);
    s += t;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<fuzz::Part> parts = fuzz::SplitBundle(data, size, 4);
  fuzz::ResetSandbox();
  fuzz::PutFile("database/TABLE.DBT", parts[0]);
  fuzz::PutFile("database/TABLE.DBD", parts[1]);
  if (!parts[2].empty()) fuzz::PutFile("database/TABLE.DBI", parts[2]);
  FuzzedDataProvider script(parts[3].data(), parts[3].size());
  bool update = (script.ConsumeIntegral<uint8_t>() & 1) != 0;

  Model model;
  model.file = parts[1];
  model.writable = update;
  {
    fuzz::ArmedGuard guard;
    DbTable table("table", update ? "r+b" : nullptr);
    model.open = table.IsOpen();
    fuzz::Tally(model.open ? "opened" : "refused");
    if (model.open) {
      const Bytes& f = model.file;
      model.count = GetI32(f, 16);
      model.size = GetI32(f, 20);
      if (f.size() < 56 || model.size <= 0 || model.count < 0 ||
          56 + int64_t{model.count} * model.size > int64_t(f.size())) {
        fuzz::Fail("a table opened whose header does not fit its file");
      }
      if (table.header().count != model.count || table.header().itemSize != model.size) {
        fuzz::Fail("the header read differs from the file's");
      }
      model.keyOffset = table.definition().fields[0].offset;
      model.keyWidth = table.definition().fields[0].width;
    } else if (table.header().itemSize != 0 || table.header().count != 0) {
      fuzz::Fail("an unopened table's header is not all zero");
    }
    // A record size the fuzzer can work with; bigger tables get no operations.
    bool operable = model.open && model.size <= 1 << 16;
    int steps = 0;
    while (operable && script.remaining_bytes() > 0 && steps++ < 64) {
      uint8_t op = script.ConsumeIntegral<uint8_t>();
      switch (op % 4) {
        case 0: {  // look up the key of a stored record, or of bytes from the script
          Bytes key(static_cast<size_t>(model.keyWidth > 0 ? model.keyWidth : 0) + 1, 0);
          if (model.count > 0 && model.KeyInside() && (op & 0x10) == 0) {
            int32_t i = script.ConsumeIntegralInRange<int32_t>(0, model.count - 1);
            memcpy(key.data(), model.Record(i) + model.keyOffset, key.size() - 1);
          } else {
            Bytes given = script.ConsumeBytes<uint8_t>(key.size() - 1);
            std::copy(given.begin(), given.end(), key.begin());
          }
          int length = script.ConsumeIntegralInRange<int>(0, model.size);
          Bytes got(static_cast<size_t>(model.size), 0xA5), want(got);
          bool found = table.FindByKey(key.data(), got.data(), length);
          bool expected = model.Find(key.data(), &want, length);
          if (found != expected || got != want) fuzz::Fail("FindByKey differs from the model");
          break;
        }
        case 1:
        case 3: {  // insert a changed copy of a stored record, or bytes from the script
          Bytes record(static_cast<size_t>(model.size), 0);
          if (model.count > 0 && (op & 0x20) == 0) {
            int32_t i = script.ConsumeIntegralInRange<int32_t>(0, model.count - 1);
            memcpy(record.data(), model.Record(i), record.size());
            size_t at = script.ConsumeIntegralInRange<size_t>(0, record.size() - 1);
            record[at] = script.ConsumeIntegral<uint8_t>();
          } else {
            Bytes given = script.ConsumeBytes<uint8_t>(record.size());
            std::copy(given.begin(), given.end(), record.begin());
          }
          if ((op & 0x40) != 0 && !record.empty()) record.pop_back();  // a wrong length
          bool duplicate = (op & 0x80) != 0;
          table.Insert(record.data(), static_cast<int>(record.size()), duplicate);
          model.Insert(record, duplicate);
          break;
        }
        case 2: {  // overwrite the current record
          Bytes record = script.ConsumeBytes<uint8_t>(static_cast<size_t>(model.size));
          record.resize(static_cast<size_t>(model.size), 0);
          table.UpdateCurrent(record.data(), static_cast<int>(record.size()));
          model.Update(record);
          break;
        }
      }
      if (table.CurrentRecord() != model.current) fuzz::Fail("current record differs");
      if (table.header().count != model.count) fuzz::Fail("record count differs");
    }
    table.Close();
    table.Close();
  }

  Bytes after = fuzz::GetFile("database/TABLE.DBD");
  Bytes want = model.file;
  if (model.changed && after.size() >= 56 && want.size() >= 56) {
    memcpy(want.data() + 12, after.data() + 12, 4);  // the modified time is the clock's
  }
  if (after != want) {
    size_t i = 0;
    while (i < after.size() && i < want.size() && after[i] == want[i]) ++i;
    fuzz::Fail("data file differs from the model at byte " + std::to_string(i) + ": " +
               Hex(after, i, 16) + " vs " + Hex(want, i, 16) + " (sizes " +
               std::to_string(after.size()) + ", " + std::to_string(want.size()) + ")");
  }
  fuzz::CheckNothingOutside();
  return 0;
}
