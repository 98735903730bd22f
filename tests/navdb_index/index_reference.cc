// The literal builder, step by step as the index files were always made. It creates
// the file with an empty header. Then for each record it reads it, forms its key,
// binary-searches the entries on disk (reading each probe from the file) and inserts
// the entry by moving every entry behind it up by one. Quadratic, which is why it
// lives here.

#include "tests/navdb_index/index_reference.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "navdb/global_grid.h"

using namespace teskar;

namespace index_reference {

// Builds index files the slow way so that other builders can be measured against them byte for
// byte. Tests lay out a table with WriteDefinition and WriteDataFile, then ReferenceBuild reads
// that data file back and grows the index on disk. The Put and Get helpers fix the byte order of
// the numbers in both files, lowest byte first on any host. Compare defines the sort order and
// StepwiseNormalize the longitude that goes into a grid key, so a change in either changes the
// expected bytes.
void PutI32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not shift
// into the sign of an int.
int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

void PutF64(uint8_t* p, double v) {
  uint64_t bits;
  memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Works from byte 7 down, so p[0] ends up lowest, the mirror of PutF64; memcpy moves the bits
// without reading a double through an integer pointer.
double GetF64(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double v;
  memcpy(&v, &bits, 8);
  return v;
}

void WriteDefinition(const std::string& path, const std::vector<FieldDef>& fields) {
  std::string text = std::to_string(fields.size()) + "\n";
  for (const FieldDef& f : fields) {
    text += f.tag + "," + std::to_string(f.offset) + "," + std::to_string(f.width) + "," +
            std::string(1, f.type) + ",Field_" + f.tag + "\n";
  }
  testing_files::WriteText(path, text);
}

// The header count may differ from the records that follow, which lets a test declare more or
// fewer than the file holds; 0 is written as 0, and just a negative count means the real number.
// The fixed time at byte 12 keeps the file the same from run to run.
void WriteDataFile(const std::string& path, int recordSize, const std::vector<Bytes>& records,
                   int headerCount) {
  Bytes file(56, 0);
  memcpy(file.data(), "dbd ", 4);
  PutI32(file.data() + 8, 1);
  PutI32(file.data() + 12, 946684800);
  PutI32(file.data() + 16, headerCount < 0 ? static_cast<int32_t>(records.size()) : headerCount);
  PutI32(file.data() + 20, recordSize);
  for (const Bytes& r : records) file.insert(file.end(), r.begin(), r.end());
  testing_files::WriteFile(path, file);
}

// The result lies in 0 to 1296000 with both ends included: -10 gives 1295990, while 2592000 loses
// one turn and stays at 1296000. Wrapping that end to 0 would put such records under a different
// grid key.
double StepwiseNormalize(double longitude) {
  for (;;) {
    if (longitude > 1296000) {
      longitude -= 1296000;
    } else if (longitude >= 0) {
      return longitude;
    } else {
      longitude += 1296000;
    }
  }
}

// Works on its own copy; an index shorter than 16 bytes is zeroed as far as it goes.
Bytes WithoutTime(Bytes index) {
  for (size_t i = 12; i < 16 && i < index.size(); ++i) index[i] = 0;
  return index;
}

// Bytes compare as signed, so 0x80 (-128) sorts before 0x00 and before 'A'. The whole width
// counts, with no stop at a zero byte, and a width of zero or less makes all keys equal.
static int Compare(const uint8_t* a, const uint8_t* b, int width) {
  if (width <= 0) return 0;
  for (int i = 0; i < width; ++i) {
    const int8_t x = static_cast<int8_t>(a[i]);
    const int8_t y = static_cast<int8_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// A missing data file or a short data header ends the build before the index is opened or created.
// An existing index is extended rather than rebuilt, so its widths must be those this request
// yields.
std::vector<std::string> ReferenceBuild(const std::string& dataPath, const std::string& indexPath,
                                        const Request& request) {
  std::vector<std::string> progress;
  FILE* data = fopen(dataPath.c_str(), "rb");
  if (data == nullptr) return progress;
  uint8_t dataHeader[56];
  if (fread(dataHeader, 1, 56, data) != 56) {
    fclose(data);
    return progress;
  }
  const int32_t recordCount = GetI32(dataHeader + 16);
  const int32_t recordSize = GetI32(dataHeader + 20);
  std::vector<uint8_t> record(static_cast<size_t>(recordSize));

  int keyWidth = 0;
  char keyType = 'C';
  switch (request.kind) {
    case Kind::kField:
    case Kind::kVor:
    case Kind::kNdb:
      keyWidth = request.first.width;
      keyType = request.first.type;
      break;
    case Kind::kPair:
      keyWidth = request.first.width + request.second.width;
      break;
    case Kind::kGrid:
    case Kind::kTypedGrid:
      // Six digits and the terminating zero.
      keyWidth = 7;
      break;
    case Kind::kFallback:
      keyWidth = request.first.width;
      // Takes the wider of the two fields, since either may supply the key.
      if (request.hasSecond && request.second.width > keyWidth) keyWidth = request.second.width;
      keyType = request.first.type;
      break;
  }

  // "r+b" keeps the old contents and fails when there is no file, which is what leads to the
  // creation below.
  FILE* index = fopen(indexPath.c_str(), "r+b");
  if (index == nullptr) {
    uint8_t h[68] = {};
    memcpy(h, "indx", 4);
    PutI32(h + 8, 1);
    PutI32(h + 12, static_cast<int32_t>(time(nullptr)));
    PutI32(h + 16, 0);
    // An entry is the key followed by a four-byte record position, so a key of 6 gives entries of
    // 10.
    PutI32(h + 20, keyWidth + 4);
    memcpy(h + 56, request.tag.data(), 4);
    h[61] = static_cast<uint8_t>(keyType);
    PutI32(h + 64, keyWidth);
    FILE* created = fopen(indexPath.c_str(), "wb");
    fwrite(h, 1, 68, created);
    fclose(created);
    index = fopen(indexPath.c_str(), "r+b");
  }
  uint8_t header[68];
  if (fread(header, 1, 68, index) != 68) {
    fclose(index);
    fclose(data);
    return progress;
  }
  int32_t count = GetI32(header + 16);
  // Steps and comparisons use the widths stored in the file, while the writes below use keyWidth
  // from the request.
  const int32_t itemSize = GetI32(header + 20);
  const int32_t headerWidth = GetI32(header + 64);
  std::vector<uint8_t> probe(static_cast<size_t>(itemSize));
  // The bytes behind keyWidth stay zero, so a header width above keyWidth compares against zeros
  // there.
  std::vector<uint8_t> key(256 + static_cast<size_t>(keyWidth), 0);

  const GlobalGrid& grid = TheGlobalGrid();
  fseek(data, 56, SEEK_SET);
  for (int32_t i = 0; i < recordCount; ++i) {
    // Counts records read, not entries made, and reports before the read: 250 records give texts
    // for 0, 100 and 200, and none at the end.
    if (i % 100 == 0) {
      char text[64];
      snprintf(text, sizeof text, "%d of %d records indexed", i, recordCount);
      progress.push_back(text);
    }
    // Data that ends early stops the loop, but the entries made so far stay and the header is
    // still written.
    if (fread(record.data(), 1, record.size(), data) != record.size()) break;
    const uint8_t* rec = record.data();
    const int o1 = request.first.offset;
    const int o2 = request.second.offset;
    bool take = true;
    switch (request.kind) {
      case Kind::kField:
        take = rec[o1] != 0;
        memcpy(key.data(), rec + o1, static_cast<size_t>(keyWidth));
        break;
      case Kind::kVor:
        take = (rec[89] & 0x01) != 0 && rec[o1] != 0;
        memcpy(key.data(), rec + o1, static_cast<size_t>(keyWidth));
        break;
      case Kind::kNdb:
        take = (rec[89] & 0x08) != 0 && rec[o1] != 0;
        memcpy(key.data(), rec + o1, static_cast<size_t>(keyWidth));
        break;
      case Kind::kPair: {
        char block[256] = {};
        // Each part ends at its first zero, so padding between them vanishes: "AB" in a field of 4
        // and "CD" in a field of 3 give "ABCD" and three zeros.
        snprintf(block, sizeof block, "%s%s", reinterpret_cast<const char*>(rec + o1),
                 reinterpret_cast<const char*>(rec + o2));
        memcpy(key.data(), block, static_cast<size_t>(keyWidth));
        break;
      }
      case Kind::kGrid:
      case Kind::kTypedGrid: {
        if (request.kind == Kind::kTypedGrid) take = GetI32(rec + 74) == 64;
        const double latitude = GetF64(rec + o1);
        const double longitude = StepwiseNormalize(GetF64(rec + o2));
        char text[16];
        // Zero padding makes byte order agree with number order: cell 12 and band 5 become
        // "012005".
        snprintf(text, sizeof text, "%03d%03d", GlobalGrid::LongitudeCell(longitude),
                 grid.LatitudeBand(latitude));
        memcpy(key.data(), text, 7);
        break;
      }
      case Kind::kFallback: {
        int from = -1;
        // A field needs at least three characters to serve as the key; the second is tried just
        // when the first is too short.
        if (strlen(reinterpret_cast<const char*>(rec + o1)) > 2) {
          from = o1;
        } else if (request.hasSecond && strlen(reinterpret_cast<const char*>(rec + o2)) > 2) {
          from = o2;
        }
        take = from >= 0;
        // Copies the wider width from either field, so a narrower one brings along the record
        // bytes behind it.
        if (take) memcpy(key.data(), rec + from, static_cast<size_t>(keyWidth));
        break;
      }
    }
    if (!take) continue;

    int32_t lo = 0;
    int32_t hi = count - 1;
    int32_t pos = 0;
    // With entries A, C, E and key D, the probe of C moves pos to 2 and the probe of E leaves it
    // there, so D goes in front of E. An empty index skips the search and appends at 0.
    if (hi >= 0) {
      do {
        const int32_t mid = (lo + hi) / 2;
        fseek(index, 68 + static_cast<long>(mid) * itemSize, SEEK_SET);
        if (fread(probe.data(), 1, probe.size(), index) != probe.size()) break;
        const int c = Compare(key.data(), probe.data(), headerWidth);
        // The first equal probe decides the place, so among equal keys the order depends on the
        // probe sequence; a search for the first or last equal entry would give other bytes.
        if (c == 0) {
          pos = mid;
          break;
        }
        if (c < 0) {
          hi = mid - 1;
          pos = mid;
        } else {
          lo = mid + 1;
          pos = mid + 1;
        }
      } while (lo <= hi);
    }
    uint8_t position[4];
    // The byte offset of the record in the data file: with records of 100 bytes, record 3 gives
    // 356. Skipped records count in i too.
    PutI32(position, 56 + i * recordSize);
    if (pos == count) {
      fseek(index, 68 + static_cast<long>(count) * itemSize, SEEK_SET);
      fwrite(key.data(), 1, static_cast<size_t>(keyWidth), index);
      fwrite(position, 1, 4, index);
    } else {
      std::vector<uint8_t> moved(static_cast<size_t>(count - pos) * itemSize);
      // The tail is read into memory before anything is overwritten. The second seek returns to
      // the gap, and C also requires a seek between reading and writing the same stream.
      fseek(index, 68 + static_cast<long>(pos) * itemSize, SEEK_SET);
      if (fread(moved.data(), 1, moved.size(), index) != moved.size()) break;
      fseek(index, 68 + static_cast<long>(pos) * itemSize, SEEK_SET);
      fwrite(key.data(), 1, static_cast<size_t>(keyWidth), index);
      fwrite(position, 1, 4, index);
      fwrite(moved.data(), 1, moved.size(), index);
    }
    ++count;
  }
  // The count on disk is brought up to date just here, after the loop. The time is renewed even
  // when no entry was added.
  PutI32(header + 16, count);
  PutI32(header + 12, static_cast<int32_t>(time(nullptr)));
  fseek(index, 0, SEEK_SET);
  fwrite(header, 1, 68, index);
  fclose(index);
  fclose(data);
  return progress;
}

}  // namespace index_reference
