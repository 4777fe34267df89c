// Notification listeners and the notifications the row operations send; see notifications.h.
#include "store/tables/notifications.h"

#include <cstdlib>
#include <cstring>

#include "agent/logging/logwriter.h"
#include "common/stringutils.h"
#include "store/base/entrytrace.h"
#include "store/tables/tableregistry.h"

// Every registered listener, each node's element a NotificationListener that the list owns; empty
// until InitNotification and again after DeInitNotification.
Vector gv_notificationListenerVect = {};

namespace {

NotificationListener* ListenerOf(const VectorNode* node) {
  return static_cast<NotificationListener*>(node->element);
}

// Returns the first node whose listener name equals name regardless of letter case, skipping nodes
// with no listener or no name; null when none matches.
VectorNode* FindListenerNode(const char* name) {
  for (VectorNode* node = gv_notificationListenerVect.first; node != nullptr; node = node->next) {
    const NotificationListener* listener = ListenerOf(node);
    if (listener != nullptr && listener->name != nullptr &&
        StringCompareNoCase(listener->name, name) == 0) {
      return node;
    }
  }
  return nullptr;
}

// Exchange sort in place, without regard to letter case: each position is compared with every
// later one and the two are swapped whenever the earlier compares greater.
void SortTableNames(char** tableNames) {
  // The list ends at its first null entry. Example: {"b","A","c"} becomes {"A","b","c"} after one
  // swap at j=0. IsListContains binary-searches with the same comparison, so it depends on this
  // order.
  if (tableNames == nullptr) return;
  for (size_t j = 0; tableNames[j] != nullptr; ++j) {
    for (size_t k = j + 1; tableNames[k] != nullptr; ++k) {
      if (StringCompareNoCase(tableNames[j], tableNames[k]) > 0) {
        char* swap = tableNames[j];
        tableNames[j] = tableNames[k];
        tableNames[k] = swap;
      }
    }
  }
}

// A listener for eventType hears rows whose flags are that type alone or with one more state:
// deleted, updated or in the database.
bool MatchesEventType(uint8_t eventType, uint8_t flags) {
  // Event type 0 hears every row. Otherwise flags of exactly eventType|ROW_UPDATED match, but
  // eventType|ROW_UPDATED|ROW_DELETED matches none of the four cases.
  if (eventType == 0) return true;
  return flags == eventType || flags == (eventType | ROW_DELETED) ||
         flags == (eventType | ROW_UPDATED) || flags == (eventType | ROW_IN_DATABASE);
}

void ReleaseListener(NotificationListener* listener) {
  free(listener->name);
  free(listener);
}

// A copy of the row's values and lengths; an absent value stays absent, so that nobody reads a
// fixed-width value out of an empty block.
RowObject* CopyRow(const RowObject* row, int32_t columnCount) {
  // A negative column count copies no values.
  const size_t count = columnCount > 0 ? static_cast<size_t>(columnCount) : 0;
  // One spare entry, so that a table without columns still gets arrays.
  RowObject* copy = static_cast<RowObject*>(calloc(1, sizeof(RowObject)));
  // The values and lengths arrays start zeroed, so a skipped column stays null with length 0.
  void** values = static_cast<void**>(calloc(count + 1, sizeof(void*)));
  int32_t* lengths = static_cast<int32_t*>(calloc(count + 1, sizeof(int32_t)));
  if (copy == nullptr || values == nullptr || lengths == nullptr) {
    free(copy);
    free(values);
    free(lengths);
    return nullptr;
  }
  copy->values = values;
  copy->lengths = lengths;
  copy->flags = row->flags;
  for (size_t i = 0; i < count; ++i) {
    const void* value = row->values != nullptr ? row->values[i] : nullptr;
    const int32_t length = row->lengths != nullptr ? row->lengths[i] : 0;
    if (value == nullptr || length < 0) continue;
    // One extra zero byte after the copied bytes, so a text value is terminated.
    void* block = calloc(static_cast<size_t>(length) + 1, 1);
    if (block == nullptr) {
      // The partial copy is released here while its unfilled entries are still null.
      FreeRowObject(copy, columnCount);
      return nullptr;
    }
    memcpy(block, value, static_cast<size_t>(length));
    values[i] = block;
    lengths[i] = length;
  }
  return copy;
}

}  // namespace

