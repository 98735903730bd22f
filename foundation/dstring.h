// The text value of the whole system: file names, archive paths, display names and
// messages. Texts of up to 7 characters live in an inline buffer and need no
// allocation. Longer ones live in a heap buffer of exactly length + 1 bytes, so every
// append to a long text reallocates and copies (the system only builds short texts).
//
// Characters are 8-bit and compare as signed values (bytes 0x80..0xFF sort below
// 0x00..0x7F); case mapping touches the ASCII letters only. No operation reports an
// error: when a heap buffer cannot be had, an assignment leaves the string empty and an
// append leaves it unchanged; positions out of range read as 0 or are clamped.

#ifndef FOUNDATION_DSTRING_H_
#define FOUNDATION_DSTRING_H_

#include <cstdint>

namespace teskar {

class DStringList;

class DString {
 public:
  // The empty text: placeholder counter 1, precision -1, hexadecimal flag clear.
  DString();
  // Takes the source's text, placeholder counter and precision; the hexadecimal flag
  // starts clear.
  DString(const DString& other);
  // A copy of `other` cut to its first `n` characters (n below 0 counts as 0). A cut
  // text of 7 characters or fewer moves inline; a longer one keeps the copied heap
  // buffer, so the capacity may then exceed length + 1.
  DString(const DString& other, int32_t n);
  // A copy of a zero-terminated text; null gives the empty text.
  DString(const char* text);  // NOLINT: a text converts to a string where one is expected
  // The integer in upper-case hexadecimal ("%X") when `hex` is set, in decimal
  // otherwise; the flag stays with the string for later integer operations.
  DString(int32_t value, bool hex);
  // The float formatted with `precision` decimals (-1: "%f", -2: "%f" without trailing
  // zeros nor a trailing point); the precision stays with the string.
  DString(float value, int16_t precision);

  virtual ~DString();

  // The zero-terminated text; valid until the string next changes.
  const char* CStr() const { return heap_ != nullptr ? heap_ : inline_; }
  int32_t GetLength() const { return length_; }
  // Size of the heap buffer in bytes; 0 while the text lives inline.
  int32_t GetCapacity() const { return capacity_; }

  // Empty text, placeholder counter back to 1; precision and hexadecimal flag stay.
  virtual void Clear();
  // Map the ASCII letters, in place; every other byte stays as it is.
  virtual void ToUpper();
  virtual void ToLower();
  // Length of a zero-terminated text, 0 for null. Does not look at this string.
  virtual int32_t TextLength(const char* text) const;

  // -1, 0 or 1 as this text sorts before, equal to or after the other, bytes taken as
  // signed; a text that is a prefix of the other sorts first. Without case
  // sensitivity both sides are upper-cased (ASCII letters) before comparing. A null
  // text compares as the empty text.
  virtual int Compare(const DString& other, bool caseSensitive) const;
  virtual int Compare(const char* text, bool caseSensitive) const;
  // As Compare over at most the first `n` characters of each side.
  virtual int CompareN(const DString& other, uint32_t n, bool caseSensitive) const;
  virtual int CompareN(const char* text, uint32_t n, bool caseSensitive) const;

  // Removes and returns the text before the first blank (space, tab, line feed,
  // carriage return), dropping exactly that one blank: on "ab  cd" it returns "ab"
  // and leaves " cd". Without a blank the whole text is returned and this string is
  // cleared. What remains after a blank is a fresh value (counter 1, precision -1).
  virtual DString NextToken();
  // The same, with the token assigned to `*token`.
  virtual void NextToken(DString* token);
  // Appends every non-empty word of the text to `list` as a new string owned by the
  // list; blanks in a row produce no empty entries. This string is unchanged.
  virtual void Split(DStringList* list) const;

  // Characters `start` to `end` inclusive; `end` -1 or beyond the text means the last
  // character; empty when start > end. With `remove` set those characters are also
  // deleted from this string, as Delete(start, end) would.
  virtual DString Substring(int32_t start, int32_t end, bool remove);
  // Removes characters `start` to `end` inclusive (`end` -1 or beyond the text: to
  // the end). Nothing changes when start > end; otherwise the text is rebuilt as a
  // fresh value, so the placeholder counter returns to 1 and the precision to -1.
  // A negative start counts as 0.
  virtual void Delete(int32_t start, int32_t end);
  // Remove trailing/leading blanks through Delete (and so reset counter and
  // precision when anything is removed).
  virtual void TrimRight();
  virtual void TrimLeft();
  // Index of the first occurrence of `c`, or -2 (not -1) when it does not occur.
  virtual int32_t Find(char c) const;

  // Takes the other's text, placeholder counter and precision, not its hexadecimal
  // flag. Assigning a string to itself changes nothing.
  virtual DString& Assign(const DString& other);
  // Clear, then copy the text. Null or empty leaves the string empty; the string's
  // own buffer changes nothing; text inside the string's own buffer is copied first.
  virtual DString& Assign(const char* text);
  // The value formatted with this string's precision, assigned as a text.
  virtual DString& Assign(float value);
  // The value formatted with this string's hexadecimal flag, assigned as a text.
  virtual DString& Assign(int32_t value);

