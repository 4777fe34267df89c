// The XML table-data import: parsing a file or buffer, walking the document's elements and
// building one row per element of a defined table. See xmltabledata.h.
#include "store/tables/xmltabledata.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/textscan.h"
#include "store/base/entrytrace.h"
#include "store/base/xmlparser.h"
#include "store/tables/tabledata.h"
#include "store/tables/xmltabledatainternal.h"
#include "store/values/storedintegers.h"

namespace {

constexpr int32_t kIdentifierMapBuckets = 50;
constexpr const char* kNotParsedMessage = "error: could not parse file file.xml\n";
constexpr const char* kElementRefusedMessage =
    "Cannot create and add a new row while constructing tabledata from XML file.\n";

// ---- Parsing

void ReportXmlError(void* userData, xmlErrorPtr error) {
  if (error == nullptr || error->message == nullptr) return;
  const char* source = static_cast<const char*>(userData);
  if (error->level == XML_ERR_WARNING) {
    LogDebug("%s:%d: %s", source, error->line, error->message);
  } else {
    LogError("%s:%d: %s", source, error->line, error->message);
  }
}

// While a document is parsed, libxml2's reports on this thread go to the store's log; the previous
// handler is restored afterwards.
class XmlErrorsToLog {
 public:
  explicit XmlErrorsToLog(const char* source)
      : previous_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(const_cast<char*>(source), ReportXmlError);
  }
  ~XmlErrorsToLog() { xmlSetStructuredErrorFunc(previousContext_, previous_); }
  XmlErrorsToLog(const XmlErrorsToLog&) = delete;
  XmlErrorsToLog& operator=(const XmlErrorsToLog&) = delete;

 private:
  xmlStructuredErrorFunc previous_;
  void* previousContext_;
};

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using DocumentHolder = std::unique_ptr<xmlDoc, DocumentDeleter>;

DocumentHolder ParseBuffer(const char* buffer, size_t size, const char* source) {
  if (buffer == nullptr || size > static_cast<size_t>(INT_MAX)) return nullptr;
  InitXmlParserOnce();
  XmlErrorsToLog errors(source);
  return DocumentHolder(
      xmlReadMemory(buffer, static_cast<int>(size), source, nullptr, kTableDataXmlOptions));
}

bool ReadWholeFile(const char* path, std::string* content) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  char chunk[65536];
  size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) content->append(chunk, count);
  bool readAll = ferror(file) == 0;
  fclose(file);
  return readAll;
}

struct IdentifierMapDeleter {
  void operator()(HashTable* idMap) const { FreeXMLIdentifierMap(idMap); }
};
using IdentifierMapHolder = std::unique_ptr<HashTable, IdentifierMapDeleter>;

IdentifierMapHolder CreateIdentifierMap() {
  HashTable* idMap = static_cast<HashTable*>(calloc(1, sizeof(HashTable)));
  if (idMap != nullptr && !InitHashTable(idMap, kIdentifierMapBuckets)) {
    free(idMap);
    idMap = nullptr;
  }
  if (idMap == nullptr) LogError("Unable to allocate memory\n");
  return IdentifierMapHolder(idMap);
}

// Imports the children of the parsed document's root with a map of its own.
bool ImportDocument(xmlDocPtr document) {
  IdentifierMapHolder idMap = CreateIdentifierMap();
  if (idMap == nullptr) return false;
  xmlNodePtr root = xmlDocGetRootElement(document);
  return root != nullptr && AddRowsFromXMLNodes(document, root->children, idMap.get());
}

// ---- Building a row

enum class Outcome {
  kTaken,       // a row was added, or the element is a container
  kNotATable,   // neither a defined table nor a container: its sibling list ends here
  kRefused,     // a row that could not be built or added: skipped, the walk goes on
};

struct ElementInfoDeleter {
  void operator()(XMLElementInfo* info) const { FreeXMLElementInfo(info); }
};

// A reference list that releases its refs when it goes.
template <void (*Free)(Vector*)>
class RefList {
 public:
  RefList() = default;
  ~RefList() { Free(&list_); }
  RefList(const RefList&) = delete;
  RefList& operator=(const RefList&) = delete;
  Vector* get() { return &list_; }

 private:
  Vector list_{};
};

