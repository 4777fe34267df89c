// The data-dictionary file reader: the list file, the XML text reader into the tag-info tree, and
// the tree built into table definitions.
//
// Owns gv_tableTagInfo, the tree of the table being read. Reading walks the libxml2 text reader
// node by node; every construct reader starts on the start tag of its element and leaves the
// reader on that element's end (or on the start tag itself when the element is empty), so that a
// construct ended early by a structural error is skipped as a whole and reading goes on after it.
// A table abandoned while reading or building is not defined; the tables before and after it are.
#include "store/dictionary/dictionaryreader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/stringutils.h"
#include "common/textscan.h"
#include "common/vector.h"
#include "store/dictionary/dictionarymodel.h"
#include "store/base/datafiles.h"
#include "store/base/xmlparser.h"
#include "store/dictionary/dictionaryreaderinternal.h"

namespace {

XmlTagInfo* gv_tableTagInfo = nullptr;

const char kListFileName[] = "datadictionary.txt";

// Network access off; no external entity or DTD is loaded, entities are not substituted.
const int kXmlReaderOptions = XML_PARSE_NONET;

// The attributes a record keeps, in this order.
const char* const kRecognisedAttributes[] = {"name", "system", "reference-table-name",
                                             "isbidirectional"};
const int kRecognisedAttributeCount = 4;

// -------------------------------------------------------------------------------------------------
// Tag-info records

bool SameNameNoCase(const char* a, const char* b) {
  return a != nullptr && b != nullptr && StringCompareNoCase(a, b) == 0;
}

bool TagIs(const XmlTagInfo* info, const char* name) {
  return info != nullptr && SameNameNoCase(info->tagName, name);
}

const char* FirstValue(const XmlTagInfo* info) {
  return (info != nullptr && info->valueCount > 0) ? info->values[0] : nullptr;
}

// The record's first recognised attribute value (its name when it has one), or null.
const char* FirstAttributeValue(const XmlTagInfo* info) {
  return (info != nullptr && info->attributeCount > 0) ? info->attributeValues[0] : nullptr;
}

const char* AttributeValue(const XmlTagInfo* info, const char* name) {
  if (info == nullptr) return nullptr;
  for (int32_t i = 0; i < info->attributeCount; ++i) {
    if (strcmp(info->attributeNames[i], name) == 0) return info->attributeValues[i];
  }
  return nullptr;
}

void FreeTextArray(char** texts, int32_t count) {
  if (texts == nullptr) return;
  for (int32_t i = 0; i < count; ++i) free(texts[i]);
  free(texts);
}

void FreeXmlTagInfoFields(XmlTagInfo* info) {
  free(info->tagName);
  FreeTextArray(info->attributeNames, info->attributeCount);
  FreeTextArray(info->attributeValues, info->attributeCount);
  FreeTextArray(info->values, info->valueCount);
}

XmlTagInfo* NewTagInfo(const char* tagName) {
  XmlTagInfo* info = CreateandInitXmlTagInfo();
  if (info == nullptr) return nullptr;
  if (AllocateAndSetString(&info->tagName, tagName) != KT_STATUS_SUCCESS) {
    free(info);
    return nullptr;
  }
  return info;
}

// Appends a copy of text to the record's values; false without memory.
bool AddValue(XmlTagInfo* info, const char* text) {
  char* copy = nullptr;
  if (AllocateAndSetString(&copy, text) != KT_STATUS_SUCCESS) return false;
  char** grown = static_cast<char**>(
      realloc(info->values, (static_cast<size_t>(info->valueCount) + 1) * sizeof(char*)));
  if (grown == nullptr) {
    free(copy);
    return false;
  }
  info->values = grown;
  info->values[info->valueCount++] = copy;
  return true;
}

// Links records as a chain of first child and siblings, remembering the last one.
class TagChain {
 public:
  explicit TagChain(XmlTagInfo** head) : tail_(head) {
    while (*tail_ != nullptr) tail_ = &(*tail_)->nextSibling;
  }
  void Append(XmlTagInfo* info) {
    *tail_ = info;
    tail_ = &info->nextSibling;
  }

 private:
  XmlTagInfo** tail_;
};

struct TagInfoListDeleter {
  void operator()(XmlTagInfo* info) const { FreeXmlTagInfoList(info); }
};
using OwnedTagInfo = std::unique_ptr<XmlTagInfo, TagInfoListDeleter>;

// -------------------------------------------------------------------------------------------------
// The cursor over libxml2's text reader

class XmlCursor {
 public:
  explicit XmlCursor(xmlTextReaderPtr reader) : reader_(reader) {}

  // 1 when a node was read, 0 at the end of the document, -1 on an error.
  int Read() {
    last_ = xmlTextReaderRead(reader_);
    return last_;
  }
  int LastResult() const { return last_; }
  xmlTextReaderPtr reader() const { return reader_; }

  int Depth() const { return xmlTextReaderDepth(reader_); }
  int Type() const { return xmlTextReaderNodeType(reader_); }
  bool IsElement() const { return Type() == XML_READER_TYPE_ELEMENT; }
  bool IsEndElement() const { return Type() == XML_READER_TYPE_END_ELEMENT; }
  bool IsEmptyElement() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }
  bool IsCharacterData() const {
    int type = Type();
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
           type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
  }
  const char* Name() const {
    const xmlChar* name = xmlTextReaderConstName(reader_);
    return name != nullptr ? reinterpret_cast<const char*>(name) : "";
  }
  const char* Value() const {
    const xmlChar* value = xmlTextReaderConstValue(reader_);
    return value != nullptr ? reinterpret_cast<const char*>(value) : "";
  }
  // An element start whose name matches without regard to letter case.
  bool IsElementNamed(const char* name) const {
    return IsElement() && SameNameNoCase(Name(), name);
  }

