// The ODBC provider: connections, statements, queries into result sets, blobs, transactions and
// data source creation over the ODBC driver manager and installer.
#include "store/db/odbcdriver.h"

#include <odbcinst.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/logging/logwriter.h"
#include "common/locklist.h"
#include "common/status.h"
#include "common/stringutils.h"
#include "common/textscan.h"
#include "store/base/entrytrace.h"
#include "store/db/connectionhealth.h"
#include "store/db/odbcinternal.h"
#include "store/db/rowcountexecute.h"
#include "store/values/datetimevalues.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/values/valueconversion.h"

const DBProvider gv_odbcProvider = {
    "ODBC",
    ODBCConnect,
    ODBCExecuteUpdate,
    ODBCExecuteQuery,
    ODBCClose,
    ODBCBeginTransaction,
    ODBCCommitTransaction,
    ODBCRollbackTransaction,
    ODBCExecuteUpdateBlob,
    ODBCExecuteQueryBlob,
};

namespace {

// ODBC SQL types to column type codes. ODBC's SQL_FLOAT is double precision (psqlODBC reports
// float8 so), hence DOUBLE.
const TypeMapEntry kTypeMap[] = {
    {7, SQL_BIGINT},           {3, SQL_SMALLINT},          {5, SQL_INTEGER},
    {0, SQL_REAL},             {10, SQL_FLOAT},             {10, SQL_DOUBLE},
    {0, SQL_DECIMAL},          {0, SQL_GUID},              {14, SQL_CHAR},
    {15, SQL_VARCHAR},         {20, SQL_LONGVARCHAR},      {0, SQL_WCHAR},
    {0, SQL_WVARCHAR},         {0, SQL_WLONGVARCHAR},      {16, SQL_DATE},
    {17, SQL_TIME},            {18, SQL_TIMESTAMP},        {20, SQL_BINARY},
    {20, SQL_VARBINARY},       {20, SQL_LONGVARBINARY},    {0, SQL_INTERVAL_MONTH},
    {0, SQL_INTERVAL_YEAR},    {0, SQL_INTERVAL_YEAR_TO_MONTH}, {0, SQL_INTERVAL_DAY},
    {0, SQL_INTERVAL_HOUR},    {0, SQL_INTERVAL_MINUTE},   {0, SQL_INTERVAL_SECOND},
    {0, SQL_INTERVAL_DAY_TO_HOUR}, {0, SQL_INTERVAL_DAY_TO_MINUTE},
    {0, SQL_INTERVAL_DAY_TO_SECOND}, {0, SQL_INTERVAL_HOUR_TO_MINUTE},
    {0, SQL_INTERVAL_HOUR_TO_SECOND}, {0, SQL_INTERVAL_MINUTE_TO_SECOND},
    {0, SQL_BIT},              {19, SQL_TINYINT},          {13, SQL_NUMERIC},
};
constexpr int kTypeMapCount = sizeof(kTypeMap) / sizeof(kTypeMap[0]);
static_assert(kTypeMapCount == 36, "the type map holds 36 entries");

// Columns reported larger than this are read in pieces instead of into a bound buffer.
constexpr SQLULEN kMaxBoundColumnSize = 8192;
// Bound buffers hold at least this many characters: numbers printed as text can be longer than
// the column size a driver reports.
constexpr SQLULEN kMinBoundColumnSize = 64;
constexpr size_t kPieceSize = 4096;
constexpr size_t kBlobPieceSize = 1024;
constexpr SQLSMALLINT kColumnNameSize = 99;
constexpr int kProducerDone = 2;
constexpr const char* kPasswordMask = "********";

ODBCConnection* DriverOf(const ConnectionHandle* handle) {
  return handle != nullptr ? static_cast<ODBCConnection*>(handle->driverConnection) : nullptr;
}

// Replaces every occurrence of secret in text.
std::string Masked(std::string text, const char* secret) {
  if (secret == nullptr || secret[0] == '\0') return text;
  const size_t secretLength = strlen(secret);
  for (size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + strlen(kPasswordMask))) {
    text.replace(at, secretLength, kPasswordMask);
  }
  return text;
}

// The first diagnostic record of a handle, with the whole message; false when there is none.
bool ReadDiagnosticRecord(SQLSMALLINT handleType, SQLHANDLE handle, std::string* state,
                          long* nativeError, std::string* message) {
  SQLCHAR stateText[SQL_SQLSTATE_SIZE + 1] = {0};
  SQLINTEGER native = 0;
  std::vector<SQLCHAR> text(256, 0);
  SQLSMALLINT textLength = 0;
  SQLRETURN result = SQLGetDiagRec(handleType, handle, 1, stateText, &native, text.data(),
                                   static_cast<SQLSMALLINT>(text.size()), &textLength);
  if (result == SQL_SUCCESS_WITH_INFO && textLength >= static_cast<SQLSMALLINT>(text.size())) {
    text.assign(static_cast<size_t>(textLength) + 1, 0);
    result = SQLGetDiagRec(handleType, handle, 1, stateText, &native, text.data(),
                           static_cast<SQLSMALLINT>(text.size()), &textLength);
  }
  if (!SQL_SUCCEEDED(result)) return false;
  *state = reinterpret_cast<char*>(stateText);
  *nativeError = static_cast<long>(native);
  *message = reinterpret_cast<char*>(text.data());
  return true;
}

// Logs the first diagnostic record of a handle, if there is one: SQLSTATE, native error and the
// whole message, with any occurrence of secret masked.
void LogDiagnosticRecord(SQLSMALLINT handleType, SQLHANDLE handle, const char* secret) {
  std::string state, message;
  long nativeError = 0;
  if (!ReadDiagnosticRecord(handleType, handle, &state, &nativeError, &message)) return;
  LogError("STATE: %s\n", Masked(state, secret).c_str());
  LogError("NAT: %ld\n", nativeError);
  LogError("MSG: %s\n", Masked(message, secret).c_str());
}

void LogStatementFailure(const char* message, SQLHSTMT statement) {
  LogError("%s", message);
  LogDiagnosticRecord(SQL_HANDLE_STMT, statement, nullptr);
}

// ---- What a failure says about the connection ----

int Severity(StatementFailure failure) {
  switch (failure) {
    case STATEMENT_FAILURE_CONNECTION: return 3;
    case STATEMENT_FAILURE_LOCKED: return 2;
    case STATEMENT_FAILURE_REFUSED: return 1;
    default: return 0;
  }
}

StatementFailure Graver(StatementFailure first, StatementFailure second) {
  return Severity(second) > Severity(first) ? second : first;
}

