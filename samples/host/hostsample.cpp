// A host program of the Tessel store: starts the store on a root directory, selects the devices
// of the sample schema with the given host name, prints each as "COLUMN=value" lines followed by
// the name of its site, and stops the store.
//
//   hostsample ROOT [HOST_NAME]      (HOST_NAME is lyo-srv-001 when not given)
//
// ROOT's "data" folder holds the store's configuration (samples/data is one); the ODBC data
// source that its connparams.txt names must be registered (ODBCSYSINI, ODBCINI). The store's log
// goes to ROOT/logs/tessel.log. The exit status is 0 when exactly one device was found.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/persistence/tessel.h"

namespace {

// A fixed-width stored number of type T, copied out of the row's bytes.
template <typename T>
T StoredNumber(const void* value) {
  T number;
  memcpy(&number, value, sizeof number);
  return number;
}

// The text of a stored value of the given type code and width; "NULL" for the SQL null.
std::string ValueText(const void* value, int32_t length, uint8_t type) {
  if (value == nullptr) return "NULL";
  switch (type) {
    case VEL_SQL_TINYINT: return std::to_string(StoredNumber<int8_t>(value));
    case VEL_SQL_UNSIGNED_TINYINT: return std::to_string(StoredNumber<uint8_t>(value));
    case VEL_SQL_SMALLINT: return std::to_string(StoredNumber<int16_t>(value));
    case VEL_SQL_UNSIGNED_SMALLINT: return std::to_string(StoredNumber<uint16_t>(value));
    case VEL_SQL_INT: return std::to_string(StoredNumber<int32_t>(value));
    case VEL_SQL_UNSIGNED_INT: return std::to_string(StoredNumber<uint32_t>(value));
    case VEL_SQL_BIGINT: return std::to_string(StoredNumber<int64_t>(value));
    case VEL_SQL_UNSIGNED_LONG_INT: return std::to_string(StoredNumber<uint64_t>(value));
    case VEL_SQL_FLOAT:
    case VEL_SQL_REAL: return std::to_string(StoredNumber<float>(value));
    case VEL_SQL_DOUBLE: return std::to_string(StoredNumber<double>(value));
    case VEL_SQL_BOOLEAN: return StoredNumber<uint8_t>(value) != 0 ? "TRUE" : "FALSE";
    case VEL_SQL_DATE:
    case VEL_SQL_TIME:
    case VEL_SQL_DATETIME: {
      char* text = VelDateTimeToString(static_cast<const VelDateTime*>(value));
      const std::string answer = text != nullptr ? text : "?";
      free(text);
      return answer;
    }
    case VEL_SQL_BLOB: return "<" + std::to_string(length) + " bytes>";
    default: return std::string(static_cast<const char*>(value), static_cast<size_t>(length));
  }
}

// The value of a column at the result's cursor as text.
std::string ColumnText(ResultData* result, const char* column) {
  int32_t length = 0;
  const void* value = GetColumnValueByName(column, &length, result);
  return ValueText(value, length, GetColumnTypeByName(column, result));
}

// Every column of the row at the result's cursor, one "COLUMN=value" line each.
void PrintRow(ResultData* result) {
  for (int32_t index = 0; index < result->columnCount; ++index) {
    const char* column = GetColumnNameByIndex(index, result);
    printf("%s=%s\n", column, ColumnText(result, column).c_str());
  }
}

// The name of the site whose key is siteKey (a BIGINT written as decimal digits).
std::string SiteName(const std::string& siteKey) {
  const std::string criteria = "SITE_ID = " + siteKey;
  ResultData* sites = SelectRows("Sites", criteria.c_str());
  std::string name = "?";
  if (sites != nullptr && GotoNextRowObject(sites) != nullptr) name = ColumnText(sites, "NAME");
  FreeResultData(sites);
  return name;
}

// Prints the devices of that host name; answers how many there were, or -1 when the selection
// failed.
int PrintDevices(const std::string& hostName) {
  const std::string criteria = "HOST_NAME = '" + hostName + "'";
  ResultData* devices = SelectRows("Devices", criteria.c_str());
  if (devices == nullptr) return -1;
  int found = 0;
  while (GotoNextRowObject(devices) != nullptr) {
    ++found;
    PrintRow(devices);
    printf("site=%s\n", SiteName(ColumnText(devices, "SITE_ID")).c_str());
  }
  FreeResultData(devices);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s ROOT [HOST_NAME]\n", argv[0]);
    return 2;
  }
  const std::string hostName = argc == 3 ? argv[2] : "lyo-srv-001";
  // A quote would end the criteria's text literal early: the language has no escape for it.
  if (hostName.find('\'') != std::string::npos) {
    fprintf(stderr, "a host name cannot hold a quote\n");
    return 2;
  }
  if (!InitTessel(argv[1])) {
    fprintf(stderr, "the store did not start; see %s/logs/tessel.log\n", argv[1]);
    DeInitTessel();
    return 1;
  }
  const int found = PrintDevices(hostName);
  DeInitTessel();
  if (found < 0) {
    fprintf(stderr, "the selection failed\n");
    return 1;
  }
  if (found != 1) {
    fprintf(stderr, "%d devices named %s\n", found, hostName.c_str());
    return 1;
  }
  return 0;
}