 private:
  xmlTextReaderPtr reader_;
  int last_ = 1;
};

// How reading a construct ended.
enum class Step {
  kOk,             // read to its end (possibly ended early by a structural message)
  kReaderFailed,   // the reader failed or the document ended inside the table
  kOutOfMemory,
  kRefused,        // the table cannot be defined; the message has been written
};

// Moves the cursor to the end of the element at depth, from its start tag or from inside it.
Step SkipToEndOf(XmlCursor& cursor, int depth) {
  if (cursor.Depth() == depth) {
    if (cursor.IsEndElement()) return Step::kOk;
    if (cursor.IsElement() && cursor.IsEmptyElement()) return Step::kOk;
  }
  while (true) {
    if (cursor.Read() != 1) return Step::kReaderFailed;
    if (cursor.IsEndElement() && cursor.Depth() == depth) return Step::kOk;
  }
}

// Moves to the next child element of the element at depth, skipping character data, comments
// and processing instructions; *atEnd tells that its end tag came instead. Call it with the
// cursor on the element's (non-empty) start tag or on the end of the previous child.
Step NextChildElement(XmlCursor& cursor, int depth, bool* atEnd) {
  while (true) {
    if (cursor.Read() != 1) return Step::kReaderFailed;
    if (cursor.IsEndElement() && cursor.Depth() == depth) {
      *atEnd = true;
      return Step::kOk;
    }
    if (cursor.IsElement() && cursor.Depth() == depth + 1) {
      *atEnd = false;
      return Step::kOk;
    }
  }
}

// The character data directly inside the element at the cursor. *complete tells whether the end
// tag followed it (comments and processing instructions aside); when a child element came
// first, the cursor stays on that child's start tag.
struct ElementText {
  std::string text;
  bool hasText = false;
  bool complete = false;
};

Step ReadElementText(XmlCursor& cursor, ElementText* out) {
  int depth = cursor.Depth();
  if (cursor.IsEmptyElement()) {
    out->complete = true;
    return Step::kOk;
  }
  while (true) {
    if (cursor.Read() != 1) return Step::kReaderFailed;
    if (cursor.IsCharacterData()) {
      out->text += cursor.Value();
      out->hasText = true;
    } else if (cursor.IsEndElement() && cursor.Depth() == depth) {
      out->complete = true;
      return Step::kOk;
    } else if (cursor.IsElement()) {
      out->complete = false;
      return Step::kOk;
    }
  }
}

// A text property whose end is not checked: character data after a stray child element is
// ignored and the element is skipped to its end.
Step ReadLooseText(XmlCursor& cursor, ElementText* out) {
  int depth = cursor.Depth();
  Step step = ReadElementText(cursor, out);
  if (step != Step::kOk || out->complete) return step;
  return SkipToEndOf(cursor, depth);
}

// A record named as the element at the cursor, holding its text when there is one (or always an
// empty record when alwaysRecord is set). *record stays null when no record is made.
Step ReadLooseTextRecord(XmlCursor& cursor, bool alwaysRecord, XmlTagInfo** record) {
  *record = nullptr;
  std::string tagName = cursor.Name();
  ElementText text;
  Step step = ReadLooseText(cursor, &text);
  if (step != Step::kOk) return step;
  if (!text.hasText && !alwaysRecord) return Step::kOk;
  XmlTagInfo* info = NewTagInfo(tagName.c_str());
  if (info == nullptr) return Step::kOutOfMemory;
  if (text.hasText && !AddValue(info, text.text.c_str())) {
    FreeXmlTagInfoList(info);
    return Step::kOutOfMemory;
  }
  *record = info;
  return Step::kOk;
}

// A text element whose end is checked: *record holds the text (empty when the element has
// none), or stays null with *complete false when something other than its end followed.
Step ReadCheckedTextRecord(XmlCursor& cursor, XmlTagInfo** record, bool* complete) {
  *record = nullptr;
  std::string tagName = cursor.Name();
  ElementText text;
  Step step = ReadElementText(cursor, &text);
  if (step != Step::kOk) return step;
  *complete = text.complete;
  if (!text.complete) return Step::kOk;
  XmlTagInfo* info = NewTagInfo(tagName.c_str());
  if (info == nullptr) return Step::kOutOfMemory;
  if (text.hasText && !AddValue(info, text.text.c_str())) {
    FreeXmlTagInfoList(info);
    return Step::kOutOfMemory;
  }
  *record = info;
  return Step::kOk;
}

// A record for the element at the cursor with its recognised attributes. Only table, column,
// primary-key and foreign-key elements carry attributes the definitions use.
Step NewElementRecord(XmlCursor& cursor, XmlTagInfo** record) {
  *record = NewTagInfo(cursor.Name());
  if (*record == nullptr) return Step::kOutOfMemory;
  if (AllocateAndStrcpyAttrib(cursor.reader(), *record) != KT_STATUS_SUCCESS) {
    FreeXmlTagInfoList(*record);
    *record = nullptr;
    return Step::kOutOfMemory;
  }
  return Step::kOk;
}

// Loops over the child elements of the element at the cursor, handing each to visit. visit
// answers a Step and may set *stop to end the loop early (the element is then skipped to its
// end). Children visit leaves alone must be skipped by visit itself.
template <typename Visit>
Step ForEachChildElement(XmlCursor& cursor, Visit visit) {
  int depth = cursor.Depth();
  if (cursor.IsEmptyElement()) return Step::kOk;
  while (true) {
    bool atEnd = false;
    Step step = NextChildElement(cursor, depth, &atEnd);
    if (step != Step::kOk || atEnd) return step;
    bool stop = false;
    step = visit(&stop);
    if (step != Step::kOk) return step;
    if (stop) return SkipToEndOf(cursor, depth);
  }
}

