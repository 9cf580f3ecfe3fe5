/*
 * Tests ContactStore on a real contact.db inside a StorageTestEnv. The file already holds one
 * seeded contact when the test starts. Helpers insert history rows with raw SQL and read contact
 * and history rows back as text. The cases cover literal and pinyin search and its ordering,
 * freshness of search results across connections, and how adding, updating, replacing numbers and
 * deleting relink history rows by number. They also check that every failed write is logged and
 * leaves both tables unchanged.
 */
#include "stores/ContactStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "StorageTestEnv.h"
#include "pinyin/Pinyin.h"
#include "sqlite/SqliteDB.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;
using Record = StorageTestEnv::Record;

// Slots that are not given keep ContactNumbers' initial values, which the expected rows show as
// empty text. So Numbers({a}) is a contact with a single number in slot 1.
ContactNumbers Numbers(const std::vector<std::string>& phones, const std::vector<std::string>& cities = {}) {
    ContactNumbers numbers;
    for (size_t i = 0; i < phones.size(); ++i) numbers.phones[i] = phones[i];
    for (size_t i = 0; i < cities.size(); ++i) numbers.cities[i] = cities[i];
    return numbers;
}

// A "contact.db" in a temporary folder, its seeded contact included, with no QApplication anywhere.
class ContactStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the file is opened; the environment restores the earlier AppConfig after the
        // test.
        env.SetSupportNumber("075526880000");
        ASSERT_TRUE(db.OpenContactDb(env.PathOf("contact.db")));
    }

    // Writes a history row directly, bypassing the store. Contact id 0 and an empty name mean
    // unlinked unless they are given. Returns the new rowid, so a test can read that exact row
    // back later.
    int AddHistory(const std::string& number, int contactId = 0, const std::string& name = "") {
        const std::string sql =
            "insert into history(contactId, nickName, number, spell, city, startTime, "
            "duration) values(" +
            std::to_string(contactId) + ", " + SqliteDB::Quote(name) + ", " + SqliteDB::Quote(number) +
            ", '', '', '2024-03-01 08:00:00', '00:00:10')";
        EXPECT_TRUE(db.Exec(sql));
        return static_cast<int>(sqlite3_last_insert_rowid(db.Handle()));
    }
    // The linked contact id, name and spell, which are the three columns the store rewrites when
    // it links or unlinks a call.
    Rows History(int id) {
        return QueryRows(db.Handle(),
                         "select contactId, nickName, spell from history where id=" + std::to_string(id));
    }
    // Columns in the order the expected Rows list them; phones 3 to 5 have no city column in this
    // selection.
    Rows Contact(int id) {
        return QueryRows(
            db.Handle(),
            "select userGroup, nickName, spell, defaultPhone, defaultCity, phone1, city1, phone2, "
            "city2, phone3, phone4, phone5 from contact where id=" +
                std::to_string(id));
    }
    // Builds a new ContactStore with module name contact for every search, and collects names in
    // the order the callback receives them. The call itself must return Ok.
    Names Search(const std::string& text, ContactStore::Match match = ContactStore::Match::Anywhere,
                 ContactStore::Order order = ContactStore::Order::Pinyin) {
        Names names;
        EXPECT_EQ(ContactStore(db, "contact")
                      .Search(
                          text, match, [&](const ContactListRow& row) { names.push_back(row.name); }, order),
                  ReadResult::Ok);
        return names;
    }

    StorageTestEnv env;
    SqliteDB db;
    // Declared after db, so the store is constructed with an SqliteDB that SetUp opens only
    // afterwards.
    ContactStore store{db};
};

