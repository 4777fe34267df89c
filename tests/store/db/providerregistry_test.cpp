// The provider registry: known providers, the two slots, and what survives a shut-down.
#include "store/db/providerregistry.h"

#include <gtest/gtest.h>

#include "fakeprovider.h"
#include "store/db/connectionpool.h"
#include "store/db/odbcdriver.h"

namespace {

using dbtest::kFakeProvider;

// Each test starts from the state the base fixture leaves, as the assertions below show: the
// registry already initialized, with ODBC in slot 0 and FAKE in slot 1.
class ProviderRegistryTest : public dbtest::FakeProviderTest {};

TEST_F(ProviderRegistryTest, RegistryLoadsOnlyKnownProvidersIntoFreeSlots) {
  EXPECT_FALSE(InitDBProvider());
  EXPECT_TRUE(log_.Has("[ERROR]", "InitDBProvider Failed as already initialized\n"));
  EXPECT_STREQ("ODBC", GetLoadedDBProvider(0)->name);
  EXPECT_STREQ("FAKE", GetLoadedDBProvider(1)->name);
  EXPECT_EQ(0, LoadDBProvider("FAKE"));  // both slots taken
  EXPECT_TRUE(UnloadDBProvider("FAKE"));
  EXPECT_EQ(0, LoadDBProvider("SQLITE"));  // no such provider: the slot stays empty
  EXPECT_EQ(nullptr, GetLoadedDBProvider(1));
  // Known providers are matched case-sensitively, so "fake" finds nothing while "FAKE" returns the
  // fake provider itself.
  EXPECT_EQ(nullptr, FindKnownProvider("fake"));
  EXPECT_EQ(&kFakeProvider, FindKnownProvider("FAKE"));
  // With no source added, the default load fails and logs the generic message rather than naming a
  // provider.
  EXPECT_FALSE(LoadDefaultDBProvider());
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot Load DB provider.\n"));
}

TEST_F(ProviderRegistryTest, LoadedProvidersAreFoundByExactNameUpToTheFirstEmptySlot) {
  int32_t slot = -1;
  EXPECT_EQ(&kFakeProvider, FindLoadedDBProvider("FAKE", &slot));
  EXPECT_EQ(1, slot);
  EXPECT_EQ(&gv_odbcProvider, FindLoadedDBProvider("ODBC", &slot));
  EXPECT_EQ(0, slot);
  // The out slot is preset so that the misses below can show it is left untouched when nothing is
  // found, including for a null name.
  slot = 7;
  EXPECT_EQ(nullptr, FindLoadedDBProvider("odbc", &slot));
  EXPECT_EQ(nullptr, FindLoadedDBProvider(nullptr, &slot));
  EXPECT_EQ(7, slot);
  // With slot 0 empty nothing after it counts as loaded.
  ASSERT_TRUE(UnloadDBProvider("ODBC"));
  // Slot 1 still holds FAKE, as GetLoadedDBProvider shows, but the lookup stops at the empty slot
  // 0, so both finding and unloading FAKE fail.
  EXPECT_EQ(nullptr, FindLoadedDBProvider("FAKE", &slot));
  EXPECT_FALSE(UnloadDBProvider("FAKE"));
  EXPECT_EQ(&kFakeProvider, GetLoadedDBProvider(1));
  EXPECT_EQ(nullptr, GetLoadedDBProvider(-1));
  EXPECT_EQ(nullptr, GetLoadedDBProvider(DB_PROVIDER_SLOT_COUNT));
}

TEST_F(ProviderRegistryTest, DefaultProviderIsNamedByTheFirstSourcesDialect) {
  AddSource("main", "FAKE");
  ASSERT_TRUE(UnloadDBProvider("FAKE"));
  EXPECT_TRUE(LoadDefaultDBProvider());
  EXPECT_EQ(&kFakeProvider, GetLoadedDBProvider(1));
  EXPECT_FALSE(LoadDefaultDBProvider());  // no free slot
  // Unlike the failure at the start, this message names the dialect taken from the source.
  EXPECT_TRUE(log_.Has("[ERROR]", "Cannot Load FAKE provider.\n"));
}

TEST_F(ProviderRegistryTest, SlotsSurviveTheShutDownAndOnlyTheTestResetEmptiesThem) {
  AddSource("main");
  ASSERT_TRUE(EstablishDBConnections());
  // What the store's shut-down does to this layer leaves the slots as they are.
  CloseAllDBConnections();
  DeInitConnParams();
  // The registry still counts as initialized after the shut-down, so a second InitDBProvider is
  // refused.
  EXPECT_FALSE(InitDBProvider());
  EXPECT_EQ(&kFakeProvider, GetLoadedDBProvider(1));

  // Only this reset empties both slots and also drops FAKE from the known providers, so the
  // following InitDBProvider loads ODBC alone.
  ResetDBProvidersForTesting();
  EXPECT_EQ(nullptr, GetLoadedDBProvider(0));
  EXPECT_EQ(nullptr, FindKnownProvider("FAKE"));
  EXPECT_TRUE(InitDBProvider());
  EXPECT_EQ(&gv_odbcProvider, GetLoadedDBProvider(0));
  EXPECT_EQ(nullptr, GetLoadedDBProvider(1));
}

}  // namespace