// -------------------------------------------------------------------------------------------------
// Reading a table into the tree

Step ReadGenerator(XmlCursor& cursor, TagChain* properties) {
  return ForEachChildElement(cursor, [&](bool*) {
    if (!cursor.IsElementNamed("generator-name")) return SkipToEndOf(cursor, cursor.Depth());
    XmlTagInfo* record = nullptr;
    Step step = ReadLooseTextRecord(cursor, false, &record);
    if (record != nullptr) properties->Append(record);
    return step;
  });
}

// One "value" record holding the text of every value element in order.
Step ReadValueList(XmlCursor& cursor, int allowedDepth, TagChain* properties) {
  XmlTagInfo* list = NewTagInfo(cursor.Name());
  if (list == nullptr) return Step::kOutOfMemory;
  properties->Append(list);
  while (true) {
    if (cursor.IsElementNamed("value")) {
      ElementText text;
      Step step = ReadElementText(cursor, &text);
      if (step != Step::kOk) return step;
      if (!text.complete) {
        LogError("\n No ending Value tag\n");
        return SkipToEndOf(cursor, allowedDepth);
      }
      if (!AddValue(list, text.text.c_str())) return Step::kOutOfMemory;
    } else {
      Step step = SkipToEndOf(cursor, cursor.Depth());
      if (step != Step::kOk) return step;
    }
    bool atEnd = false;
    Step step = NextChildElement(cursor, allowedDepth, &atEnd);
    if (step != Step::kOk || atEnd) return step;
  }
}

// A "from" record followed by a "to" record. *columnEnded tells that the range is incomplete:
// the column's remaining properties are then not read.
Step ReadRange(XmlCursor& cursor, int allowedDepth, TagChain* properties, bool* columnEnded) {
  // The from record stands even when its end is missing, so that the missing upper bound
  // abandons the table when it is built.
  XmlTagInfo* from = NewTagInfo(cursor.Name());
  if (from == nullptr) return Step::kOutOfMemory;
  properties->Append(from);
  ElementText text;
  Step step = ReadElementText(cursor, &text);
  if (step != Step::kOk) return step;
  if (text.hasText && !AddValue(from, text.text.c_str())) return Step::kOutOfMemory;
  if (!text.complete) {
    LogError("\nNo Ending FROM tag \n");
    *columnEnded = true;
    return SkipToEndOf(cursor, allowedDepth);
  }
  bool complete = false;

  bool atEnd = false;
  step = NextChildElement(cursor, allowedDepth, &atEnd);
  if (step != Step::kOk) return step;
  if (atEnd || !cursor.IsElementNamed("to")) {
    *columnEnded = true;
    return atEnd ? Step::kOk : SkipToEndOf(cursor, allowedDepth);
  }
  XmlTagInfo* to = nullptr;
  step = ReadCheckedTextRecord(cursor, &to, &complete);
  if (step != Step::kOk) return step;
  if (!complete) {
    LogError("\nNo ending TO tag \n");
    *columnEnded = true;
    return SkipToEndOf(cursor, allowedDepth);
  }
  properties->Append(to);
  return SkipToEndOf(cursor, allowedDepth);
}

// allowed-values: value elements, or from directly followed by to. The first of them decides.
Step ReadAllowedValues(XmlCursor& cursor, TagChain* properties, bool* columnEnded) {
  int allowedDepth = cursor.Depth();
  if (cursor.IsEmptyElement()) return Step::kOk;
  while (true) {
    bool atEnd = false;
    Step step = NextChildElement(cursor, allowedDepth, &atEnd);
    if (step != Step::kOk || atEnd) return step;
    if (cursor.IsElementNamed("value")) return ReadValueList(cursor, allowedDepth, properties);
    if (cursor.IsElementNamed("from")) {
      return ReadRange(cursor, allowedDepth, properties, columnEnded);
    }
    step = SkipToEndOf(cursor, cursor.Depth());
    if (step != Step::kOk) return step;
  }
}

bool IsTextProperty(const XmlCursor& cursor, bool* alwaysRecord) {
  *alwaysRecord = cursor.IsElementNamed("data-type") || cursor.IsElementNamed("nullable");
  return *alwaysRecord || cursor.IsElementNamed("description") ||
         cursor.IsElementNamed("max-size") || cursor.IsElementNamed("default-value") ||
         cursor.IsElementNamed("unique");
}

Step ReadColumn(XmlCursor& cursor, XmlTagInfo* column) {
  TagChain properties(&column->firstChild);
  return ForEachChildElement(cursor, [&](bool* stop) {
    bool alwaysRecord = false;
    if (IsTextProperty(cursor, &alwaysRecord)) {
      XmlTagInfo* record = nullptr;
      Step step = ReadLooseTextRecord(cursor, alwaysRecord, &record);
      if (record != nullptr) properties.Append(record);
      return step;
    }
    if (cursor.IsElementNamed("uniquevalue-generation")) {
      return ReadGenerator(cursor, &properties);
    }
    if (cursor.IsElementNamed("allowed-values")) {
      bool columnEnded = false;
      Step step = ReadAllowedValues(cursor, &properties, &columnEnded);
      *stop = columnEnded;
      return step;
    }
    return SkipToEndOf(cursor, cursor.Depth());
  });
}