// A driver may put the reason of a failure in any of its records (a general error first, the
// lost link after it), so every record is read; the gravest answer wins. False when the handle has no
// record at all.
constexpr SQLSMALLINT kMaxDiagnosticRecords = 32;

bool ClassifyDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, ODBCDriverKind driverKind,
                         StatementFailure* failure) {
  if (handle == SQL_NULL_HANDLE) return false;
  bool found = false;
  *failure = STATEMENT_FAILURE_REFUSED;
  for (SQLSMALLINT record = 1; record <= kMaxDiagnosticRecords; ++record) {
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {0};
    SQLINTEGER native = 0;
    SQLCHAR message[SQL_MAX_MESSAGE_LENGTH] = {0};
    SQLSMALLINT messageLength = 0;
    const SQLRETURN result = SQLGetDiagRec(handleType, handle, record, state, &native, message,
                                           sizeof(message), &messageLength);
    if (!SQL_SUCCEEDED(result)) break;
    found = true;
    *failure = Graver(*failure, ClassifyODBCFailure(reinterpret_cast<const char*>(state),
                                                    static_cast<int32_t>(native), driverKind));
  }
  return found;
}

// Keeps the failure as the connection's last; a connection-class one marks it broken for good.
void NoteFailure(ODBCConnection* driver, StatementFailure failure) {
  driver->lastFailure = failure;
  if (failure == STATEMENT_FAILURE_CONNECTION) driver->broken = true;
}