// Resets the listener list to empty.
void InitNotification() { InitVector(&gv_notificationListenerVect, nullptr); }

bool AddNotificationListener(char* name, uint8_t eventType, NotificationCallback callback,
                             uint8_t isEnabled, char** tableNames) {
  LogTrace("In Add notification Listener\n");
  // Once name is non-null, this function owns it: a failure frees it, and success keeps it in the
  // listener. tableNames is kept only when the listener is added; otherwise it stays the caller's.
  if (name == nullptr) return false;
  if (callback == nullptr) {
    LogError("Listener %s has no callback\n", name);
    free(name);
    return false;
  }
  // A duplicate name counts as success. The existing listener is left unchanged and the new name
  // is freed.
  if (FindListenerNode(name) != nullptr) {
    LogError("Listener with same name exists %s\n", name);
    free(name);
    return true;
  }
  NotificationListener* listener =
      static_cast<NotificationListener*>(calloc(1, sizeof(NotificationListener)));
  if (listener == nullptr) {
    LogError("Buffer Allocation is failed for listener!!!\n");
    free(name);
    return false;
  }
  VectorNode* node = static_cast<VectorNode*>(calloc(1, sizeof(VectorNode)));
  if (node == nullptr) {
    LogError("Buffer allocation is failed for nodePtr !!!\n");
    free(listener);
    free(name);
    return false;
  }
  // Sorts the caller's array in place before it is stored, so IsListContains can search it.
  SortTableNames(tableNames);
  listener->name = name;
  listener->tableNames = tableNames;
  listener->isEnabled = isEnabled;
  listener->eventType = eventType;
  listener->callback = callback;
  node->element = listener;
  // A result other than 1 from AddElement is a failure. The node, the listener and its name are
  // then freed, and tableNames, already sorted, stays the caller's.
  if (AddElement(&gv_notificationListenerVect, node) != 1) {
    free(node);
    ReleaseListener(listener);
    return false;
  }
  LogDebug("Listener with name %s added\n", name);
  return true;
}

bool DisableNotification(const char* name) {
  LogTrace("In Disable notification\n");
  if (gv_notificationListenerVect.first == nullptr || name == nullptr) return false;
  VectorNode* node = FindListenerNode(name);
  if (node == nullptr) {
    LogError("Listener with name %s doesn't exists\n", name);
    return false;
  }
  // The listener stays in the list; SendNotification skips it while isEnabled is 0.
  ListenerOf(node)->isEnabled = 0;
  LogDebug("Listener with name %s disabled\n", ListenerOf(node)->name);
  return true;
}

bool RemoveNotification(const char* name) {
  LogTrace("In Remove notification\n");
  if (gv_notificationListenerVect.first == nullptr || name == nullptr) return false;
  VectorNode* node = FindListenerNode(name);
  if (node == nullptr) {
    LogError("Listener with name %s doesn't exists\n", name);
    return false;
  }
  NotificationListener* listener = ListenerOf(node);
  LogDebug("Listener with name %s removed\n", listener->name);
  // The node is taken out of the list before its listener is released. ReleaseListener frees only
  // the name and the record, not tableNames.
  DeleteElement(&gv_notificationListenerVect, node);
  ReleaseListener(listener);
  return true;
}