Step ReadColumns(XmlCursor& cursor, XmlTagInfo* columns) {
  TagChain chain(&columns->firstChild);
  return ForEachChildElement(cursor, [&](bool*) {
    if (!cursor.IsElementNamed("column")) return SkipToEndOf(cursor, cursor.Depth());
    XmlTagInfo* column = nullptr;
    Step step = NewElementRecord(cursor, &column);
    if (step != Step::kOk) return step;
    chain.Append(column);
    return ReadColumn(cursor, column);
  });
}

Step ReadPrimaryKey(XmlCursor& cursor, XmlTagInfo* primaryKey) {
  TagChain chain(&primaryKey->firstChild);
  return ForEachChildElement(cursor, [&](bool* stop) {
    if (!cursor.IsElementNamed("primary-key-column")) {
      // Only primary-key-column elements belong here; anything else closes the key.
      *stop = true;
      return Step::kOk;
    }
    XmlTagInfo* record = nullptr;
    bool complete = false;
    Step step = ReadCheckedTextRecord(cursor, &record, &complete);
    if (step != Step::kOk) return step;
    if (!complete) {
      LogError("\nMissing primary-key-column end tag\n");
      *stop = true;
      return Step::kOk;
    }
    chain.Append(record);
    return Step::kOk;
  });
}

// One fk-column: its local and reference column records. *listEnded tells that one of them was
// not closed; the pair is then dropped and the column list ends.
Step ReadForeignKeyColumn(XmlCursor& cursor, TagChain* pairs, bool* listEnded) {
  OwnedTagInfo pair(NewTagInfo(cursor.Name()));
  if (pair == nullptr) return Step::kOutOfMemory;
  TagChain columns(&pair->firstChild);
  Step step = ForEachChildElement(cursor, [&](bool* stop) {
    bool isLocal = cursor.IsElementNamed("fk-local-column");
    if (!isLocal && !cursor.IsElementNamed("fk-reference-column")) {
      return SkipToEndOf(cursor, cursor.Depth());
    }
    XmlTagInfo* record = nullptr;
    bool complete = false;
    Step inner = ReadCheckedTextRecord(cursor, &record, &complete);
    if (inner != Step::kOk) return inner;
    if (!complete) {
      LogError(isLocal ? "\n Missing endof FK-LOCAL-COLUMN tag\n"
                       : "\nMissing endof FK-REFERENCE-COLUMN\n");
      *listEnded = true;
      *stop = true;
      return Step::kOk;
    }
    columns.Append(record);
    return Step::kOk;
  });
  if (step != Step::kOk || *listEnded) return step;
  pairs->Append(pair.release());
  return Step::kOk;
}

// The first child of a foreign-key (normally fk-columns) with its fk-column records.
// *endForeignKeys tells that the whole foreign-keys element ends here.
Step ReadForeignKeyColumns(XmlCursor& cursor, XmlTagInfo* container, bool* endForeignKeys) {
  int containerDepth = cursor.Depth();
  if (cursor.IsEmptyElement()) return Step::kOk;
  TagChain pairs(&container->firstChild);
  while (true) {
    bool atEnd = false;
    Step step = NextChildElement(cursor, containerDepth, &atEnd);
    if (step != Step::kOk || atEnd) return step;
    if (!cursor.IsElementNamed("fk-column")) {
      step = SkipToEndOf(cursor, cursor.Depth());
      if (step != Step::kOk) return step;
      continue;
    }
    bool listEnded = false;
    step = ReadForeignKeyColumn(cursor, &pairs, &listEnded);
    if (step != Step::kOk) return step;
    if (listEnded) {
      // The list ended inside an fk-column, not at the end of its container.
      LogError("\nMissing end FK-COLUMNS\n");
      *endForeignKeys = true;
      return Step::kOk;
    }
  }
}

Step ReadForeignKey(XmlCursor& cursor, XmlTagInfo* foreignKey, bool* endForeignKeys) {
  int keyDepth = cursor.Depth();
  if (cursor.IsEmptyElement()) return Step::kOk;
  bool atEnd = false;
  Step step = NextChildElement(cursor, keyDepth, &atEnd);
  if (step != Step::kOk || atEnd) return step;

  XmlTagInfo* container = NewTagInfo(cursor.Name());
  if (container == nullptr) return Step::kOutOfMemory;
  TagChain children(&foreignKey->firstChild);
  children.Append(container);
  step = ReadForeignKeyColumns(cursor, container, endForeignKeys);
  if (step != Step::kOk || *endForeignKeys) return step;

  while (true) {
    step = NextChildElement(cursor, keyDepth, &atEnd);
    if (step != Step::kOk || atEnd) return step;
    if (!cursor.IsElementNamed("fk-constraints")) {
      step = SkipToEndOf(cursor, cursor.Depth());
      if (step != Step::kOk) return step;
      continue;
    }
    XmlTagInfo* record = nullptr;
    bool complete = false;
    step = ReadCheckedTextRecord(cursor, &record, &complete);
    if (step != Step::kOk) return step;
    if (!complete) {
      LogError("\nMissing endof FK-CONSTRAINTS tag\n");
      *endForeignKeys = true;
      return Step::kOk;
    }
    children.Append(record);
  }
}

Step ReadForeignKeys(XmlCursor& cursor, XmlTagInfo* foreignKeys) {
  TagChain chain(&foreignKeys->firstChild);
  return ForEachChildElement(cursor, [&](bool* stop) {
    if (!cursor.IsElementNamed("foreign-key")) return SkipToEndOf(cursor, cursor.Depth());
    XmlTagInfo* foreignKey = nullptr;
    Step step = NewElementRecord(cursor, &foreignKey);
    if (step != Step::kOk) return step;
    chain.Append(foreignKey);
    bool endForeignKeys = false;
    step = ReadForeignKey(cursor, foreignKey, &endForeignKeys);
    *stop = endForeignKeys;
    return step;
  });
}