// Whether the driver itself says the connection is lost. Asking clears the connection's
// diagnostics, so it comes after they were logged and read. Some failures carry no telling
// SQLSTATE: psqlODBC answers a prepared statement on a session the server has ended with the
// general HY000 and the server's farewell in the message text, but it knows the link is down.
// Drivers that do not know the attribute answer an error, which says nothing.
bool DriverReportsConnectionDead(SQLHDBC connection) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(
             SQLGetConnectAttr(connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

// The failure that the diagnostics of handle, else of the connection, describe; REFUSED when
// neither has a record (the provider itself gave up: memory, an unreadable value). A refusal
// on a connection its driver reports dead is a lost connection.
StatementFailure FailureOfDiagnostics(const ODBCConnection* driver, SQLSMALLINT handleType,
                                      SQLHANDLE handle) {
  StatementFailure failure = STATEMENT_FAILURE_REFUSED;
  if (!ClassifyDiagnostics(handleType, handle, driver->driverKind, &failure) &&
      handleType != SQL_HANDLE_DBC &&
      !ClassifyDiagnostics(SQL_HANDLE_DBC, driver->connection, driver->driverKind, &failure)) {
    failure = STATEMENT_FAILURE_REFUSED;
  }
  if (failure == STATEMENT_FAILURE_REFUSED && DriverReportsConnectionDead(driver->connection)) {
    failure = STATEMENT_FAILURE_CONNECTION;
  }
  return failure;
}

// Records how a statement ended. Its statement handle still holds the diagnostics of the call
// that failed; a statement that could not even be allocated left them on the connection.
void RecordStatementOutcome(ODBCConnection* driver, SQLHSTMT statement, bool succeeded) {
  if (succeeded) {
    driver->lastFailure = STATEMENT_FAILURE_NONE;
    return;
  }
  NoteFailure(driver, FailureOfDiagnostics(driver, SQL_HANDLE_STMT, statement));
}

// A statement handle freed (cursor closed first) when it goes out of scope.
class Statement {
 public:
  Statement() = default;
  ~Statement() {
    if (handle_ != SQL_NULL_HSTMT) {
      SQLFreeStmt(handle_, SQL_CLOSE);
      SQLFreeHandle(SQL_HANDLE_STMT, handle_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Allocate(SQLHDBC connection) {
    return SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle_));
  }
  SQLHSTMT get() const { return handle_; }

 private:
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

bool IsLongType(SQLSMALLINT odbcType) {
  return odbcType == SQL_LONGVARCHAR || odbcType == SQL_BINARY || odbcType == SQL_VARBINARY ||
         odbcType == SQL_LONGVARBINARY || odbcType == SQL_WLONGVARCHAR;
}

bool IsBinaryType(SQLSMALLINT odbcType) {
  return odbcType == SQL_BINARY || odbcType == SQL_VARBINARY || odbcType == SQL_LONGVARBINARY;
}

bool IsFloatingType(SQLSMALLINT odbcType) {
  return odbcType == SQL_REAL || odbcType == SQL_FLOAT || odbcType == SQL_DOUBLE;
}

// The form a column's values are fetched in. Texts are the driver's 8-bit characters. Binary
// values are fetched as bytes with their length: as text a driver writes hex digits or a quoted
// literal, and bytes would end at their first zero byte. Floating values are read from the
// driver's text by a correctly rounded reader that knows exponents ("1e-07"): the stored-form
// reader knows none, and drivers convert to SQL_C_DOUBLE with readers of their own, which need
// not round correctly (the texts themselves arrive from the servers' text protocols).
enum class FetchForm { kText, kBinary, kDouble };

// How one result column is read.
struct ColumnReader {
  SQLSMALLINT odbcType = 0;
  uint8_t code = 0;         // the column's type code
  uint8_t storedCode = 0;   // the type code whose stored form the values are made in
  FetchForm form = FetchForm::kText;
  bool bound = false;       // fetched into buffer by SQLFetch
  bool streamed = false;    // handed to the blob consumer in pieces
  std::vector<char> buffer;
  SQLLEN indicator = 0;
};

// Whether the driver reports the column as an unsigned number.
bool IsUnsignedColumn(SQLHSTMT statement, SQLUSMALLINT column) {
  SQLLEN isUnsigned = SQL_FALSE;
  return SQL_SUCCEEDED(SQLColAttribute(statement, column, SQL_DESC_UNSIGNED, nullptr, 0, nullptr,
                                       &isUnsigned)) &&
         isUnsigned == SQL_TRUE;
}

// The type code whose stored form a column's values are made in. Mostly the column's own code;
// but a TINYINT, which the type map reports as BOOLEAN (MariaDB's booleans are tinyint(1)), keeps
// its whole value as a TINYINT so that -128 or 2 are not lost, floating kinds the map does not
// know arrive as doubles, and unsigned integers keep their unsigned kind.
uint8_t StoredCodeFor(SQLSMALLINT odbcType, uint8_t code, bool isUnsigned) {
  if (IsFloatingType(odbcType)) return VEL_SQL_DOUBLE;
  if (odbcType == SQL_TINYINT) return isUnsigned ? VEL_SQL_UNSIGNED_TINYINT : VEL_SQL_TINYINT;
  if (isUnsigned && (code == VEL_SQL_SMALLINT || code == VEL_SQL_INT || code == VEL_SQL_BIGINT)) {
    return static_cast<uint8_t>(code + 1);  // the unsigned kind of the same width
  }
  return code;
}

// What a query has built so far; released unless handed over.
struct PartialResult {
  ResultColumn* columns = nullptr;
  int32_t columnCount = 0;
  ResultRow* rows = nullptr;
  ResultValue* values = nullptr;
  ~PartialResult() {
    FreeResultValues(values);
    FreeResultRows(rows);
    FreeResultColumns(columns, columnCount);
  }
};

enum class ReadResult { kValue, kNull, kFailed };

// Reads a whole character (SQL_C_CHAR) or binary (SQL_C_BINARY) value in pieces with SQLGetData.
// A character piece ends with a zero byte the driver adds; a binary piece is all data.
ReadResult ReadWholeValue(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT cType,
                          std::string* value) {
  char piece[kPieceSize];
  const SQLLEN capacity =
      static_cast<SQLLEN>(cType == SQL_C_CHAR ? sizeof(piece) - 1 : sizeof(piece));
  value->clear();
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN result = SQLGetData(statement, column, cType, piece, sizeof(piece), &indicator);
    if (result == SQL_NO_DATA) return ReadResult::kValue;
    if (!SQL_SUCCEEDED(result)) return ReadResult::kFailed;
    if (indicator == SQL_NULL_DATA) return ReadResult::kNull;
    const SQLLEN got = (indicator == SQL_NO_TOTAL || indicator > capacity) ? capacity : indicator;
    value->append(piece, static_cast<size_t>(got));
    if (result == SQL_SUCCESS) return ReadResult::kValue;
  }
}

// The double a driver's floating-point text denotes, correctly rounded, exponent forms,
// "Infinity" and "NaN" included. False for any other text.
bool ReadDoubleText(const std::string& text, double* number) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  const char* first = text.data() + start;
  const char* last = text.data() + text.find_last_not_of(' ') + 1;
  if (*first == '+') ++first;
  const auto [stop, error] = std::from_chars(first, last, *number);
  return error == std::errc() && stop == last;
}

// Hands a blob value to the consumer in pieces of at most 1024 bytes, then the end call. A
// zero-length value is one piece of length 0; an SQL NULL has only the end call.
bool StreamBlobValue(SQLHSTMT statement, SQLUSMALLINT column, BlobConsumer consumer,
                     void* context) {
  unsigned char piece[kBlobPieceSize];
  bool ok = true;
  bool first = true;
  for (;; first = false) {
    SQLLEN indicator = 0;
    const SQLRETURN result =
        SQLGetData(statement, column, SQL_C_BINARY, piece, sizeof(piece), &indicator);
    if (result == SQL_NO_DATA) {
      // Some drivers answer a zero-length value at once with no data instead of an empty piece.
      if (first && consumer != nullptr) consumer(piece, 0, context);
      break;
    }
    if (!SQL_SUCCEEDED(result)) {
      ok = false;
      break;
    }
    if (indicator == SQL_NULL_DATA) break;
    const size_t got = (indicator < 0 || indicator > static_cast<SQLLEN>(sizeof(piece)))
                           ? sizeof(piece)
                           : static_cast<size_t>(indicator);
    if (consumer != nullptr) consumer(piece, static_cast<uint32_t>(got), context);
    if (result == SQL_SUCCESS) break;  // that was the last piece
  }
  if (consumer != nullptr) consumer(nullptr, 0, context);
  return ok;
}

// A stored date or time value: width 11 and the zero byte every stored value ends with.
VelDateTime* NewStoredDateTime(const VelDateTime& read) {
  VelDateTime* value = static_cast<VelDateTime*>(calloc(1, sizeof(VelDateTime) + 1));
  if (value == nullptr) {
    LogError("Unable to allocate memory\n");
    return nullptr;
  }
  *value = read;
  return value;
}

// The stored form of type code `code` of a column text, every byte of it; false when the
// conversion fails. An unreadable date or time text gives an SQL NULL (no data) with an error
// line naming the column.
bool ConvertColumnText(uint8_t code, const char* columnName, const char* text, size_t textLength,
                       void** data, uint32_t* length) {
  if (textLength > INT32_MAX) return false;
  if (code == VEL_SQL_DATE || code == VEL_SQL_TIME || code == VEL_SQL_DATETIME) {
    VelDateTime parsed{};
    if (!ReadVelDateTimeOfType(text, code, &parsed)) {
      // One odd text must not cost the caller every other row and column of the result.
      LogError("Column %s holds the unreadable date or time text \"%.100s\"; the value is "
               "NULL\n",
               columnName, text);
      *data = nullptr;
      *length = 0;
      return true;
    }
    *data = NewStoredDateTime(parsed);
    if (*data == nullptr) return false;
    *length = VEL_DATETIME_WIDTH;
    return true;
  }
  int32_t converted = static_cast<int32_t>(textLength);
  *data = ConvertToColumnValueFromString(text, &converted, code);
  if (*data == nullptr) return false;
  *length = static_cast<uint32_t>(converted);
  return true;
}

// Describes every column, decides how each is read and binds the small ones.
bool PrepareColumns(SQLHSTMT statement, SQLSMALLINT columnCount, bool canBind,
                    BlobConsumer consumer, PartialResult* partial,
                    std::vector<ColumnReader>* readers) {
  partial->columns =
      static_cast<ResultColumn*>(calloc(columnCount > 0 ? columnCount : 1, sizeof(ResultColumn)));
  if (partial->columns == nullptr) {
    LogError("Unable to allocate memory\n");
    return false;
  }
  partial->columnCount = columnCount;
  readers->resize(columnCount);
  for (SQLSMALLINT i = 0; i < columnCount; ++i) {
    const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(i + 1);
    std::vector<SQLCHAR> name(kColumnNameSize + 1, 0);
    SQLSMALLINT nameLength = 0, odbcType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN result = SQLDescribeCol(statement, column, name.data(), kColumnNameSize + 1,
                                      &nameLength, &odbcType, &size, &digits, &nullable);
    if (SQL_SUCCEEDED(result) && nameLength > kColumnNameSize) {
      name.assign(static_cast<size_t>(nameLength) + 1, 0);
      result = SQLDescribeCol(statement, column, name.data(), nameLength + 1, &nameLength,
                              &odbcType, &size, &digits, &nullable);
    }
    if (!SQL_SUCCEEDED(result)) {
      LogStatementFailure("SQLDescribeCol failed\n", statement);
      return false;
    }
    if (AllocateAndSetString(&partial->columns[i].name, reinterpret_cast<char*>(name.data())) !=
        KT_STATUS_SUCCESS) {
      return false;
    }
    ColumnReader& reader = (*readers)[i];
    reader.odbcType = odbcType;
    reader.code = MapODBCType(odbcType);
    const bool isInteger = odbcType == SQL_TINYINT || odbcType == SQL_SMALLINT ||
                           odbcType == SQL_INTEGER || odbcType == SQL_BIGINT;
    reader.storedCode =
        StoredCodeFor(odbcType, reader.code, isInteger && IsUnsignedColumn(statement, column));
    reader.form = IsBinaryType(odbcType)     ? FetchForm::kBinary
                  : IsFloatingType(odbcType) ? FetchForm::kDouble
                                             : FetchForm::kText;
    partial->columns[i].type = reader.code;
    partial->columns[i].deliveredType = reader.storedCode != reader.code ? reader.storedCode : 0;
    reader.streamed = consumer != nullptr && reader.code == VEL_SQL_BLOB;
    if (!canBind || reader.streamed || reader.form == FetchForm::kBinary) continue;
    if (IsLongType(odbcType) || size == 0 || size > kMaxBoundColumnSize) continue;
    reader.buffer.assign((size < kMinBoundColumnSize ? kMinBoundColumnSize : size) + 1, 0);
    result = SQLBindCol(statement, column, SQL_C_CHAR, reader.buffer.data(),
                        static_cast<SQLLEN>(reader.buffer.size()), &reader.indicator);
    if (!SQL_SUCCEEDED(result)) {
      LogStatementFailure("SQLBindCol failed \n", statement);
      return false;
    }
    reader.bound = true;
  }
  return true;
}

// The column's value in the fetched row: its bytes in *value (the driver's text or the binary
// bytes), or an SQL NULL.
ReadResult ReadColumnValue(SQLHSTMT statement, SQLUSMALLINT column, const ColumnReader& reader,
                           std::string* value) {
  if (reader.bound && reader.indicator == SQL_NULL_DATA) return ReadResult::kNull;
  if (reader.bound && reader.indicator != SQL_NO_TOTAL &&
      reader.indicator < static_cast<SQLLEN>(reader.buffer.size())) {
    value->assign(reader.buffer.data(), static_cast<size_t>(reader.indicator));
    return ReadResult::kValue;
  }
  // Unbound, or longer than its bound buffer: read the whole value in pieces.
  return ReadWholeValue(statement, column,
                        reader.form == FetchForm::kBinary ? SQL_C_BINARY : SQL_C_CHAR, value);
}

// Makes the value of one column of the fetched row and appends it to partial->values.
bool AppendColumnValue(SQLHSTMT statement, SQLUSMALLINT column, ColumnReader& reader,
                       BlobConsumer consumer, void* context, std::string* scratch,
                       PartialResult* partial) {
  const char* columnName =
      partial->columns[column - 1].name != nullptr ? partial->columns[column - 1].name : "";
  void* data = nullptr;
  uint32_t length = 0;
  if (reader.streamed) {
    if (!StreamBlobValue(statement, column, consumer, context)) {
      LogStatementFailure("SQLGetData failed\n", statement);
      return false;
    }
  } else {
    const ReadResult read = ReadColumnValue(statement, column, reader, scratch);
    if (read == ReadResult::kFailed) {
      LogStatementFailure("SQLGetData failed\n", statement);
      return false;
    }
    if (read == ReadResult::kValue) {
      if (scratch->size() > INT32_MAX) {
        LogError("Cannot convert the value of column %s\n", columnName);
        return false;
      }
      double number = 0;
      if (reader.form == FetchForm::kDouble) {
        if (!ReadDoubleText(*scratch, &number)) {
          LogError("Column %s holds the unreadable number \"%.100s\"\n", columnName,
                   scratch->c_str());
          return false;
        }
        scratch->assign(reinterpret_cast<const char*>(&number), sizeof(number));
      }
      if (reader.form == FetchForm::kText) {
        if (!ConvertColumnText(reader.storedCode, columnName, scratch->c_str(), scratch->size(),
                               &data, &length)) {
          LogError("Cannot convert the value of column %s\n", columnName);
          return false;
        }
      } else {
        // Bytes and doubles are now in their stored form.
        length = static_cast<uint32_t>(scratch->size());
        data = calloc(1, scratch->size() + 1);
        if (data == nullptr) {
          LogError("Unable to allocate memory\n");
          return false;
        }
        memcpy(data, scratch->data(), scratch->size());
      }
    }
  }
  ResultValue* head = AppendOwnedResultValue(partial->values, length, data);
  if (head == nullptr) {
    LogError("Unable to allocate memory\n");
    return false;
  }
  partial->values = head;
  return true;
}

// Runs a query on the allocated statement and fetches every row; blob columns go to the consumer
// when one is given. The readers bind their buffers to the statement.
DBResultSet* FetchResultSet(ODBCConnection* driver, const char* sql, bool prepared,
                            BlobConsumer consumer, void* context, Statement* statement,
                            std::vector<ColumnReader>* readerList) {
  std::vector<ColumnReader>& readers = *readerList;
  PartialResult partial;
  if (!statement->Allocate(driver->connection)) {
    LogError("Allocating Statement Handle failed\n");
    LogDiagnosticRecord(SQL_HANDLE_DBC, driver->connection, nullptr);
    return nullptr;
  }
  SQLHSTMT stmt = statement->get();
  SQLRETURN result;
  if (prepared) {
    result = SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
    if (!SQL_SUCCEEDED(result)) {
      LogStatementFailure("SQLPrepare failed\n", stmt);
      return nullptr;
    }
    result = SQLExecute(stmt);
    if (!SQL_SUCCEEDED(result) && result != SQL_NO_DATA) {
      LogStatementFailure("SQLExecute failed\n", stmt);
      return nullptr;
    }
  } else {
    result = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
    if (!SQL_SUCCEEDED(result) && result != SQL_NO_DATA) {
      LogStatementFailure("SQLExecDirect failed\n", stmt);
      return nullptr;
    }
  }
  SQLLEN rowCount = 0;
  if (!SQL_SUCCEEDED(SQLRowCount(stmt, &rowCount))) {
    LogStatementFailure("No Rows Affected\n", stmt);
    return nullptr;
  }
  SQLSMALLINT columnCount = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columnCount))) {
    LogStatementFailure("SQLNumResultCols Failed\n", stmt);
    return nullptr;
  }
  // Values that outgrow a bound buffer are read again whole, which needs SQLGetData on bound
  // columns and on columns between them; without that the driver's values are all read whole.
  const uint32_t needed = SQL_GD_ANY_COLUMN | SQL_GD_BOUND;
  const bool canBind = (driver->getDataExtensions & needed) == needed;
  if (!PrepareColumns(stmt, columnCount, canBind, consumer, &partial, &readers)) return nullptr;

  std::string scratch;
  ResultRow* rows = nullptr;
  for (;;) {
    result = SQLFetch(stmt);
    if (result == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(result)) {
      LogStatementFailure("SQLFetch failed\n", stmt);
      return nullptr;
    }
    for (SQLSMALLINT i = 0; i < columnCount; ++i) {
      if (!AppendColumnValue(stmt, static_cast<SQLUSMALLINT>(i + 1), readers[i], consumer,
                             context, &scratch, &partial)) {
        return nullptr;
      }
    }
    rows = AppendResultRow(partial.rows, partial.values);
    if (rows == nullptr) {
      LogError("Unable to allocate memory\n");
      return nullptr;
    }
    partial.rows = rows;
    partial.values = nullptr;
  }
  DBResultSet* resultSet = CreateResultSet(partial.rows, partial.columns, partial.columnCount);
  if (resultSet == nullptr) {
    LogError("Unable to allocate memory\n");
    return nullptr;
  }
  partial.rows = nullptr;
  partial.columns = nullptr;
  SQLCloseCursor(stmt);
  SQLFreeStmt(stmt, SQL_UNBIND);
  return resultSet;
}

