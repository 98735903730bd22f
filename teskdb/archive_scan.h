// The checks of an archive file that go beyond what mounting it needs. Why a file the
// library does not mount is damaged. What of a mounted directory the import would
// refuse. And both checksums of the extended layout, computed in one read of the
// whole file, which can also unpack chosen entries on the way.

#ifndef TESKDB_ARCHIVE_SCAN_H_
#define TESKDB_ARCHIVE_SCAN_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "teskdb/finding.h"
#include "teskdb/table_archive.h"

// Why the library does not mount `archive` (whose state is kDamaged): a header or
// directory that does not fit the file, an entry that lies past its end, a name
// without its terminator. Every damaged entry is listed, from the archive layer's own
// parse of the directory (archive/archive_directory.h), which mounting stops at the
// first fault of.
Findings DescribeDamage(const TableArchive& archive);

// What the directory of the mounted `archive` holds that the import refuses or the
// layout does not allow. A name the import will not unpack, since it leads outside
// the installation. Two entries of one name: the later one is unpacked over the
// earlier. An entry that lies inside the header or directory. An extended archive
// whose first bytes are not "dtxe".
Findings CheckDirectory(const TableArchive& archive);

struct ArchiveScan {
  uint32_t dataChecksum = 0;             // of the data area (extended layout)
  std::vector<uint32_t> entryChecksums;  // per entry, in directory order
};

// An entry to unpack during the scan: its index and the file (a library path) to
// write it to.
using EntryCopy = std::pair<uint32_t, std::string>;

// Reads the mounted `archive` once, front to back, computing the checksums (for the
// extended layout) and writing each entry of `copies` to its file. Ends the command
// (status 2) when the archive cannot be read or a copy cannot be written in full, and
// (130) when the user asks to stop.
ArchiveScan ScanArchive(const TableArchive& archive, const std::vector<EntryCopy>& copies);

// The checksums of `scan` that differ from those `archive` stores.
Findings ChecksumFindings(const TableArchive& archive, const ArchiveScan& scan);

#endif  // TESKDB_ARCHIVE_SCAN_H_
