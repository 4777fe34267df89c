// The references of a row being imported from XML: the element's working record, the lists of
// foreign-key and primary-key columns of its table, and the searches that find their texts in the
// element's ancestors and first descendants. See xmltabledata.h.
//
// Finding a foreign key's value through an element of the referenced table resolves that table's
// own foreign keys, which may lead back to a table already being resolved (a table that refers to
// itself, or a cycle of foreign keys): a table is never resolved again while it is being resolved.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "agent/logging/logwriter.h"
#include "common/status.h"
#include "common/textscan.h"
#include "store/tables/xmltabledata.h"
#include "store/tables/xmltabledatainternal.h"

namespace {

const char* NodeName(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Null-safe, so the ancestor walks below stop at the first parent that is not an element, such as
// the document node that libxml2 puts above the root.
bool IsElement(const xmlNode* node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

// A null name on either side never matches, so a ref whose referenced table name is null never
// matches an element by name.
bool SameName(const char* a, const char* b) {
  return a != nullptr && b != nullptr && EqualsIgnoringCase(a, b);
}

// Lowers each byte with AsciiToLower, so the keys of the sets built from it are matched
// case-insensitively, as SameName matches names.
std::string LowerCase(const char* text) {
  std::string lower = text;
  for (char& c : lower) c = AsciiToLower(c);
  return lower;
}

// The tables whose foreign keys are being resolved, by lower-case name.
class TablesInProgress {
 public:
  // Answers false when the table is already present, and that is what stops the mutual recursion
  // below. Example: Enter("Orders") then Enter("ORDERS") gives true, then false.
  bool Enter(const char* table) { return names_.insert(LowerCase(table)).second; }
  void Leave(const char* table) { names_.erase(LowerCase(table)); }

 private:
  std::set<std::string> names_;
};

// Copies the terminator too; answers null when there is no memory.
char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (copy != nullptr) memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Gives a ref its value; without memory the ref stays without one, as if nothing had been found.
void SetRefValue(char** value, const std::string& text) {
  char* copy = CopyText(text);
  if (copy == nullptr) {
    LogError("Unable to allocate memory\n");
    return;
  }
  // The old value is freed only after the copy exists, so a failed allocation keeps whatever value
  // the ref had before.
  free(*value);
  *value = copy;
}

// ResolveForeignKeys and ValueThroughForeignKeys call each other, through FindReferenced as well,
// so one of them must be declared first.
void ResolveForeignKeys(Vector* list, xmlNodePtr element, TablesInProgress& inProgress);

// The value for column that table's foreign keys give when they are resolved for element: the
// value of the key whose local column is column. None while table is already being resolved.
std::optional<std::string> ValueThroughForeignKeys(const char* table, const char* column,
                                                   xmlNodePtr element,
                                                   TablesInProgress& inProgress) {
  const TableDefn* definition = GetTableDefnByName(table);
  // An unknown table answers none without entering. A table that is already in progress answers
  // none instead of being resolved again, which ends cycles such as A→B→A.
  if (definition == nullptr || !inProgress.Enter(table)) return std::nullopt;
  std::optional<std::string> result;
  // A private list built from the table's definition. It is not the caller's list, so it can be
  // filled and freed here.
  Vector refs{};
  CollectForeignKeyRefs(&refs, definition);
  // Resolved against the element the outer search started from, not against the node whose table
  // is being asked, so ancestors and first descendants are those of the original element.
  ResolveForeignKeys(&refs, element, inProgress);
  for (VectorNode* node = refs.first; node != nullptr; node = node->next) {
    const ForeignKeyRef* ref = static_cast<const ForeignKeyRef*>(node->element);
    if (ref->value != nullptr && SameName(ref->localColumn, column)) {
      // The text is copied into the std::string before FreeForeignKeyRefs frees ref->value.
      result = ref->value;
      break;
    }
  }
  FreeForeignKeyRefs(&refs);
  // Leaving after the search lets a later, unrelated search enter the same table again; only the
  // nested calls made during this one see it in progress.
  inProgress.Leave(table);
  return result;
}

std::optional<std::string> FindReferenced(const char* referenceTableName,
                                          const char* referenceColumn, xmlNodePtr element,
                                          TablesInProgress& inProgress) {
  if (referenceTableName == nullptr || referenceColumn == nullptr) return std::nullopt;
  // The value through the table's own foreign keys depends on the table and the element the
  // search started from, not on the node met: it is asked for once.
  bool askedThroughKeys = false;
  // Follows only the chain of first child elements and never visits siblings. Example: in
  // <a><b/><c x="1"/></a>, a search from a meets b, which has no child, and stops without reaching
  // c.
  for (xmlNodePtr node = FirstChildElement(element); node != nullptr;
       node = FirstChildElement(node)) {
    // Only nodes named after the referenced table, case-insensitively, are considered.
    if (!SameName(NodeName(node), referenceTableName)) continue;
    std::optional<std::string> text = FindXmlAttributeText(node, referenceColumn);
    // An attribute that is present but empty gives an empty text rather than none, so it ends the
    // search without asking through keys.
    if (!text && !askedThroughKeys) {
      askedThroughKeys = true;
      text = ValueThroughForeignKeys(NodeName(node), referenceColumn, element, inProgress);
    }
    // The first matching node down the chain that yields a text wins.
    if (text) return text;
  }
  return std::nullopt;
}

void ResolveForeignKeys(Vector* list, xmlNodePtr element, TablesInProgress& inProgress) {
  // A null list or a non-element leaves every ref as it was.
  if (list == nullptr || !IsElement(element)) return;
  // A table's foreign keys resolved for this element give the same answer at every ancestor of
  // that table: each table and column is asked once, so deep documents stay linear per table.
  std::set<std::string> askedThroughKeys;
  // Ancestors are taken nearest first, and a ref that already has a value is skipped, so the
  // nearest ancestor carrying an attribute named like the referenced column wins. The ancestor's
  // own name is not checked for that attribute. Example: <orders id="1"><order
  // id="7"><line/></order></orders> gives 7 to a ref on column id for line.
  for (xmlNodePtr ancestor = element->parent; IsElement(ancestor); ancestor = ancestor->parent) {
    for (VectorNode* node = list->first; node != nullptr; node = node->next) {
      ForeignKeyRef* ref = static_cast<ForeignKeyRef*>(node->element);
      // A ref without a referenced column has nothing to look for and stays unresolved.
      if (ref->value != nullptr || ref->referenceColumn == nullptr) continue;
      std::optional<std::string> text = FindXmlAttributeText(ancestor, ref->referenceColumn);
      // The zero byte between table and column keeps pairs such as ("ab","c") and ("a","bc") apart
      // in the set.
      if (!text && SameName(NodeName(ancestor), ref->referenceTableName) &&
          askedThroughKeys.insert(LowerCase(ref->referenceTableName) + '\0' +
                                  LowerCase(ref->referenceColumn))
              .second) {
        // As in FindReferenced, the keys are resolved for the original element and not for the
        // ancestor.
        text = ValueThroughForeignKeys(NodeName(ancestor), ref->referenceColumn, element,
                                       inProgress);
      }
      if (text) SetRefValue(&ref->value, *text);
    }
  }
  // A second pass, run only for refs that no ancestor filled, searches down from the element.
  for (VectorNode* node = list->first; node != nullptr; node = node->next) {
    ForeignKeyRef* ref = static_cast<ForeignKeyRef*>(node->element);
    if (ref->value != nullptr) continue;
    std::optional<std::string> text =
        FindReferenced(ref->referenceTableName, ref->referenceColumn, element, inProgress);
    if (text) SetRefValue(&ref->value, *text);
  }
}

// Null-safe; frees both texts and then the record.
void FreeAttribute(XMLAttribute* attribute) {
  if (attribute == nullptr) return;
  free(attribute->name);
  free(attribute->value);
  free(attribute);
}

// AddElementData answers 1 on success. On failure the caller still owns ref and must free it.
bool AppendRef(Vector* list, void* ref) {
  if (AddElementData(list, ref) == 1) return true;
  LogError("Unable to allocate memory\n");
  return false;
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// libxml2 nodes

std::string XmlAttributeText(const xmlAttr* attribute) {
  // Joins the text and CDATA children in document order; every other kind of child except entity
  // references adds nothing.
  std::string text;
  if (attribute == nullptr) return text;
  for (const xmlNode* part = attribute->children; part != nullptr; part = part->next) {
    if (part->type == XML_TEXT_NODE || part->type == XML_CDATA_SECTION_NODE) {
      if (part->content != nullptr) text += reinterpret_cast<const char*>(part->content);
    } else if (part->type == XML_ENTITY_REF_NODE) {
      // Entities are never substituted: the reference stays as the document wrote it.
      text += '&';
      text += NodeName(part);
      text += ';';
    }
  }
  return text;
}

// The first attribute whose name matches case-insensitively decides. None means the attribute is
// absent, while an empty text means it is present but empty.
std::optional<std::string> FindXmlAttributeText(const xmlNode* element, const char* name) {
  if (!IsElement(element) || name == nullptr) return std::nullopt;
  for (const xmlAttr* attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    if (SameName(reinterpret_cast<const char*>(attribute->name), name)) {
      return XmlAttributeText(attribute);
    }
  }
  return std::nullopt;
}

// Skips text, comment and other non-element children.
xmlNodePtr FirstChildElement(const xmlNode* node) {
  if (node == nullptr) return nullptr;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (IsElement(child)) return child;
  }
  return nullptr;
}

// -------------------------------------------------------------------------------------------------
// Element records

XMLElementInfo* CreateXMLElementInfo(xmlDocPtr /*document*/, xmlNodePtr element) {
  if (!IsElement(element)) return nullptr;
  // calloc leaves name and attributes null, so FreeXMLElementInfo can take a half-built record on
  // every failure path.
  XMLElementInfo* info = static_cast<XMLElementInfo*>(calloc(1, sizeof(XMLElementInfo)));
  if (info == nullptr) return nullptr;
  info->name = CopyText(NodeName(element));
  info->attributes = CreateVector();
  if (info->name == nullptr || info->attributes == nullptr) {
    FreeXMLElementInfo(info);
    return nullptr;
  }
  for (const xmlAttr* attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    XMLAttribute* copy = static_cast<XMLAttribute*>(calloc(1, sizeof(XMLAttribute)));
    if (copy != nullptr) {
      copy->name = CopyText(reinterpret_cast<const char*>(attribute->name));
      copy->value = CopyText(XmlAttributeText(attribute));
    }
    // Any failure frees the partial attribute copy and the whole record, so a caller gets either a
    // complete record or null.
    if (copy == nullptr || copy->name == nullptr || copy->value == nullptr ||
        AddElementData(info->attributes, copy) != 1) {
      FreeAttribute(copy);
      FreeXMLElementInfo(info);
      return nullptr;
    }
  }
  return info;
}

// Frees each attribute before the vector that lists them, then the name and the record.
void FreeXMLElementInfo(XMLElementInfo* elementInfo) {
  if (elementInfo == nullptr) return;
  if (elementInfo->attributes != nullptr) {
    for (VectorNode* node = elementInfo->attributes->first; node != nullptr; node = node->next) {
      FreeAttribute(static_cast<XMLAttribute*>(node->element));
    }
    FreeVector(elementInfo->attributes);
    free(elementInfo->attributes);
  }
  free(elementInfo->name);
  free(elementInfo);
}

// -------------------------------------------------------------------------------------------------
// Reference lists

int CollectForeignKeyRefs(Vector* list, const TableDefn* tableDefn) {
  // A null list or definition is a failure. A table without constraints or foreign keys is a
  // success that adds nothing.
  if (list == nullptr || tableDefn == nullptr) return KT_STATUS_FAILURE;
  if (tableDefn->constraints == nullptr || tableDefn->constraints->foreignKeys == nullptr) {
    return KT_STATUS_SUCCESS;
  }
  for (VectorNode* node = tableDefn->constraints->foreignKeys->first; node != nullptr;
       node = node->next) {
    const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(node->element);
    if (key == nullptr) continue;
    LogTrace("Column Name : %s\n", key->localColumn);
    LogTrace("Ref Column  : %s\n", key->referenceColumn);
    LogTrace("Tablename : %s\n", key->referenceTableName);
    ForeignKeyRef* ref = static_cast<ForeignKeyRef*>(calloc(1, sizeof(ForeignKeyRef)));
    if (ref == nullptr) {
      LogError("Unable to allocate memory\n");
      return KT_STATUS_NO_MEMORY;
    }
    // The && chain copies each name that is not null and stops at the first failed strdup; names
    // left null in the definition stay null in the ref.
    bool copied = (key->referenceTableName == nullptr ||
                   (ref->referenceTableName = strdup(key->referenceTableName)) != nullptr) &&
                  (key->referenceColumn == nullptr ||
                   (ref->referenceColumn = strdup(key->referenceColumn)) != nullptr) &&
                  (key->localColumn == nullptr ||
                   (ref->localColumn = strdup(key->localColumn)) != nullptr);
    // Refs appended before a failure stay in the list, so the caller must still call
    // FreeForeignKeyRefs on it.
    if (!copied || !AppendRef(list, ref)) {
      free(ref->referenceTableName);
      free(ref->referenceColumn);
      free(ref->localColumn);
      free(ref);
      return KT_STATUS_NO_MEMORY;
    }
  }
  return KT_STATUS_SUCCESS;
}

// A primary-key column that is also the local column of any foreign key gets no ref here, so its
// value comes only through foreign-key resolution.
int CollectPrimaryKeyRefs(Vector* list, const TableDefn* tableDefn) {
  if (list == nullptr || tableDefn == nullptr) return KT_STATUS_FAILURE;
  const ConstraintDefn* constraints = tableDefn->constraints;
  if (constraints == nullptr || constraints->primaryKeyColumns == nullptr) return KT_STATUS_SUCCESS;
  for (int32_t i = 0; i < constraints->primaryKeyCount; ++i) {
    const char* column = constraints->primaryKeyColumns[i];
    if (column == nullptr) continue;
    LogTrace("Primary key : %s\n\n", column);
    bool isForeignKey = false;
    if (constraints->foreignKeys != nullptr && constraints->foreignKeys->first != nullptr) {
      LogTrace("Foreign key Constraints\n");
      LogTrace("********************************\n");
      // The scan stops at the first foreign key whose local column matches.
      for (VectorNode* node = constraints->foreignKeys->first; node != nullptr && !isForeignKey;
           node = node->next) {
        const ForeignKeyDefn* key = static_cast<const ForeignKeyDefn*>(node->element);
        if (key == nullptr) continue;
        LogTrace("Column Name : %s\n", key->localColumn);
        isForeignKey = SameName(key->localColumn, column);
      }
    }
    if (isForeignKey) continue;
    PrimaryKeyRef* ref = static_cast<PrimaryKeyRef*>(calloc(1, sizeof(PrimaryKeyRef)));
    if (ref != nullptr) ref->columnName = strdup(column);
    if (ref == nullptr || ref->columnName == nullptr || !AppendRef(list, ref)) {
      if (ref != nullptr) free(ref->columnName);
      free(ref);
      return KT_STATUS_NO_MEMORY;
    }
  }
  return KT_STATUS_SUCCESS;
}

// Frees the value along with the names. A value left by SetRefValue belongs to the list and is
// released only here.
void FreeForeignKeyRefs(Vector* list) {
  if (list == nullptr) return;
  for (VectorNode* node = list->first; node != nullptr; node = node->next) {
    ForeignKeyRef* ref = static_cast<ForeignKeyRef*>(node->element);
    if (ref == nullptr) continue;
    free(ref->referenceTableName);
    free(ref->referenceColumn);
    free(ref->localColumn);
    free(ref->value);
    free(ref);
  }
  FreeVector(list);
}

void FreePrimaryKeyRefs(Vector* list) {
  if (list == nullptr) return;
  for (VectorNode* node = list->first; node != nullptr; node = node->next) {
    PrimaryKeyRef* ref = static_cast<PrimaryKeyRef*>(node->element);
    if (ref == nullptr) continue;
    free(ref->columnName);
    free(ref->value);
    free(ref);
  }
  FreeVector(list);
}

// Logs each ref's names at debug level; null refs are skipped.
void PrintForeignKeyRefs(const Vector* list) {
  if (list == nullptr) return;
  for (const VectorNode* node = list->first; node != nullptr; node = node->next) {
    const ForeignKeyRef* ref = static_cast<const ForeignKeyRef*>(node->element);
    if (ref == nullptr) continue;
    LogDebug("FK  Table: %s\n", ref->referenceTableName);
    LogDebug("FK  Column: %s\n", ref->referenceColumn);
    LogDebug("FK colName: %s\n", ref->localColumn);
  }
}

// -------------------------------------------------------------------------------------------------
// Resolution

void ResolveForeignKeyRefsOfTable(Vector* list, xmlNodePtr element, const char* tableName) {
  // The importing table is marked as in progress from the start. A key such as employee.manager →
  // employee.id is therefore never resolved through employee's own keys again.
  TablesInProgress inProgress;
  if (tableName != nullptr) inProgress.Enter(tableName);
  ResolveForeignKeys(list, element, inProgress);
}

// No table is marked, so even the element's own table may be resolved through its keys once.
void ResolveForeignKeyRefs(Vector* list, xmlDocPtr /*document*/, xmlNodePtr element) {
  ResolveForeignKeyRefsOfTable(list, element, nullptr);
}

// Primary keys are looked up only on ancestors, nearest first, by attribute name. Unlike foreign
// keys, there is no search of descendants and none through keys.
void ResolvePrimaryKeyRefs(Vector* list, xmlDocPtr /*document*/, xmlNodePtr element) {
  if (list == nullptr || !IsElement(element)) return;
  for (xmlNodePtr ancestor = element->parent; IsElement(ancestor); ancestor = ancestor->parent) {
    for (VectorNode* node = list->first; node != nullptr; node = node->next) {
      PrimaryKeyRef* ref = static_cast<PrimaryKeyRef*>(node->element);
      if (ref->value != nullptr) continue;
      std::optional<std::string> text = FindXmlAttributeText(ancestor, ref->columnName);
      if (text) SetRefValue(&ref->value, *text);
    }
  }
}

// Each call starts with an empty in-progress set. The answer is a malloc'd copy that the caller
// frees, or null when nothing is found or there is no memory.
char* FindReferencedValue(const char* referenceTableName, const char* referenceColumn,
                          xmlDocPtr /*document*/, xmlNodePtr element) {
  TablesInProgress inProgress;
  std::optional<std::string> text =
      FindReferenced(referenceTableName, referenceColumn, element, inProgress);
  return text ? CopyText(*text) : nullptr;
}