DBResultSet* RunQuery(ConnectionHandle* handle, const char* sql, bool prepared,
                      BlobConsumer consumer, void* context) {
  ODBCConnection* driver = DriverOf(handle);
  if (driver == nullptr || sql == nullptr) return nullptr;
  LockListGuard lock(handle);
  std::vector<ColumnReader> readers;  // outlives the statement that binds its buffers
  Statement statement;
  DBResultSet* resultSet =
      FetchResultSet(driver, sql, prepared, consumer, context, &statement, &readers);
  RecordStatementOutcome(driver, statement.get(), resultSet != nullptr);
  return resultSet;
}

// Pieces from the producer, collected so that the blob goes out with its total length.
bool CollectBlob(BlobProducer producer, void* context, std::vector<unsigned char>* blob) {
  if (producer == nullptr) return true;
  for (;;) {
    const void* data = nullptr;
    uint32_t length = 0;
    if (producer(&data, &length, context) == kProducerDone) return true;
    if (length == 0) continue;
    if (data == nullptr) return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    blob->insert(blob->end(), bytes, bytes + length);
  }
}

int SetAutoCommit(SQLHDBC connection, SQLULEN mode) {
  return SQL_SUCCEEDED(SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(mode), SQL_IS_INTEGER))
             ? KT_STATUS_SUCCESS
             : KT_STATUS_FAILURE;
}

