// Both archive checksums of a piece computed in shares side by side: every byte's
// term depends only on its index and the byte before it, both known for any share
// of a piece in memory, so the shares' sums add up to the piece's. Packing an
// archive reads, sums and writes each piece; with the summing shared out over kept
// threads (foundation/worker_pool.h), the reading and the summing no longer take
// longer than the writing that runs beside them.

#ifndef ARCHIVE_CHECKSUM_SHARES_H_
#define ARCHIVE_CHECKSUM_SHARES_H_

#include <cstddef>
#include <cstdint>

#include "archive/checksum.h"

// The same as UpdateChecksums(entry, data, bytes, size), summed in `shares` shares
// (0: as the machine's processors allow); pieces too small to gain are summed at
// once.
void UpdateChecksumsInShares(EntryChecksum* entry, DataChecksum* data, const uint8_t* bytes,
                             size_t size, unsigned shares = 0);

#endif  // ARCHIVE_CHECKSUM_SHARES_H_