// The values of the row under construction, released unless handed to a row.
class RowValues {
 public:
  explicit RowValues(int32_t count)
      : count_(count),
        values_(static_cast<void**>(calloc(count > 0 ? count : 1, sizeof(void*)))),
        lengths_(static_cast<int32_t*>(calloc(count > 0 ? count : 1, sizeof(int32_t)))) {}
  ~RowValues() {
    if (values_ != nullptr) {
      for (int32_t i = 0; i < count_; ++i) free(values_[i]);
    }
    free(values_);
    free(lengths_);
  }
  RowValues(const RowValues&) = delete;
  RowValues& operator=(const RowValues&) = delete;

  bool ok() const { return values_ != nullptr && lengths_ != nullptr; }
  void** value(int32_t position) { return &values_[position]; }
  int32_t* length(int32_t position) { return &lengths_[position]; }
  // A new row that takes over both arrays, or none (the arrays then stay here).
  RowObject* MakeRow() {
    RowObject* row = CreateNewRowObject(values_, lengths_);
    if (row != nullptr) values_ = nullptr, lengths_ = nullptr;
    return row;
  }

 private:
  int32_t count_;
  void** values_;
  int32_t* lengths_;
};

size_t CountColons(const char* text) {
  size_t count = 0;
  for (; *text != '\0'; ++text) count += *text == ':';
  return count;
}

const char* AfterSecondColon(const char* text) {
  const char* first = strchr(text, ':');
  const char* second = first != nullptr ? strchr(first + 1, ':') : nullptr;
  return second != nullptr ? second + 1 : "";
}

bool IsDateKind(uint8_t type) {
  return type == VEL_SQL_DATE || type == VEL_SQL_TIME || type == VEL_SQL_DATETIME;
}

bool IsTextOrBytesKind(uint8_t type) {
  return type == VEL_SQL_CHAR || type == VEL_SQL_VARCHAR || type == VEL_SQL_BLOB ||
         type == VEL_SQL_TEXT;
}

// An identifier in a column: at the column's own width for the integer kinds (8 bytes
// sign-extended for BIGINT), through the column's text conversion for the others.
bool StoreIdentifier(const ColumnDefn* column, int32_t identifier, void** valueSlot,
                     int32_t* lengthSlot) {
  if (IsIntegerType(column->dataType)) {
    const int width = IntegerTypeWidth(column->dataType);
    unsigned char* block = static_cast<unsigned char*>(calloc(static_cast<size_t>(width) + 1, 1));
    if (block == nullptr) {
      LogError("Unable to allocate memory\n");
      return false;
    }
    StoreInteger(static_cast<uint64_t>(static_cast<int64_t>(identifier)), width, block);
    free(*valueSlot);
    *valueSlot = block;
    *lengthSlot = width;
    return true;
  }
  const std::string text = std::to_string(identifier);
  return AllocateAndCopyColumnValue(valueSlot, lengthSlot, column->dataType, text.c_str()) ==
         KT_STATUS_SUCCESS;
}

bool IsWorkflowNextStatement(const char* tableName, const ColumnDefn* column) {
  return EqualsIgnoringCase(tableName, "Workflow_Statements") &&
         EqualsIgnoringCase(column->name, "NEXT_STATEMENT_ID");
}

// Gives a column the value of a text from an attribute or a ref: a plain text is converted by the
// column's type, a reference becomes its third part (texts and bytes) or its identifier. False
// only when a reference could not be resolved; a conversion that fails leaves the column as it
// was.
bool ApplyText(const char* tableName, const ColumnDefn* column, const char* text,
               HashTable* idMap, void** valueSlot, int32_t* lengthSlot) {
  const uint8_t type = column->dataType;
  if (CountColons(text) < 2 || IsDateKind(type)) {
    AllocateAndCopyColumnValue(valueSlot, lengthSlot, type, text);
    return true;
  }
  if (IsTextOrBytesKind(type)) {
    AllocateAndCopyColumnValue(valueSlot, lengthSlot, type, AfterSecondColon(text));
    return true;
  }
  if (IsWorkflowNextStatement(tableName, column) && strcmp(AfterSecondColon(text), "0") == 0) {
    return StoreIdentifier(column, 0, valueSlot, lengthSlot);  // the end of a workflow
  }
  int32_t identifier = -1;
  if (!ResolveReferenceIdentifier(text, tableName, column, idMap, &identifier)) {
    LogError("Cannot resolve reference %s of column %s of table %s\n", text, column->name,
             tableName);
    return false;
  }
  return StoreIdentifier(column, identifier, valueSlot, lengthSlot);
}