int EndTransaction(ConnectionHandle* handle, SQLSMALLINT completion, const char* failure) {
  ODBCConnection* driver = DriverOf(handle);
  if (driver == nullptr) return KT_STATUS_FAILURE;
  LockListGuard lock(handle);
  int result = KT_STATUS_SUCCESS;
  // Each failure is read after it is logged (reading asks the driver, which clears the
  // connection's diagnostics) and before the calls below replace them.
  StatementFailure outcome = STATEMENT_FAILURE_NONE;
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, driver->connection, completion))) {
    LogError("%s", failure);
    LogODBCDiagnostics(driver->connection);
    outcome = FailureOfDiagnostics(driver, SQL_HANDLE_DBC, driver->connection);
    result = KT_STATUS_FAILURE;
    // A failed commit can leave the transaction open, and switching automatic commit on would
    // then try that commit once more and fail again, keeping every later statement in an open
    // transaction that is never committed. The caller is told nothing was committed, so the
    // work is rolled back and the connection returns to automatic commit with nothing pending.
    if (completion == SQL_COMMIT) SQLEndTran(SQL_HANDLE_DBC, driver->connection, SQL_ROLLBACK);
  }
  // Whatever the outcome, automatic commit goes back on: the store takes the transaction as
  // ended, and later updates must not be answered as done while they wait for a commit.
  if (SetAutoCommit(driver->connection, SQL_AUTOCOMMIT_ON) != KT_STATUS_SUCCESS) {
    LogError("Error in setting SQL_AUTOCOMMIT_ON\n");
    LogODBCDiagnostics(driver->connection);
    outcome = Graver(outcome, FailureOfDiagnostics(driver, SQL_HANDLE_DBC, driver->connection));
    result = KT_STATUS_FAILURE;
  }
  NoteFailure(driver, outcome);
  return result;
}

void FreeDriverHandles(ODBCConnection* driver) {
  if (driver->connection != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, driver->connection);
  if (driver->environment != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, driver->environment);
  delete driver;
}

// The kind of the driver behind a fresh connection, by the file name it reports.
ODBCDriverKind ReadDriverKind(SQLHDBC connection) {
  SQLCHAR name[256] = {0};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DRIVER_NAME, name, sizeof(name), &length))) {
    return ODBCDriverKind::kOther;
  }
  return ODBCDriverKindOfName(reinterpret_cast<const char*>(name));
}

bool ContainsNoCase(std::string text, std::string_view part) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return text.find(part) != std::string::npos;
}

bool IsNullWord(const char* value) {
  return value == nullptr || StringCompareNoCase(value, "NULL") == 0;
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

// True when the driver is registered with the installer.
bool IsDriverInstalled(const char* driverName) {
  char library[1024] = {0};
  return SQLGetPrivateProfileString(driverName, "Driver", "", library, sizeof(library),
                                    "ODBCINST.INI") > 0;
}

// The installer's first error code after a failed call.
DWORD InstallerErrorCode() {
  DWORD code = 0;
  char message[SQL_MAX_MESSAGE_LENGTH] = {0};
  WORD length = 0;
  if (SQLInstallerError(1, &code, message, sizeof(message), &length) != SQL_SUCCESS) return 0;
  return code;
}

// Writes the DSN where SQLConfigDataSource would have put it, with the installer's own profile
// functions.
bool WriteDSNToProfile(const std::vector<std::pair<std::string, std::string>>& pairs,
                       const char* dsnName, const char* driverName) {
  if (!SQLWriteDSNToIni(dsnName, driverName)) return false;
  for (const auto& pair : pairs) {
    if (pair.first == "DSN") continue;
    if (!SQLWritePrivateProfileString(dsnName, pair.first.c_str(), pair.second.c_str(),
                                      "ODBC.INI")) {
      return false;
    }
  }
  return true;
}

}  // namespace