void SendNotification(RowObject* row, const char* tableName) {
  LogTrace("In send notification\n");
  // With no listeners, no copy of the row is made.
  if (gv_notificationListenerVect.first == nullptr) return;
  // One copy of the row serves every matching callback and is freed after the loop, so a callback
  // must not keep the notification after it returns.
  IMDSNotification* notification = CreateIMDSNotification(row, tableName);
  if (notification == nullptr) return;
  for (VectorNode* node = gv_notificationListenerVect.first; node != nullptr; node = node->next) {
    NotificationListener* listener = ListenerOf(node);
    if (listener == nullptr) continue;
    if (!listener->isEnabled) {
      LogDebug("Listener %s  disabled\n", listener->name);
    } else if (!IsListContains(listener->tableNames, tableName)) {
      LogDebug("Listener not registered for %s table\n", tableName);
    } else if (!MatchesEventType(listener->eventType, notification->row->flags)) {
      LogDebug("Listener not registered for Eventype %d\n", notification->row->flags);
    } else {
      listener->callback(notification, listener->name);
    }
  }
  FreeIMDSNotification(notification);
}

IMDSNotification* CreateIMDSNotification(RowObject* row, const char* tableName) {
  LogTrace("In CreateIMDSNotification \n");
  if (row == nullptr || tableName == nullptr) return nullptr;
  // The registry's column count decides how many values are copied. A table unknown to the
  // registry gets no notification.
  const TableData* tableData = GetTableDataByName(tableName);
  if (tableData == nullptr) return nullptr;
  IMDSNotification* notification =
      static_cast<IMDSNotification*>(calloc(1, sizeof(IMDSNotification)));
  if (notification == nullptr) return nullptr;
  notification->row = CopyRow(row, tableData->columnCount);
  // The current time arrives as a heap record. It is copied into the notification by value and
  // then freed.
  VelDateTime* now = GetCurrentVelDateTime();
  // AllocateAndSetString must return 1; any other result, like a missing copy or time, releases
  // everything built so far.
  if (notification->row == nullptr || now == nullptr ||
      AllocateAndSetString(&notification->tableName, tableName) != 1) {
    free(now);
    FreeRowObject(notification->row, tableData->columnCount);
    free(notification->tableName);
    free(notification);
    return nullptr;
  }
  notification->time = *now;
  notification->columnCount = tableData->columnCount;
  free(now);
  return notification;
}

void FreeIMDSNotification(IMDSNotification* notification) {
  if (notification == nullptr) return;
  FreeRowObject(notification->row, notification->columnCount);
  free(notification->tableName);
  free(notification);
}

void DeInitNotification() {
  LogTrace("In DeInit notification\n");
  // Each listener is released and its node's element cleared. The vector is then freed and
  // initialised again, so listeners can be added afterwards.
  VectorNode* node = gv_notificationListenerVect.first;
  while (node != nullptr) {
    VectorNode* next = node->next;
    NotificationListener* listener = ListenerOf(node);
    if (listener != nullptr) {
      LogTrace("Listener with name %s removed\n", listener->name);
      ReleaseListener(listener);
    }
    node->element = nullptr;
    node = next;
  }
  FreeVector(&gv_notificationListenerVect);
  InitVector(&gv_notificationListenerVect, nullptr);
}

bool IsListContains(char** tableNames, const char* name) {
  LogEntry("IsListContains");
  // A null list, a null name or an empty list contains nothing.
  if (tableNames == nullptr || name == nullptr || tableNames[0] == nullptr) return false;
  int32_t count = 0;
  while (tableNames[count] != nullptr) ++count;
  // The bounds are 1-based and entry middle-1 is compared. Example: {"a","b","c"} and "C": middle
  // 2 compares "b" below "C", so low becomes 3. Middle 3 then compares "c" equal to "C" and
  // returns true.
  int32_t low = 1;
  int32_t high = count;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int8_t order = StringCompareNoCase(tableNames[middle - 1], name);
    if (order == 0) return true;
    if (order > 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  LogDebug("List doesn't contains key \n");
  return false;
}