// The table's parts must come in this order, each at most once.
enum class TablePart { kNone, kDescription, kColumns, kPrimaryKey, kForeignKeys };

Step RefuseMisplacedElement(const XmlTagInfo* table, const char* elementName) {
  const char* tableName = FirstAttributeValue(table);
  LogError("Table %s: the %s element is out of place; the table is not defined.\n",
           tableName != nullptr ? tableName : "(no name)", elementName);
  return Step::kRefused;
}

// Reads the table element at the cursor into gv_tableTagInfo.
Step ReadTable(XmlCursor& cursor) {
  XmlTagInfo* table = nullptr;
  Step step = NewElementRecord(cursor, &table);
  if (step != Step::kOk) return step;
  gv_tableTagInfo = table;
  if (table->attributeCount > 0) {
    LogTrace("@@@@Parsing Table Info : %s @@@@\n", table->attributeValues[0]);
  }

  TagChain parts(&table->firstChild);
  TablePart last = TablePart::kNone;
  return ForEachChildElement(cursor, [&](bool*) {
    std::string name = cursor.Name();
    XmlTagInfo* record = nullptr;
    if (cursor.IsElementNamed("description") && last == TablePart::kNone) {
      Step inner = ReadLooseTextRecord(cursor, true, &record);
      if (record != nullptr) parts.Append(record);
      last = TablePart::kDescription;
      return inner;
    }
    if (cursor.IsElementNamed("columns")) {
      if (last != TablePart::kNone && last != TablePart::kDescription) {
        return RefuseMisplacedElement(table, name.c_str());
      }
      record = NewTagInfo(name.c_str());
      if (record == nullptr) return Step::kOutOfMemory;
      parts.Append(record);
      last = TablePart::kColumns;
      return ReadColumns(cursor, record);
    }
    if (cursor.IsElementNamed("primary-key")) {
      if (last != TablePart::kColumns) return RefuseMisplacedElement(table, name.c_str());
      Step inner = NewElementRecord(cursor, &record);
      if (inner != Step::kOk) return inner;
      parts.Append(record);
      last = TablePart::kPrimaryKey;
      return ReadPrimaryKey(cursor, record);
    }
    if (cursor.IsElementNamed("foreign-keys")) {
      if (last != TablePart::kColumns && last != TablePart::kPrimaryKey) {
        return RefuseMisplacedElement(table, name.c_str());
      }
      record = NewTagInfo(name.c_str());
      if (record == nullptr) return Step::kOutOfMemory;
      parts.Append(record);
      last = TablePart::kForeignKeys;
      return ReadForeignKeys(cursor, record);
    }
    return SkipToEndOf(cursor, cursor.Depth());
  });
}

void ReleaseTableTagInfo() {
  FreeXmlTagInfoList(gv_tableTagInfo);
  gv_tableTagInfo = nullptr;
}

// -------------------------------------------------------------------------------------------------
// Building the tree into a definition

struct AllowedValuesDeleter {
  void operator()(AllowedValues* allowed) const { FreeAllowedValues(allowed); }
};
using OwnedAllowedValues = std::unique_ptr<AllowedValues, AllowedValuesDeleter>;

// The columns and constraints of a definition being built, released unless handed over.
struct PendingTable {
  Vector* columns = nullptr;
  ConstraintDefn* constraints = nullptr;
  ~PendingTable() {
    if (columns != nullptr) {
      FreeColumnDefns(columns);
      free(columns);
    }
    if (constraints != nullptr) {
      FreeConstraintDefn(constraints);
      free(constraints);
    }
  }
};

// max-size: an optional sign and decimal digits; anything else (or a number beyond 32 bits)
// gives -1.
int32_t ParseMaxSize(const char* text, const char* columnName) {
  if (text == nullptr) return 0;
  // An empty text or a lone sign has no digits and reads as 0.
  DecimalReading reading;
  ReadDecimal(text, DecimalOverflow::kRefuse, INT32_MAX, &reading);
  if (reading.beyondLimit || *reading.end != '\0') {
    LogError("Column %s: max-size \"%s\" is not a number; it is taken as -1.\n", columnName, text);
    return -1;
  }
  const int32_t value = static_cast<int32_t>(reading.magnitude);
  return reading.negative ? -value : value;
}

// The properties of one column as the file gives them; every column starts from these.
struct ColumnProperties {
  uint8_t dataType = VEL_SQL_NOT_SUPPORTED_TYPE;
  bool hasDataType = false;
  const char* defaultText = nullptr;
  uint8_t isUnique = 0;
  const char* generatorName = nullptr;
  const char* description = nullptr;
  int32_t maxSize = 0;
  uint8_t isNullable = 1;
  OwnedAllowedValues allowedValues;
};

bool CollectColumnProperties(const XmlTagInfo* column, const char* columnName,
                             ColumnProperties* properties) {
  for (const XmlTagInfo* p = column->firstChild; p != nullptr; p = p->nextSibling) {
    const char* value = FirstValue(p);
    if (TagIs(p, "data-type")) {
      properties->dataType = GetColumnTypeCode(value);
      properties->hasDataType = true;
    } else if (TagIs(p, "nullable")) {
      properties->isNullable = SameNameNoCase(value, "true") ? 1 : 0;
    } else if (TagIs(p, "max-size")) {
      properties->maxSize = ParseMaxSize(value, columnName);
    } else if (TagIs(p, "default-value")) {
      properties->defaultText = value;
    } else if (TagIs(p, "unique")) {
      properties->isUnique = (value != nullptr && strcmp(value, "true") == 0) ? 1 : 0;
    } else if (TagIs(p, "generator-name")) {
      properties->generatorName = value;
    } else if (TagIs(p, "description")) {
      properties->description = value;
    } else if (TagIs(p, "value")) {
      properties->allowedValues.reset(CreateAllowedValuesList(p->values, p->valueCount));
      if (properties->allowedValues == nullptr) {
        LogError("Cannot copy allowed values.\n");
        return false;
      }
    } else if (TagIs(p, "from")) {
      if (!TagIs(p->nextSibling, "to")) {
        LogError("In the allowed values attribute, 'to' tag is missing.\n");
        return false;
      }
      const char* to = FirstValue(p->nextSibling);
      properties->allowedValues.reset(
          CreateAllowedValuesRange(value != nullptr ? value : "", to != nullptr ? to : ""));
      if (properties->allowedValues == nullptr) {
        LogError("Cannot copy allowed values.\n");
        return false;
      }
      p = p->nextSibling;
    }
  }
  if (!properties->hasDataType) properties->dataType = GetColumnTypeCode(nullptr);
  return true;
}

