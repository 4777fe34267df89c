// The library's status results: what operations answer when they report more than true or false.
#pragma once

enum : int {
  KT_STATUS_FAILURE = 0,        // not found, bad argument, refused
  KT_STATUS_SUCCESS = 1,
  KT_STATUS_NO_MEMORY = 99,     // memory ran out; nothing was changed
};
