// The string type. Every change of text goes through Build, which assembles the new
// text from parts that may lie inside the string itself before the old buffer is
// released. So giving a string its own text (Append of itself, Arg of itself) is
// safe.

#include "foundation/dstring.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/dstring_list.h"

namespace teskar {

namespace {

// Longest text a string holds; length + 1 must still fit the 32-bit capacity.
constexpr int64_t kMaxLength = INT32_MAX - 1;

// The one definition of a blank for NextToken, Split and both trims. Changing it changes how all
// of them divide a text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text of a formatted number. Integers and ordinary floats fit the object; a float
// with very many decimals goes to the heap, and its text is empty when that fails.
class NumberText {
 public:
  // The hexadecimal form prints the 32-bit pattern, so -1 gives FFFFFFFF and no minus sign ever
  // appears.
  NumberText(int32_t value, bool hex) {
    if (hex) {
      snprintf(small_, sizeof(small_), "%X",
               static_cast<unsigned int>(static_cast<uint32_t>(value)));
    } else {
      snprintf(small_, sizeof(small_), "%d", static_cast<int>(value));
    }
  }

  NumberText(float value, int16_t precision) {
    const double widened = value;
    const int decimals = precision;
    // snprintf returns the length the full text needs even when it had to cut it, so this first
    // attempt also measures the heap buffer. The largest float with 30 decimals needs 39 + 1 + 30
    // = 70 characters and takes that path.
    int n = precision >= 0 ? snprintf(small_, sizeof(small_), "%.*f", decimals, widened)
                           : snprintf(small_, sizeof(small_), "%f", widened);
    if (n < 0) {
      small_[0] = '\0';
    } else if (static_cast<size_t>(n) >= sizeof(small_)) {
      big_ = new (std::nothrow) char[static_cast<size_t>(n) + 1];
      if (big_ == nullptr) {
        small_[0] = '\0';
      } else if (precision >= 0) {
        snprintf(big_, static_cast<size_t>(n) + 1, "%.*f", decimals, widened);
      } else {
        snprintf(big_, static_cast<size_t>(n) + 1, "%f", widened);
      }
    }
    if (precision == -2) {
      // "%f" always writes a point, so only decimals are trimmed: 100.0 gives 100.
      char* t = big_ != nullptr ? big_ : small_;
      // 2.500000 becomes 2.5. The point goes only after the zeros behind it, and trimming stops
      // there, so the zeros of the whole part survive.
      size_t length = strlen(t);
      while (length > 0 && t[length - 1] == '0') --length;
      if (length > 0 && t[length - 1] == '.') --length;
      t[length] = '\0';
    }
  }

  // Copying is barred because big_ is owned; two objects would free the same buffer.
  NumberText(const NumberText&) = delete;
  NumberText& operator=(const NumberText&) = delete;
  ~NumberText() { delete[] big_; }

  const char* text() const { return big_ != nullptr ? big_ : small_; }