bool BuildColumn(const XmlTagInfo* column, const char* tableName, Vector* columns) {
  // A column is named by its first recognised attribute; one without any has no name to take.
  const char* columnName = FirstAttributeValue(column);
  if (columnName == nullptr) {
    LogError("Table %s: a column has no name; the table is not defined.\n", tableName);
    return false;
  }
  ColumnProperties properties;
  if (!CollectColumnProperties(column, columnName, &properties)) return false;
  const char* defaultText = properties.defaultText;
  int32_t defaultLength = defaultText != nullptr ? static_cast<int32_t>(strlen(defaultText)) : 0;
  ColumnDefn* definition = CreateColumnDefn(
      columnName, properties.dataType, defaultText, defaultLength, properties.isUnique,
      properties.generatorName, properties.description, properties.maxSize,
      properties.isNullable, properties.allowedValues.get());
  if (definition == nullptr) {
    LogError("Table %s: column %s cannot be defined; the table is not defined.\n", tableName,
             columnName);
    return false;
  }
  properties.allowedValues.release();
  if (AddElementData(columns, definition) != KT_STATUS_SUCCESS) {
    FreeColumnDefn(definition);
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return false;
  }
  return true;
}

bool BuildPrimaryKey(const XmlTagInfo* primaryKey, ConstraintDefn* constraints) {
  int32_t count = 0;
  for (const XmlTagInfo* p = primaryKey->firstChild; p != nullptr; p = p->nextSibling) ++count;
  if (count == 0) return true;
  constraints->primaryKeyColumns = static_cast<char**>(calloc(count, sizeof(char*)));
  if (constraints->primaryKeyColumns == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return false;
  }
  for (const XmlTagInfo* p = primaryKey->firstChild; p != nullptr; p = p->nextSibling) {
    // An empty primary-key-column still counts; it holds an empty name rather than none, so
    // every entry up to primaryKeyCount is a text.
    const char* columnName = FirstValue(p);
    if (AllocateAndSetString(&constraints->primaryKeyColumns[constraints->primaryKeyCount],
                             columnName != nullptr ? columnName : "") != KT_STATUS_SUCCESS) {
      LogError("MEMORY_ALLOCATION_FAILURE\n");
      return false;
    }
    ++constraints->primaryKeyCount;
  }
  return true;
}

const XmlTagInfo* FindChild(const XmlTagInfo* parent, const char* tagName) {
  for (const XmlTagInfo* p = parent->firstChild; p != nullptr; p = p->nextSibling) {
    if (TagIs(p, tagName)) return p;
  }
  return nullptr;
}

bool BuildForeignKey(const XmlTagInfo* foreignKey, const char* tableName,
                     ConstraintDefn* constraints) {
  const char* referenceTable = AttributeValue(foreignKey, "reference-table-name");
  if (referenceTable == nullptr) {
    LogError("Table %s: a foreign-key has no reference-table-name; the table is not defined.\n",
             tableName);
    return false;
  }
  const char* bidirectional = AttributeValue(foreignKey, "isbidirectional");
  uint8_t isBidirectional = (bidirectional != nullptr && strcmp(bidirectional, "true") == 0);
  const XmlTagInfo* container = foreignKey->firstChild;
  uint8_t onDeleteCascade = 0;
  // A key whose column list was ended early, or never had one, gives as many pairs as were read:
  // possibly none, and the table stands without it.
  if (container != nullptr) {
    if (!TagIs(container, "fk-columns")) LogDebug("fk-columns tag not found \n");
    for (const XmlTagInfo* p = container->nextSibling; p != nullptr; p = p->nextSibling) {
      if (!TagIs(p, "fk-constraints")) continue;
      const char* rule = FirstValue(p);
      onDeleteCascade = (rule != nullptr && strcmp(rule, "ON-DELETE-CASCADE") == 0);
      break;
    }
    for (const XmlTagInfo* pair = container->firstChild; pair != nullptr;
         pair = pair->nextSibling) {
      // A pair lacking one of its columns keeps the one it has; the other stays absent.
      const char* local = FirstValue(FindChild(pair, "fk-local-column"));
      const char* reference = FirstValue(FindChild(pair, "fk-reference-column"));
      ForeignKeyDefn* definition = CreateForeignKeyDefn(local, reference, referenceTable,
                                                        onDeleteCascade, isBidirectional);
      if (definition == nullptr || !AddForeignKeyDefn(constraints, definition)) {
        FreeForeignKeyDefn(definition);
        LogError("MEMORY_ALLOCATION_FAILURE\n");
        return false;
      }
    }
  }
  return true;
}

// -------------------------------------------------------------------------------------------------
// Files

