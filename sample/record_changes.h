// How a sample export changes a record that the table already holds. The key stays;
// other fields change the way updates of such data do. An airport is renamed and
// resurveyed, a runway lengthened, an ILS upgraded or reduced to a localizer, a navaid
// gains or loses its VOR or NDB. Changes reach fields that the indexes key on,
// so an import that keeps a stale index entry shows.

#ifndef SAMPLE_RECORD_CHANGES_H_
#define SAMPLE_RECORD_CHANGES_H_

#include <cstdint>

#include "sample/sample_random.h"
#include "sample/table_layouts.h"

// Changes the copy `record` of a stored record of `table` in place; its key is kept.
void ChangeRecord(SampleTable table, uint8_t* record, SampleRandom* random);

#endif  // SAMPLE_RECORD_CHANGES_H_