uint8_t MapODBCType(int32_t odbcType) {
  return LookupTypeMapCode(kTypeMap, kTypeMapCount, odbcType);
}

char* CreateODBCConnectionString(const ConnParamsEntry* entry) {
  if (entry == nullptr) return nullptr;
  std::string text;
  if (entry->useConnectString == 1) {
    if (entry->connectString != nullptr) text = entry->connectString;
  } else {
    if (entry->dataSourceName != nullptr) text += std::string("DSN=") + entry->dataSourceName;
    text += ";";
    if (entry->userName != nullptr) text += std::string("UID=") + entry->userName;
    text += ";";
    if (entry->password != nullptr) text += std::string("PWD=") + entry->password;
    // The provider name ("ODBC") names no driver, and a Driver keyword beside a data source
    // makes some drivers (MariaDB's) ignore the data source's server, port, database and user
    // and connect to the local default server instead. A data source brings its own driver.
    if (entry->providerName != nullptr && entry->dataSourceName == nullptr) {
      text += std::string(";Driver={") + entry->providerName + "}";
    }
  }
  char* copy = nullptr;
  if (AllocateAndSetString(&copy, text.c_str()) != KT_STATUS_SUCCESS) copy = nullptr;
  // The local copy may hold a password; clear it before its memory goes back.
  std::fill(text.begin(), text.end(), '\0');
  return copy;
}

ConnectionHandle* ODBCConnect(ConnParamsEntry* entry) {
  if (entry == nullptr || entry->dataSourceName == nullptr) {
    LogError("ODBC connection Parameter missing\n");
    return nullptr;
  }
  SQLHENV environment = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocEnv(&environment))) {
    LogError("Allocating Env Handle failed\n");
    return nullptr;
  }
  ODBCConnection* driver = new (std::nothrow) ODBCConnection();
  if (driver == nullptr) {
    LogError("Error in allocating SQLHDBC\n");
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return nullptr;
  }
  driver->environment = environment;
  if (!SQL_SUCCEEDED(SQLAllocConnect(environment, &driver->connection))) {
    LogError("Allocating connection Handle failed\n");
    driver->connection = SQL_NULL_HDBC;
    FreeDriverHandles(driver);
    return nullptr;
  }
  std::unique_ptr<char, decltype(&free)> connectString(CreateODBCConnectionString(entry), &free);
  if (connectString == nullptr) {
    LogError("Unable to allocate memory\n");
    FreeDriverHandles(driver);
    return nullptr;
  }
  const size_t connectLength = strlen(connectString.get());
  SQLCHAR completed[1025] = {0};
  SQLSMALLINT completedLength = 0;
  const SQLRETURN result = SQLDriverConnect(
      driver->connection, nullptr, reinterpret_cast<SQLCHAR*>(connectString.get()),
      static_cast<SQLSMALLINT>(connectLength > INT16_MAX ? SQL_NTS : connectLength), completed,
      sizeof(completed), &completedLength, SQL_DRIVER_NOPROMPT);
  memset(completed, 0, sizeof(completed));
  memset(connectString.get(), 0, connectLength);
  if (!SQL_SUCCEEDED(result)) {
    LogError("Connecting to driver failed\n");
    LogDiagnosticRecord(SQL_HANDLE_DBC, driver->connection, entry->password);
    FreeDriverHandles(driver);
    return nullptr;
  }
  SQLUINTEGER extensions = 0;
  if (SQL_SUCCEEDED(SQLGetInfo(driver->connection, SQL_GETDATA_EXTENSIONS, &extensions,
                               sizeof(extensions), nullptr))) {
    driver->getDataExtensions = extensions;
  }
  driver->driverKind = ReadDriverKind(driver->connection);
  ConnectionHandle* handle = static_cast<ConnectionHandle*>(calloc(1, sizeof(ConnectionHandle)));
  if (handle == nullptr || (entry->connectionName != nullptr &&
                            AllocateAndSetString(&handle->connectionName,
                                                 entry->connectionName) != KT_STATUS_SUCCESS)) {
    LogError("Unable to allocate memory\n");
    free(handle);
    SQLDisconnect(driver->connection);
    FreeDriverHandles(driver);
    return nullptr;
  }
  handle->driverConnection = driver;
  return handle;
}

namespace {

// Allocates a statement on the connection and prepares sql on it; logs why when it cannot.
bool PrepareUpdate(ODBCConnection* driver, const char* sql, Statement* statement) {
  if (!statement->Allocate(driver->connection)) {
    LogError("Allocating Statement Handle failed\n");
    LogDiagnosticRecord(SQL_HANDLE_DBC, driver->connection, nullptr);
    return false;
  }
  SQLHSTMT stmt = statement->get();
  if (!SQL_SUCCEEDED(
          SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS))) {
    LogStatementFailure("SQLPrepare failed\n", stmt);
    return false;
  }
  return true;
}

// The outcome of an executed update. A searched UPDATE or DELETE that matches no rows answers
// SQL_NO_DATA: still a success.
int FinishUpdate(SQLHSTMT stmt, SQLRETURN result) {
  if (!SQL_SUCCEEDED(result) && result != SQL_NO_DATA) {
    LogStatementFailure("SQLExecute failed\n", stmt);
    return KT_STATUS_FAILURE;
  }
  SQLLEN rowCount = 0;
  if (!SQL_SUCCEEDED(SQLRowCount(stmt, &rowCount))) {
    LogStatementFailure("No Rows Affected \n", stmt);
    return KT_STATUS_FAILURE;
  }
  return KT_STATUS_SUCCESS;
}

}  // namespace

int ODBCExecuteUpdate(ConnectionHandle* handle, const char* sql) {
  ODBCConnection* driver = DriverOf(handle);
  if (driver == nullptr || sql == nullptr) return KT_STATUS_FAILURE;
  LockListGuard lock(handle);
  Statement statement;
  const int result = PrepareUpdate(driver, sql, &statement)
                         ? FinishUpdate(statement.get(), SQLExecute(statement.get()))
                         : KT_STATUS_FAILURE;
  RecordStatementOutcome(driver, statement.get(), result == KT_STATUS_SUCCESS);
  return result;
}

