/*
 * Checks how `ContactStore::Import` files parsed contact cards into a contact database. Each test
 * opens a fresh `contact.db` in a temporary folder, which already holds the customer-service
 * contact as id 1. It then imports fixture or hand-built cards and checks the added, merged and
 * skipped counts and the rows read back with SQL. Further cases check that a failure part-way
 * through leaves nothing behind, that progress is reported, and that `Cards` exports a book which
 * `ContactFile` writes and a second, empty database imports unchanged.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "StorageTestEnv.h"
#include "contactfile/ContactFile.h"
#include "sqlite/SqliteDB.h"
#include "stores/ContactStore.h"

// Compares all three counts so that `EXPECT_EQ` can check an import's outcome in one assertion.
bool operator==(const ContactImportCounts& a, const ContactImportCounts& b) {
    return a.added == b.added && a.merged == b.merged && a.skipped == b.skipped;
}

// gtest calls this to print both sides when a count comparison fails.
void PrintTo(const ContactImportCounts& c, std::ostream* os) {
    *os << "{added " << c.added << ", merged " << c.merged << ", skipped " << c.skipped << "}";
}

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Doubles as the customer-service contact's number, which import must never merge into.
const char kSupportNumber[] = "075526880000";

std::vector<ContactCard> FixtureCards(const std::string& name) {
    // A refused file only records a non-fatal failure here; its cards, if any, are still returned
    // to the test.
    const ContactFileContent content = ContactFile::Read(std::string(CONTACT_FIXTURES) + "/" + name);
    EXPECT_TRUE(content.ok) << name << ": " << content.error;
    return content.cards;
}

ContactNumbers Numbers(const std::vector<std::string>& phones) {
    ContactNumbers numbers;
    // Fills the phone slots from the first onward; slots past the given phones keep their default.
    for (size_t i = 0; i < phones.size(); ++i) numbers.phones[i] = phones[i];
    return numbers;
}

// A "contact.db" in a temporary folder, with its seeded customer-service contact.
class ContactImportTest : public testing::Test {
protected:
    void SetUp() override {
        // The support number is set before the database opens, and the seeded contact with id 1
        // carries it.
        env.SetSupportNumber(kSupportNumber);
        ASSERT_TRUE(db.OpenContactDb(env.PathOf("contact.db")));
    }

    Rows Contacts() {
        // Leaves out id 1, the seeded contact, and orders by id so rows follow insertion order.
        return QueryRows(
            db.Handle(),
            "select nickName, spell, defaultPhone, defaultCity, phone1, city1, phone2, city2, phone3, "
            "city3, phone4, phone5, userGroup from contact where id>1 order by id");
    }
    std::string Count(const std::string& sql) { return QueryText(db.Handle(), sql); }

    StorageTestEnv env;
    SqliteDB db;
    // Declared after `db`, so `db` is built first and the store can refer to it.
    ContactStore store{db};
};

TEST_F(ContactImportTest, FilesEachCardAsAContactWithPinyinAndLandlineLocations) {
    ContactImportCounts counts;
    ASSERT_TRUE(store.Import(FixtureCards("phone_v30.vcf"), counts));
    // The fixture holds four cards: three have numbers and are added, and 没有号码 has none and is
    // skipped.
    EXPECT_EQ(counts, (ContactImportCounts{3, 0, 1}));  // the card without numbers is skipped
    // Landline slots get a location from the area code (010 gives 北京, 0755 gives 广东深圳); mobile
    // slots keep an empty city. Latin names are kept as their own spell.
    const Rows expected = {{"张三", "ZhangSan", "13812345678", "", "13812345678", "", "01065529988", "北京",
                            "075588881234", "广东深圳", "", "", "user"},
                           {"欧阳娜娜", "OuYangNaNa", "13900001111", "", "13900001111", "", "13900002222", "",
                            "", "", "", "", "user"},
                           {"John Smith", "John Smith", "13700000001", "", "13700000001", "", "13700000002",
                            "", "13700000003", "", "13700000004", "13700000005", "user"}};
    EXPECT_EQ(Contacts(), expected);
}

TEST_F(ContactImportTest, ACardWhoseNumberIsKnownMergesIntoThatContactInsteadOfDoubling) {
    const int zhang = store.Add("老张", Numbers({"13812345678"}));
    const int full = store.Add(
        "满员", Numbers({"13000000001", "13000000002", "13000000003", "13000000004", "13000000005"}));
    ASSERT_GT(zhang, 1);
    ASSERT_GT(full, 1);
    // A call from 13912345678 is logged with no contact (id 0), so the merge must attach this
    // history row.
    ASSERT_TRUE(
        db.Exec("insert into history(contactId, nickName, number, spell, city, startTime, duration) "
                "values(0, '', '13912345678', '', '', '2024-03-01 08:00:00', '00:00:10')"));

    const std::vector<ContactCard> cards = {
        {"张三", {"13812345678", "13912345678"}},   // merged: 老张 gets the second number
        {"张三二", {"13912345678"}},                // skipped: every number known
        {"满", {"13000000001", "13000000009"}},     // skipped: no empty slot left
        {"客服", {kSupportNumber, "13100000001"}},  // skipped: never into the customer-service contact
        {"新人", {"13100000002", "13812345678"}},   // merged into 老张 by its second number
        {"无号", {}},                               // skipped
        {"甲", {"13200000001"}},                    // added
        {"乙", {"13200000001", "13200000002"}}};    // merged into 甲 of the same file
    ContactImportCounts counts;
    ASSERT_TRUE(store.Import(cards, counts));
    // Added: 甲. Merged: 张三, 新人 and 乙. Skipped: 张三二, 满, 客服 and 无号.
    EXPECT_EQ(counts, (ContactImportCounts{1, 3, 4}));

    const Rows expected = {
        {"老张", "LaoZhang", "13812345678", "", "13812345678", "", "13912345678", "", "13100000002", "", "",
         "", "user"},
        {"满员", "ManYuan", "13000000001", "", "13000000001", "", "13000000002", "", "13000000003", "",
         "13000000004", "13000000005", "user"},
        {"甲", "Jia", "13200000001", "", "13200000001", "", "13200000002", "", "", "", "", "", "user"}};
    EXPECT_EQ(Contacts(), expected);
    EXPECT_EQ(Count("select phone1 || '/' || ifnull(phone2, '') from contact where id=1"),
              std::string(kSupportNumber) + "/");
    // The history of a merged number now belongs to its contact.
    EXPECT_EQ(Count("select contactId || ' ' || nickName from history where number='13912345678'"),
              std::to_string(zhang) + " 老张");
}

TEST_F(ContactImportTest, TheSameFileTwiceAddsNothingTheSecondTime) {
    ContactImportCounts counts;
    ASSERT_TRUE(store.Import(FixtureCards("contacts_utf8.csv"), counts));
    EXPECT_EQ(counts, (ContactImportCounts{3, 0, 1}));
    const Rows first = Contacts();
    ASSERT_TRUE(store.Import(FixtureCards("contacts_utf8.csv"), counts));
    // On the second run, each of the three carded numbers is already known and the fourth row has
    // no number, so all four are skipped.
    EXPECT_EQ(counts, (ContactImportCounts{0, 0, 4}));
    EXPECT_EQ(Contacts(), first);
}

TEST_F(ContactImportTest, AStatementFailingHalfWayImportsNothing) {
    ASSERT_TRUE(
        db.Exec("create trigger refuse before insert on contact when new.nickName='John Smith' "
                "begin select raise(abort, 'refused by test'); end"));
    // Counts start non-zero to show that a failed import resets them rather than leaving partial
    // totals.
    ContactImportCounts counts{9, 9, 9};
    EXPECT_FALSE(store.Import(FixtureCards("phone_v30.vcf"), counts));
    EXPECT_EQ(counts, ContactImportCounts());
    // Only the seeded contact remains: the cards inserted before John Smith are gone too.
    EXPECT_EQ(Count("select count(*) from contact"), "1");
    const std::vector<StorageTestEnv::Record> log = env.LogRecords();
    ASSERT_FALSE(log.empty());
    // The failure is logged with SQLite's own message from the trigger.
    EXPECT_NE(log.back().reason.find("refused by test"), std::string::npos) << log.back().reason;
}

TEST_F(ContactImportTest, ProgressCountsTheCardsDone) {
    std::vector<ContactCard> cards;
    for (int i = 0; i < 450; ++i)
        cards.push_back({"人" + std::to_string(i), {std::to_string(13100000000 + i)}});
    std::vector<size_t> heard;
    ContactImportCounts counts;
    ASSERT_TRUE(store.Import(cards, counts, [&](size_t done) { heard.push_back(done); }));
    EXPECT_EQ(counts, (ContactImportCounts{450, 0, 0}));
    // Progress is reported at 0, after every 200 cards, and once at the end, so 450 cards give 0,
    // 200, 400 and 450.
    EXPECT_EQ(heard, (std::vector<size_t>{0, 200, 400, 450}));
    // 450 imported contacts plus the seeded one.
    EXPECT_EQ(Count("select count(*) from contact"), "451");
}

TEST_F(ContactImportTest, ExportedBookImportsIntoAnEmptyOneAsItWas) {
    ContactImportCounts counts;
    ASSERT_TRUE(store.Import(FixtureCards("phone_v30.vcf"), counts));
    ASSERT_TRUE(store.Import(FixtureCards("contacts_gbk.csv"), counts));
    // 3 + 2 + 2 cards with numbers make the seven contacts exported below.
    ASSERT_TRUE(store.Import(FixtureCards("phone_v40.vcf"), counts));
    // A default that is not the first slot is written first.
    const int zhou = std::stoi(Count("select id from contact where nickName='周杰'"));
    // The final argument makes slot 1, the landline, the default, which `Cards` then lists first.
    ASSERT_TRUE(store.Update(zhou, "周杰", Numbers({"13300001234", "057187654321"}), 1));

    std::vector<ContactCard> cards;
    ASSERT_EQ(store.Cards(cards), ReadResult::Ok);
    ASSERT_EQ(cards.size(), 7u);                  // not the customer-service contact
    EXPECT_EQ(cards.front().name, "John Smith");  // list order: Latin names first
    const auto zhouCard =
        std::find_if(cards.begin(), cards.end(), [](const ContactCard& c) { return c.name == "周杰"; });
    ASSERT_NE(zhouCard, cards.end());
    EXPECT_EQ(zhouCard->numbers, (std::vector<std::string>{"057187654321", "13300001234"}));

    for (const ContactFileFormat format : {ContactFileFormat::VCard, ContactFileFormat::Csv}) {
        const std::string file = env.PathOf(format == ContactFileFormat::Csv ? "book.csv" : "book.vcf");
        std::string error;
        ASSERT_TRUE(ContactFile::Write(file, cards, format, error)) << error;
        SqliteDB other;
        // Each format imports into its own new database, so both imports start from an empty book.
        ASSERT_TRUE(other.OpenContactDb(env.PathOf(format == ContactFileFormat::Csv ? "b.db" : "a.db")));
        ContactStore otherStore(other);
        ASSERT_TRUE(otherStore.Import(ContactFile::Read(file).cards, counts));
        // Every exported card is new to the empty database, so all seven are added and none is
        // merged or skipped.
        EXPECT_EQ(counts, (ContactImportCounts{7, 0, 0}));
        std::vector<ContactCard> back;
        ASSERT_EQ(otherStore.Cards(back), ReadResult::Ok);
        ASSERT_EQ(back.size(), cards.size());
        for (size_t i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(back[i].name, cards[i].name);
            EXPECT_EQ(back[i].numbers, cards[i].numbers) << cards[i].name;
        }
    }
}

}  // namespace
