// The criteria parser: criteria text in, criteria tree out.
//
// A criteria is one or more lines, each an expression: leaves "name relop value" (or
// "value relop name") joined by "and" and "or" of equal precedence that group from the right, with
// parentheses to override. The parse keeps all its state on its own stack frame and heap blocks,
// so any number of threads may parse at once; the parser stack is bounded (10000 entries), so no
// text, however deeply nested, exhausts the process stack. Owns nothing after it returns: the tree
// belongs to the caller, who releases it with FreeCriteriaTree.
#pragma once

#include "store/tables/criterianode.h"

// The tree of the criteria text's last line, or null for a null text, a text that is not a valid
// criteria (everything built is released) or lack of memory. The text's length is not limited.
CriteriaNode* CreateCriteriaTree(const char* criteria);
