// Result rows to row objects; see sqlresultconversion.h.
#include "store/db/sqlresultconversion.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "common/textscan.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/values/datetimevalues.h"
#include "store/values/storedintegers.h"
#include "store/values/typecodes.h"

namespace {

// A delivered value, read from its stored form into what it means.
struct Delivered {
  // The kind picks which fields hold the value; a value that ReadDelivered does not read as a
  // number, boolean or date stays kBytes, and every conversion falls back to its text.
  enum class Kind { kInteger, kFloating, kBoolean, kDateTime, kBytes } kind = Kind::kBytes;
  bool negative = false;     // kInteger: sign and magnitude
  uint64_t magnitude = 0;
  uint64_t bits = 0;         // kInteger: the stored bits, for unsigned values delivered as signed
  double number = 0;         // kFloating
  unsigned char truth = 0;   // kBoolean
  VelDateTime dateTime{};    // kDateTime
  std::string_view bytes;    // kBytes, and the raw bytes of every kind
};

bool IsFloating(uint8_t code) {
  return code == VEL_SQL_FLOAT || code == VEL_SQL_DOUBLE || code == VEL_SQL_REAL;
}

// Sets bytes before anything else, so every kind keeps its raw bytes. It returns false only when a
// fixed-width type arrives with fewer bytes than its width. Texts, DECIMAL, NUMERIC, BLOB and any
// other code become kBytes, and for them it always returns true.
bool ReadDelivered(uint8_t code, const void* data, uint32_t length, Delivered* value) {
  value->bytes = std::string_view(static_cast<const char*>(data), length);
  if (IsIntegerType(code)) {
    const int width = IntegerTypeWidth(code);
    if (length < static_cast<uint32_t>(width)) return false;
    // Reads only the type's width, so extra bytes in a longer delivered value are ignored.
    uint64_t raw = LoadStoredUnsigned(data, width);
    value->kind = Delivered::Kind::kInteger;
    value->bits = raw;
    // Only signed types pass through SignExtendStored; unsigned values keep raw as loaded.
    if (IsSignedIntegerType(code)) raw = static_cast<uint64_t>(SignExtendStored(raw, width));
    value->negative = IsSignedIntegerType(code) && (raw >> 63) != 0;
    // With the top bit set, 0 - raw is the magnitude. For a signed value widened to the 64-bit
    // pattern of -2, negative is true and magnitude is 2. For INT64_MIN the magnitude is 2^63,
    // which still fits in the unsigned field.
    value->magnitude = value->negative ? uint64_t{0} - raw : raw;
    return true;
  }
  if (IsFloating(code)) {
    value->kind = Delivered::Kind::kFloating;
    if (code == VEL_SQL_DOUBLE) {
      if (length < sizeof(double)) return false;
      memcpy(&value->number, data, sizeof(double));
    } else {
      if (length < sizeof(float)) return false;
      float single = 0;
      memcpy(&single, data, sizeof(float));
      value->number = single;
    }
    return true;
  }
  if (code == VEL_SQL_BOOLEAN) {
    if (length < 1) return false;
    value->kind = Delivered::Kind::kBoolean;
    value->truth = *static_cast<const unsigned char*>(data);
    return true;
  }
  if (code == VEL_SQL_DATE || code == VEL_SQL_TIME || code == VEL_SQL_DATETIME) {
    if (length < static_cast<uint32_t>(VEL_DATETIME_WIDTH)) return false;
    value->kind = Delivered::Kind::kDateTime;
    memcpy(&value->dateTime, data, sizeof(VelDateTime));
    return true;
  }
  value->kind = Delivered::Kind::kBytes;
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal or exponent text as a double (from_chars: no locale, exponents read).
bool ParseFloatingText(std::string_view text, double* number) {
  // Blanks are trimmed and one leading '+' is dropped, because from_chars refuses a plus sign. The
  // whole rest must be consumed: "1.5x" and an empty text both fail.
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* last = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), last, *number);
  return read.ec == std::errc() && read.ptr == last;
}