  // Appending leaves the string unchanged when the longer text cannot be allocated.
  virtual DString& Append(const DString& other);
  virtual DString& Append(const char* text);
  // A zero character appends nothing.
  virtual DString& Append(char c);
  virtual DString& Append(float value);
  virtual DString& Append(int32_t value);

  // A copy of this string (counter and precision kept, hexadecimal flag clear) with
  // the argument appended; numbers are formatted with this string's settings.
  virtual DString Concat(const DString& other) const;
  virtual DString Concat(const char* text) const;
  virtual DString Concat(char c) const;
  virtual DString Concat(float value) const;
  virtual DString Concat(int32_t value) const;

  // Always case-sensitive.
  virtual bool IsEqual(const DString& other) const;
  virtual bool IsEqual(const char* text) const;
  virtual bool IsNotEqual(const DString& other) const;
  virtual bool IsNotEqual(const char* text) const;
  virtual bool IsLessOrEqual(const DString& other) const;
  virtual bool IsLessOrEqual(const char* text) const;
  virtual bool IsGreaterOrEqual(const DString& other) const;
  virtual bool IsGreaterOrEqual(const char* text) const;
  virtual bool IsLess(const DString& other) const;
  virtual bool IsLess(const char* text) const;
  virtual bool IsGreater(const DString& other) const;
  virtual bool IsGreater(const char* text) const;

  // The character at a 0-based position; 0 at the length and at any position outside.
  virtual char CharAt(int32_t position) const;

  // Fill the placeholder "<<n>>" whose number n equals the placeholder counter, then
  // advance the counter (also when no such placeholder exists), so successive calls
  // fill <<1>>, <<2>>, ... Only the first matching placeholder is replaced, up to the
  // first ">>" after its digits. A "<<n" without a later ">>", or with n above 65535,
  // is not a placeholder. The integer form always writes decimal; the float form uses
  // this string's precision; a null text fills in nothing.
  virtual DString& Arg(float value);
  virtual DString& Arg(int32_t value);
  virtual DString& Arg(const char* text);
  virtual DString& Arg(const DString& other);

  // Copies the text and its zero into `destination`, at most `max` bytes (no zero is
  // added when the copy is cut short). Returns the number of bytes copied.
  virtual int32_t CopyTo(char* destination, int32_t max) const;
  // A new zero-terminated copy of the text (length + 1 bytes, or the heap capacity
  // when larger, zero-filled after the text), owned by the caller and freed with
  // delete[]; null when it cannot be allocated.
  virtual char* NewCString() const;

  DString& operator=(const DString& other) { return Assign(other); }
  DString& operator=(const char* text) { return Assign(text); }
  DString& operator=(float value) { return Assign(value); }
  DString& operator=(int32_t value) { return Assign(value); }
  DString& operator+=(const DString& other) { return Append(other); }
  DString& operator+=(const char* text) { return Append(text); }
  DString& operator+=(char c) { return Append(c); }
  DString& operator+=(float value) { return Append(value); }
  DString& operator+=(int32_t value) { return Append(value); }
  DString operator+(const DString& other) const { return Concat(other); }
  DString operator+(const char* text) const { return Concat(text); }
  DString operator+(char c) const { return Concat(c); }
  DString operator+(float value) const { return Concat(value); }
  DString operator+(int32_t value) const { return Concat(value); }
  bool operator==(const DString& other) const { return IsEqual(other); }
  bool operator==(const char* text) const { return IsEqual(text); }
  bool operator!=(const DString& other) const { return IsNotEqual(other); }
  bool operator!=(const char* text) const { return IsNotEqual(text); }
  bool operator<=(const DString& other) const { return IsLessOrEqual(other); }
  bool operator<=(const char* text) const { return IsLessOrEqual(text); }
  bool operator>=(const DString& other) const { return IsGreaterOrEqual(other); }
  bool operator>=(const char* text) const { return IsGreaterOrEqual(text); }
  bool operator<(const DString& other) const { return IsLess(other); }
  bool operator<(const char* text) const { return IsLess(text); }
  bool operator>(const DString& other) const { return IsGreater(other); }
  bool operator>(const char* text) const { return IsGreater(text); }

 private:
  // A run of characters that goes into a new text; it may lie inside this string.
  struct Piece {
    const char* text;
    int32_t length;
  };
  // Makes the pieces, in order, the new text: inline when short, else in a new buffer
  // of exactly length + 1 bytes. Counter, precision and flag stay. False, with nothing
  // changed, when the buffer cannot be allocated.
  bool Build(const Piece* pieces, int count);
  // Build from one piece of `n` characters.
  bool Replace(const char* text, int32_t n);
  // Appends `n` characters; the text may lie inside this string.
  DString& AppendChars(const char* text, int32_t n);
  void FreeHeap();

  char* heap_;        // the text when it needs 8 bytes or more, else null
  char inline_[8];    // the text otherwise
  int32_t capacity_;  // bytes at heap_, 0 without one
  int32_t length_;
  uint16_t counter_;   // number of the next placeholder Arg fills
  int16_t precision_;  // -1 "%f", -2 "%f" trimmed, else that many decimals
  bool hex_;           // integers as "%X"
};

}  // namespace teskar

#endif  // FOUNDATION_DSTRING_H_
