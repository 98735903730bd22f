// Counts of what the code under test did with the inputs (mounted or refused,
// completed or ended with an error), printed to standard error when the process
// ends, as "tally: name=count ...". docs/reliability.md quotes them.

#ifndef FUZZ_HARNESS_TALLY_H_
#define FUZZ_HARNESS_TALLY_H_

namespace fuzz {

// Adds one to the count `name` (a literal that lives as long as the process).
void Tally(const char* name);

}  // namespace fuzz

#endif  // FUZZ_HARNESS_TALLY_H_
