// The element walk of the personality-file reader, with libxml2's types: for its source, tests and
// fuzz harness only.
#pragma once

#include <libxml/tree.h>

#include "common/vector.h"

// Appends an element record (XMLElementInfo) for every element from node on, depth first (an
// element, its children, its next sibling) to elements, without recursion; true, or false when a
// record could not be added (the walk still goes on).
bool TraverseNodes(xmlDocPtr document, xmlNodePtr node, Vector* elements);
// Appends the element's record to elements; true when it was added.
bool CreateDoNodeAndSave(xmlDocPtr document, xmlNodePtr element, Vector* elements);
