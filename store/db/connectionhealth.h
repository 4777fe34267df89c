// What the last failed statement on a connection says about the connection.
//
// A statement can fail because the database refused it (a constraint, a syntax error: the
// connection is fine and the next statement may succeed), because the connection is gone (the
// server stopped, the session was killed, the network dropped: every later statement on that
// handle fails too, and the failed statement may or may not have been committed), or because the
// database is locked by another connection (SQLite: the connection is fine, but the next
// statements would only wait for the lock again). Providers classify their own diagnostics and
// keep the answer inside their connection object; they register how to read it here by provider
// name, so that ConnectionHandle keeps its fields. The pool replaces a broken handle the way it
// replaces an old one.
#pragma once

#include <cstdint>

#include "store/db/providertable.h"

enum StatementFailure : uint8_t {
  STATEMENT_FAILURE_NONE = 0,        // the last statement succeeded
  STATEMENT_FAILURE_REFUSED = 1,     // refused by the database; the connection is usable
  STATEMENT_FAILURE_CONNECTION = 2,  // the connection is gone: marked broken, outcome unknown
  STATEMENT_FAILURE_LOCKED = 3,      // the database is locked by someone else; not broken
};

struct ConnectionHealth {
  // The failure of the last statement executed on the handle (NONE after a success).
  StatementFailure (*lastFailure)(const ConnectionHandle* handle);
  // True once a statement on the handle failed with a connection-class error.
  bool (*isBroken)(const ConnectionHandle* handle);
};

// Registers the health readers of the provider with this exact name (copied), replacing earlier
// ones; false for a null argument.
bool RegisterConnectionHealth(const char* providerName, const ConnectionHealth* health);
// The last statement's failure on the handle; REFUSED for a handle whose provider registered no
// health readers (its failures cannot be told apart), NONE for a null handle.
StatementFailure GetLastStatementFailure(const ConnectionHandle* handle);
// True when the handle's provider says the connection is broken; false without registration.
bool IsConnectionBroken(const ConnectionHandle* handle);
// Forgets every registration. For tests.
void ResetConnectionHealthForTesting();
