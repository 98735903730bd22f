/*
 * Turns the record options into column bytes once, then judges records by comparing those bytes
 * with the stored ones, without decoding a record. The constructor does all the reading of options
 * and ends the command on a bad one. It also merges the lower key bounds into one lowest key,
 * where a search in key order can begin; from there Matches decides on each record and PastEnd
 * tells when an ordered read may stop.
 */
#include "teskdb/record_filter.h"

#include <algorithm>
#include <cstring>

#include "teskdb/command_end.h"
#include "teskdb/field_value.h"
#include "teskdb/shown_text.h"

using namespace teskar;

namespace {

// Both calls compare bytes as unsigned values, so a key that is not text sorts by its stored
// bytes, which need not be its numeric order. The width bounds the text comparison too, so a text
// that fills its column needs no zero byte.
int CompareAsKey(const Column& key, const uint8_t* a, const uint8_t* b) {
  const size_t width = static_cast<size_t>(key.width);
  if (key.kind == ValueKind::kText) {
    return strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), width);
  }
  return memcmp(a, b, width);
}

std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (;;) {
    const size_t comma = text.find(',', begin);
    // Without a further comma, npos - begin still exceeds what is left, so substr takes the rest.
    // "A,,B" gives "A", "" and "B"; an empty part then fails as an unknown column.
    parts.push_back(text.substr(begin, comma - begin));
    if (comma == std::string::npos) return parts;
    begin = comma + 1;
  }
}

const Column* ColumnNamed(const ColumnSet& set, const std::string& name) {
  for (const Column& column : set.columns) {
    if (column.name == name) return &column;
  }
  return nullptr;
}

// The bytes of `column` when it holds `text`, read as the column's kind; `option`
// names the option in a message ("--key KSEA").
std::vector<uint8_t> ValueBytes(const Column& column, int32_t recordSize, const std::string& option,
                                const std::string& text) {
  // The field is encoded into a whole zeroed record because the column's offset counts from the
  // record's start; only the column's own bytes are returned.
  std::vector<uint8_t> record(static_cast<size_t>(recordSize), 0);
  InputValue value;
  value.text = text;
  std::string error;
  if (!EncodeField(column, value, record.data(), &error)) {
    EndCommand(kExitError, option + ": " + error);
  }
  return std::vector<uint8_t>(record.begin() + column.offset,
                              record.begin() + column.offset + column.width);
}

}  // namespace

// The filter keeps a reference to `set`, and key_ points into its columns, so the set must outlive
// the filter and stay unchanged.
RecordFilter::RecordFilter(const RecordChoice& choice, const ColumnSet& set, int32_t recordSize)
    : set_(set), recordSize_(recordSize), limit_(choice.limit) {
  if (choice.columns.empty()) {
    columns_ = set.columns;
  } else {
    for (const std::string& name : SplitAtCommas(choice.columns)) {
      const Column* column = ColumnNamed(set, name);
      if (column == nullptr) {
        EndCommand(kExitError, "--columns: the table has no column " + ShownText(name));
      }
      for (const Column& chosen : columns_) {
        if (chosen.name == name) {
          EndCommand(kExitError, "--columns: the column " + ShownText(name) + " is named twice");
        }
      }
      columns_.push_back(*column);
    }
  }
  for (const std::string& condition : choice.where) {
    // Only the first equals sign divides: "TAG=A=B" asks for the value "A=B".
    const size_t equals = condition.find('=');
    if (equals == std::string::npos) {
      EndCommand(kExitError, "--where " + ShownText(condition) + ": give TAG=VALUE");
    }
    const std::string name = condition.substr(0, equals);
    const Column* column = ColumnNamed(set, name);
    if (column == nullptr) {
      EndCommand(kExitError, "--where: the table has no column " + ShownText(name));
    }
    where_.push_back({*column, ValueBytes(*column, recordSize, "--where " + ShownText(condition),
                                          condition.substr(equals + 1))});
  }
  hasKey_ = choice.hasKey;
  hasPrefix_ = choice.hasPrefix;
  hasFrom_ = choice.hasFrom;
  hasTo_ = choice.hasTo;
  // Without a key condition key_ stays null and low_ empty, which the other methods take as no
  // bounds. A table without a key column can thus still be filtered with --where.
  if (!hasKey_ && !hasPrefix_ && !hasFrom_ && !hasTo_) return;
  if (set.keyColumn < 0) EndCommand(kExitError, "the table's key field lies outside its records");
  // Must come before the KeyBytes calls, which read the column through key_.
  key_ = &set.columns[static_cast<size_t>(set.keyColumn)];
  if (hasKey_) keyBytes_ = KeyBytes("--key", choice.key);
  if (hasFrom_) from_ = KeyBytes("--from", choice.from);
  if (hasTo_) to_ = KeyBytes("--to", choice.to);
  if (hasPrefix_) {
    if (key_->kind != ValueKind::kText) {
      EndCommand(kExitError, "--key-prefix: the key column " + key_->name + " holds no text");
    }
    std::vector<uint8_t> bytes = KeyBytes("--key-prefix", choice.prefix);
    // The prefix ends at the first zero byte, so that the unused rest of the column is not
    // compared: "KS" followed by two zero bytes becomes 2 bytes. A prefix that fills the column
    // keeps its full width.
    const size_t length = strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    prefix_.assign(bytes.begin(), bytes.begin() + static_cast<long>(length));
  }
  // The lowest key any matching record can have: the greatest of the lower bounds.
  std::vector<std::vector<uint8_t>> lows;
  if (hasKey_) lows.push_back(keyBytes_);
  if (hasFrom_) lows.push_back(from_);
  if (hasPrefix_) {
    std::vector<uint8_t> low(static_cast<size_t>(key_->width), 0);
    std::copy(prefix_.begin(), prefix_.end(), low.begin());
    lows.push_back(low);
  }
  // With --to alone there is no lower bound. Zero bytes sort first in both kinds of comparison,
  // and they keep low_ filled, so that HasKeyBounds still reports the end.
  if (lows.empty()) lows.push_back(std::vector<uint8_t>(static_cast<size_t>(key_->width), 0));
  low_ = lows[0];
  // With --from KB and --key-prefix KS, the second bound is greater and becomes low_.
  for (const auto& low : lows) {
    if (CompareAsKey(*key_, low.data(), low_.data()) > 0) low_ = low;
  }
}