const char* FindAttributeValue(const XMLElementInfo* info, const char* name) {
  for (const VectorNode* node = info->attributes->first; node != nullptr; node = node->next) {
    const XMLAttribute* attribute = static_cast<const XMLAttribute*>(node->element);
    if (EqualsIgnoringCase(attribute->name, name)) return attribute->value;
  }
  return nullptr;
}

// The text that the row's refs give a column without an attribute: the first foreign key whose
// local column it is, else its primary-key ref. found tells whether a ref named the column.
const char* RefText(Vector* foreignKeys, Vector* primaryKeys, const char* column, bool* found) {
  *found = true;
  for (const VectorNode* node = foreignKeys->first; node != nullptr; node = node->next) {
    const ForeignKeyRef* ref = static_cast<const ForeignKeyRef*>(node->element);
    if (ref->localColumn != nullptr && EqualsIgnoringCase(ref->localColumn, column)) {
      return ref->value;
    }
  }
  for (const VectorNode* node = primaryKeys->first; node != nullptr; node = node->next) {
    const PrimaryKeyRef* ref = static_cast<const PrimaryKeyRef*>(node->element);
    if (EqualsIgnoringCase(ref->columnName, column)) return ref->value;
  }
  *found = false;
  return nullptr;
}

bool CopyDefault(const ColumnDefn* column, void** valueSlot, int32_t* lengthSlot) {
  if (column->defaultValue == nullptr || column->defaultValueLength < 0) return true;
  const size_t width = static_cast<size_t>(column->defaultValueLength);
  void* copy = calloc(width + 1, 1);
  if (copy == nullptr) {
    LogError("Unable to allocate memory\n");
    return false;
  }
  if (width > 0) memcpy(copy, column->defaultValue, width);
  free(*valueSlot);
  *valueSlot = copy;
  *lengthSlot = column->defaultValueLength;
  return true;
}

// Fills every column of the row from the element's attributes, the defaults and the refs. False
// when a reference could not be resolved.
bool FillRowValues(const TableData* table, const XMLElementInfo* info, Vector* foreignKeys,
                   Vector* primaryKeys, HashTable* idMap, RowValues& values) {
  int32_t position = 0;
  for (const VectorNode* node = table->tableDefn->columns->first;
       node != nullptr && position < table->columnCount; node = node->next, ++position) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    if (column == nullptr || column->name == nullptr) continue;
    void** valueSlot = values.value(position);
    int32_t* lengthSlot = values.length(position);
    if (const char* text = FindAttributeValue(info, column->name)) {
      if (!ApplyText(table->name, column, text, idMap, valueSlot, lengthSlot)) return false;
      continue;
    }
    CopyDefault(column, valueSlot, lengthSlot);
    bool named = false;
    const char* text = RefText(foreignKeys, primaryKeys, column->name, &named);
    if (!named) continue;
    if (text == nullptr) {
      AllocateAndCopyColumnValue(valueSlot, lengthSlot, column->dataType, nullptr);  // logs it
      continue;
    }
    if (!ApplyText(table->name, column, text, idMap, valueSlot, lengthSlot)) return false;
  }
  return true;
}

// The table of an element's name, created on first use when it is defined; none otherwise.
TableData* TableOfElement(const char* name) {
  TableData* table = GetTableDataByName(name);
  if (table == nullptr && CreateTable(name)) table = GetTableDataByName(name);
  return table;
}

