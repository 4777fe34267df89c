// The part of the XML table-data import that speaks libxml2's types: the import of an already
// parsed document's node, the walk and row building, and the searches for reference values. For
// the store's own XML readers and the import's tests; code outside the store includes
// xmltabledata.h, which needs no libxml2 headers.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/hashtable.h"
#include "common/vector.h"
#include "store/dictionary/dictionarymodel.h"

struct XMLElementInfo;  // xmltabledata.h

// The parse options of every table-data document: no network, no external DTD or entity is
// loaded, no entity is substituted, and libxml2's depth and size limits stay in force.
constexpr int kTableDataXmlOptions = XML_PARSE_NONET;

// Imports the rows of the children of node (of document) and hands the identifier map to the
// caller (release it with FreeXMLIdentifierMap); none when an element was refused, with the map
// released. Rows added before a failure stay.
HashTable* LoadTableDataFromXMLNode(xmlDocPtr document, xmlNodePtr node);

// Walks the sibling list from firstNode and every element below it, depth first in document
// order, building a row for each element. An element that is neither a defined table nor a
// container ("List" in its name) ends its sibling list (its subtree and later siblings are
// skipped); a row its table refuses is skipped and the walk goes on. False when any element of
// the walk, at any depth, was refused.
bool AddRowsFromXMLNodes(xmlDocPtr document, xmlNodePtr firstNode, HashTable* idMap);

// Builds and adds the row of one element; true when the element was taken (a row added, or a
// container).
bool AddRowFromXMLElement(xmlDocPtr document, xmlNodePtr element, HashTable* idMap);

// The working record of an element, or none without memory (or for a node that is not an
// element).
XMLElementInfo* CreateXMLElementInfo(xmlDocPtr document, xmlNodePtr element);

// Fill the refs still without a value from the element's ancestors (and, for foreign keys, from
// the first element descendants with FindReferencedValue).
void ResolveForeignKeyRefs(Vector* list, xmlDocPtr document, xmlNodePtr element);
void ResolvePrimaryKeyRefs(Vector* list, xmlDocPtr document, xmlNodePtr element);
// ResolveForeignKeyRefs for the refs of tableName's own row: tableName counts as being resolved
// already, so a foreign key that leads back to it is not followed around again.
void ResolveForeignKeyRefsOfTable(Vector* list, xmlNodePtr element, const char* tableName);
// Searches down the chain of first child elements of element for an element of the referenced
// table and answers its value for the referenced column (a new heap text), or none.
char* FindReferencedValue(const char* referenceTableName, const char* referenceColumn,
                          xmlDocPtr document, xmlNodePtr element);

// ---- Shared between the import's sources

// The text of an attribute as the document gives it: text and character data joined, a reference
// to a declared entity kept as "&name;".
std::string XmlAttributeText(const xmlAttr* attribute);
// The text of element's first attribute named like name without regard to letter case.
std::optional<std::string> FindXmlAttributeText(const xmlNode* element, const char* name);
// The first child of node that is an element, or none.
xmlNodePtr FirstChildElement(const xmlNode* node);

// The identifier that a reference text resolves to in column of table, drawing it from the
// sequence generators or the map as the import does and recording it in the map. False, with an
// [ERROR] line, when a generator on the way gives no value or the map cannot grow.
bool ResolveReferenceIdentifier(const char* reference, const char* tableName,
                                const ColumnDefn* column, HashTable* idMap, int32_t* identifier);