 private:
  char small_[64];
  char* big_ = nullptr;
};

// Compares the first `limit` characters at most; see DString::Compare.
int CompareChars(const char* a, int32_t lengthA, const char* b, int32_t lengthB, int64_t limit,
                 bool caseSensitive) {
  // The index and limit are 64-bit so that a limit of INT64_MAX means no limit, and a CompareN
  // count up to the full unsigned 32-bit range stays positive.
  int64_t i = 0;
  for (; i < lengthA && i < lengthB && i < limit; ++i) {
    char x = a[i];
    char y = b[i];
    if (!caseSensitive) {
      x = UpperAscii(x);
      y = UpperAscii(y);
    }
    // The explicit cast fixes the order whatever the sign of plain char on the platform: byte 0x80
    // becomes -128 and sorts before 'A'.
    const signed char sx = static_cast<signed char>(x);
    const signed char sy = static_cast<signed char>(y);
    if (sx != sy) return sx > sy ? 1 : -1;
  }
  // Reached when all characters examined were equal. "abc" against "abcd" with limit 3 stops at
  // the limit and gives 0; with limit 4 the loop ends at the shorter text and the lengths give -1.
  if (i == limit || lengthA == lengthB) return 0;
  return lengthA > lengthB ? 1 : -1;
}

}  // namespace

DString::DString()
    : heap_(nullptr),
      inline_{},
      capacity_(0),
      length_(0),
      counter_(1),
      precision_(-1),
      hex_(false) {}

// The object is first made a valid empty string, because Assign clears the target and would
// otherwise free an uninitialised pointer.
DString::DString(const DString& other) : DString() { Assign(other); }

DString::DString(const DString& other, int32_t n) : DString() {
  Assign(other);
  if (n < 0) n = 0;
  // Besides leaving short texts alone, this keeps n below the length from here on, so n + 1 cannot
  // overflow. A failed copy has length 0 and also leaves here.
  if (length_ <= n) return;
  // "archive.zip" cut to 7 characters moves inline with its zero; cut to 9 it stays in the copied
  // 12-byte buffer.
  if (heap_ != nullptr && n + 1 <= 8) {
    memcpy(inline_, heap_, static_cast<size_t>(n));
    inline_[n] = '\0';
    FreeHeap();
  } else {
    // The copied heap buffer is kept even though it is now larger than needed.
    (heap_ != nullptr ? heap_ : inline_)[n] = '\0';
  }
  length_ = n;
}

DString::DString(const char* text) : DString() { Assign(text); }

DString::DString(int32_t value, bool hex) : DString() {
  // The flag is set before Assign, which reads it to choose the number format. The float
  // constructor orders its precision the same way.
  hex_ = hex;
  Assign(value);
}

DString::DString(float value, int16_t precision) : DString() {
  precision_ = precision;
  Assign(value);
}

DString::~DString() { FreeHeap(); }

// From here CStr reads the inline buffer, while length_ still has its old value. Each caller
// outside the destructor must then set the length and leave a matching text in place.
void DString::FreeHeap() {
  delete[] heap_;
  heap_ = nullptr;
  capacity_ = 0;
}

// Works in three steps: measure the pieces, copy them into a separate target, then release the old
// buffer and install the target. Both ways of failing come before the release, so the old text
// survives them.
bool DString::Build(const Piece* pieces, int count) {
  int64_t total = 0;
  // Summed in 64 bits because several 32-bit lengths together may exceed the limit tested next.
  // Negative lengths count as nothing, here and in the copy loop.
  for (int k = 0; k < count; ++k) total += pieces[k].length > 0 ? pieces[k].length : 0;
  if (total > kMaxLength) return false;
  const int32_t length = static_cast<int32_t>(total);
  // Assembled aside first: the pieces may point into the buffer about to be replaced.
  char small[sizeof(inline_)];
  char* target = small;
  // Seven characters and the zero fill the 8 inline bytes; an eighth character means a heap buffer
  // of 9.
  if (length + 1 > static_cast<int32_t>(sizeof(inline_))) {
    target = new (std::nothrow) char[length + 1];
    if (target == nullptr) return false;
  }
  char* at = target;
  for (int k = 0; k < count; ++k) {
    if (pieces[k].length <= 0) continue;
    memcpy(at, pieces[k].text, static_cast<size_t>(pieces[k].length));
    at += pieces[k].length;
  }
  *at = '\0';
  // Must stay after the copy loop, since a piece may point into the buffer freed here.
  FreeHeap();
  if (target != small) {
    heap_ = target;
    capacity_ = length + 1;
  } else {
    memcpy(inline_, small, static_cast<size_t>(length) + 1);
  }
  length_ = length;
  return true;
}

bool DString::Replace(const char* text, int32_t n) {
  Piece piece = {text, n};
  return Build(&piece, 1);
}

void DString::Clear() {
  FreeHeap();
  inline_[0] = '\0';
  length_ = 0;
  counter_ = 1;
}

void DString::ToUpper() {
  char* text = heap_ != nullptr ? heap_ : inline_;
  // Works on the existing buffer without Build, since the length cannot change; the counter and
  // precision therefore stay too.
  for (int32_t i = 0; i < length_; ++i) text[i] = UpperAscii(text[i]);
}

void DString::ToLower() {
  char* text = heap_ != nullptr ? heap_ : inline_;
  for (int32_t i = 0; i < length_; ++i) text[i] = LowerAscii(text[i]);
}

int32_t DString::TextLength(const char* text) const {
  if (text == nullptr) return 0;
  const size_t length = strlen(text);
  // Cut at the limit so that the size_t length fits the 32-bit result.
  return length > static_cast<size_t>(kMaxLength) ? static_cast<int32_t>(kMaxLength)
                                                  : static_cast<int32_t>(length);
}

int DString::Compare(const DString& other, bool caseSensitive) const {
  return CompareChars(CStr(), length_, other.CStr(), other.length_, INT64_MAX, caseSensitive);
}

int DString::Compare(const char* text, bool caseSensitive) const {
  // A null text is never read: its length is 0, so the comparison loop does not start.
  return CompareChars(CStr(), length_, text, TextLength(text), INT64_MAX, caseSensitive);
}

int DString::CompareN(const DString& other, uint32_t n, bool caseSensitive) const {
  return CompareChars(CStr(), length_, other.CStr(), other.length_, n, caseSensitive);
}

int DString::CompareN(const char* text, uint32_t n, bool caseSensitive) const {
  return CompareChars(CStr(), length_, text, TextLength(text), n, caseSensitive);
}

// A leading blank yields an empty token: " cd" returns the empty text and leaves "cd". A caller
// looping over tokens should end on an empty source, not on an empty token.
DString DString::NextToken() {
  if (length_ == 0) return DString();
  const char* text = CStr();
  int32_t pos = 0;
  while (pos < length_ && !IsBlank(text[pos])) ++pos;
  // Copied before Delete, which replaces the buffer; the token also takes this string's counter
  // and precision.
  DString token(*this, pos);
  if (pos < length_) {
    // The end is inclusive, so this removes the token's characters 0 to pos - 1 together with the
    // blank at pos.
    Delete(0, pos);
  } else {
    Clear();
  }
  return token;
}

void DString::NextToken(DString* token) {
  DString next = NextToken();
  // With a null token the word is still removed from this string and then dropped.
  if (token != nullptr) token->Assign(next);
}

void DString::Split(DStringList* list) const {
  if (list == nullptr) return;
  // One pass over the words. Taking tokens one by one from a copy would give the same
  // words. Its first token, when the text starts with a word, is a cut copy of this
  // string and so carries its counter and precision; the later ones are fresh values.
  const char* text = CStr();
  int32_t i = 0;
  while (i < length_) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    const int32_t start = i;
    while (i < length_ && !IsBlank(text[i])) ++i;
    DString* word = new (std::nothrow) DString();
    // The index already stands past this word, so running out of memory skips the word and the
    // scan goes on.
    if (word == nullptr) continue;
    if (start == 0) {
      word->counter_ = counter_;
      word->precision_ = precision_;
    }
    // Replace leaves the counter and precision set above. The word belongs to the list once Append
    // succeeds; until then it is freed here.
    if (!word->Replace(text + start, i - start) || !list->Append(word)) delete word;
  }
}

