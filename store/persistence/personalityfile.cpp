// Reading PersonalityConfiguration files; see personalityfile.h.
//
// A file is parsed whole, its elements are copied into a list of element records in document
// order, and two passes over that list follow: one creates the index tables the DominantTableConfig
// elements ask for, the other builds the personalities. The document and the list live only while
// the file is read.
#include "store/persistence/personalityfile.h"

#include <libxml/parser.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/stringutils.h"
#include "store/base/xmlparser.h"
#include "store/db/connectionhealth.h"
#include "store/db/connectionpool.h"
#include "store/db/dbstatements.h"
#include "store/db/sqldialects.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/persistence/indextable.h"
#include "store/persistence/personalities.h"
#include "store/persistence/personalityfileinternal.h"
#include "store/tables/xmltabledata.h"
#include "store/tables/xmltabledatainternal.h"
#include "store/values/storedintegers.h"

namespace {

// No network, no DTD loading, no entity substitution; libxml2's depth and size limits stay in
// force.
constexpr int kPersonalityXmlOptions = XML_PARSE_NONET;

// The element names the passes look for; SameName compares them without regard to case, so
// "personalityconfiguration" matches too.
constexpr char kPersonalityElement[] = "PersonalityConfiguration";
constexpr char kConstituentElement[] = "ConstituentTable";
constexpr char kDominantConfigElement[] = "DominantTableConfig";

// Lets a null text be logged as an empty one instead of being passed to a %s.
const char* Shown(const char* text) { return text != nullptr ? text : ""; }

// False whenever either side is null, so a missing attribute value never matches a name.
bool SameName(const char* a, const char* b) {
  return a != nullptr && b != nullptr && StringCompareNoCase(a, b) == 0;
}

// While a file is parsed, libxml2's reports on this thread go to the store's log instead of
// stderr: parser errors through its structured channel, encoding and I/O errors through its
// generic one (one [ERROR] line per line of text). The previous handlers are restored afterwards.
class XmlErrorsToLog {
 public:
  // Saves both of libxml2's current handler pairs before installing its own, with this object as
  // their context, so the destructor can put back exactly what it found.
  explicit XmlErrorsToLog(const char* path)
      : previousStructured_(xmlStructuredError),
        previousStructuredContext_(xmlStructuredErrorContext),
        previousGeneric_(xmlGenericError),
        previousGenericContext_(xmlGenericErrorContext),
        path_(path) {
    xmlSetStructuredErrorFunc(this, ReportStructured);
    xmlSetGenericErrorFunc(this, CollectGeneric);
  }
  // Any text still waiting without its closing newline is logged first, then the handlers go back
  // in reverse order of installation.
  ~XmlErrorsToLog() {
    if (!pending_.empty()) LogError("%s\n", pending_.c_str());
    xmlSetGenericErrorFunc(previousGenericContext_, previousGeneric_);
    xmlSetStructuredErrorFunc(previousStructuredContext_, previousStructured_);
  }
  XmlErrorsToLog(const XmlErrorsToLog&) = delete;
  XmlErrorsToLog& operator=(const XmlErrorsToLog&) = delete;

 private:
  // Warnings only reach the debug level; every other level is logged as an error with the file
  // path and the line libxml2 reports.
  static void ReportStructured(void* context, xmlErrorPtr error) {
    if (error == nullptr || error->message == nullptr) return;
    const char* path = static_cast<XmlErrorsToLog*>(context)->path_;
    if (error->level == XML_ERR_WARNING) {
      LogDebug("%s:%d: %s", path, error->line, error->message);
    } else {
      LogError("%s:%d: %s", path, error->line, error->message);
    }
  }
  // libxml2 may hand over one line of text in several calls, so fragments gather in pending_ until
  // a newline completes a line.
  static void CollectGeneric(void* context, const char* format, ...) {
    auto* self = static_cast<XmlErrorsToLog*>(context);
    va_list arguments;
    va_start(arguments, format);
    char buffer[1024];
    // vsnprintf returns the length the whole text would need, not what fit into the buffer.
    const int length = vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    // Appends only what the buffer holds: a 1500-character report gives length 1500 but appends
    // 1023 characters, the last byte being the terminator.
    self->pending_.append(buffer, std::min(static_cast<size_t>(length), sizeof buffer - 1));
    size_t end;
    // Each complete line is logged on its own and removed with its newline; an unfinished tail
    // waits for the next call or for the destructor.
    while ((end = self->pending_.find('\n')) != std::string::npos) {
      LogError("%s\n", self->pending_.substr(0, end).c_str());
      self->pending_.erase(0, end + 1);
    }
  }