Outcome BuildRow(xmlNodePtr element, HashTable* idMap) {
  std::unique_ptr<XMLElementInfo, ElementInfoDeleter> info(CreateXMLElementInfo(nullptr, element));
  if (info == nullptr) {
    LogError("Unable to allocate memory\n");
    return Outcome::kRefused;
  }
  TableData* table = TableOfElement(info->name);
  if (table == nullptr) {
    return strstr(info->name, "List") != nullptr ? Outcome::kTaken : Outcome::kNotATable;
  }
  if (table->kind != TABLE_DATA_TABLE || table->tableDefn == nullptr ||
      table->tableDefn->columns == nullptr) {
    LogError("%s holds custom view data; rows of views are not imported from XML\n", table->name);
    return Outcome::kRefused;
  }

  RefList<FreeForeignKeyRefs> foreignKeys;
  RefList<FreePrimaryKeyRefs> primaryKeys;
  if (CollectForeignKeyRefs(foreignKeys.get(), table->tableDefn) != KT_STATUS_SUCCESS ||
      CollectPrimaryKeyRefs(primaryKeys.get(), table->tableDefn) != KT_STATUS_SUCCESS) {
    return Outcome::kRefused;
  }
  ResolveForeignKeyRefsOfTable(foreignKeys.get(), element, table->name);
  ResolvePrimaryKeyRefs(primaryKeys.get(), element->doc, element);

  RowValues values(table->columnCount);
  if (!values.ok()) {
    LogError("Unable to allocate memory\n");
    return Outcome::kRefused;
  }
  if (!FillRowValues(table, info.get(), foreignKeys.get(), primaryKeys.get(), idMap, values)) {
    LogError("The row of element %s is not built; the element is skipped\n", info->name);
    return Outcome::kRefused;
  }
  RowObject* row = values.MakeRow();
  if (row == nullptr) {
    LogError("Unable to allocate memory\n");
    return Outcome::kRefused;
  }
  if (!AddNewRow(table->name, row)) {
    FreeRowObject(row, table->columnCount);
    LogError("Table %s refused the row of element %s; the element is skipped\n", table->name,
             info->name);
    return Outcome::kRefused;
  }
  return Outcome::kTaken;
}

// ---- Walking

// Builds the rows of a sibling list and everything below it. Answers false when an element ended
// the list; *anyRefused records every refusal of the walk, at any depth.
bool WalkSiblings(xmlNodePtr first, HashTable* idMap, bool* anyRefused) {
  for (xmlNodePtr node = first; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    switch (BuildRow(node, idMap)) {
      case Outcome::kNotATable:
        LogError(kElementRefusedMessage);
        *anyRefused = true;
        return false;
      case Outcome::kRefused:
        *anyRefused = true;
        break;
      case Outcome::kTaken:
        break;
    }
    WalkSiblings(node->children, idMap, anyRefused);
  }
  return true;
}

}  // namespace

bool LoadTableDataFromXMLFile(const char* path) {
  LogEntry("LoadTableDataFromXMLFile");
  std::string content;
  if (path == nullptr || !ReadWholeFile(path, &content)) {
    LogError("Unable to open %s\n", path != nullptr ? path : "(no path)");
    LogError(kNotParsedMessage);
    return false;
  }
  DocumentHolder document = ParseBuffer(content.data(), content.size(), path);
  if (document == nullptr) {
    LogError(kNotParsedMessage);
    return false;
  }
  if (!ImportDocument(document.get())) {
    LogError("Cannot construct table data from XML file.\n");
    return false;
  }
  return true;
}

bool LoadTableDataFromXMLBuffer(const char* buffer, size_t size) {
  LogEntry("LoadTableDataFromXMLBuffer");
  DocumentHolder document = ParseBuffer(buffer, size, "buffer");
  if (document == nullptr) {
    LogError(kNotParsedMessage);
    return false;
  }
  if (!ImportDocument(document.get())) {
    LogError("Cannot construct table data from XML buffer.\n");
    return false;
  }
  return true;
}

HashTable* LoadTableDataFromXMLNode(xmlDocPtr document, xmlNodePtr node) {
  LogEntry("LoadTableDataFromXMLNode");
  IdentifierMapHolder idMap = CreateIdentifierMap();
  if (idMap == nullptr || node == nullptr ||
      !AddRowsFromXMLNodes(document, node->children, idMap.get())) {
    LogError("Cannot construct table data from buffer node.\n");
    return nullptr;
  }
  return idMap.release();
}

bool AddRowsFromXMLNodes(xmlDocPtr /*document*/, xmlNodePtr firstNode, HashTable* idMap) {
  LogEntry("AddRowsFromXMLNodes");
  if (idMap == nullptr) return false;
  bool anyRefused = false;
  bool walked = WalkSiblings(firstNode, idMap, &anyRefused);
  return walked && !anyRefused;
}

bool AddRowFromXMLElement(xmlDocPtr /*document*/, xmlNodePtr element, HashTable* idMap) {
  LogEntry("AddRowFromXMLElement");
  if (element == nullptr || element->type != XML_ELEMENT_NODE || idMap == nullptr) return false;
  return BuildRow(element, idMap) == Outcome::kTaken;
}
