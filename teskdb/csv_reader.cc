/*
 * Splits a byte stream into CSV rows with one byte of lookahead. Next parses through Peek, which
 * refills the buffer, and Get, which consumes a byte and enforces the length limits. An error
 * recorded by Fail makes both give EOF from then on, so the parsing loops end by themselves and
 * Next tells an error from the end of the file by error_.
 */
#include "teskdb/csv_reader.h"

#include "teskdb/command_end.h"

namespace {

constexpr size_t kReadPiece = 1 << 16;

}  // namespace

CsvReader::CsvReader(FILE* file) : file_(file), buffer_(kReadPiece) {}

void CsvReader::Fail(const std::string& text) {
  // The first error stays: when a limit is hit inside quotes, the unclosed quote reported after it
  // does not replace the message.
  if (error_.empty()) error_ = text;
  stopped_ = true;
}

int CsvReader::Peek() {
  if (stopped_) return EOF;
  if (next_ == fill_) {
    StopIfInterrupted();
    fill_ = fread(buffer_.data(), 1, buffer_.size(), file_);
    next_ = 0;
    if (fill_ == 0) {
      if (ferror(file_)) Fail("cannot be read");
      return EOF;
    }
  }
  // Unsigned, so that a 0xFF byte is not taken for EOF.
  return static_cast<unsigned char>(buffer_[next_]);
}

int CsvReader::Get() {
  int c = Peek();
  if (c == EOF) return c;
  ++next_;
  if (c == '\n') {
    lineBytes_ = 0;
  } else if (++lineBytes_ > kLongestLine) {
    Fail("line " + std::to_string(line_) + ": a line longer than 1 MiB (1048576 bytes)");
    return EOF;
  }
  // A quoted value may hold line ends, so a row of short lines is bounded too.
  // (Its own line end, CRLF, does not count.)
  if (++rowBytes_ > kLongestLine + 2) {
    Fail("line " + std::to_string(rowLine_) + ": a row longer than 1 MiB (1048576 bytes)");
    return EOF;
  }
  return c;
}

bool CsvReader::Next(std::vector<std::string>* values, int64_t* line) {
  values->clear();
  if (!error_.empty()) return false;
  if (!started_) {
    started_ = true;
    // The UTF-8 byte-order mark some editors write first.
    if (Peek() == 0xEF) {
      Get();
      if (Get() != 0xBB || Get() != 0xBF) {
        Fail("line 1: not valid UTF-8");
        return false;
      }
    }
  }
  // Empty lines stand between rows.
  for (;; rowBytes_ = 0) {
    int c = Peek();
    if (c == '\r') {
      Get();
      if (Peek() == '\n') Get();
      ++line_;
    } else if (c == '\n') {
      Get();
      ++line_;
    } else {
      break;
    }
  }
  if (Peek() == EOF) return false;
  *line = line_;
  rowLine_ = line_;
  // Also drops a byte-order mark's three bytes from the row's count.
  rowBytes_ = 0;
  std::string value;
  for (;;) {
    int c = Get();
    if (c == '"' && value.empty()) {
      // A quoted value, up to the quote that is not doubled.
      for (;;) {
        c = Get();
        if (c == EOF) {
          Fail("line " + std::to_string(*line) + ": a quoted value is not closed");
          return false;
        }
        // Of a doubled quote one is consumed here and one appended: "a""b" gives a"b.
        if (c == '"') {
          if (Peek() != '"') break;
          Get();
        }
        if (c == '\n') ++line_;
        value += static_cast<char>(c);
      }
      c = Get();
      if (c != ',' && c != '\n' && c != '\r' && c != EOF) {
        Fail("line " + std::to_string(line_) + ": a character follows a closing quote");
        return false;
      }
    }
    if (c == ',') {
      values->push_back(std::move(value));
      value.clear();
      continue;
    }
    if (c == '\r' || c == '\n' || c == EOF) {
      if (c == '\r' && Peek() == '\n') Get();
      if (c != EOF) ++line_;
      values->push_back(std::move(value));
      // A last row without a line end still counts, unless an error caused the EOF. If only the
      // peek after a CR failed, this row is returned and the next call gives false.
      return error_.empty() || c != EOF;
    }
    if (c == '"') {
      Fail("line " + std::to_string(line_) + ": a quote inside a value that is not quoted");
      return false;
    }
    value += static_cast<char>(c);
  }
}
