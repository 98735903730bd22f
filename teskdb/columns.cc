#include "teskdb/columns.h"

#include <cstdio>
#include <cstring>

#include "teskdb/command_end.h"
#include "teskdb/shown_text.h"
#include "teskdb/windows1252.h"

using namespace teskar;

namespace {

// A tag that fills all four bytes has no terminating zero, so the length is capped at 4.
std::string TagText(const DbTag& tag) {
  std::string text;
  AppendUtf8FromWindows1252(reinterpret_cast<const uint8_t*>(tag.text), strnlen(tag.text, 4),
                            &text);
  return text;
}

bool IsIntegerWidth(int32_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// Text and hex take any width, so only the number kinds can be refused.
bool KindFits(ValueKind kind, int32_t width) {
  switch (kind) {
    case ValueKind::kInt:
    case ValueKind::kUint:
      return IsIntegerWidth(width);
    case ValueKind::kFloat:
      return width == 4 || width == 8;
    default:
      return true;
  }
}

bool KindByName(const std::string& name, ValueKind* kind) {
  for (ValueKind k :
       {ValueKind::kText, ValueKind::kInt, ValueKind::kUint, ValueKind::kFloat, ValueKind::kHex}) {
    if (name == KindName(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string FieldName(const DbDefinition& definition, int slot) {
  const DbField& field = definition.fields[slot];
  std::string name = TagText(field.tag);
  bool repeated = false;
  // Only earlier slots count, so the first field keeps the plain tag: AB at offsets 0 and 8 gives
  // AB and AB@8.
  for (int i = 0; i < slot; ++i) repeated = repeated || definition.fields[i].tag == field.tag;
  // A tag of no characters would leave the column without a name.
  if (repeated || name.empty()) name += "@" + std::to_string(field.offset);
  return name;
}

ValueKind DefaultKind(char type, int32_t width) {
  switch (type) {
    case 'C':
    case 'A':
      return ValueKind::kText;
    case 'F':
      return width == 4 || width == 8 ? ValueKind::kFloat : ValueKind::kHex;
    case 'I':
      return IsIntegerWidth(width) ? ValueKind::kInt : ValueKind::kHex;
    case 'B':
      return IsIntegerWidth(width) ? ValueKind::kUint : ValueKind::kHex;
    default:
      return ValueKind::kHex;
  }
}

const char* KindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::kText:
      return "text";
    case ValueKind::kInt:
      return "int";
    case ValueKind::kUint:
      return "uint";
    case ValueKind::kFloat:
      return "float";
    case ValueKind::kHex:
      return "hex";
  }
  // Reached only by a value outside the enumerators; without a default above, a compiler can warn
  // about a kind left out.
  return "hex";
}

ColumnSet MakeColumns(const DbDefinition& definition, int32_t recordSize,
                      const std::vector<std::string>& overrides) {
  ColumnSet set;
  for (int slot = 0; slot < definition.count; ++slot) {
    const DbField& field = definition.fields[slot];
    if (field.width <= 0) continue;
    Column column;
    column.name = FieldName(definition, slot);
    if (field.offset < 0 || int64_t{field.offset} + field.width > recordSize) {
      fprintf(stderr,
              "teskdb: field %s (offset %d, width %d) lies outside the %d-byte record; left out\n",
              column.name.c_str(), field.offset, field.width, recordSize);
      continue;
    }
    column.slot = slot;
    column.offset = field.offset;
    column.width = field.width;
    column.kind = DefaultKind(field.type, field.width);
    if (slot == 0) set.keyColumn = static_cast<int>(set.columns.size());
    set.columns.push_back(column);
  }
  for (const std::string& given : overrides) {
    size_t equals = given.rfind('=');
    ValueKind kind;
    if (equals == std::string::npos || !KindByName(given.substr(equals + 1), &kind)) {
      EndCommand(kExitError,
                 "--type " + ShownText(given) + ": give NAME=text, int, uint, float or hex");
    }
    const std::string name = given.substr(0, equals);
    Column* column = nullptr;
    for (Column& c : set.columns) {
      if (c.name == name) column = &c;
    }
    if (column == nullptr)
      EndCommand(kExitError,
                 "--type " + ShownText(given) + ": the table has no column " + ShownText(name));
    if (!KindFits(kind, column->width)) {
      EndCommand(kExitError, "--type " + ShownText(given) + ": " + name + " is " +
                                 std::to_string(column->width) + " bytes wide, which no " +
                                 KindName(kind) + " value is");
    }
    column->kind = kind;
  }
  return set;
}