// On "archive", 2 to 4 gives "chi". The result is copied out before any deletion, and as it is
// built from characters alone it has a fresh counter and precision.
DString DString::Substring(int32_t start, int32_t end, bool remove) {
  if (end == -1) end = length_ - 1;
  DString result;
  if (start > end) return result;
  if (end >= length_) end = length_ - 1;
  // Only the copy needs the clamped start; Delete clamps a negative one itself.
  const int32_t from = start < 0 ? 0 : start;
  if (from <= end) result.Replace(CStr() + from, end - from + 1);
  if (remove) Delete(start, end);
  return result;
}

// Rebuilds the text from the part before the range and the part after it: on "abcdef", 2 to 3
// gives a head of 2, a tail of 2 starting at 4, and "abef".
void DString::Delete(int32_t start, int32_t end) {
  if (end == -1) end = length_ - 1;
  if (start < 0) start = 0;
  if (start > end) return;
  if (end >= length_) end = length_ - 1;
  // A start past the text, such as 10 to 20 on 5 characters, keeps the whole text as head with no
  // tail, yet still resets the counter and precision below.
  const int32_t head = start < length_ ? start : length_;
  const int32_t tailFrom = end + 1;
  const int32_t tail = length_ - tailFrom > 0 ? length_ - tailFrom : 0;
  const char* text = CStr();
  Piece pieces[2] = {{text, head}, {text + tailFrom, tail}};
  if (!Build(pieces, 2)) {
    // Shrinking cannot need more room: close the gap in place, keeping the buffer.
    char* own = heap_ != nullptr ? heap_ : inline_;
    // The extra byte moves the terminating zero along with the tail. The capacity stays as it was,
    // larger than the shortened text needs.
    memmove(own + head, own + tailFrom, static_cast<size_t>(tail) + 1);
    length_ = head + tail;
  }
  counter_ = 1;
  precision_ = -1;
}