TEST_F(ContactStoreTest, SearchMatchesLiterallyInPinyinOrder) {
    // The names include SQL wildcards, an underscore and a quote, so the cases below can show that
    // typed text is matched literally.
    store.Add("张三", Numbers({"13800001111"}));
    store.Add("李四", Numbers({"13912345678", "02088886666"}));
    store.Add("阿大", Numbers({"15000000000"}));
    store.Add("五折%优惠", Numbers({"18600000001"}));
    store.Add("a_b", Numbers({"18600000002"}));
    store.Add("O'Neil", Numbers({"18600000003"}));
    store.Add("ab", Numbers({"18600000004"}));

    const struct {
        const char* text;
        ContactStore::Match match;
        Names expected;
    } cases[] = {
        {"138", ContactStore::Match::Anywhere, {"张三"}},
        {"0208888", ContactStore::Match::Anywhere, {"李四"}},  // any of the five numbers
        {"zhang", ContactStore::Match::Anywhere, {"张三"}},    // the pinyin, letters without case
        {"李", ContactStore::Match::Anywhere, {"李四"}},
        {"%", ContactStore::Match::Anywhere, {"五折%优惠"}},  // typed wildcards are text
        {"_", ContactStore::Match::Anywhere, {"a_b"}},
        {"'", ContactStore::Match::Anywhere, {"O'Neil"}},
        {"\\", ContactStore::Match::Anywhere, {}},
        {"Z", ContactStore::Match::SpellPrefix, {"张三"}},  // index letter: the pinyin's beginning
        {"S", ContactStore::Match::SpellPrefix, {}},        // "ZhangSan" holds S, but does not begin with it
        {"nothing", ContactStore::Match::Anywhere, {}},
    };
    // The backslash case finds nothing, because no name holds a backslash.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Search(c.text, c.match), c.expected);
    }
    // The empty text lists everything: by the names' pinyin, or bytewise as the measuring baseline.
    Names all = Search("");
    // Seven added contacts plus the seeded one.
    ASSERT_EQ(all.size(), 8u);
    const auto at = [&all](const std::string& name) {
        return std::find(all.begin(), all.end(), name) - all.begin();
    };
    // Pinyin order puts a (阿) before li (李) before zhang (张).
    EXPECT_LT(at("阿大"), at("李四"));
    EXPECT_LT(at("李四"), at("张三"));
    // Binary order must equal a plain std::sort of the same names, that is, a byte comparison of
    // the UTF-8 strings.
    Names bytewise = Search("", ContactStore::Match::Anywhere, ContactStore::Order::Binary);
    Names sorted = bytewise;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(bytewise, sorted);
    EXPECT_TRUE(env.LogRecords().empty());
}

// What the search box adds to the literal match: names spelled by initials, mixed
// forms and either reading of a surname, whole names first, then names matched from
// their beginning, then the rest, each tier in pinyin order.
TEST_F(ContactStoreTest, SearchFindsNamesByInitialsAndMixedFormsWholeMatchesFirst) {
    // Three names share the zh initial and two share z-s; 单 and 曾 have two readings each. Digits,
    // wildcards and a quote are mixed in as well.
    for (const char* name : {"张三", "张三丰", "张松", "王章", "李四", "单田芳", "曾小贤", "Tom123",
                             "小明2号", "五折%优惠", "a_b", "O'Neil"}) {
        // Every new id must be above 1, past the seeded contact's row.
        ASSERT_GT(store.Add(name, Numbers({"13800001111"})), 1) << name;
    }
    // 70 characters, longer than the 65-character searches below, so only a literal substring can
    // find this name.
    const std::string longName(70, 'x');
    ASSERT_GT(store.Add(longName, Numbers({"13900000000"})), 1);

    const struct {
        std::string text;
        Names expected;
    } cases[] = {
        {"zs", {"张三", "张松", "张三丰"}},  // whole by initials, then the name's beginning
        {"ZS", {"张三", "张松", "张三丰"}},
        {"zsan", {"张三", "张三丰"}},
        {"zhangs", {"张三", "张松", "张三丰"}},
        {"zhang san", {"张三", "张三丰"}},
        {"zsf", {"张三丰"}},
        {"张三", {"张三", "张三丰"}},
        {"san", {"张三", "张三丰"}},                    // a later syllable: pinyin order
        {"zhang", {"张三", "张三丰", "张松", "王章"}},  // 王章 only from its second syllable
        {"shan", {"单田芳"}},                           // the surname's reading ...
        {"dan", {"单田芳"}},                            // ... and its other reading
        {"dtf", {"单田芳"}},
        {"zeng", {"曾小贤"}},
        {"ceng", {"曾小贤"}},
        {"cxx", {"曾小贤"}},
        {"xm2", {"小明2号"}},
        {"tom", {"Tom123"}},
        {"t1", {"Tom123"}},
        {"123", {"Tom123"}},
        {"%", {"五折%优惠"}},
        {"_", {"a_b"}},
        {"'", {"O'Neil"}},
        {"a%", {}},
        {"zs%", {}},
        {std::string(65, 'x'), {longName}},  // too long to spell: the literal match alone
        {std::string(65, 'z'), {}},
    };
    // Each expected list is in ranked order: whole matches, then matches from the beginning, then
    // the rest.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Search(c.text), c.expected);
    }
    // The list keeps the surnames' own readings: 单 as shan after 李, 曾 as zeng before 张.
    const Names all = Search("");
    const auto at = [&all](const std::string& name) {
        return std::find(all.begin(), all.end(), name) - all.begin();
    };
    // The shan reading places 单 after li and before wang; the zeng reading places 曾 after wang and
    // before zhang.
    EXPECT_LT(at("李四"), at("单田芳"));
    EXPECT_LT(at("单田芳"), at("王章"));
    EXPECT_LT(at("王章"), at("曾小贤"));
    EXPECT_LT(at("曾小贤"), at("张三"));
    // The index letter stays the pinyin's beginning: D does not find 单田芳.
    EXPECT_EQ(Search("D", ContactStore::Match::SpellPrefix), Names{});
    // S finds 单田芳 because its stored spell begins with the shan reading, not the dan one.
    EXPECT_EQ(Search("S", ContactStore::Match::SpellPrefix), Names{"单田芳"});
    EXPECT_TRUE(env.LogRecords().empty());
}

