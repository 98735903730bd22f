// The oracles of the in-memory index layout (navdb/index_order.h): the order the
// layout gives as entry numbers, and the insertions themselves simulated one after
// the other on an array, with the search written out literally as the stored files
// were made, apart from the library's own search.

#ifndef TESTS_NAVDB_INDEX_INDEX_ORDER_ORACLE_H_
#define TESTS_NAVDB_INDEX_INDEX_ORDER_ORACLE_H_

#include <cstdint>
#include <vector>

// LayOutIndex's final order as entry numbers: element s is the number of the entry
// in slot s.
std::vector<uint32_t> IndexInsertionOrder(const uint8_t* keys, int width, uint32_t existing,
                                          uint32_t total);

// The array simulation: the binary search with real comparisons, one insertion after
// the other. The first `existing` keys are the file as it stands.
std::vector<uint32_t> SimulatedIndexInsertionOrder(const uint8_t* keys, int width,
                                                   uint32_t existing, uint32_t total);

#endif  // TESTS_NAVDB_INDEX_INDEX_ORDER_ORACLE_H_