// An integer text: a sign and digits, optionally followed by a point and zeros (NUMERIC columns
// print "5.0000"), or any number text whose value is a whole number below 2^63 in magnitude.
bool ParseIntegerText(std::string_view text, bool* negative, uint64_t* magnitude) {
  text = TrimBlanks(text);
  // ReadDecimal reads a C string and the check below looks for its terminating zero; the view is
  // not terminated, so a copy is made.
  const std::string whole(text);
  DecimalReading reading;
  // This path accepts up to UINT64_MAX, so an unsigned 64-bit text is read exactly. "5.0000" gives
  // 5 and "-0" gives a non-negative 0. "5.5" and "1e3" go to the floating path below.
  if (ReadDecimal(whole.c_str(), DecimalOverflow::kRefuse, UINT64_MAX, &reading)) {
    const char* rest = reading.end;
    if (*rest == '.') {
      ++rest;
      while (*rest == '0') ++rest;
    }
    if (*rest == '\0') {
      *negative = reading.negative && reading.magnitude != 0;
      *magnitude = reading.magnitude;
      return true;
    }
  }
  double number = 0;
  if (!ParseFloatingText(text, &number) || !std::isfinite(number) ||
      number != std::trunc(number) || std::fabs(number) >= 9223372036854775808.0) {
    return false;
  }
  *negative = number < 0;
  *magnitude = static_cast<uint64_t>(std::fabs(number));
  return true;
}

bool ParseBooleanText(std::string_view text, unsigned char* truth) {
  static const char* const kTrue[] = {"1", "t", "true"};
  static const char* const kFalse[] = {"0", "f", "false"};
  // Leading and trailing blanks are trimmed and case is ignored, so " TRUE " is true; any other
  // word, such as "yes", is refused.
  const std::string word(TrimBlanks(text));
  for (const char* known : kTrue) {
    if (StringCompareNoCase(word.c_str(), known) == 0) return *truth = 1, true;
  }
  for (const char* known : kFalse) {
    if (StringCompareNoCase(word.c_str(), known) == 0) return *truth = 0, true;
  }
  return false;
}

// A new stored value: length bytes and a zero byte.
void* NewStored(const void* bytes, size_t length) {
  // The extra zero byte lets text values be read as C strings. A length of 0 still gets a one-byte
  // block, so a null result only ever means no memory.
  void* block = calloc(length + 1, 1);
  if (block == nullptr) {
    LogError("Unable to allocate memory\n");
    return nullptr;
  }
  if (length > 0) memcpy(block, bytes, length);
  return block;
}

// The outcome of one conversion: a stored value, or a refusal (value none, refused set), or no
// memory (value none).
struct Stored {
  void* value = nullptr;
  int32_t length = 0;
  // A null value with refused false means no memory, and the caller returns no row. A refusal
  // instead means the value does not fit the column.
  bool refused = false;
};

Stored Refused() {
  Stored result;
  result.refused = true;
  return result;
}

Stored MakeStored(const void* bytes, size_t length) {
  Stored result;
  // A longer value is refused rather than cut, because the row keeps its lengths as int32.
  if (length > INT32_MAX) return Refused();
  result.value = NewStored(bytes, length);
  result.length = static_cast<int32_t>(length);
  return result;
}

bool IntegerOf(const Delivered& value, uint8_t target, uint8_t delivered, bool* negative,
               uint64_t* magnitude) {
  switch (value.kind) {
    case Delivered::Kind::kInteger:
      // An unsigned 64-bit column that the driver reports as signed arrives with its bits kept.
      if (target == VEL_SQL_UNSIGNED_LONG_INT && delivered == VEL_SQL_BIGINT) {
        *negative = false;
        *magnitude = value.bits;
        return true;
      }
      *negative = value.negative;
      *magnitude = value.magnitude;
      return true;
    case Delivered::Kind::kBoolean:
      *negative = false;
      *magnitude = value.truth != 0 ? 1 : 0;
      return true;
    case Delivered::Kind::kFloating:
      // A floating value becomes an integer only when it is whole and below 2^63 in magnitude: 3.0
      // gives 3, while 3.5, NaN and infinity are refused.
      if (!std::isfinite(value.number) || value.number != std::trunc(value.number) ||
          std::fabs(value.number) >= 9223372036854775808.0) {
        return false;
      }
      *negative = value.number < 0;
      *magnitude = static_cast<uint64_t>(std::fabs(value.number));
      return true;
    case Delivered::Kind::kBytes:
      // Texts, decimals, blobs and unsupported bytes are read as integer text; dates, which have
      // no integer form, fall to the default.
      return ParseIntegerText(value.bytes, negative, magnitude);
    default:
      return false;
  }
}