namespace {

int CountChangedRows(ODBCConnection* driver, const char* sql, Statement* statementHolder,
                     int64_t* changedRows) {
  Statement& statement = *statementHolder;
  if (!PrepareUpdate(driver, sql, &statement)) return 0;
  const SQLRETURN result = SQLExecute(statement.get());
  if (result == SQL_NO_DATA) {
    *changedRows = 0;
    return 1;
  }
  if (FinishUpdate(statement.get(), result) != 1) return 0;
  SQLLEN rowCount = 0;
  if (!SQL_SUCCEEDED(SQLRowCount(statement.get(), &rowCount)) || rowCount < 0) {
    LogStatementFailure("No Rows Affected \n", statement.get());
    return 0;
  }
  *changedRows = static_cast<int64_t>(rowCount);
  return 1;
}

}  // namespace

// An update that also reports how many rows it changed (a searched UPDATE that matches nothing
// changes 0), for work that must tell a lost compare-and-set from a won one.
int ODBCExecuteUpdateCountingRows(ConnectionHandle* handle, const char* sql, int64_t* changedRows) {
  ODBCConnection* driver = DriverOf(handle);
  if (driver == nullptr || sql == nullptr || changedRows == nullptr) return 0;
  LockListGuard lock(handle);
  Statement statement;
  const int result = CountChangedRows(driver, sql, &statement, changedRows);
  RecordStatementOutcome(driver, statement.get(), result == 1);
  return result;
}
const bool kODBCRowCountingRegistered =
    RegisterRowCountingExecute(gv_odbcProvider.name, ODBCExecuteUpdateCountingRows);

namespace {

int SendBlobUpdate(ODBCConnection* driver, const char* sql, BlobProducer producer, void* context,
                   Statement* statement) {
  if (!PrepareUpdate(driver, sql, statement)) return KT_STATUS_FAILURE;
  SQLHSTMT stmt = statement->get();
  // Some drivers refuse a second piece when the total length was not announced, so the pieces
  // are gathered first and sent at once with their length.
  std::vector<unsigned char> blob;
  if (!CollectBlob(producer, context, &blob)) {
    LogError("Blob producer handed out no data\n");
    return KT_STATUS_FAILURE;
  }
  SQLLEN indicator = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(blob.size()));
  if (!SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0,
                                      0, reinterpret_cast<SQLPOINTER>(1), 0, &indicator))) {
    LogStatementFailure("SQLBindParameter failed\n", stmt);
    return KT_STATUS_FAILURE;
  }
  static unsigned char emptyPiece = 0;
  SQLRETURN result = SQLExecute(stmt);
  while (result == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    result = SQLParamData(stmt, &token);
    if (result != SQL_NEED_DATA) break;
    void* bytes = blob.empty() ? static_cast<void*>(&emptyPiece) : blob.data();
    if (!SQL_SUCCEEDED(SQLPutData(stmt, bytes, static_cast<SQLLEN>(blob.size())))) {
      LogStatementFailure("SQLPutData failed\n", stmt);
      return KT_STATUS_FAILURE;
    }
  }
  return FinishUpdate(stmt, result);
}

}  // namespace

int ODBCExecuteUpdateBlob(ConnectionHandle* handle, const char* sql, BlobProducer producer,
                          void* context) {
  LogTrace("Inside ODBCExecuteUpdateBlob\n");
  ODBCConnection* driver = DriverOf(handle);
  if (driver == nullptr || sql == nullptr) return KT_STATUS_FAILURE;
  LockListGuard lock(handle);
  Statement statement;
  const int result = SendBlobUpdate(driver, sql, producer, context, &statement);
  RecordStatementOutcome(driver, statement.get(), result == KT_STATUS_SUCCESS);
  return result;
}

DBResultSet* ODBCExecuteQuery(ConnectionHandle* handle, const char* sql) {
  LogTrace("Inside ODBCExecuteQuery\n");
  return RunQuery(handle, sql, false, nullptr, nullptr);
}

DBResultSet* ODBCExecuteQueryBlob(ConnectionHandle* handle, const char* sql,
                                  BlobConsumer consumer, void* context) {
  LogTrace("Inside ODBCExecuteQuery\n");
  return RunQuery(handle, sql, true, consumer, context);
}

void* ConvertODBCDateTime(const char* text, uint32_t* length, uint8_t type) {
  if (type != VEL_SQL_DATE && type != VEL_SQL_TIME && type != VEL_SQL_DATETIME) return nullptr;
  VelDateTime parsed{};
  if (!ReadVelDateTimeOfType(text, type, &parsed)) {
    LogError("The unreadable date or time text \"%.100s\" of type %u gives NULL\n",
             text != nullptr ? text : "(null)", static_cast<unsigned>(type));
    return nullptr;
  }
  VelDateTime* value = NewStoredDateTime(parsed);
  if (value != nullptr && length != nullptr) *length = VEL_DATETIME_WIDTH;
  return value;
}

bool ODBCClose(ConnectionHandle* handle) {
  ODBCConnection* driver = DriverOf(handle);
  if (driver == nullptr) return false;
  {
    LockListGuard lock(handle);
    SQLDisconnect(driver->connection);
    FreeDriverHandles(driver);
    handle->driverConnection = nullptr;
  }
  return true;
}

int ODBCBeginTransaction(ConnectionHandle* handle) {
  LogEntry("ODBCBeginTransaction");
  ODBCConnection* driver = DriverOf(handle);
  if (driver == nullptr) return KT_STATUS_FAILURE;
  LockListGuard lock(handle);
  if (SetAutoCommit(driver->connection, SQL_AUTOCOMMIT_OFF) != KT_STATUS_SUCCESS) {
    LogError("Error in setting SQL_AUTOCOMMIT_OFF\n");
    LogODBCDiagnostics(driver->connection);
    NoteFailure(driver, FailureOfDiagnostics(driver, SQL_HANDLE_DBC, driver->connection));
    return KT_STATUS_FAILURE;
  }
  driver->lastFailure = STATEMENT_FAILURE_NONE;
  return KT_STATUS_SUCCESS;
}

int ODBCCommitTransaction(ConnectionHandle* handle) {
  LogEntry("ODBCCommitTransaction");
  return EndTransaction(handle, SQL_COMMIT, "Error in commiting transaction\n");
}

int ODBCRollbackTransaction(ConnectionHandle* handle) {
  LogEntry("ODBCRollbackTransaction");
  return EndTransaction(handle, SQL_ROLLBACK, "Error in rollbacking transaction\n");
}

