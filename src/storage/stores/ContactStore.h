#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contactfile/ContactCard.h"
#include "stores/StoreResult.h"

class SearchRows;
class SqliteDB;
struct sqlite3;

// The five number slots of a contact with their location texts ("" for an
// empty slot).
struct ContactNumbers {
    std::array<std::string, 5> phones;
    std::array<std::string, 5> cities;
};

// A contact as the list shows it.
struct ContactListRow {
    int id = 0;
    std::string name;
    std::string defaultPhone;
    std::string defaultCity;
};

// A contact as the details and edit pages show it.
struct ContactRecord {
    int id = 0;
    std::string name;
    std::string defaultPhone;
    ContactNumbers numbers;
};

// The contact the number of a call belongs to.
struct NumberOwner {
    int id = 0;
    std::string name;
    std::string city;  // the location kept beside that number
};

// The address book in "contact.db": every statement on the `contact` table,
// and the history re-linking that follows a contact's numbers. Every value
// reaches SQLite as a bound parameter, so names and search texts holding
// quotes, "%" or "_" are plain text. Writes that belong together run in one
// transaction under the connection's own lock, so they are safe on any thread
// for a connection opened in the engine's serialised mode.
//
// Logging: the reads that walk many rows (Search, Names) open their own
// short-lived connection to the file and log its open failure and their
// statement errors under the module given; every other statement logs the
// engine's text under "SqliteDB", and a closed connection logs "数据库没有打开".
class ContactStore {
public:
    // The order of the list: PINYIN as the program runs; BINARY only as a
    // measuring baseline.
    enum class Order { Pinyin, Binary };
    // How a search text matches: anywhere in the name, the pinyin or any of the
    // five numbers (the search box), or as the beginning of the pinyin (an
    // index letter).
    enum class Match { Anywhere, SpellPrefix };

    // Statements on the shared connection `db`; short-lived reads go to its file.
    explicit ContactStore(SqliteDB& db, std::string module = "SqliteDB");
    // Its own connection to the file at `path`, held while the store lives (for
    // a worker thread); an open failure is logged under `module`.
    ContactStore(const std::string& path, std::string module);
    ~ContactStore();
    ContactStore(const ContactStore&) = delete;
    ContactStore& operator=(const ContactStore&) = delete;

    // The contacts whose name, pinyin or numbers match `text` (every contact for
    // the empty text), handed to `row` one by one in list order (`order`, the
    // name's pinyin order by default). The one place that decides what a
    // contact search matches. Anywhere: the name, the pinyin or a number holds
    // the text as typed (% and _ are plain characters, letters without case),
    // or the text spells the name by initials, mixed forms or either reading of
    // a surname ("zs", "zsan", "zhangs" for 张三; NameSearch); the contacts whose
    // whole name matched come first, then those matched from the name's
    // beginning, then the rest, each in list order. SpellPrefix: the pinyin
    // begins with the text, in list order. What the search box matches is kept
    // in memory between searches while the file sees no commit (SearchRows).
    ReadResult Search(const std::string& text, Match match,
                      const std::function<void(const ContactListRow&)>& row,
                      Order order = Order::Pinyin) const;

    // The names of the user's own contacts (all but the customer-service
    // contact) in table order.
    ReadResult Names(std::vector<std::string>& names) const;

    // One contact; none when there is no such row or the connection is closed.
    std::optional<ContactRecord> Load(int id) const;
    // The id of the first contact whose name equals `name` exactly; 0 when none.
    int FindByName(const std::string& name) const;
    // The first contact holding `number` in one of its five slots; none when no
    // contact does.
    std::optional<NumberOwner> FindByNumber(const std::string& number) const;
    // How many numbers the first contact named `name` holds (0 when none).
    int PhoneCount(const std::string& name) const;

    // A new contact of group "user" named `name` (with its pinyin) holding
    // `numbers`, the first of them its default; its numbers' call history is
    // linked to it. The id of the new row, 0 on failure (nothing written).
    int Add(const std::string& name, const ContactNumbers& numbers) const;

    // Adds `number` (located in `city`) to the contact `id` in its first empty
    // slot (the fifth when all are taken; nothing when it already holds the
    // number) and links that number's call history to it under `name`. The new
    // number becomes the default in the first slot, or when the number it
    // overwrites was the default.
    bool AddNumber(int id, const std::string& name, const std::string& number, const std::string& city) const;

    // Replaces the contact's name (and pinyin) and its five numbers; slot
    // `defaultSlot` becomes the default (slot 1 when that slot is empty). Its
    // call history is detached and linked again by the new numbers.
    bool Update(int id, const std::string& name, const ContactNumbers& numbers, int defaultSlot = 0) const;

    // Replaces only the five numbers (the first becomes the default); the
    // contact's stored name, pinyin and group stay. Its call history is detached
    // and linked again by the new numbers under `name` and its pinyin.
    bool ReplaceNumbers(int id, const std::string& name, const ContactNumbers& numbers) const;

    // Deletes the contact and detaches its call history.
    bool Delete(int id) const;

    // Files the cards of an address-book file, all in one transaction: nothing
    // is written unless every card was. A card none of whose numbers any contact
    // holds becomes a new contact (added); a card one of whose numbers a user's
    // contact holds gives that contact its other numbers, in its empty slots
    // while there are any (merged when at least one was added), never a second
    // contact with the same number. A card without a number, whose numbers are
    // all known already, or that matches only the customer-service contact is
    // skipped. Numbers held by another contact stay with it. Landline numbers get
    // their location from the area-code table; call history is linked as for a
    // saved contact. `progress` hears the count of cards done now and then;
    // `cancelled` is asked as often, and once before the commit: when it says
    // true, nothing is written (the transaction is rolled back). False (`counts`
    // zero) when cancelled, or when a statement failed (logged).
    // True while an import runs in this process: its transaction holds the
    // file's write lock, so a write on another connection would only wait.
    static bool Importing();
    using ImportProgress = std::function<void(size_t done)>;
    using ImportCancelled = std::function<bool()>;
    bool Import(const std::vector<ContactCard>& cards, ContactImportCounts& counts,
                const ImportProgress& progress = ImportProgress(),
                const ImportCancelled& cancelled = ImportCancelled()) const;

    // The user's own contacts (all but the customer-service contact) as cards in
    // list order, each with its default number first and then its other numbers
    // in slot order.
    ReadResult Cards(std::vector<ContactCard>& cards) const;

private:
    sqlite3* Connection() const;
    bool Rewrite(int id, const std::string& name, const ContactNumbers& numbers, size_t defaultSlot,
                 bool rename) const;
    const std::string& Path() const;
    SearchRows& Rows() const;

    SqliteDB* shared_ = nullptr;
    sqlite3* own_ = nullptr;
    std::string path_;  // of the own connection
    std::string module_;
    std::unique_ptr<SearchRows> ownRows_;  // with the own connection
};