Stored ToInteger(const Delivered& value, uint8_t target, uint8_t delivered) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!IntegerOf(value, target, delivered, &negative, &magnitude)) return Refused();
  const int width = IntegerTypeWidth(target);
  // span is the largest unsigned value of the width: 65535 for width 2. Width 8 is set apart
  // because shifting by 64 bits is undefined.
  const uint64_t span = width == 8 ? UINT64_MAX : (uint64_t{1} << (8 * width)) - 1;
  if (IsSignedIntegerType(target)) {
    // For width 2, positiveLimit is 32767, and a negative value may reach 32768. Unsigned targets
    // accept -0 but refuse -1, and refuse 65536 at width 2.
    const uint64_t positiveLimit = span / 2;
    if (magnitude > (negative ? positiveLimit + 1 : positiveLimit)) return Refused();
  } else if ((negative && magnitude != 0) || magnitude > span) {
    return Refused();
  }
  // Two's complement of the value: -5 becomes 0 - 5, and StoreInteger writes width bytes of it.
  const uint64_t bits = negative ? uint64_t{0} - magnitude : magnitude;
  unsigned char bytes[8];
  StoreInteger(bits, width, bytes);
  return MakeStored(bytes, static_cast<size_t>(width));
}

// Integers above 2^53 round to the nearest double. Booleans and dates have no number here, so they
// are refused.
bool NumberOf(const Delivered& value, double* number) {
  switch (value.kind) {
    case Delivered::Kind::kInteger:
      *number = value.negative ? -static_cast<double>(value.magnitude)
                               : static_cast<double>(value.magnitude);
      return true;
    case Delivered::Kind::kFloating:
      *number = value.number;
      return true;
    case Delivered::Kind::kBytes:
      return ParseFloatingText(value.bytes, number);
    default:
      return false;
  }
}

Stored ToFloating(const Delivered& value, uint8_t target) {
  double number = 0;
  if (!NumberOf(value, &number)) return Refused();
  if (target == VEL_SQL_DOUBLE) return MakeStored(&number, sizeof(number));
  // FLOAT and REAL targets are narrowed to a 4-byte float, which may round the number.
  const float single = static_cast<float>(number);
  return MakeStored(&single, sizeof(single));
}

// The text of a delivered number or date, for the text kinds.
bool TextOf(const Delivered& value, std::string* text) {
  // 64 bytes hold any signed 64-bit integer and the shortest text that std::to_chars writes to
  // read a double back.
  char buffer[64];
  switch (value.kind) {
    case Delivered::Kind::kBytes:
      text->assign(value.bytes);
      return true;
    case Delivered::Kind::kInteger:
      snprintf(buffer, sizeof(buffer), "%s%llu", value.negative ? "-" : "",
               static_cast<unsigned long long>(value.magnitude));
      text->assign(buffer);
      return true;
    case Delivered::Kind::kFloating: {
      const std::to_chars_result written =
          std::to_chars(buffer, buffer + sizeof(buffer), value.number);
      if (written.ec != std::errc()) return false;
      text->assign(buffer, written.ptr);
      return true;
    }
    case Delivered::Kind::kBoolean:
      text->assign(value.truth != 0 ? "1" : "0");
      return true;
    case Delivered::Kind::kDateTime: {
      // The string from VelDateTimeToString is released with free on every path. A null result
      // refuses the value.
      std::unique_ptr<char, decltype(&free)> written(VelDateTimeToString(&value.dateTime), free);
      if (written == nullptr) return false;
      text->assign(written.get());
      return true;
    }
  }
  return false;
}

Stored ToText(const Delivered& value) {
  if (value.kind == Delivered::Kind::kBytes)
    return MakeStored(value.bytes.data(), value.bytes.size());
  std::string text;
  if (!TextOf(value, &text)) return Refused();
  return MakeStored(text.data(), text.size());
}

// A date or time record shaped as the column type keeps it: a DATE its date part, a TIME its time
// part, a DATETIME both (a missing time is midnight).
bool ShapeDateTime(const VelDateTime& source, uint8_t target, VelDateTime* shaped) {
  *shaped = VelDateTime{};
  // hasTime and hasDate must be exactly 1. Every target other than TIME is treated as holding a
  // date: a DATE keeps only the date of a full date and time, and a TIME cannot be shaped into a
  // DATE.
  if (target == VEL_SQL_TIME) {
    if (source.hasTime != 1) return false;
    shaped->time = source.time;
    shaped->hasTime = 1;
    return true;
  }
  if (source.hasDate != 1) return false;
  shaped->date = source.date;
  shaped->hasDate = 1;
  if (target == VEL_SQL_DATETIME) {
    if (source.hasTime == 1) shaped->time = source.time;
    // The record was zeroed above, so a DATETIME made from a date alone gets a time of zero, which
    // is midnight.
    shaped->hasTime = 1;
  }
  return true;
}