ODBCDriverKind ODBCDriverKindOfName(const char* driverName) {
  if (driverName == nullptr) return ODBCDriverKind::kOther;
  const std::string name = driverName;
  // MariaDB's connector (libmaodbc) and MySQL's (libmyodbc) share the client library's numbers.
  if (ContainsNoCase(name, "maodbc") || ContainsNoCase(name, "myodbc")) {
    return ODBCDriverKind::kMariaDB;
  }
  if (ContainsNoCase(name, "psqlodbc")) return ODBCDriverKind::kPostgreSQL;
  if (ContainsNoCase(name, "sqlite")) return ODBCDriverKind::kSQLite;
  return ODBCDriverKind::kOther;
}

StatementFailure ClassifyODBCFailure(const char* sqlState, int32_t nativeError,
                                     ODBCDriverKind driverKind) {
  const std::string_view state = sqlState != nullptr ? sqlState : "";
  // Class 08: connection exception (08S01 link failure, 08003 no connection, 08006 connection
  // failure, 08001 cannot connect, ...).
  if (state.size() == 5 && state.substr(0, 2) == "08") return STATEMENT_FAILURE_CONNECTION;
  // PostgreSQL: administrator shutdown or pg_terminate_backend, crash shutdown, cannot connect now.
  if (state == "57P01" || state == "57P02" || state == "57P03") {
    return STATEMENT_FAILURE_CONNECTION;
  }
  if (driverKind == ODBCDriverKind::kMariaDB) {
    // CR_SERVER_GONE_ERROR, CR_SERVER_LOST, ER_CONNECTION_KILLED: the connector reports them
    // under general SQLSTATEs (HY000, 70100), so only the number tells.
    if (nativeError == 2006 || nativeError == 2013 || nativeError == 1927) {
      return STATEMENT_FAILURE_CONNECTION;
    }
  }
  if (driverKind == ODBCDriverKind::kSQLite && (state == "HY000" || state == "S1000")) {
    // SQLITE_BUSY, SQLITE_LOCKED: another connection holds the lock past the driver's Timeout.
    if (nativeError == 5 || nativeError == 6) return STATEMENT_FAILURE_LOCKED;
  }
  return STATEMENT_FAILURE_REFUSED;
}

namespace {

StatementFailure ODBCLastStatementFailure(const ConnectionHandle* handle) {
  const ODBCConnection* driver = DriverOf(handle);
  return driver != nullptr ? driver->lastFailure.load() : STATEMENT_FAILURE_NONE;
}

bool ODBCIsConnectionBroken(const ConnectionHandle* handle) {
  const ODBCConnection* driver = DriverOf(handle);
  return driver != nullptr && driver->broken;
}

const ConnectionHealth kODBCHealth = {ODBCLastStatementFailure, ODBCIsConnectionBroken};
const bool kODBCHealthRegistered = RegisterConnectionHealth(gv_odbcProvider.name, &kODBCHealth);

}  // namespace

void LogODBCDiagnostics(SQLHDBC connection) {
  std::string state, message;
  long nativeError = 0;
  // The four lines are written even without a record, so that a transaction failure always
  // shows the same shape in the log.
  if (!ReadDiagnosticRecord(SQL_HANDLE_DBC, connection, &state, &nativeError, &message)) {
    state.clear();
    nativeError = 0;
    message = "(no diagnostic record)";
  }
  LogError("Error in starting transaction\n");
  LogError("STATE: %s\n", state.c_str());
  LogError("NAT: %ld\n", nativeError);
  LogError("MSG: %s\n", message.c_str());
}

bool CreateDSNsFromFile(const char* path) {
  std::ifstream file;
  if (path != nullptr) file.open(path, std::ios::in | std::ios::binary);
  if (!file.is_open()) {
    LogError("Error opening File %s \n", path != nullptr ? path : "(null)");
    return false;
  }
  std::string line;
  while (std::getline(file, line)) {
    StripLineEnd(&line);
    std::vector<std::string> words;
    size_t at = 0;
    while (words.size() < 6) {
      at = line.find_first_not_of(" \t\v\f", at);
      if (at == std::string::npos) break;
      const size_t end = line.find_first_of(" \t\v\f", at);
      words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end;
      if (at == std::string::npos) break;
    }
    if (words.size() < 6) continue;  // a blank or incomplete line
    std::string driverName;
    if (at != std::string::npos) {
      const size_t start = line.find_first_not_of(' ', at);
      if (start != std::string::npos) driverName = line.substr(start);
    }
    if (!CreateDSN(words[0].c_str(), words[1].c_str(), words[2].c_str(), words[3].c_str(),
                   words[4].c_str(), words[5].c_str(), driverName.c_str())) {
      LogError("Creating DSN %s Failed\n", words[0].c_str());
    }
  }
  return true;
}

bool CreateDSN(const char* dsnName, const char* description, const char* server,
               const char* userName, const char* password, const char* database,
               const char* driverName) {
  if (driverName == nullptr || dsnName == nullptr || driverName[0] == '\0' || dsnName[0] == '\0') {
    LogError("DriverName or DSN name is NULL \n");
    return false;
  }
  const char* keys[] = {"DSN", "DESCRIPTION", "SERVER", "UID", "PWD", "DATABASE"};
  const char* values[] = {dsnName, description, server, userName, password, database};
  std::vector<std::pair<std::string, std::string>> pairs;
  // The installer takes its attributes as keyword=value pairs each ended by a zero byte, with
  // one more zero byte after the last pair. Pairs joined with ';' would reach unixODBC's
  // SQLConfigDataSource as a single attribute, so the zero byte separates them here.
  std::string attributes;
  for (size_t i = 0; i < sizeof(keys) / sizeof(keys[0]); ++i) {
    if (IsNullWord(values[i])) continue;
    pairs.emplace_back(keys[i], values[i]);
    if (HasLineBreak(values[i])) {
      LogError("Invalid %s value for DSN %s\n", keys[i], dsnName);
      return false;
    }
    attributes += std::string(keys[i]) + "=" + values[i];
    attributes.push_back('\0');
  }
  attributes.push_back('\0');
  if (SQLConfigDataSource(nullptr, ODBC_ADD_DSN, driverName, attributes.c_str())) return true;
  const DWORD error = InstallerErrorCode();
  // Drivers that ship no setup routine cannot add a DSN through the installer; the data source
  // is then written where the installer would have put it.
  if ((error == ODBC_ERROR_GENERAL_ERR || error == ODBC_ERROR_LOAD_LIB_FAILED) &&
      IsDriverInstalled(driverName) && WriteDSNToProfile(pairs, dsnName, driverName)) {
    LogInfo("SQLConfigDataSource cannot add DSN %s for driver %s; DSN written to the data "
            "source file\n",
            dsnName, driverName);
    return true;
  }
  LogError("SQLConfigDataSource returned FALSE \n");
  return false;
}