// The search box's rows are kept between searches: every change shows at the next
// search, whichever connection or process wrote it.
TEST_F(ContactStoreTest, SearchFollowsEveryChangeToTheFile) {
    const int zhang = store.Add("张三", Numbers({"13800001111"}));
    // Searched twice, so the second search runs on whatever the first one kept.
    EXPECT_EQ(Search("zs"), Names{"张三"});
    EXPECT_EQ(Search("zs"), Names{"张三"});

    sqlite3* other = nullptr;  // another connection, as another thread or process has
    ASSERT_EQ(sqlite3_open(env.PathOf("contact.db").c_str(), &other), SQLITE_OK);
    // The insert goes through its own connection, bypassing both db and the store, yet the next
    // search must still show it.
    ASSERT_EQ(
        sqlite3_exec(other,
                     "insert into contact(nickName, spell, phone1) values('赵四', 'ZhaoSi', '13911112222')",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    EXPECT_EQ(Search("zs"), (Names{"张三", "赵四"}));
    EXPECT_EQ(Search("13911"), Names{"赵四"});

    // After the rename and number change through the store, the old initials stop matching while
    // the new name and the new number match.
    ASSERT_TRUE(store.Update(zhang, "李华", Numbers({"13800001111", "13700000000"})));  // this connection
    EXPECT_EQ(Search("zs"), Names{"赵四"});
    EXPECT_EQ(Search("lh"), Names{"李华"});
    EXPECT_EQ(Search("137"), Names{"李华"});
    // The delete goes through a store that opens its own connection from the path.
    ASSERT_TRUE(
        ContactStore(env.PathOf("contact.db"), "contact").Delete(zhang));  // a worker's own connection
    EXPECT_EQ(Search("lh"), Names{});
    // A raw update through the shared connection, outside the store's methods.
    ASSERT_TRUE(db.Exec("update contact set nickName='钱五' where nickName='赵四'"));
    EXPECT_EQ(Search("qw"), Names{"钱五"});

    // Another file behind the same object: nothing of the first is kept.
    db.Close();
    // The new file holds no 钱五, so a hit here could only come from rows kept from the first file.
    ASSERT_TRUE(db.OpenContactDb(env.PathOf("other.db")));
    EXPECT_EQ(Search("qw"), Names{});
    // The other connection stays open until here, past the switch of files.
    sqlite3_close(other);
    EXPECT_TRUE(env.LogRecords().empty());
}

TEST_F(ContactStoreTest, SearchWithoutTheFileIsLoggedUnderThePageModule) {
    SqliteDB missing;
    // The path cannot be created, so OpenContactDb leaves missing closed.
    const std::string path = env.UnwritablePath("contact.db");
    missing.OpenContactDb(path);
    int rows = 0;
    // A closed connection gives CannotOpen and no rows.
    EXPECT_EQ(ContactStore(missing, "contact")
                  .Search("", ContactStore::Match::Anywhere, [&](const ContactListRow&) { ++rows; }),
              ReadResult::CannotOpen);
    EXPECT_EQ(rows, 0);
    const std::vector<Record> log = env.LogRecords();
    ASSERT_FALSE(log.empty());
    // The failed open may already have logged, so only the last record is checked. It is filed
    // under the store's module name, with the path appended.
    EXPECT_EQ(log.back(), (Record{"contact", "open sqlite database failed:" + path}));

    // With the table dropped, the database is open but the query fails. The result is Failed
    // rather than CannotOpen, and the engine's message is logged under contact.
    ASSERT_TRUE(db.Exec("drop table contact"));
    EXPECT_EQ(
        ContactStore(db, "contact").Search("x", ContactStore::Match::Anywhere, [](const ContactListRow&) {}),
        ReadResult::Failed);
    EXPECT_EQ(env.LogRecords().back(), (Record{"contact", "no such table: contact"}));
}

TEST_F(ContactStoreTest, AddWritesTheContactAndLinksTheFirstCallOfEachNumber) {
    // Two calls from the same number, a landline call already linked to contact 77 under an old
    // name, and a call from a number the contact will not have.
    const int first = AddHistory("13811112222");
    const int repeat = AddHistory("13811112222");
    const int landline = AddHistory("075526881234", 77, "旧名");
    const int unrelated = AddHistory("13811119999");

    const int id = store.Add("郑十一", Numbers({"13811112222", "075526881234"}, {"北京", "广东深圳"}));
    ASSERT_GT(id, 1);
    // The default phone and city come from slot 1, and spell holds SpellName of the name.
    EXPECT_EQ(Contact(id), (Rows{{"user", "郑十一", SpellName("郑十一"), "13811112222", "北京", "13811112222",
                                  "北京", "075526881234", "广东深圳", "", "", ""}}));
    // The first call from each of the contact's numbers is linked, including the one that belonged
    // to contact 77. The second call from the first number stays unlinked.
    for (int row : {first, landline})
        EXPECT_EQ(History(row), (Rows{{std::to_string(id), "郑十一", SpellName("郑十一")}})) << row;
    EXPECT_EQ(History(repeat), (Rows{{"0", "", ""}}));
    EXPECT_EQ(History(unrelated), (Rows{{"0", "", ""}}));
    EXPECT_EQ(store.FindByName("郑十一"), id);
    // FindByName matches whole names only: a prefix gives 0.
    EXPECT_EQ(store.FindByName("郑十"), 0);
}

TEST_F(ContactStoreTest, AddNumberTakesTheFirstEmptySlot) {
    // Worked cases. With slots 1 and 3 in use, the new number goes into slot 2. A number the
    // contact already holds changes nothing. With all five slots full, slot 5 is overwritten, and
    // the default follows only if slot 5 was the default. When slot 1 is empty, the number fills
    // it and also becomes the default.
    const struct {
        const char* name;
        std::vector<std::string> before;
        const char* added;
        std::vector<std::string> after;  // phone1..5, then defaultPhone
        int defaultSlot = 1;             // the slot whose number is the default before
    } cases[] = {
        {"gap",
         {"13800000001", "", "13800000003"},
         "13900000000",
         {"13800000001", "13900000000", "13800000003", "", "", "13800000001"}},
        {"held",
         {"13800000001", "13900000000"},
         "13900000000",
         {"13800000001", "13900000000", "", "", "", "13800000001"}},
        {"full",
         {"13800000001", "13800000002", "13800000003", "13800000004", "13800000005"},
         "13900000000",
         {"13800000001", "13800000002", "13800000003", "13800000004", "13900000000", "13800000001"}},
        {"full, the default overwritten",
         {"13800000001", "13800000002", "13800000003", "13800000004", "13800000005"},
         "13900000000",
         {"13800000001", "13800000002", "13800000003", "13800000004", "13900000000", "13900000000"},
         5},
        {"first",
         {"", "13800000002"},
         "13900000000",
         {"13900000000", "13800000002", "", "", "", "13900000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = store.Add(c.name, Numbers(c.before));
        ASSERT_GT(id, 1);
        const std::string slot = std::to_string(c.defaultSlot);
        // Points defaultPhone at the chosen slot with raw SQL. In the first-slot case this leaves
        // the default empty, because phone1 is empty.
        ASSERT_TRUE(
            db.Exec("update contact set defaultPhone=phone" + slot + " where id=" + std::to_string(id)));
        // The call from the added number must end up linked in every case, even the held case
        // where no slot changes.
        const int call = AddHistory(c.added);
        EXPECT_TRUE(store.AddNumber(id, c.name, c.added, "北京"));
        EXPECT_EQ(QueryRows(db.Handle(),
                            "select phone1, phone2, phone3, phone4, phone5, defaultPhone from contact "
                            "where id=" +
                                std::to_string(id)),
                  Rows{c.after});
        EXPECT_EQ(History(call), (Rows{{std::to_string(id), c.name, SpellName(c.name)}}));
        // History is cleared, so one case's call cannot be relinked during the next case.
        ASSERT_TRUE(db.Exec("delete from history"));
    }
}

TEST_F(ContactStoreTest, RewritingAContactThatIsGoneFails) {
    const int id = store.Add("赵六", Numbers({"13811112222"}));
    ASSERT_TRUE(store.Delete(id));
    // Both rewrites must report failure when no row has the id, and the count shows neither of
    // them re-created the contact.
    EXPECT_FALSE(store.Update(id, "赵六", Numbers({"13811113333"})));
    EXPECT_FALSE(store.ReplaceNumbers(id, "赵六", Numbers({"13811113333"})));
    EXPECT_EQ(db.SelectInt("count(*)", "contact", "nickName='赵六'"), 0);
}

TEST_F(ContactStoreTest, UpdateRenamesAndMovesTheHistoryWithTheNumbers) {
    const int id = store.Add("赵六", Numbers({"13811112222", "13811113333"}));
    const int oldCall = AddHistory("13811112222");
    // An update with unchanged numbers still links the existing call.
    ASSERT_TRUE(store.Update(id, "赵六", Numbers({"13811112222", "13811113333"})));
    ASSERT_EQ(History(oldCall)[0][0], std::to_string(id));
    const int newCall = AddHistory("075526881234");

    // The last argument is a zero-based slot index: 1 picks the second number, 075526881234,
    // together with its city 广东深圳 as the default.
    EXPECT_TRUE(store.Update(id, "钱七", Numbers({"13811113333", "075526881234"}, {"", "广东深圳"}), 1));
    EXPECT_EQ(Contact(id), (Rows{{"user", "钱七", SpellName("钱七"), "075526881234", "广东深圳",
                                  "13811113333", "", "075526881234", "广东深圳", "", "", ""}}));
    EXPECT_EQ(History(oldCall), (Rows{{"0", "", ""}}));  // its number left the contact
    EXPECT_EQ(History(newCall), (Rows{{std::to_string(id), "钱七", SpellName("钱七")}}));

    // A default slot without a number never becomes the default.
    EXPECT_TRUE(store.Update(id, "钱七", Numbers({"13811113333"}), 3));
    // Index 3 pointed at an empty fourth slot, so the default fell back to the only number.
    EXPECT_EQ(Contact(id)[0][3], "13811113333");
    const std::optional<ContactRecord> loaded = store.Load(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, "钱七");
    EXPECT_EQ(loaded->defaultPhone, "13811113333");
    EXPECT_EQ(loaded->numbers.phones[0], "13811113333");
    // Counted by name: one filled slot.
    EXPECT_EQ(store.PhoneCount("钱七"), 1);
    EXPECT_FALSE(store.Load(9999));

    // Replacing only the numbers keeps the stored name and pinyin; the calls follow the new numbers.
    ASSERT_TRUE(db.Exec("update contact set spell='x' where id=" + std::to_string(id)));
    // Setting spell to x first makes any rewrite of it visible.
    EXPECT_TRUE(store.ReplaceNumbers(id, "钱七", Numbers({"13811112222"}, {"北京"})));
    EXPECT_EQ(
        Contact(id),
        (Rows{{"user", "钱七", "x", "13811112222", "北京", "13811112222", "北京", "", "", "", "", ""}}));
    // The call from the restored number is linked again, with SpellName computed afresh rather
    // than the stored x. The call from the dropped landline is unlinked.
    EXPECT_EQ(History(oldCall), (Rows{{std::to_string(id), "钱七", SpellName("钱七")}}));
    EXPECT_EQ(History(newCall), (Rows{{"0", "", ""}}));
}

TEST_F(ContactStoreTest, FailedUpdateLeavesContactAndHistoryAsTheyWere) {
    const int id = store.Add("赵六", Numbers({"13811112222"}));
    const int call = AddHistory("13811112222");
    // The first update links the call, so the failed update below has a linked row that must keep
    // its link.
    ASSERT_TRUE(store.Update(id, "赵六", Numbers({"13811112222"})));
    // The history can no longer be changed: the re-linking that follows the update fails.
    ASSERT_TRUE(
        db.Exec("create trigger refuse before update on history begin select raise(abort, 'refused'); end"));

    // The contact row itself is still writable, so this expectation holds only if the contact
    // change fails together with the refused history update.
    EXPECT_FALSE(store.Update(id, "钱七", Numbers({"13900000000"})));
    EXPECT_EQ(Contact(id)[0][1], "赵六");
    EXPECT_EQ(Contact(id)[0][5], "13811112222");
    EXPECT_EQ(History(call), (Rows{{std::to_string(id), "赵六", SpellName("赵六")}}));
    // The trigger's message reaches the log as the engine error under SqliteDB.
    EXPECT_EQ(env.LogRecords().back(), (Record{"SqliteDB", "refused"}));

    // Delete also touches history, so it fails as well and the contact row remains.
    EXPECT_FALSE(store.Delete(id));
    EXPECT_EQ(Contact(id).size(), 1u);
}

// Another connection in the middle of its own write, or a connection that may
// not write: every write of the store fails as a whole and leaves the file as it was.
TEST_F(ContactStoreTest, WritesThatCannotGetTheFileFailAndChangeNothing) {
    const int id = store.Add("赵六", Numbers({"13811112222"}));
    // One call linked to the contact with an empty spell, and one unlinked call from the number
    // that the failed writes try to add.
    const int call = AddHistory("13811112222", id, "赵六");
    const int calls = AddHistory("13900000000");
    // A 50 ms busy timeout makes the locked case give up quickly; the timeout is set back to 5000
    // after the loop.
    SqliteDB::SetBusyTimeout(50);
    struct Case {
        const char* name;
        bool locked;  // else: the connection is made read-only
    };
    for (const Case& blocked : {Case{"locked past the busy timeout", true}, Case{"read-only", false}}) {
        SCOPED_TRACE(blocked.name);
        SqliteDB saver;
        // Returns false when the tables already exist, unlike SetUp on a new file; IsOpen is what
        // confirms the connection works.
        ASSERT_FALSE(saver.OpenContactDb(env.PathOf("contact.db")));  // the tables exist
        ASSERT_TRUE(saver.IsOpen());
        sqlite3* other = SqliteDB::OpenShortLived(env.PathOf("contact.db"), "test");
        ASSERT_NE(other, nullptr);
        if (blocked.locked) {
            // The exclusive transaction holds the file until the ROLLBACK below, well past the 50
            // ms timeout.
            ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        } else {
            // query_only lets reads through but refuses every write on this one connection.
            ASSERT_TRUE(saver.Exec("PRAGMA query_only = 1;"));
        }
        const ContactStore blockedStore(saver);
        // worker opens its own connection from the path, so query_only does not affect it and it
        // is blocked only by the lock. That is why worker is tried in the locked case alone.
        const ContactStore worker(env.PathOf("contact.db"), "DlgEditContact");
        // Add reports failure as id 0.
        EXPECT_EQ(blockedStore.Add("钱七", Numbers({"13900000000"})), 0);
        EXPECT_FALSE(blockedStore.AddNumber(id, "赵六", "13900000000", ""));
        EXPECT_FALSE(blockedStore.Update(id, "孙八", Numbers({"13900000000"})));
        EXPECT_FALSE(blockedStore.ReplaceNumbers(id, "赵六", Numbers({"13900000000"})));
        EXPECT_FALSE(blockedStore.Delete(id));
        if (blocked.locked) {
            EXPECT_FALSE(worker.Update(id, "孙八", Numbers({"13900000000"})));
        }
        sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        // The file must be as it was: the old name and slot 1, no new contact, and both calls
        // keeping their earlier links.
        EXPECT_EQ(Contact(id)[0][1], "赵六");
        EXPECT_EQ(Contact(id)[0][5], "13811112222");
        EXPECT_EQ(store.FindByName("钱七"), 0);
        EXPECT_EQ(History(call), (Rows{{std::to_string(id), "赵六", ""}}));
        EXPECT_EQ(History(calls), (Rows{{"0", "", ""}}));
    }
    SqliteDB::SetBusyTimeout(5000);
    // Every failure was logged with the engine's text.
    for (const Record& record : env.LogRecords()) {
        // The accepted wordings cover the engine's messages for a locked file and for a refused
        // write.
        EXPECT_TRUE(record.reason.find("locked") != std::string::npos ||
                    record.reason.find("readonly") != std::string::npos ||
                    record.reason.find("read-only") != std::string::npos ||
                    record.reason.find("read only") != std::string::npos)
            << record.reason;
    }
    EXPECT_FALSE(env.LogRecords().empty());
    // Once the file is free again, the same store writes.
    EXPECT_TRUE(store.Update(id, "孙八", Numbers({"13900000000"})));
    // The call from 13900000000, unlinked until now, is linked, which shows the blocked attempts
    // left the store usable.
    EXPECT_EQ(History(calls), (Rows{{std::to_string(id), "孙八", SpellName("孙八")}}));
}

TEST_F(ContactStoreTest, DeleteDetachesTheHistoryAndOwnersAreFoundByNumber) {
    const int call = AddHistory("13811113333");
    const int id = store.Add("孙八", Numbers({"13811112222", "13811113333"}, {"北京", "上海"}));
    // Adding the contact links the call that already existed.
    ASSERT_EQ(History(call)[0][0], std::to_string(id));

    const std::optional<NumberOwner> owner = store.FindByNumber("13811113333");
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->id, id);
    EXPECT_EQ(owner->name, "孙八");
    // The city is the one paired with the matched number in slot 2, not the default's.
    EXPECT_EQ(owner->city, "上海");
    Names names;
    EXPECT_EQ(store.Names(names), ReadResult::Ok);
    EXPECT_EQ(names, Names{"孙八"});  // never the customer-service contact

    EXPECT_TRUE(store.Delete(id));
    EXPECT_TRUE(Contact(id).empty());
    EXPECT_EQ(History(call), (Rows{{"0", "", ""}}));
    // After the delete, the number belongs to no one.
    EXPECT_FALSE(store.FindByNumber("13811113333"));
}

TEST_F(ContactStoreTest, ClosedConnectionWritesNothingAndSaysSo) {
    db.Close();
    EXPECT_EQ(store.Add("周九", Numbers({"13811112222"})), 0);
    EXPECT_FALSE(store.AddNumber(2, "周九", "13811112222", ""));
    EXPECT_FALSE(store.Update(2, "周九", Numbers({"13811112222"})));
    EXPECT_FALSE(store.Delete(2));
    // One record for each of the four attempted writes, all failing in SqliteDB with its not-open
    // message.
    EXPECT_EQ(env.LogRecords(), (std::vector<Record>(4, Record{"SqliteDB", "数据库没有打开"})));
}

TEST_F(ContactStoreTest, OwnConnectionWritesFromAnotherThreadsStore) {
    const int id = store.Add("吴十", Numbers({"13811112222"}));
    {
        // Scoped so that worker and its connection are gone before the main connection reads the
        // result.
        const ContactStore worker(env.PathOf("contact.db"), "DlgEditContact");
        EXPECT_EQ(worker.FindByName("吴十"), id);
        EXPECT_TRUE(worker.Update(id, "吴十一", Numbers({"13811112222"})));
    }
    EXPECT_EQ(Contact(id)[0][1], "吴十一");

    // Opening from an unwritable path logs under the store's module with the path appended. The
    // write then logs the not-open message under SqliteDB, and these two are the only records.
    const std::string path = env.UnwritablePath("contact.db");
    const ContactStore unopened(path, "DlgEditContact");
    EXPECT_FALSE(unopened.Update(id, "x", Numbers({"13811112222"})));
    EXPECT_EQ(env.LogRecords(),
              (std::vector<Record>{{"DlgEditContact", "open sqlite database failed:" + path},
                                   {"SqliteDB", "数据库没有打开"}}));
}

}  // namespace