Stored ToDateTime(const Delivered& value, uint8_t target) {
  VelDateTime source{};
  if (value.kind == Delivered::Kind::kDateTime) {
    source = value.dateTime;
  } else if (value.kind == Delivered::Kind::kBytes) {
    const std::string text(TrimBlanks(value.bytes));
    // Text is read by the pattern of the target type after blanks are trimmed; a text that does
    // not match refuses the value.
    if (!ReadVelDateTimeOfType(text.c_str(), target, &source)) return Refused();
  } else {
    return Refused();
  }
  VelDateTime shaped;
  if (!ShapeDateTime(source, target, &shaped)) return Refused();
  return MakeStored(&shaped, sizeof(shaped));
}

Stored ToBoolean(const Delivered& value) {
  unsigned char truth = 0;
  switch (value.kind) {
    case Delivered::Kind::kBoolean:
      // Only 0 and 1 are kept; a boolean byte of 2 is refused rather than read as true. Integers
      // follow the same rule, so 2 and -1 are refused.
      if (value.truth > 1) return Refused();
      truth = value.truth;
      break;
    case Delivered::Kind::kInteger:
      if (value.negative || value.magnitude > 1) return Refused();
      truth = static_cast<unsigned char>(value.magnitude);
      break;
    case Delivered::Kind::kBytes:
      if (!ParseBooleanText(value.bytes, &truth)) return Refused();
      break;
    default:
      return Refused();
  }
  return MakeStored(&truth, 1);
}

Stored ToDecimalText(const Delivered& value) {
  if (value.kind == Delivered::Kind::kBytes) {
    // Delivered text is trimmed but not checked here. Integers and floating values are printed by
    // TextOf, so 2.5 becomes "2.5". Booleans and dates are refused.
    const std::string_view text = TrimBlanks(value.bytes);
    return MakeStored(text.data(), text.size());
  }
  if (value.kind != Delivered::Kind::kInteger && value.kind != Delivered::Kind::kFloating) {
    return Refused();
  }
  return ToText(value);
}

Stored ConvertValue(const Delivered& value, uint8_t target, uint8_t delivered) {
  // Integer and floating targets are matched by their predicates before the switch, so their codes
  // never reach it.
  if (IsIntegerType(target)) return ToInteger(value, target, delivered);
  if (IsFloating(target)) return ToFloating(value, target);
  switch (target) {
    case VEL_SQL_DECIMAL:
    case VEL_SQL_NUMERIC:
      return ToDecimalText(value);
    case VEL_SQL_CHAR:
    case VEL_SQL_VARCHAR:
    case VEL_SQL_CLOB:
    case VEL_SQL_TEXT:
      return ToText(value);
    case VEL_SQL_DATE:
    case VEL_SQL_TIME:
    case VEL_SQL_DATETIME:
      return ToDateTime(value, target);
    case VEL_SQL_BOOLEAN:
      return ToBoolean(value);
    case VEL_SQL_BLOB:
      if (value.kind != Delivered::Kind::kBytes) return Refused();
      return MakeStored(value.bytes.data(), value.bytes.size());
    case VEL_SQL_NOT_SUPPORTED_TYPE:
      // Unsupported columns keep the raw delivered bytes of any kind; an unknown target code is
      // refused.
      return MakeStored(value.bytes.data(), value.bytes.size());
    default:
      return Refused();
  }
}

bool IsTextType(uint8_t code) {
  return code == VEL_SQL_CHAR || code == VEL_SQL_VARCHAR || code == VEL_SQL_CLOB ||
         code == VEL_SQL_TEXT;
}

