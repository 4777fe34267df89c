// Column values between the shell's UTF-8 texts and the store's stored forms.
//
// A value typed by the user is converted to Windows-1252 and then checked strictly against its
// column's type before the store's own conversion sees it, since that conversion reads "12abc" as
// 0: integers must be whole numbers in the type's range, floating and decimal numbers plain
// decimals, texts must fit the column's size, dates must read as the store's date text, booleans
// are TRUE or FALSE, binary values are written 0x followed by hex digits. Holds no state; every
// stored value handed out is a heap block the caller frees (or hands to the store).
#pragma once

#include <cstdint>
#include <string>

#include "shell/outputformat.h"
#include "store/dictionary/dictionarymodel.h"

// The stored form of text for a column of typeCode (maxSize limits CHAR and VARCHAR texts when
// above 0). False, with *error naming the value and the column's type, when it does not convert.
bool TextToStoredValue(const std::string& utf8, uint8_t typeCode, int32_t maxSize,
                       void** value, int32_t* length, std::string* error);

// A stored value as a cell: NULL, a number, true or false, 0x... for binary values, dates in the
// store's text form, texts converted to UTF-8.
GridCell StoredValueToCell(const void* value, int32_t length, uint8_t typeCode);

// How a column of the type shows in JSON.
CellKind CellKindOfType(uint8_t typeCode);

// The type's name as the dictionary spells it (VEL_SQL_INT), or "type N".
std::string TypeName(uint8_t typeCode);