void ReportXmlError(void* userData, xmlErrorPtr error) {
  if (error == nullptr || error->message == nullptr) return;
  const char* path = static_cast<const char*>(userData);
  if (error->level == XML_ERR_WARNING) {
    LogDebug("%s:%d: %s", path, error->line, error->message);
  } else {
    LogError("%s:%d: %s", path, error->line, error->message);
  }
}

// libxml2 reports some faults (encoding and I/O errors) through its generic error channel, which
// writes to stderr by default. While a dictionary file is read they go to the store's log, one
// [ERROR] line per line of text; the previous channel is restored afterwards.
class GenericXmlErrorsToLog {
 public:
  GenericXmlErrorsToLog() : previous_(xmlGenericError), previousContext_(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(this, Collect);
  }
  ~GenericXmlErrorsToLog() {
    if (!pending_.empty()) LogError("%s\n", pending_.c_str());
    xmlSetGenericErrorFunc(previousContext_, previous_);
  }
  GenericXmlErrorsToLog(const GenericXmlErrorsToLog&) = delete;
  GenericXmlErrorsToLog& operator=(const GenericXmlErrorsToLog&) = delete;

 private:
  static void Collect(void* context, const char* format, ...) {
    auto* self = static_cast<GenericXmlErrorsToLog*>(context);
    va_list arguments;
    va_start(arguments, format);
    char buffer[1024];
    int length = vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    self->pending_.append(buffer, std::min(static_cast<size_t>(length), sizeof buffer - 1));
    size_t end;
    while ((end = self->pending_.find('\n')) != std::string::npos) {
      LogError("%s\n", self->pending_.substr(0, end).c_str());
      self->pending_.erase(0, end + 1);
    }
  }

  xmlGenericErrorFunc previous_;
  void* previousContext_;
  std::string pending_;
};

// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::string* content) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) content->append(buffer, count);
  bool readAll = ferror(file) == 0;
  fclose(file);
  return readAll;
}

bool IsListSeparator(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}

// The file names of a list file, in order; names longer than the limit are reported and left out.
std::vector<std::string> ReadListFileNames(DataFile& list) {
  std::vector<std::string> names;
  std::string name;
  auto finishName = [&]() {
    if (name.empty()) return;
    if (name.size() > DATA_DICT_MAX_FILE_NAME) {
      LogError("Data dictionary file name longer than %d characters skipped: %.*s...\n",
               DATA_DICT_MAX_FILE_NAME, DATA_DICT_MAX_FILE_NAME, name.c_str());
    } else {
      names.push_back(name);
    }
    name.clear();
  };
  std::string line;
  while (list.ReadLine(&line)) {
    for (char c : line) {
      if (IsListSeparator(static_cast<unsigned char>(c))) {
        finishName();
      } else {
        name.push_back(c);
      }
    }
    finishName();  // a line end separates names too
  }
  return names;
}

// Handles a table element at the cursor: reads it, builds it, and releases its tree. False when
// the reader cannot go on.
bool ReadAndDefineTable(XmlCursor& cursor) {
  int tableDepth = cursor.Depth();
  Step step = ReadTable(cursor);
  if (step == Step::kOk) {
    BuildTableDefn();
    ReleaseTableTagInfo();
    return true;
  }
  ReleaseTableTagInfo();
  if (step == Step::kReaderFailed) {
    LogError("\nxmlTextReaderRead returned error \n");
    return false;
  }
  if (step == Step::kOutOfMemory) LogError("MEMORY_ALLOCATION_FAILURE\n");
  if (SkipToEndOf(cursor, tableDepth) != Step::kOk) {
    LogError("\nxmlTextReaderRead returned error \n");
    return false;
  }
  return true;
}

void LoadListedFiles(const std::vector<std::string>& names, const std::string& directory) {
  for (const std::string& name : names) {
    std::string path = directory + name;
    LogDebug("Opening %s\n", path.c_str());
    LoadDataDictFromXMLFile(path.c_str());
  }
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// Public operations

XmlTagInfo* CreateandInitXmlTagInfo() {
  return static_cast<XmlTagInfo*>(calloc(1, sizeof(XmlTagInfo)));
}

void FreeXmlTagInfoList(XmlTagInfo* tagInfo) {
  while (tagInfo != nullptr) {
    XmlTagInfo* next = tagInfo->nextSibling;
    FreeXmlTagInfoList(tagInfo->firstChild);
    FreeXmlTagInfoFields(tagInfo);
    free(tagInfo);
    tagInfo = next;
  }
}

XmlTagInfo* GetXmlTagInfoRoot() { return gv_tableTagInfo; }

int AllocateAndStrcpyAttrib(xmlTextReaderPtr reader, XmlTagInfo* tagInfo) {
  LogTrace("\nInside AllocateAndStrcpyAttrib\n\n");
  if (reader == nullptr || tagInfo == nullptr) return KT_STATUS_SUCCESS;
  FreeTextArray(tagInfo->attributeNames, tagInfo->attributeCount);
  FreeTextArray(tagInfo->attributeValues, tagInfo->attributeCount);
  tagInfo->attributeNames = nullptr;
  tagInfo->attributeValues = nullptr;
  tagInfo->attributeCount = 0;

  int elementCount = xmlTextReaderAttributeCount(reader);
  if (elementCount <= 0) return KT_STATUS_SUCCESS;
  tagInfo->attributeNames = static_cast<char**>(calloc(kRecognisedAttributeCount, sizeof(char*)));
  tagInfo->attributeValues = static_cast<char**>(calloc(kRecognisedAttributeCount, sizeof(char*)));
  if (tagInfo->attributeNames == nullptr || tagInfo->attributeValues == nullptr) {
    return KT_STATUS_NO_MEMORY;
  }
  for (const char* attribute : kRecognisedAttributes) {
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(attribute));
    if (value == nullptr) continue;
    int32_t slot = tagInfo->attributeCount;
    int copiedName = AllocateAndSetString(&tagInfo->attributeNames[slot], attribute);
    int copiedValue = AllocateAndSetString(&tagInfo->attributeValues[slot],
                                           reinterpret_cast<const char*>(value));
    xmlFree(value);
    if (copiedName != KT_STATUS_SUCCESS || copiedValue != KT_STATUS_SUCCESS) {
      free(tagInfo->attributeNames[slot]);
      free(tagInfo->attributeValues[slot]);
      tagInfo->attributeNames[slot] = nullptr;
      tagInfo->attributeValues[slot] = nullptr;
      return KT_STATUS_NO_MEMORY;
    }
    ++tagInfo->attributeCount;
  }
  if (tagInfo->attributeCount < elementCount) LogError("\n Not all Attributes were read\n");
  return KT_STATUS_SUCCESS;
}