  xmlStructuredErrorFunc previousStructured_;
  void* previousStructuredContext_;
  xmlGenericErrorFunc previousGeneric_;
  void* previousGenericContext_;
  const char* path_;
  std::string pending_;
};

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// The element records of one file, freed with the list.
class ElementList {
 public:
  ElementList() : elements_(CreateVector()) {}
  // Frees each record, then the vector's nodes with FreeVector, then the Vector itself with free.
  ~ElementList() {
    if (elements_ == nullptr) return;
    for (VectorNode* node = elements_->first; node != nullptr; node = node->next) {
      FreeXMLElementInfo(static_cast<XMLElementInfo*>(node->element));
    }
    FreeVector(elements_);
    free(elements_);
  }
  ElementList(const ElementList&) = delete;
  ElementList& operator=(const ElementList&) = delete;
  Vector* get() const { return elements_; }

 private:
  Vector* elements_;
};

const XMLElementInfo* ElementOf(const VectorNode* node) {
  return static_cast<const XMLElementInfo*>(node->element);
}

const XMLAttribute* AttributeOf(const VectorNode* node) {
  return static_cast<const XMLAttribute*>(node->element);
}

// Null-checks both the node and its record, so the passes can call it on the node after the last.
bool IsElementNamed(const VectorNode* node, const char* name) {
  return node != nullptr && ElementOf(node) != nullptr && SameName(ElementOf(node)->name, name);
}

// The dialect record that writes the index table of a dominant table.
const SqlDialectSpec* DialectSpecOf(const char* dominantTable) {
  // Both lookups must succeed: the connection name of the dominant table's index table, then the
  // dialect of that connection.
  const char* connectionName = nullptr;
  SqlDialect dialect;
  if (!GetIndexTableConnectionName(dominantTable, &connectionName) ||
      !GetIndexTableDialect(connectionName, &dialect)) {
    return nullptr;
  }
  // A dialect value outside these four cases falls through to none.
  switch (dialect) {
    case SQL_DIALECT_MYSQL: return &gv_mysqlDialect;
    case SQL_DIALECT_PGSQL: return &gv_pgsqlDialect;
    case SQL_DIALECT_FIREBIRD: return &gv_firebirdDialect;
    case SQL_DIALECT_SQLITE: return &gv_sqliteDialect;
  }
  return nullptr;
}

// The key kinds an index table holds and its statements compare: integers and texts.
bool IsIndexableKeyType(uint8_t typeCode) {
  // Any type IsIntegerType accepts, plus CHAR and VARCHAR; ConstructPKColumnString and
  // ConstructPKValueString both reject every other key type.
  return IsIntegerType(typeCode) || typeCode == VEL_SQL_CHAR || typeCode == VEL_SQL_VARCHAR;
}

// ---- Index tables

enum class IndexOutcome { kCreated, kExists, kFailed };

// After a CREATE TABLE the database refused: the table exists when a SELECT from it succeeds.
// A lost connection or a locked database says nothing about the table.
bool IndexTableExists(ConnectionHandle* handle, const std::string& indexTable) {
  // Only a statement the database refused is probed; any other kind of failure counts as no table.
  if (GetLastStatementFailure(handle) != STATEMENT_FAILURE_REFUSED) return false;
  // WHERE 1 = 0 yields no rows, so the SELECT only shows that the table and its TABLENAME column
  // can be queried.
  const std::string probe = "SELECT TABLENAME FROM " + indexTable + " WHERE 1 = 0";
  DBResultSet* result = ExecuteQuery(handle, probe.c_str());
  if (result == nullptr) return false;
  FreeResultSet(result);
  return true;
}

// Borrows a connection by the index table's connection name and returns it on every path after the
// borrow succeeds.
IndexOutcome ExecuteCreateIndexTable(const char* dominantTable, const std::string& sql) {
  const char* connectionName = nullptr;
  if (!GetIndexTableConnectionName(dominantTable, &connectionName)) return IndexOutcome::kFailed;
  ConnectionHandle* handle = GetDBConnection(connectionName);
  if (handle == nullptr) {
    LogError("No connection for the index table of %s\n", dominantTable);
    return IndexOutcome::kFailed;
  }
  IndexOutcome outcome = IndexOutcome::kCreated;
  // A failed CREATE TABLE counts as kExists when the probe finds the table already there, and as
  // kFailed otherwise.
  if (ExecuteUpdate(handle, sql.c_str()) != KT_STATUS_SUCCESS) {
    outcome = IndexTableExists(handle, std::string(dominantTable) + "_IDX")
                  ? IndexOutcome::kExists
                  : IndexOutcome::kFailed;
  }
  // Released only after the probe, which runs on the same handle as the CREATE TABLE.
  ReleaseDBConnection(connectionName);
  return outcome;
}

IndexOutcome CreateOneIndexTable(const char* dominantTable) {
  // BorrowingVector releases only the vector: the ColumnDefns in it belong to the dictionary.
  BorrowingVector keys(GetPKColumnInfo(dominantTable));
  std::unique_ptr<char, decltype(&free)> keyColumns(
      keys != nullptr ? ConstructPKColumnString(dominantTable, keys.get()) : nullptr, &free);
  if (keyColumns == nullptr) {
    LogError("Cannot create Index Table for %s\n", Shown(dominantTable));
    return IndexOutcome::kFailed;
  }
  // The key column text ends with ", ", so TABLENAME follows directly: keys ID and CODE give
  // "CREATE TABLE T_IDX(ID <type>, CODE <type>,  TABLENAME VARCHAR(40))".
  const std::string sql = std::string("CREATE TABLE ") + dominantTable + "_IDX(" +
                          keyColumns.get() + " TABLENAME VARCHAR(40))";
  LogTrace("Index table statement: %s\n", sql.c_str());
  const IndexOutcome outcome = ExecuteCreateIndexTable(dominantTable, sql);
  if (outcome == IndexOutcome::kExists) {
    LogInfo("Index table %s_IDX exists already\n", dominantTable);
  } else if (outcome == IndexOutcome::kFailed) {
    LogError("Cannot create Index Table for %s\n", dominantTable);
  }
  return outcome;
}

// ---- Personalities

// Replaces *field with a copy of text; false without memory.
bool SetText(char** field, const char* text) {
  // The old text is freed first, so a repeated attribute keeps its last value; after an allocation
  // failure the field stays null.
  free(*field);
  *field = nullptr;
  return AllocateAndSetString(field, text) == KT_STATUS_SUCCESS;
}

// A decimal attribute; out-of-range values are held at the nearest bound, other texts read as 0.
int32_t ReadTableIndex(const char* text) {
  // strtoll skips leading blanks and stops at the first character that is not a digit: "12x" reads
  // as 12, "abc" as 0 because end stays at text, and "5000000000" as INT32_MAX.
  char* end = nullptr;
  const long long value = strtoll(text, &end, 10);
  if (end == text) return 0;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// dominantTable is not freed here: AddConstituents points it at the personality's own text.
void FreeConstituent(ConstituentTableDefn* constituent) {
  if (constituent == nullptr) return;
  free(constituent->tableName);
  free(constituent->fkConstraintId);
  free(constituent);
}

struct ConstituentDeleter {
  void operator()(ConstituentTableDefn* constituent) const { FreeConstituent(constituent); }
};
using ConstituentHolder = std::unique_ptr<ConstituentTableDefn, ConstituentDeleter>;

struct PersonalityDeleter {
  void operator()(PersonalityDefn* personality) const { FreePersonalityDefn(personality); }
};
using PersonalityHolder = std::unique_ptr<PersonalityDefn, PersonalityDeleter>;

enum class ConstituentRead { kEntry, kDropped, kStandsForDominant, kNoMemory };

// Reads one ConstituentTable element of the personality into *constituent.
ConstituentRead ReadConstituent(const XMLElementInfo* element, const PersonalityDefn* personality,
                                ConstituentTableDefn* constituent) {
  // Unknown attributes are ignored; a repeated one overwrites the earlier value.
  const Vector* attributes = element->attributes;
  for (const VectorNode* node = attributes != nullptr ? attributes->first : nullptr;
       node != nullptr; node = node->next) {
    const XMLAttribute* attribute = AttributeOf(node);
    if (SameName(attribute->name, "tableindex")) {
      // An index of 0 ends the element: an entry without a table name so far stands for the
      // dominant table itself.
      if (strcmp(attribute->value, "0") == 0) break;
      constituent->tableIndex = ReadTableIndex(attribute->value);
    } else if (SameName(attribute->name, "tableid")) {
      // Naming the dominant table itself drops the entry at once, whatever attributes follow it.
      if (SameName(attribute->value, personality->dominantTable)) return ConstituentRead::kDropped;
      if (!SetText(&constituent->tableName, attribute->value)) return ConstituentRead::kNoMemory;
    } else if (SameName(attribute->name, "fkconstraint_id")) {
      if (!SetText(&constituent->fkConstraintId, attribute->value)) {
        return ConstituentRead::kNoMemory;
      }
    } else if (SameName(attribute->name, "mandatory")) {
      // Only the text "false", in any case, clears mandatory; every other value sets it.
      constituent->mandatory = SameName(attribute->value, "false") ? 0 : 1;
    }
  }
  return constituent->tableName != nullptr ? ConstituentRead::kEntry
                                           : ConstituentRead::kStandsForDominant;
}

// Adds the constituents that follow the personality's element; *node ends at the first element
// after them. KT_STATUS_* of the additions.
int AddConstituents(PersonalityDefn* personality, const VectorNode** node) {
  int status = KT_STATUS_SUCCESS;
  // The loop stops at the first element that is not a ConstituentTable, and each continue still
  // moves *node on through the loop's step.
  for (; IsElementNamed(*node, kConstituentElement); *node = (*node)->next) {
    ConstituentHolder constituent(
        static_cast<ConstituentTableDefn*>(calloc(1, sizeof(ConstituentTableDefn))));
    if (constituent == nullptr) {
      LogError("MEMORY_ALLOCATION_FAILURE\n");
      return KT_STATUS_NO_MEMORY;
    }
    // Points at the personality's text rather than copying it, so the entry must not outlive its
    // personality.
    constituent->dominantTable = personality->dominantTable;
    // Defaults to mandatory; only a mandatory attribute of "false" changes that.
    constituent->mandatory = 1;
    switch (ReadConstituent(ElementOf(*node), personality, constituent.get())) {
      case ConstituentRead::kNoMemory:
        LogError("MEMORY_ALLOCATION_FAILURE\n");
        return KT_STATUS_NO_MEMORY;
      case ConstituentRead::kDropped:
        LogDebug("The dominant table %s is no constituent of personality %s\n",
                 personality->dominantTable, personality->name);
        continue;
      case ConstituentRead::kStandsForDominant:
        LogDebug("A constituent without a table of personality %s stands for its dominant "
                 "table\n", personality->name);
        continue;
      case ConstituentRead::kEntry:
        break;
    }
    // A failed addition marks the result as a failure but the remaining constituents are still
    // read; the holder frees the entry that was not added.
    if (AddElementData(personality->constituentTables, constituent.get()) != KT_STATUS_SUCCESS) {
      LogError("Cannot Add constituent table %s into constituentTableVect.\n",
               constituent->tableName);
      status = KT_STATUS_FAILURE;
      continue;
    }
    // From here the personality's constituent list owns the entry.
    constituent.release();
  }
  return status;
}

// A new personality from the attributes of its element; none (logged) when it lacks a name or a
// dominant table or memory runs out (*status says which).
PersonalityHolder ReadPersonality(const XMLElementInfo* element, int* status) {
  // Made empty, then filled from the attributes, with the name and the dominant table checked
  // afterwards.
  PersonalityHolder personality(CreatePersonalityDefn(nullptr, nullptr, nullptr));
  if (personality == nullptr) {
    *status = KT_STATUS_NO_MEMORY;
    return nullptr;
  }
  const Vector* attributes = element->attributes;
  for (const VectorNode* node = attributes != nullptr ? attributes->first : nullptr;
       node != nullptr; node = node->next) {
    const XMLAttribute* attribute = AttributeOf(node);
    // Maps the three known attribute names to their fields; any other attribute gets no field and
    // is ignored.
    char** field = SameName(attribute->name, "personalityname")  ? &personality->name
                   : SameName(attribute->name, "description")    ? &personality->description
                   : SameName(attribute->name, "dominanttableid") ? &personality->dominantTable
                                                                  : nullptr;
    if (field != nullptr && !SetText(field, attribute->value)) {
      LogError("MEMORY_ALLOCATION_FAILURE\n");
      *status = KT_STATUS_NO_MEMORY;
      return nullptr;
    }
  }
  // Description is optional; without a name or a dominant table the personality cannot be
  // registered, and the holder frees it on return.
  if (personality->name == nullptr || personality->dominantTable == nullptr) {
    LogError("A PersonalityConfiguration element without personalityname or dominanttableid "
             "(%s) is skipped\n", Shown(personality->name));
    *status = KT_STATUS_FAILURE;
    return nullptr;
  }
  return personality;
}

// A string with the SQL literal of one key value; *written reports whether AppendSqlLiteral could
// write it.
std::string KeyValueText(const void* value, int32_t length, uint8_t typeCode,
                         SqlDialect dialect, bool* written) {
  std::string literal;
  *written = AppendSqlLiteral(&literal, value, length, typeCode, dialect);
  return literal;
}

}  // namespace

bool CreateDoNodeAndSave(xmlDocPtr document, xmlNodePtr element, Vector* elements) {
  // When the record is not added to the list, it is freed here, since the list frees only the
  // records it holds.
  XMLElementInfo* info = CreateXMLElementInfo(document, element);
  if (info == nullptr || elements == nullptr ||
      AddElementData(elements, info) != KT_STATUS_SUCCESS) {
    FreeXMLElementInfo(info);
    LogError("Cannot Add doNode into doNodeVect.\n");
    return false;
  }
  return true;
}

// Called with the root's children, so the root element itself is never recorded; top is then the
// root and the climb stops there.
bool TraverseNodes(xmlDocPtr document, xmlNodePtr node, Vector* elements) {
  if (node == nullptr) return true;
  // Depth first without recursion: an element, its children, then its next sibling, climbing
  // back through the parents once a sibling list ends. The walk stays below node's parent.
  const xmlNode* top = node->parent;
  bool complete = true;
  xmlNodePtr current = node;
  while (current != nullptr) {
    if (current->type == XML_ELEMENT_NODE) {
      // The record is made before complete is read, so one failed addition never stops the records
      // after it from being made.
      complete = CreateDoNodeAndSave(document, current, elements) && complete;
      if (current->children != nullptr) {
        current = current->children;
        continue;
      }
    }
    // Climbs while the node is the last of its siblings; reaching top ends the walk, otherwise the
    // loop below moves to the parent's next sibling.
    while (current != nullptr && current->next == nullptr) {
      current = current->parent;
      if (current == top) current = nullptr;
    }
    if (current != nullptr) current = current->next;
  }
  return complete;
}

// Returns KT_STATUS_* codes: success, failure when the file cannot be read or something could not
// be made, no-memory when allocation fails.
int CreatePersonalityFromXMLFile(const char* path) {
  LogTrace("@@@@ Inside CreatePersonalityFromXMLFile @@@@\n");
  ElementList elements;
  if (elements.get() == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return KT_STATUS_NO_MEMORY;
  }
  if (path == nullptr) {
    LogError("Could not parse file %s\n", "");
    return KT_STATUS_FAILURE;
  }
  InitXmlParserOnce();
  std::unique_ptr<xmlDoc, DocumentDeleter> document;
  {
    XmlErrorsToLog errors(path);
    document.reset(xmlReadFile(path, nullptr, kPersonalityXmlOptions));
  }
  // A file that does not parse and a document without a root element both end in the same error.
  xmlNodePtr root = document != nullptr ? xmlDocGetRootElement(document.get()) : nullptr;
  if (root == nullptr) {
    LogError("Could not parse file %s\n", path);
    return KT_STATUS_FAILURE;
  }
  // A record that could not be added is reported as lack of memory, and neither pass runs on a
  // partial list.
  if (!TraverseNodes(document.get(), root->children, elements.get())) {
    return KT_STATUS_NO_MEMORY;
  }
  // The records are copies, so the document is freed before the database work starts.
  document.reset();
  // Both passes always run; index tables first, so a personality is added only after its index
  // table was attempted.
  const bool indexed = CreateIndexTable(elements.get());
  const int added = CreateAndAddPersonalityDefn(elements.get());
  // A personality failure or lack of memory is returned in preference to an index table failure.
  if (added != KT_STATUS_SUCCESS) return added;
  return indexed ? KT_STATUS_SUCCESS : KT_STATUS_FAILURE;
}

bool CreateIndexTable(Vector* elements) {
  LogTrace("@@@@ CreateIndexTable @@@@\n");
  if (elements == nullptr) return false;
  bool allMade = true;
  for (const VectorNode* node = elements->first; node != nullptr; node = node->next) {
    if (!IsElementNamed(node, kDominantConfigElement)) continue;
    const char* dominantTable = nullptr;
    bool indexed = false;
    const Vector* attributes = ElementOf(node)->attributes;
    // Attributes are matched without regard to case, so "DOMINANTTABLEID" also matches
    // dominanttableid; when one repeats, the last value counts.
    for (const VectorNode* at = attributes != nullptr ? attributes->first : nullptr;
         at != nullptr; at = at->next) {
      const XMLAttribute* attribute = AttributeOf(at);
      if (SameName(attribute->name, "DOMINANTTABLEID")) dominantTable = attribute->value;
      if (SameName(attribute->name, "isindexed")) indexed = SameName(attribute->value, "true");
    }
    // Only the value "true", in any case, asks for an index table; a missing or other value skips
    // the element.
    if (!indexed) continue;
    // Goes on past a failure, so one bad table does not stop the others; a missing DOMINANTTABLEID
    // reaches CreateOneIndexTable as null and counts as a failure.
    if (CreateOneIndexTable(dominantTable) == IndexOutcome::kFailed) allMade = false;
  }
  return allMade;
}

int CreateAndAddPersonalityDefn(Vector* elements) {
  LogTrace("@@@@ Inside CreateAndAddPersonalityDefn @@@@\n");
  if (elements == nullptr) return KT_STATUS_FAILURE;
  int status = KT_STATUS_SUCCESS;
  const VectorNode* node = elements->first;
  while (node != nullptr) {
    if (!IsElementNamed(node, kPersonalityElement)) {
      node = node->next;
      continue;
    }
    int readStatus = KT_STATUS_SUCCESS;
    PersonalityHolder personality = ReadPersonality(ElementOf(node), &readStatus);
    // Moved on before the checks below, so the constituent skip and AddConstituents both start at
    // the element after the personality.
    node = node->next;
    if (personality == nullptr) {
      // Lack of memory stops the whole pass; any other unreadable personality only marks the
      // result as a failure.
      if (readStatus == KT_STATUS_NO_MEMORY) return KT_STATUS_NO_MEMORY;
      status = KT_STATUS_FAILURE;
      while (IsElementNamed(node, kConstituentElement)) node = node->next;
      continue;
    }
    // Leaves node at the first element after this personality's constituents, where the outer loop
    // goes on.
    const int added = AddConstituents(personality.get(), &node);
    if (added == KT_STATUS_NO_MEMORY) return KT_STATUS_NO_MEMORY;
    // A constituent that could not be added still lets the personality be registered, with the
    // result marked as a failure.
    if (added != KT_STATUS_SUCCESS) status = added;
    if (!AddPersonalityDefn(personality.get())) {
      LogError("Cannot Add personality %s into gv_personalityDefnVect.\n", personality->name);
      status = KT_STATUS_FAILURE;
      continue;
    }
    // The registry owns the personality from here; on the failure path above the holder frees it.
    personality.release();
  }
  return status;
}

Vector* GetPKColumnInfo(const char* tableName) {
  LogTrace("@@@@ Inside GetPKColumnInfo @@@@\n");
  if (tableName == nullptr) {
    LogError("Cannot get PKColumnInfo.  TableName is NULL\n");
    return nullptr;
  }
  const TableDefn* table = GetTableDefnByName(tableName);
  if (table == nullptr) {
    LogError("No table definition found for %s.\n", tableName);
    return nullptr;
  }
  const ConstraintDefn* constraints = table->constraints;
  // A table without a primary key gives none, so no index table or key text can be built for it.
  if (constraints == nullptr || constraints->primaryKeyCount <= 0 ||
      constraints->primaryKeyColumns == nullptr) {
    LogError("No constraints for table %s\n", tableName);
    return nullptr;
  }
  BorrowingVector columns(CreateVector());
  if (columns == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  for (int32_t i = 0; i < constraints->primaryKeyCount; ++i) {
    const char* keyName = constraints->primaryKeyColumns[i];
    // Each key name must name a column of the table; a key column that cannot be found gives none,
    // and the BorrowingVector frees the partial list.
    const int32_t position = GetColIndex(keyName, nullptr, table);
    if (position < 0) {
      LogError("Primary key column %s is no column of table %s\n", Shown(keyName), tableName);
      return nullptr;
    }
    // The ColumnDefn is shared with the table's column list, not copied.
    void* column = GetNthElement(table->columns, position, table->columns->first)->element;
    if (AddElementData(columns.get(), column) != KT_STATUS_SUCCESS) {
      LogError("MEMORY_ALLOCATION_FAILURE\n");
      return nullptr;
    }
  }
  // The caller takes the vector but not its ColumnDefns.
  return columns.release();
}

char* ConstructPKColumnString(const char* tableName, Vector* pkColumns) {
  LogTrace("@@@@ Inside ConstructPKColumnString @@@@\n");
  if (tableName == nullptr || pkColumns == nullptr) return nullptr;
  // The dialect is that of the index table's connection, not of the dominant table's own
  // connection.
  const SqlDialectSpec* dialect = DialectSpecOf(tableName);
  if (dialect == nullptr) {
    LogError("No SQL dialect for the index table of %s\n", tableName);
    return nullptr;
  }
  std::string text;
  for (const VectorNode* node = pkColumns->first; node != nullptr; node = node->next) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    const ColumnTypeText* type = GetColumnTypeText(*dialect, column->dataType);
    // Each key column must be an indexable type that also has a type text in this dialect; one
    // such column failing rejects the whole text.
    if (!IsIndexableKeyType(column->dataType) || type == nullptr) {
      LogError("Key column %s of table %s has a type an index table cannot hold\n",
               column->name, tableName);
      return nullptr;
    }
    text += std::string(column->name) + " " + type->type;
    // Only the lowercase "varchar" type text is given a length.
    if (strcmp(type->type, "varchar") == 0) {
      // A column without a positive maxSize uses SQL_DEFAULT_VARCHAR_SIZE; the dialect's
      // varcharExtra is added to it: a maxSize of 20 gives "(20 + varcharExtra)" as one number.
      const int32_t size = column->maxSize > 0 ? column->maxSize : SQL_DEFAULT_VARCHAR_SIZE;
      text += "(" + std::to_string(static_cast<long long>(size) + dialect->varcharExtra) + ")";
    }
    // Every column ends with ", ", the last one too, since CreateOneIndexTable appends the
    // TABLENAME column right after it.
    text += ", ";
  }
  char* copy = nullptr;
  if (AllocateAndSetString(&copy, text.c_str()) != KT_STATUS_SUCCESS) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  return copy;
}

char* ConstructPKValueString(const char* dominantTable, const RowUnit* unit) {
  LogTrace("@@@@ Inside ConstructPKValueString @@@@\n");
  BorrowingVector keys(GetPKColumnInfo(dominantTable));
  if (keys == nullptr) {
    LogError("No primary columns in the dominant table.\n");
    return nullptr;
  }
  const TableDefn* table = GetTableDefnByName(dominantTable);
  if (table == nullptr) {
    LogError("No table definition found for %s\n", dominantTable);
    return nullptr;
  }
  const char* connectionName = nullptr;
  SqlDialect dialect;
  // A null unit, an unknown connection name or an unknown dialect all end in the same log line.
  if (unit == nullptr || !GetIndexTableConnectionName(dominantTable, &connectionName) ||
      !GetIndexTableDialect(connectionName, &dialect)) {
    LogError("No primary keys in dominant table %s\n", dominantTable);
    return nullptr;
  }
  std::string text;
  for (const VectorNode* node = keys->first; node != nullptr; node = node->next) {
    const ColumnDefn* column = static_cast<const ColumnDefn*>(node->element);
    // unit->values is read at the key column's position in the table, so the unit's values must
    // follow the table's column order.
    const int32_t position = GetColIndex(column->name, nullptr, table);
    // The key value must lie within the unit's columnCount and be non-null; an absent value leaves
    // written false below.
    const bool present = position >= 0 && position < unit->columnCount &&
                         unit->values != nullptr && unit->lengths != nullptr &&
                         unit->values[position] != nullptr;
    bool written = false;
    const std::string literal =
        present && IsIndexableKeyType(column->dataType)
            ? KeyValueText(unit->values[position], unit->lengths[position], column->dataType,
                           dialect, &written)
            : std::string();
    // written is false for an absent value, a key type that cannot be indexed, or a value
    // AppendSqlLiteral cannot write.
    if (!written) {
      LogError("Key value %s of table %s cannot be written into SQL\n", column->name,
               dominantTable);
      LogError("No primary keys in dominant table %s\n", dominantTable);
      return nullptr;
    }
    // Keys ID = 7 and CODE give "ID = <literal> AND CODE = <literal> ", each part ending in a
    // blank.
    if (!text.empty()) text += "AND ";
    text += std::string(column->name) + " = " + literal + " ";
  }
  char* copy = nullptr;
  if (AllocateAndSetString(&copy, text.c_str()) != KT_STATUS_SUCCESS) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return nullptr;
  }
  return copy;
}
