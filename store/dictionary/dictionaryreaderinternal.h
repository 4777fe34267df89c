// The part of the dictionary reader that speaks libxml2's types, for the reader's own source and
// its tests. Code outside the dictionary reader includes dictionaryreader.h, which needs no
// libxml2 headers.
#pragma once

#include <libxml/xmlreader.h>

struct XmlTagInfo;  // dictionaryreader.h

// Copies the recognised attributes of the reader's current element (name, system,
// reference-table-name, isbidirectional, in that order): KT_STATUS_SUCCESS, or KT_STATUS_NO_MEMORY.
int AllocateAndStrcpyAttrib(xmlTextReaderPtr reader, XmlTagInfo* tagInfo);