bool BuildTableDefn() {
  const XmlTagInfo* table = gv_tableTagInfo;
  if (table == nullptr) return false;
  // A table is named by its first recognised attribute; one without any has no name to take.
  const char* tableName = FirstAttributeValue(table);
  if (tableName == nullptr) {
    LogError("A table element has no name; the table is not defined.\n");
    return false;
  }
  const XmlTagInfo* part = table->firstChild;
  const char* description = nullptr;
  if (TagIs(part, "description")) {
    description = FirstValue(part);
    part = part->nextSibling;
  }
  // An empty columns element defines a table without columns; without the element there is
  // nothing to take the columns from.
  if (!TagIs(part, "columns")) {
    LogError("Table %s has no columns element; the table is not defined.\n", tableName);
    return false;
  }

  PendingTable pending;
  pending.columns = CreateVector();
  pending.constraints = static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn)));
  if (pending.columns == nullptr || pending.constraints == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return false;
  }
  for (const XmlTagInfo* column = part->firstChild; column != nullptr;
       column = column->nextSibling) {
    if (!BuildColumn(column, tableName, pending.columns)) return false;
  }
  part = part->nextSibling;
  if (TagIs(part, "primary-key")) {
    if (!BuildPrimaryKey(part, pending.constraints)) return false;
    part = part->nextSibling;
  }
  if (TagIs(part, "foreign-keys")) {
    for (const XmlTagInfo* key = part->firstChild; key != nullptr; key = key->nextSibling) {
      if (!BuildForeignKey(key, tableName, pending.constraints)) return false;
    }
  }

  TableDefn* definition =
      CreateTableDefn(tableName, description, pending.columns, pending.constraints);
  if (definition == nullptr) {
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return false;
  }
  pending.columns = nullptr;
  pending.constraints = nullptr;
  if (!AddTableDefn(definition)) {
    FreeUnlistedTableDefn(definition);
    LogError("MEMORY_ALLOCATION_FAILURE\n");
    return false;
  }
  LogTrace("\t@@@@ Loaded Table definition Successfully @@@@\n");
  return true;
}

// A file that cannot be opened or read to its end is reported in the log; the caller learns
// nothing from the result, and the tables read before a failure stay defined.
bool XmlDataParser(const char* path) {
  LogTrace("\n Inside XmlDataParser\n");
  if (path == nullptr) {
    LogError("Unable to open a data dictionary file without a path\n");
    return true;
  }
  std::string content;
  if (!ReadWholeFile(path, &content) || content.size() > INT32_MAX) {
    LogError("Unable to open %s\n", path);
    return true;
  }
  GenericXmlErrorsToLog genericErrors;
  InitXmlParserOnce();
  xmlTextReaderPtr reader = xmlReaderForMemory(content.data(), static_cast<int>(content.size()),
                                               path, nullptr, kXmlReaderOptions);
  if (reader == nullptr) {
    LogError("Unable to open %s\n", path);
    return true;
  }
  xmlTextReaderSetStructuredErrorHandler(reader, ReportXmlError, const_cast<char*>(path));

  XmlCursor cursor(reader);
  while (cursor.Read() == 1) {
    if (!cursor.IsElement() || cursor.Depth() == 0) continue;  // the root is stepped past
    if (strcmp(cursor.Name(), "table") == 0) {
      if (!ReadAndDefineTable(cursor)) break;
    } else if (strcmp(cursor.Name(), "description") == 0) {
      // A description of the whole file: read and dropped.
      if (SkipToEndOf(cursor, cursor.Depth()) != Step::kOk) {
        LogError("\nNo Description end tag\n");
        break;
      }
    }
  }
  bool parsedToEnd = cursor.LastResult() == 0;
  xmlFreeTextReader(reader);
  if (!parsedToEnd) LogError("%s : failed to parse\n", path);
  return true;
}

bool LoadDataDictFromXMLFile(const char* path) {
  ReleaseTableTagInfo();
  if (path == nullptr) return false;
  return XmlDataParser(path);
}

bool LoadDataDictFiles(const char* directory) {
  if (directory == nullptr) return false;
  std::string folder = std::string(directory) + "/";
  DataFile list;
  if (!list.OpenPath(folder + kListFileName)) return false;
  LoadListedFiles(ReadListFileNames(list), folder);
  return true;
}

bool LoadAllDataDictFiles() {
  LogTrace("\t@@@@@ Inside LoadAllDataDictFiles() @@@@@\n");
  DataFile list;
  if (!list.Open(nullptr, kListFileName)) {
    LogError("Cannot open DataDictionary File.\n");
    return false;
  }
  // The listed files lie beside the list file, in whichever data directory it was found.
  LoadListedFiles(ReadListFileNames(list), list.directory());
  return true;
}
