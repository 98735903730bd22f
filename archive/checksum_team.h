// Both archive checksums of a piece computed by several threads, each summing a
// share of the piece: every byte's term depends only on its index and the byte
// before it, both known for any share of a piece in memory, so the shares' sums add
// up to the piece's. Packing an archive reads, sums and writes each piece; with the
// summing shared out, the reading and the summing no longer take longer than the
// writing that runs beside them.

#ifndef ARCHIVE_CHECKSUM_TEAM_H_
#define ARCHIVE_CHECKSUM_TEAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/checksum.h"
#include "foundation/helper_thread.h"

class ChecksumTeam {
 public:
  // `helpers` threads beside the caller (-1: as the machine's processors allow).
  explicit ChecksumTeam(int helpers = -1);

  // The same as UpdateChecksums(entry, data, bytes, size).
  void Update(EntryChecksum* entry, DataChecksum* data, const uint8_t* bytes, size_t size);

 private:
  std::vector<std::unique_ptr<HelperThread>> helpers_;
};

#endif  // ARCHIVE_CHECKSUM_TEAM_H_
