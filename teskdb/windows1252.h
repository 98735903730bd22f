// The 8-bit texts of the database as Unicode. The tables store their texts in the
// Windows-1252 code page; teskdb shows them as UTF-8 and writes UTF-8 input back in
// that code page. The five byte values the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the code points of the same number both ways, as
// Windows itself converts them, so that every byte value survives the round trip.

#ifndef TESKDB_WINDOWS1252_H_
#define TESKDB_WINDOWS1252_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Appends the UTF-8 form of the `size` bytes at `bytes` to `out`.
void AppendUtf8FromWindows1252(const uint8_t* bytes, size_t size, std::string* out);

// Appends the Windows-1252 bytes of the UTF-8 text `utf8` to `out`. False, with
// `error` saying why, when the text is not valid UTF-8 or holds a character the code
// page cannot store (the zero character among them: it would end the text early).
bool AppendWindows1252FromUtf8(std::string_view utf8, std::string* out, std::string* error);

#endif  // TESKDB_WINDOWS1252_H_
