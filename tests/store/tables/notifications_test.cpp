// Notification listeners: adding, matching tables and event types, disabling, removing, and the
// notification each listener receives.
#include "store/tables/notifications.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/dictionary/dictionarymodel.h"
#include "store/storetestsupport.h"
#include "store/tables/tabledata.h"

namespace {

// One call of the callback, copied out so the checks do not depend on the notification's memory
// after the call.
struct Heard {
  std::string listener;
  std::string table;
  uint8_t flags;
  std::vector<std::string> values;   // "<absent>" for an absent value
  VelDateTime time;
  bool nextIsNone;
};
// Global because the callback is a plain function with no data pointer of its own; SetUp and the
// event-type loop clear it.
std::vector<Heard> gv_heard;

int Record(IMDSNotification* notification, const char* listenerName) {
  Heard heard{listenerName, notification->tableName, notification->row->flags, {},
              notification->time, notification->row->next == nullptr};
  for (int32_t i = 0; i < notification->columnCount; ++i) {
    const void* value = notification->row->values[i];
    // Each value is copied using its length from lengths[i]; a null value is recorded as
    // "<absent>".
    heard.values.push_back(value == nullptr
                               ? "<absent>"
                               : std::string(static_cast<const char*>(value),
                                             notification->row->lengths[i]));
  }
  gv_heard.push_back(heard);
  return 0;
}

// A null-ended array of table names that outlives the listener.
char** TableList(std::vector<std::string> names) {
  // Both stay alive for the whole test program because the listener keeps the returned array.
  // Growing the outer vectors moves the inner ones without moving their buffers, so arrays
  // returned earlier stay valid.
  static std::vector<std::vector<std::string>> kept;
  static std::vector<std::vector<char*>> arrays;
  kept.push_back(std::move(names));
  arrays.emplace_back();
  // The array points into the kept strings; adding a listener sorts this array in place, as the
  // sorting test shows.
  for (std::string& name : kept.back()) arrays.back().push_back(name.data());
  arrays.back().push_back(nullptr);
  return arrays.back().data();
}

class NotificationTest : public ::testing::Test {
 protected:
  // Each test starts with no recorded calls, fresh table and notification state, and a Users table
  // with three varchar columns: ID, NAME and NOTE.
  void SetUp() override {
    gv_heard.clear();
    InitTableDataVect();
    InitNotification();
    Vector* columns = CreateVector();
    for (const char* name : {"ID", "NAME", "NOTE"}) {
      AddElementData(columns, CreateColumnDefn(name, VEL_SQL_VARCHAR, nullptr, 0, 0, nullptr,
                                               nullptr, 0, 1, nullptr));
    }
    ASSERT_TRUE(AddTableDefn(
        CreateTableDefn("Users", nullptr, columns,
                        static_cast<ConstraintDefn*>(calloc(1, sizeof(ConstraintDefn))))));
    ASSERT_TRUE(CreateTable("Users"));
  }
  void TearDown() override {
    // Notifications are shut down first, then the table data, then the definitions.
    DeInitNotification();
    ResetTableDataVectForTesting();
    FreeAllTableDefns();
  }
  static bool Listen(const char* name, uint8_t eventType, std::vector<std::string> tables,
                     uint8_t enabled = 1) {
    // The name is passed as a heap copy made by strdup.
    return AddNotificationListener(strdup(name), eventType, Record, enabled,
                                   TableList(std::move(tables)));
  }
  // A row of Users with the given flags: ID "7", NAME as given, NOTE absent.
  static RowObject* MakeRow(uint8_t flags, const char* name = "ann") {
    // calloc leaves NOTE, at index 2, as a null value with length 0, which is how an absent value
    // is given.
    void** values = static_cast<void**>(calloc(3, sizeof(void*)));
    int32_t* lengths = static_cast<int32_t*>(calloc(3, sizeof(int32_t)));
    values[0] = strdup("7");
    lengths[0] = 1;
    values[1] = strdup(name);
    lengths[1] = static_cast<int32_t>(strlen(name));
    RowObject* row = CreateNewRowObject(values, lengths);
    row->flags = flags;
    return row;
  }
  static int HeardBy(const std::string& listener) {
    int count = 0;
    for (const Heard& heard : gv_heard) count += heard.listener == listener;
    return count;
  }
  storetest::CapturedLog log_;
};

// Names are compared without regard to case. A second "audit" still returns true, but it is not
// added and an error is logged, while a null callback or a null name returns false.
TEST_F(NotificationTest, ASecondListenerOfTheSameNameInAnyCaseIsNotAdded) {
  ASSERT_TRUE(Listen("audit", 0, {"Users"}));
  EXPECT_TRUE(Listen("AUDIT", 0, {"Users"}));
  EXPECT_EQ(1, gv_notificationListenerVect.count);
  EXPECT_TRUE(log_.Has("[ERROR]", "Listener with same name exists AUDIT\n"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Listener with name audit added\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "In Add notification Listener\n"));
  EXPECT_FALSE(AddNotificationListener(strdup("nocallback"), 0, nullptr, 1, TableList({"Users"})));
  EXPECT_FALSE(AddNotificationListener(nullptr, 0, Record, 1, TableList({"Users"})));
  EXPECT_EQ(1, gv_notificationListenerVect.count);
}

TEST_F(NotificationTest, TableNamesAreSortedWithoutRegardToCaseAndMatchAnyCase) {
  // Adding sorts the caller's array in place without regard to case, giving accounts, Groups,
  // users.
  char** tables = TableList({"users", "Groups", "accounts"});
  ASSERT_TRUE(AddNotificationListener(strdup("sorted"), 0, Record, 1, tables));
  EXPECT_STREQ("accounts", tables[0]);
  EXPECT_STREQ("Groups", tables[1]);
  EXPECT_STREQ("users", tables[2]);
  EXPECT_EQ(nullptr, tables[3]);
  struct Case {
    const char* name;
    bool contained;
  } cases[] = {{"GROUPS", true}, {"Accounts", true}, {"USERS", true},
               {"group", false}, {"zebra", false},   {"", false}};
  // Matching ignores case but needs the whole name, so "group" is not found; the empty key is not
  // found either and logs the debug line checked below.
  for (const Case& c : cases) EXPECT_EQ(c.contained, IsListContains(tables, c.name)) << c.name;
  EXPECT_TRUE(log_.Has("[DEBUG]", "List doesn't contains key \n"));
  char* empty[] = {nullptr};
  EXPECT_FALSE(IsListContains(empty, "users"));
  EXPECT_FALSE(IsListContains(nullptr, "users"));
  char* one[] = {const_cast<char*>("only"), nullptr};
  EXPECT_TRUE(IsListContains(one, "ONLY"));
}

// Event 0 takes any flags. In these cases event 2 also takes 3, 6 and 10 but not 14, events 4, 8
// and 1 take 12, 5, 9 and 5 but not 6, 10 or 3, and flags 14 log the not-registered line.
TEST_F(NotificationTest, EventTypesMatchTheirFlagsAloneOrWithOneMoreState) {
  struct Case {
    uint8_t eventType;
    uint8_t flags;
    bool called;
  } cases[] = {
      {0, 2, true},  {0, 5, true},   {0, 9, true},  {2, 2, true},   {2, 10, true}, {2, 6, true},
      {2, 3, true},  {2, 14, false}, {2, 4, false}, {2, 1, false},  {4, 4, true},  {4, 12, true},
      {4, 5, true},  {4, 6, false},   {4, 2, false}, {4, 13, false}, {8, 8, true},  {8, 9, true},
      {8, 12, true}, {8, 10, false},  {8, 1, false}, {1, 1, true},   {1, 5, true},  {1, 3, false},
  };
  for (const Case& c : cases) {
    gv_heard.clear();
    ASSERT_TRUE(Listen("one", c.eventType, {"Users"}));
    RowObject* row = MakeRow(c.flags);
    SendNotification(row, "Users");
    EXPECT_EQ(c.called ? 1u : 0u, gv_heard.size())
        << "event " << int(c.eventType) << " flags " << int(c.flags);
    if (c.called && !gv_heard.empty()) {
      EXPECT_EQ(c.flags, gv_heard[0].flags);
    }
    FreeRowObject(row, 3);
    // Removing the listener after each case keeps the next Listen("one") from being rejected as a
    // duplicate name.
    ASSERT_TRUE(RemoveNotification("one"));
  }
  EXPECT_TRUE(log_.Has("[DEBUG]", "Listener not registered for Eventype 14\n"));
}

TEST_F(NotificationTest, TheNotificationCarriesACopyOfTheRowTheNameAsGivenAndTheTime) {
  ASSERT_TRUE(Listen("all", 0, {"users"}));
  RowObject* row = MakeRow(ROW_NEW, "bob");
  // Only the year is compared against this heap value, which is released with free.
  VelDateTime* before = GetCurrentVelDateTime();
  // The notification carries the table name as the caller spelled it, not as the listener listed
  // it.
  SendNotification(row, "USERS");
  ASSERT_EQ(1u, gv_heard.size());
  EXPECT_EQ("all", gv_heard[0].listener);
  EXPECT_EQ("USERS", gv_heard[0].table);
  EXPECT_EQ((std::vector<std::string>{"7", "bob", "<absent>"}), gv_heard[0].values);
  EXPECT_TRUE(gv_heard[0].nextIsNone);
  EXPECT_EQ(before->date.year, gv_heard[0].time.date.year);
  EXPECT_EQ(1, gv_heard[0].time.hasDate);
  EXPECT_EQ(1, gv_heard[0].time.hasTime);
  free(before);
  FreeRowObject(row, 3);

  RowObject* source = MakeRow(ROW_NEW);
  IMDSNotification* built = CreateIMDSNotification(source, "Users");
  FreeRowObject(source, 3);  // the copy does not share the row's values
  ASSERT_NE(nullptr, built);
  EXPECT_EQ(3, built->columnCount);
  EXPECT_STREQ("ann", static_cast<const char*>(built->row->values[1]));
  // In the copy, an absent value stays null with length 0.
  EXPECT_EQ(nullptr, built->row->values[2]);
  EXPECT_EQ(0, built->row->lengths[2]);
  FreeIMDSNotification(built);
}

TEST_F(NotificationTest, RowsOfUnknownTablesAndUnlistedTablesReachNobody) {
  ASSERT_TRUE(Listen("users", 0, {"Users"}));
  ASSERT_TRUE(Listen("others", 0, {"Groups"}));
  RowObject* row = MakeRow(ROW_NEW);
  SendNotification(row, "Groups");  // not in the registry: no notification at all
  EXPECT_TRUE(gv_heard.empty());
  // No notification is built for a table outside the registry either.
  EXPECT_EQ(nullptr, CreateIMDSNotification(row, "Groups"));
  SendNotification(row, "Users");
  EXPECT_EQ(1, HeardBy("users"));
  EXPECT_EQ(0, HeardBy("others"));
  // Logged for "others", whose list does not hold Users.
  EXPECT_TRUE(log_.Has("[DEBUG]", "Listener not registered for Users table\n"));
  FreeRowObject(row, 3);
}

TEST_F(NotificationTest, EveryRowOperationNotifiesAListenerForEveryChange) {
  ASSERT_TRUE(Listen("all", 0, {"Users"}));
  ASSERT_TRUE(Listen("updates", ROW_UPDATED, {"Users"}));
  ASSERT_TRUE(Listen("new", ROW_NEW, {"Users"}));
  RowObject* row = MakeRow(ROW_NEW);
  ASSERT_TRUE(AddNewRow("Users", row));
  ASSERT_TRUE(UpdateRowObject("Users", row, "NOTE", "n", 1));
  ASSERT_TRUE(DeleteRowObject("Users", row));
  // The three operations each reach "all" and then "new", in the order they were added; "updates"
  // hears none of them.
  ASSERT_EQ(6u, gv_heard.size());
  const char* listeners[] = {"all", "new", "all", "new", "all", "new"};
  const uint8_t flags[] = {2, 2, 6, 6, 6, 6};
  for (size_t i = 0; i < gv_heard.size(); ++i) {
    EXPECT_EQ(listeners[i], gv_heard[i].listener) << i;
    EXPECT_EQ(flags[i], gv_heard[i].flags) << i;
  }
  // The third record comes from the update and already shows the new NOTE value.
  EXPECT_EQ("n", gv_heard[2].values[2]);
  EXPECT_EQ(0, HeardBy("updates"));
}

TEST_F(NotificationTest, ADisabledListenerStaysSilentAndRemovedOnesAreGone) {
  ASSERT_TRUE(Listen("quiet", 0, {"Users"}));
  ASSERT_TRUE(Listen("loud", 0, {"Users"}));
  // Lookup ignores case; the log shows the name as it was stored.
  EXPECT_TRUE(DisableNotification("QUIET"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Listener with name quiet disabled\n"));
  RowObject* row = MakeRow(ROW_NEW);
  SendNotification(row, "Users");
  SendNotification(row, "Users");
  EXPECT_EQ(0, HeardBy("quiet"));
  EXPECT_EQ(2, HeardBy("loud"));
  // Each send skipped for the disabled listener logs this line once.
  EXPECT_EQ(2u, log_.Count("[DEBUG]", "Listener quiet  disabled\n"));

  EXPECT_FALSE(RemoveNotification("nobody"));
  EXPECT_TRUE(log_.Has("[ERROR]", "Listener with name nobody doesn't exists\n"));
  EXPECT_FALSE(DisableNotification("nobody"));
  // Removal also ignores case; after it, "loud" hears no more and one listener is left.
  EXPECT_TRUE(RemoveNotification("Loud"));
  EXPECT_TRUE(log_.Has("[DEBUG]", "Listener with name loud removed\n"));
  SendNotification(row, "Users");
  EXPECT_EQ(2, HeardBy("loud"));
  EXPECT_EQ(1, gv_notificationListenerVect.count);
  FreeRowObject(row, 3);
}

// With no listeners, removing and disabling fail without logging an error. A new row still enters
// the sending path but builds no notification.
TEST_F(NotificationTest, WithoutListenersNothingIsBuiltAndNothingIsFound) {
  EXPECT_FALSE(RemoveNotification("any"));
  EXPECT_FALSE(DisableNotification("any"));
  EXPECT_FALSE(log_.HasErrors()) << log_.Text();
  RowObject* row = MakeRow(ROW_NEW);
  ASSERT_TRUE(AddNewRow("Users", row));
  EXPECT_TRUE(log_.Has("[TRACE]", "In send notification\n"));
  EXPECT_FALSE(log_.Has("[TRACE]", "In CreateIMDSNotification \n"));
}

TEST_F(NotificationTest, ShutDownRemovesEveryListener) {
  ASSERT_TRUE(Listen("first", 0, {"Users"}));
  ASSERT_TRUE(Listen("second", 0, {"Users"}));
  // TearDown calls this a second time, on the already emptied list.
  DeInitNotification();
  EXPECT_EQ(0, gv_notificationListenerVect.count);
  EXPECT_EQ(nullptr, gv_notificationListenerVect.first);
  EXPECT_TRUE(log_.Has("[TRACE]", "Listener with name first removed\n"));
  EXPECT_TRUE(log_.Has("[TRACE]", "Listener with name second removed\n"));
  RowObject* row = MakeRow(ROW_NEW);
  SendNotification(row, "Users");
  EXPECT_TRUE(gv_heard.empty());
  FreeRowObject(row, 3);
}

}  // namespace