void DString::TrimRight() {
  const char* text = CStr();
  int32_t keep = length_;
  while (keep > 0 && IsBlank(text[keep - 1])) --keep;
  // Delete is skipped when there is nothing to trim, as it would reset the counter and precision.
  // For "ab  " keep is 2 and characters 2 to 3 go.
  if (keep < length_) Delete(keep, length_ - 1);
}

void DString::TrimLeft() {
  const char* text = CStr();
  int32_t blanks = 0;
  while (blanks < length_ && IsBlank(text[blanks])) ++blanks;
  if (blanks > 0) Delete(0, blanks - 1);
}

// The search covers the length only, so looking for the zero character gives -2 and does not find
// the terminator.
int32_t DString::Find(char c) const {
  const void* at = memchr(CStr(), c, static_cast<size_t>(length_));
  if (at == nullptr) return -2;
  return static_cast<int32_t>(static_cast<const char*>(at) - CStr());
}

DString& DString::Assign(const DString& other) {
  // Without this test the Clear below would wipe the text about to be copied.
  if (&other == this) return *this;
  if (other.heap_ != nullptr) {
    // The source's spare capacity is carried over, and the buffer is zero-filled so that the bytes
    // after the text are defined.
    const int32_t size = other.capacity_ > other.length_ ? other.capacity_ : other.length_ + 1;
    char* copy = new (std::nothrow) char[size]();
    if (copy == nullptr) {
      Clear();
      return *this;
    }
    memcpy(copy, other.heap_, static_cast<size_t>(other.length_) + 1);
    // Clear comes after the allocation and copy; the counter it resets is overwritten below with
    // the other's.
    Clear();
    heap_ = copy;
    capacity_ = size;
  } else {
    Clear();
    memcpy(inline_, other.inline_, static_cast<size_t>(other.length_) + 1);
  }
  length_ = other.length_;
  counter_ = other.counter_;
  precision_ = other.precision_;
  return *this;
}

DString& DString::Assign(const char* text) {
  // Compares addresses, not characters. The string's own text returns at once, so its counter
  // stays, while any other text sets it to 1.
  if (text == CStr()) return *this;
  if (!Replace(text, TextLength(text))) Clear();
  counter_ = 1;
  return *this;
}

DString& DString::Assign(float value) {
  // The precision is read before the text changes and is not touched by the assignment, so
  // repeated float assignments format alike. The text lives in this local until the copy is done.
  NumberText number(value, precision_);
  return Assign(number.text());
}

DString& DString::Assign(int32_t value) {
  NumberText number(value, hex_);
  return Assign(number.text());
}

// The other Append forms end here. The string's present text is the first piece, so appending "ab"
// to itself gives "abab". The result of Build is ignored because a failure leaves the text as it
// was.
DString& DString::AppendChars(const char* text, int32_t n) {
  if (n <= 0) return *this;
  Piece pieces[2] = {{CStr(), length_}, {text, n}};
  Build(pieces, 2);
  return *this;
}

DString& DString::Append(const DString& other) { return AppendChars(other.CStr(), other.length_); }

DString& DString::Append(const char* text) { return AppendChars(text, TextLength(text)); }

DString& DString::Append(char c) {
  // A zero counted as a character would make the length disagree with the zero-terminated text.
  if (c == '\0') return *this;
  return AppendChars(&c, 1);
}

DString& DString::Append(float value) {
  NumberText number(value, precision_);
  return Append(number.text());
}

DString& DString::Append(int32_t value) {
  NumberText number(value, hex_);
  return Append(number.text());
}

DString DString::Concat(const DString& other) const {
  DString result(*this);
  result.Append(other);
  return result;
}

DString DString::Concat(const char* text) const {
  DString result(*this);
  result.Append(text);
  return result;
}

DString DString::Concat(char c) const {
  DString result(*this);
  result.Append(c);
  return result;
}

DString DString::Concat(float value) const {
  DString result(*this);
  NumberText number(value, precision_);
  result.Append(number.text());
  return result;
}

DString DString::Concat(int32_t value) const {
  // The copy's flag is clear; the number takes this string's.
  DString result(*this);
  NumberText number(value, hex_);
  result.Append(number.text());
  return result;
}

