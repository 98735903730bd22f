// How the sample generator ends when it cannot write what it was asked to.

#ifndef SAMPLE_GENERATOR_END_H_
#define SAMPLE_GENERATOR_END_H_

// Writes "make_sample: <text>" on standard error and ends with exit status -1. Also
// the handler of the list containers' misuse.
[[noreturn]] void FatalError(const char* text);

#endif  // SAMPLE_GENERATOR_END_H_