std::vector<uint8_t> RecordFilter::KeyBytes(const std::string& option,
                                            const std::string& text) const {
  return ValueBytes(*key_, recordSize_, option + " " + ShownText(text), text);
}

bool RecordFilter::Equal(const Column& column, const uint8_t* record,
                         const std::vector<uint8_t>& bytes) const {
  return CompareAsKey(column, record + column.offset, bytes.data()) == 0;
}

int RecordFilter::CompareKey(const uint8_t* record, const uint8_t* key) const {
  return CompareAsKey(*key_, record + key_->offset, key);
}

bool RecordFilter::Matches(const uint8_t* record) const {
  if (key_ != nullptr) {
    const uint8_t* key = record + key_->offset;
    if (hasKey_ && CompareAsKey(*key_, key, keyBytes_.data()) != 0) return false;
    if (hasFrom_ && CompareAsKey(*key_, key, from_.data()) < 0) return false;
    if (hasTo_ && CompareAsKey(*key_, key, to_.data()) > 0) return false;
    if (hasPrefix_) {
      // The length test keeps bytes behind a short key's zero byte from completing a match.
      const size_t length = strnlen(reinterpret_cast<const char*>(key), key_->width);
      if (length < prefix_.size() || memcmp(key, prefix_.data(), prefix_.size()) != 0) return false;
    }
  }
  for (const Condition& condition : where_) {
    if (!Equal(condition.column, record, condition.bytes)) return false;
  }
  return true;
}

bool RecordFilter::PastEnd(const uint8_t* record) const {
  if (key_ == nullptr) return false;
  const uint8_t* key = record + key_->offset;
  // --from plays no part here: a key below it comes before the range, not after it.
  if (hasKey_ && CompareAsKey(*key_, key, keyBytes_.data()) > 0) return true;
  if (hasTo_ && CompareAsKey(*key_, key, to_.data()) > 0) return true;
  if (hasPrefix_) {
    const size_t length = strnlen(reinterpret_cast<const char*>(key), key_->width);
    // Only the bytes both have are compared. For the prefix "KS", the key "K" is equal over 1 byte
    // and so not past the end, as "KSEA" may still follow; "KT" is past it.
    const size_t n = std::min(length, prefix_.size());
    const int order = memcmp(key, prefix_.data(), n);
    // Beyond the prefix's group: the key's first bytes sort after the prefix.
    if (order > 0) return true;
  }
  return false;
}