bool DString::IsEqual(const DString& other) const { return Compare(other, true) == 0; }
bool DString::IsEqual(const char* text) const { return Compare(text, true) == 0; }
bool DString::IsNotEqual(const DString& other) const { return Compare(other, true) != 0; }
bool DString::IsNotEqual(const char* text) const { return Compare(text, true) != 0; }
bool DString::IsLessOrEqual(const DString& other) const { return Compare(other, true) <= 0; }
bool DString::IsLessOrEqual(const char* text) const { return Compare(text, true) <= 0; }
bool DString::IsGreaterOrEqual(const DString& other) const { return Compare(other, true) >= 0; }
bool DString::IsGreaterOrEqual(const char* text) const { return Compare(text, true) >= 0; }
// The order tests look for exactly -1 or 1, so an override of Compare that returned other negative
// or positive values would break them.
bool DString::IsLess(const DString& other) const { return Compare(other, true) == -1; }
bool DString::IsLess(const char* text) const { return Compare(text, true) == -1; }
bool DString::IsGreater(const DString& other) const { return Compare(other, true) == 1; }
bool DString::IsGreater(const char* text) const { return Compare(text, true) == 1; }

char DString::CharAt(int32_t position) const {
  // Position length_ is let through because it holds the terminating zero.
  if (position < 0 || position > length_) return '\0';
  return CStr()[position];
}

DString& DString::Arg(float value) {
  NumberText number(value, precision_);
  return Arg(number.text());
}

DString& DString::Arg(int32_t value) {
  NumberText number(value, false);
  return Arg(number.text());
}

// The other Arg forms end here, so each call advances the counter once. With the counter at 1,
// Arg("a") turns "<<2>> of <<1>>" into "<<2>> of a", and the next call fills <<2>>.
DString& DString::Arg(const char* text) {
  const int32_t n = TextLength(text);
  const char* text_or_empty = text != nullptr ? text : "";
  // Scan for "<<" + digits equal to the counter; the text after the first ">>" that
  // follows the digits resumes after the argument.
  if (length_ >= 3) {
    const char* own = CStr();
    for (int32_t i = 0; i < length_ - 1; ++i) {
      // The scan moves one character at a time, so in "<<<1>>" the first pair fails for lack of
      // digits and the pair one further on matches, leaving one '<' before the argument.
      if (own[i] != '<' || own[i + 1] != '<') continue;
      int32_t d = i + 2;
      uint32_t number = 0;
      while (d < length_ && own[d] >= '0' && own[d] <= '9') {
        // Once above 65535 the number stops growing, so a long run of digits cannot wrap round to
        // a matching value; the remaining digits are still skipped.
        if (number <= 0xFFFF) number = number * 10 + static_cast<uint32_t>(own[d] - '0');
        ++d;
      }
      if (number > 0xFFFF || static_cast<uint16_t>(number) != counter_) continue;
      // The closing ">>" need not follow the digits directly: "<<1:name>>" is placeholder 1, and
      // everything up to and including its ">>" is replaced.
      int32_t close = d;
      while (close + 1 < length_ && !(own[close] == '>' && own[close + 1] == '>')) ++close;
      if (close + 1 >= length_) continue;
      Piece pieces[3] = {{own, i}, {text_or_empty, n}, {own + close + 2, length_ - close - 2}};
      Build(pieces, 3);
      // The scan has to end here, as Build may have freed the buffer that own points to.
      break;
    }
  }
  ++counter_;
  return *this;
}

DString& DString::Arg(const DString& other) {
  // The other may be this string: Build copies every piece before the text changes.
  return Arg(other.CStr());
}

int32_t DString::CopyTo(char* destination, int32_t max) const {
  if (destination == nullptr || max <= 0) return 0;
  // "abcdef" takes 7 bytes with its zero. A max of 4 copies "abcd" and returns 4, so a result
  // equal to max may mean an unterminated copy.
  const int32_t n = length_ + 1 < max ? length_ + 1 : max;
  memcpy(destination, CStr(), static_cast<size_t>(n));
  return n;
}

char* DString::NewCString() const {
  const int32_t size = heap_ != nullptr && capacity_ > length_ + 1 ? capacity_ : length_ + 1;
  char* copy = new (std::nothrow) char[size]();
  if (copy == nullptr) return nullptr;
  memcpy(copy, CStr(), static_cast<size_t>(length_) + 1);
  return copy;
}

}  // namespace teskar
