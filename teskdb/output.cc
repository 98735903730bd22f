/*
 * Gathers text in memory and passes it to a C stream about a mebibyte at a time. Write() and both
 * Line() overloads only append, then call Spill() once the buffer has reached kSpillAt; Flush()
 * spills the rest and empties the stream's own buffer too. A failed write sets failed_ and goes to
 * EndWrite(), which chooses the exit status from errno, so no call that could change errno may
 * come between the two.
 */
#include "teskdb/output.h"

#include <cerrno>
#include <cstring>

#include "platform/standard_streams.h"
#include "teskdb/command_end.h"

using namespace teskar;

namespace {

// Large enough that a dump's writes cost nothing beside its decoding.
constexpr size_t kSpillAt = 1 << 20;

void AppendEscaped(std::string_view text, std::string* out) {
  for (char c : text) {
    switch (c) {
      case '\t':
        *out += "\\t";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      default: {
        // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be negative and
        // pass for a control character. The byte 0x1B becomes \x1b.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
          static const char kHex[] = "0123456789abcdef";
          *out += "\\x";
          *out += kHex[u >> 4];
          *out += kHex[u & 15];
        } else {
          *out += c;
        }
      }
    }
  }
}

}  // namespace

Output::Output(FILE* stream) : stream_(stream) { buffer_.reserve(kSpillAt + 4096); }

Output::~Output() {
  if (!failed_ && !buffer_.empty()) {
    fwrite(buffer_.data(), 1, buffer_.size(), stream_);
    fflush(stream_);
  }
}

void Output::Write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kSpillAt) Spill();
}

void Output::Line(std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) buffer_ += '\t';
    first = false;
    AppendEscaped(field, &buffer_);
  }
  buffer_ += '\n';
  if (buffer_.size() >= kSpillAt) Spill();
}

void Output::Line(const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) buffer_ += '\t';
    AppendEscaped(fields[i], &buffer_);
  }
  buffer_ += '\n';
  if (buffer_.size() >= kSpillAt) Spill();
}

void Output::Spill() {
  if (failed_) {
    buffer_.clear();
    return;
  }
  if (!buffer_.empty() && fwrite(buffer_.data(), 1, buffer_.size(), stream_) != buffer_.size()) {
    // Set before EndWrite(), so that the destructor, should it run while the command ends, does
    // not write the same text again.
    failed_ = true;
    EndWrite(stream_, Where());
  }
  buffer_.clear();
}

void Output::Flush() {
  Spill();
  // ferror also catches an error the stream recorded on an earlier write.
  if (fflush(stream_) != 0 || ferror(stream_)) {
    failed_ = true;
    EndWrite(stream_, Where());
  }
}

const char* Output::Where() const {
  return stream_ == stderr ? "standard error" : "standard output";
}

void EndWrite(FILE* stream, const std::string& where) {
  // Read first, before any other call can change it.
  const int error = errno;
  const bool gone = platform::ReaderHasGone(stream, error);
  // The reader has gone (head, a closed pager): end quietly, as the standard tools do.
  if (gone) EndCommand(kExitBrokenPipe, "");
  EndCommand(kExitError,
             "cannot write to " + where + (error != 0 ? ": " + std::string(strerror(error)) : ""));
}

std::string EscapeTabField(std::string_view text) {
  std::string out;
  AppendEscaped(text, &out);
  return out;
}