// Takes the delivered block itself as the stored value where it already is exactly what
// ConvertValue would make of it (the same type, and for numbers the same width); a date or time
// is shaped in its block first. The value is then left as an SQL NULL. False, nothing taken,
// where a conversion is needed.
bool TakeStoredValue(ResultValue* value, uint8_t delivered, uint8_t target, Stored* stored) {
  // Only a value delivered as the column's own type can be taken, and its length must fit the
  // int32 stored length.
  if (delivered != target || value->length > static_cast<uint32_t>(INT32_MAX)) return false;
  bool same = false;
  if (IsIntegerType(target)) {
    same = value->length == static_cast<uint32_t>(IntegerTypeWidth(target));
  } else if (target == VEL_SQL_DOUBLE) {
    // FLOAT, REAL, DECIMAL, NUMERIC and BOOLEAN are never taken; they go through ConvertValue,
    // which writes a fresh block.
    same = value->length == sizeof(double);
  } else if (IsTextType(target) || target == VEL_SQL_BLOB ||
             target == VEL_SQL_NOT_SUPPORTED_TYPE) {
    same = true;
  } else if (target == VEL_SQL_DATE || target == VEL_SQL_TIME || target == VEL_SQL_DATETIME) {
    if (value->length != static_cast<uint32_t>(VEL_DATETIME_WIDTH)) return false;
    VelDateTime source;
    VelDateTime shaped;
    memcpy(&source, value->data, sizeof(source));
    if (!ShapeDateTime(source, target, &shaped)) return false;  // refused by ConvertValue
    // The shaped record is written back into the delivered block, so the taken block holds what
    // ToDateTime would have made.
    memcpy(value->data, &shaped, sizeof(shaped));
    same = true;
  }
  if (!same) return false;
  stored->value = value->data;
  stored->length = static_cast<int32_t>(value->length);
  stored->refused = false;
  // Clearing the data leaves the result value reading as SQL NULL, so the block has one owner: the
  // row.
  value->data = nullptr;
  value->length = 0;
  return true;
}

// The position of the definition's column of that name, or -1.
int32_t ColumnPosition(const TableDefn* table, const char* name) {
  // Names match without regard to case, and the first column of that name wins.
  if (name == nullptr) return -1;
  int32_t position = 0;
  for (const VectorNode* node = table->columns->first; node != nullptr;
       node = node->next, ++position) {
    if (StringCompareNoCase(static_cast<const ColumnDefn*>(node->element)->name, name) == 0) {
      return position;
    }
  }
  return -1;
}

const ColumnDefn* ColumnAt(const TableDefn* table, int32_t position) {
  const VectorNode* node = table->columns->first;
  // Walks position nodes from the first. A position past the end gives null.
  for (int32_t i = 0; i < position && node != nullptr; ++i) node = node->next;
  return node != nullptr ? static_cast<const ColumnDefn*>(node->element) : nullptr;
}

// The two arrays of a row in the making; released unless handed over.
struct RowArrays {
  int32_t count = 0;
  void** values = nullptr;
  int32_t* lengths = nullptr;
  // On any early return, the destructor frees each value converted so far and both arrays. This
  // includes blocks taken from the result, whose data was cleared there.
  ~RowArrays() {
    if (values != nullptr) {
      for (int32_t i = 0; i < count; ++i) free(values[i]);
    }
    free(values);
    free(lengths);
  }
};

}  // namespace

bool ResultRowConversion::Prepare(const DBResultSet* resultSet, const char* tableName) {
  // State is reset first, so a failed Prepare leaves table_ null and Convert then returns no row.
  table_ = nullptr;
  targets_.clear();
  positions_.clear();
  deliveredTypes_.clear();
  if (resultSet == nullptr || tableName == nullptr) return false;
  const TableDefn* table = GetTableDefnByName(tableName);
  if (table == nullptr || table->columns == nullptr || table->columns->count <= 0) return false;
  const size_t resultColumns =
      resultSet->columnCount > 0 ? static_cast<size_t>(resultSet->columnCount) : 0;
  targets_.assign(resultColumns, nullptr);
  positions_.assign(resultColumns, -1);
  deliveredTypes_.assign(resultColumns, 0);
  std::vector<bool> taken(static_cast<size_t>(table->columns->count), false);
  for (size_t i = 0; i < resultColumns; ++i) {
    const ResultColumn& resultColumn = resultSet->columns[i];
    deliveredTypes_[i] =
        resultColumn.deliveredType != 0 ? resultColumn.deliveredType : resultColumn.type;
    const int32_t position = ColumnPosition(table, resultColumn.name);
    // A second result column of the same name (a join) does not overwrite the first.
    if (position < 0 || taken[static_cast<size_t>(position)]) continue;
    taken[static_cast<size_t>(position)] = true;
    // A result column with no matching table column keeps a null target and is skipped when rows
    // are converted.
    targets_[i] = ColumnAt(table, position);
    positions_[i] = position;
  }
  table_ = table;
  // Rows are sized by the table, not the result; table columns that no result column fills stay
  // absent.
  columnCount_ = table->columns->count;
  return true;
}

RowObject* ResultRowConversion::ConvertCurrentRow(const DBResultSet* resultSet) const {
  return Convert(resultSet, false);
}

