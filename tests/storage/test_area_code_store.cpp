/*
 * Tests AreaCodeStore::PlaceOf against a fresh areaCode.db inside a temporary environment. It
 * covers lookups by a three- or four-character prefix, numbers that match no prefix, and the
 * logging when the read itself fails.
 */
#include "stores/AreaCodeStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StorageTestEnv.h"
#include "sqlite/SqliteDB.h"

namespace {

using Record = StorageTestEnv::Record;

class AreaCodeStoreTest : public ::testing::Test {
protected:
    // store is declared after db, so it is built around an SqliteDB that exists but is opened only
    // here.
    void SetUp() override { ASSERT_TRUE(db.OpenAreaCodeDb(env.PathOf("areaCode.db"))); }

    StorageTestEnv env;
    SqliteDB db;
    AreaCodeStore store{db};
};

TEST_F(AreaCodeStoreTest, PlacesANumberByItsThreeOrFourCharacterCode) {
    const struct {
        const char* number;
        const char* province;
        const char* city;
    } cases[] = {
        {"01012345678", "北京", "北京"},   // a 3-character code
        {"075512345678", "广东", "深圳"},  // a 4-character code
        {"0755", "广东", "深圳"},          // the code alone
        {"88812345", "", ""},              // no code
        {"0'1 or 1=1", "", ""},            // a value, never SQL
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::optional<AreaCodeStore::Place> place = store.PlaceOf(c.number);
        // Every case, even an unmatched or empty number, expects a Place with empty names. Only a
        // failed read yields no Place, as the next test shows.
        ASSERT_TRUE(place);
        EXPECT_EQ(place->province, c.province);
        EXPECT_EQ(place->city, c.city);
    }
    // When both prefixes have a row, the row that came first wins.
    ASSERT_TRUE(db.Exec("insert into areaCode values(NULL, '测试', '后加', '0101')"));
    EXPECT_EQ(store.PlaceOf("01012345678")->city, "北京");
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(AreaCodeStoreTest, AFailedReadIsLoggedAndPlacesNothing) {
    // With the table gone, the query fails inside SqliteDB, which logs under its own module with
    // the engine's message.
    ASSERT_TRUE(db.Exec("drop table areaCode"));
    EXPECT_FALSE(store.PlaceOf("01012345678"));
    EXPECT_EQ(env.LogRecords(), (std::vector<Record>{{"SqliteDB", "no such table: areaCode"}}));
    // Once the connection is closed, the store again returns nothing.
    db.Close();
    EXPECT_FALSE(store.PlaceOf("01012345678"));
}

}  // namespace