RowObject* ResultRowConversion::TakeCurrentRow(DBResultSet* resultSet) const {
  return Convert(resultSet, true);
}

RowObject* ResultRowConversion::Convert(const DBResultSet* resultSet, bool takeValues) const {
  // Without a successful Prepare, or with no current row, there is no row.
  if (table_ == nullptr || resultSet == nullptr || resultSet->cursor == nullptr) return nullptr;
  RowArrays arrays;
  arrays.count = columnCount_;
  // calloc starts every column as absent: a null value and a length of 0.
  arrays.values = static_cast<void**>(calloc(static_cast<size_t>(arrays.count), sizeof(void*)));
  arrays.lengths =
      static_cast<int32_t*>(calloc(static_cast<size_t>(arrays.count), sizeof(int32_t)));
  if (arrays.values == nullptr || arrays.lengths == nullptr) {
    LogError("Unable to allocate memory\n");
    return nullptr;
  }
  // Taking values changes only the row under the cursor, which the caller handed over for that.
  ResultValue* value = resultSet->cursor->values;
  const size_t resultColumns = targets_.size();
  // The value list is walked in step with the result columns and stops at the shorter of the two.
  for (size_t i = 0; i < resultColumns && value != nullptr; ++i, value = value->next) {
    const ColumnDefn* column = targets_[i];
    if (column == nullptr) continue;
    if (value->data == nullptr) continue;  // SQL NULL: absent
    const uint8_t delivered = deliveredTypes_[i];
    Delivered read;
    Stored stored;
    // Values are taken only through TakeCurrentRow; ConvertCurrentRow always copies, leaving the
    // result untouched.
    if (takeValues && TakeStoredValue(value, delivered, column->dataType, &stored)) {
      // the delivered block is the stored value
    } else if (!ReadDelivered(delivered, value->data, value->length, &read)) {
      stored = Refused();
    } else {
      stored = ConvertValue(read, column->dataType, delivered);
    }
    if (stored.refused) {
      LogError("Column %s of table %s cannot hold the value the database delivered as type %u "
               "(column type %u); the row is not read\n",
               column->name, table_->name, static_cast<unsigned>(delivered),
               static_cast<unsigned>(column->dataType));
      // One value that does not fit drops the whole row, and RowArrays frees the values converted
      // before it.
      return nullptr;
    }
    // No memory: NewStored has already logged it, so no row is returned without a second message.
    if (stored.value == nullptr) return nullptr;
    arrays.values[positions_[i]] = stored.value;
    arrays.lengths[positions_[i]] = stored.length;
  }
  RowObject* row = CreateNewRowObject(arrays.values, arrays.lengths);
  if (row == nullptr) {
    LogError("Unable to allocate memory\n");
    return nullptr;
  }
  // Cleared only after the row exists, so RowArrays no longer frees what the row now holds.
  arrays.values = nullptr;
  arrays.lengths = nullptr;
  row->flags = ROW_IN_DATABASE;
  return row;
}

// Prepares the mapping anew on each call; for many rows, one Prepare followed by ConvertCurrentRow
// per row avoids repeating the lookup.
RowObject* ConvertResultRowToRowObject(DBResultSet* resultSet, const char* tableName) {
  if (resultSet == nullptr || resultSet->cursor == nullptr || tableName == nullptr) return nullptr;
  ResultRowConversion conversion;
  if (!conversion.Prepare(resultSet, tableName)) return nullptr;
  return conversion.ConvertCurrentRow(resultSet);
}

bool ConvertResultValueToStoredForm(const void* data, uint32_t length, uint8_t deliveredType,
                                    uint8_t columnType, void** stored, int32_t* storedLength,
                                    bool* refused) {
  // The outputs are reset before anything else. A null data pointer is SQL NULL and succeeds with
  // no value. false with refused set means the column cannot hold the value. false with refused
  // clear means no memory or a null output pointer.
  if (stored == nullptr || storedLength == nullptr || refused == nullptr) return false;
  *stored = nullptr;
  *storedLength = 0;
  *refused = false;
  if (data == nullptr) return true;
  Delivered read;
  const Stored converted = ReadDelivered(deliveredType, data, length, &read)
                               ? ConvertValue(read, columnType, deliveredType)
                               : Refused();
  if (converted.refused) {
    *refused = true;
    return false;
  }
  if (converted.value == nullptr) return false;
  *stored = converted.value;
  *storedLength = converted.length;
  return true;
}
