/*
 * Files the cards of an address-book file into the contact table inside one transaction, and reads
 * the user's contacts back out as cards. Import first reads every contact's slots into memory,
 * together with an index from number to owning id. For each card it then either inserts a new row
 * or fills free slots of the contact that owns one of its numbers, keeping both in-memory maps
 * current so that later cards see what earlier ones wrote. A process-wide counter tells other code
 * while an import runs, and Cards reads through its own short-lived connection.
 */
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <unordered_map>

#include "pinyin/Pinyin.h"
#include "sqlite/AreaCodes.h"
#include "sqlite/SqliteDB.h"
#include "stores/ContactStore.h"
#include "stores/StoreSupport.h"

using Sql::ConnectionLock;
using Sql::LogEngineError;
using Sql::Statement;
using Sql::Transaction;

namespace {

// Import logs every error under this fixed module, not the store's module_.
const char kModule[] = "SqliteDB";
// The customer-service contact: a card matching it is skipped, and Cards leaves it out.
const int kSeededId = 1;
// Cancellation and progress are checked at cards 0, 200, 400 and so on; the final report of
// cards.size() comes only after the commit.
const size_t kProgressStep = 200;

// The location kept beside an imported number: landlines from the area-code
// table; mobile locations need the network and are left for the edit page.
std::string LocationOf(const std::string& number) {
    // Only numbers beginning with 0 are looked up: "021..." asks AreaCodes, while "138..." gets an
    // empty location.
    return !number.empty() && number[0] == '0' ? AreaCodes::LocationOf(number) : std::string();
}

// A contact's name and slots as last written during this import, so a merge starts from its
// current slots without reading the row again.
struct Known {
    std::string name;
    ContactNumbers numbers;
};

// A count rather than a flag, so overlapping imports keep Importing true until the last one ends.
std::atomic<int> g_importing{0};

// Counts an import while it runs.
struct ImportRunning {
    ImportRunning() { ++g_importing; }
    ~ImportRunning() { --g_importing; }
    ImportRunning(const ImportRunning&) = delete;
    ImportRunning& operator=(const ImportRunning&) = delete;
};

}  // namespace

bool ContactStore::Importing() {
    // Reads the process-wide counter, so this holds for imports run by any store on any thread.
    return g_importing.load() > 0;
}

bool ContactStore::Import(const std::vector<ContactCard>& cards, ContactImportCounts& counts,
                          const ImportProgress& progress, const ImportCancelled& cancelled) const {
    // Zeroed first so that every false return leaves counts at zero; the totals are copied in only
    // after the commit.
    counts = ContactImportCounts();
    // Declared before the lock and the transaction, so it is destroyed after them: Importing stays
    // true until the transaction has ended.
    const ImportRunning running;
    sqlite3* db = Connection();
    if (db == nullptr) return false;
    ConnectionLock lock(db);
    Transaction transaction(db, kModule);
    if (!transaction.Begun()) return false;

    // Every number already filed, and the slots of each contact, read once.
    std::unordered_map<std::string, int> owners;
    // owners maps each filed number to one contact id; when two contacts hold a number, emplace
    // keeps the one read first.
    std::map<int, Known> contacts;
    {
        Statement read(db,
                       "select id, nickName, phone1, city1, phone2, city2, phone3, city3, phone4, city4, "
                       "phone5, city5 from contact");
        // Starting from SQLITE_ERROR makes a statement that failed to prepare count as a failed
        // read, because the loop never sets stepped.
        int stepped = SQLITE_ERROR;
        while (read.Ok() && (stepped = sqlite3_step(read.Get())) == SQLITE_ROW) {
            Known& known = contacts[read.Int(0)];
            known.name = read.Text(1);
            for (size_t slot = 0; slot < 5; ++slot) {
                known.numbers.phones[slot] = read.Text(2 + 2 * int(slot));
                known.numbers.cities[slot] = read.Text(3 + 2 * int(slot));
                if (!known.numbers.phones[slot].empty())
                    owners.emplace(known.numbers.phones[slot], read.Int(0));
            }
        }
        if (!read.Ok() || stepped != SQLITE_DONE) {
            LogEngineError(db, kModule, __LINE__);
            return false;
        }
    }

    // ?1 is the name, ?2 the spell and ?3 to ?12 the slots in order; the default phone and city
    // reuse ?3 and ?4, the first slot.
    Statement insert(db,
                     "insert into contact (defaultCity, defaultPhone, phone1, city1, phone2, city2, phone3, "
                     "city3, phone4, city4, phone5, city5, userGroup, nickName, spell) "
                     "values(?4, ?3, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 'user', ?1, ?2)");
    // ?1 and ?2 reach the default columns only when the stored default phone is null or empty; the
    // five slots are always overwritten with the merged set, and ?13 is the id.
    Statement update(db,
                     "update contact set [defaultCity]=case when ifnull(defaultPhone, '')='' then ?1 else "
                     "defaultCity end, [defaultPhone]=case when ifnull(defaultPhone, '')='' then ?2 else "
                     "defaultPhone end, [phone1]=?3, [city1]=?4, "
                     "[phone2]=?5, [city2]=?6, [phone3]=?7, [city3]=?8, [phone4]=?9, [city4]=?10, "
                     "[phone5]=?11, [city5]=?12 where id=?13");
    if (!insert.Ok() || !update.Ok()) {
        LogEngineError(db, kModule, __LINE__);
        return false;
    }
    ContactImportCounts done;
    for (size_t index = 0; index < cards.size(); ++index) {
        if (index % kProgressStep == 0) {
            if (cancelled && cancelled()) return false;  // rolled back
            // Reports the cards finished before this one, e.g. 200 when the 201st card starts.
            if (progress) progress(index);
        }
        const ContactCard& card = cards[index];
        int owner = 0;
        // fresh holds this card's numbers that no contact holds, deduplicated in card order; owner
        // is the contact of the first card number that is already held.
        std::vector<std::string> fresh;
        for (const std::string& number : card.numbers) {
            if (number.empty()) continue;
            const auto found = owners.find(number);
            if (found == owners.end()) {
                if (std::find(fresh.begin(), fresh.end(), number) == fresh.end()) fresh.push_back(number);
            } else if (owner == 0) {
                owner = found->second;
            }
        }
        // Example: for card {"111","222"}, where 111 belongs to contact 7, owner is 7 and fresh is
        // {"222"}, a merge. A card whose held number belongs to id 1 is skipped even when it
        // brings fresh numbers.
        if (fresh.empty() || owner == kSeededId) {
            ++done.skipped;
            continue;
        }

        std::string name;
        ContactNumbers numbers;
        std::vector<std::string> added;
        if (owner == 0) {
            name = card.name;
            // Only the first five fresh numbers fit; any beyond are dropped and not counted.
            for (size_t slot = 0; slot < fresh.size() && slot < 5; ++slot) {
                numbers.phones[slot] = fresh[slot];
                numbers.cities[slot] = LocationOf(fresh[slot]);
                added.push_back(fresh[slot]);
            }
            const std::string spell = SpellName(name);
            // Resetting lets the one prepared statement run once per card; all twelve parameters
            // are bound again, so nothing carries over from the previous card.
            sqlite3_reset(insert.Get());
            if (!insert.BindTexts({&name, &spell}) ||
                !insert.BindTexts(
                    {&numbers.phones[0], &numbers.cities[0], &numbers.phones[1], &numbers.cities[1],
                     &numbers.phones[2], &numbers.cities[2], &numbers.phones[3], &numbers.cities[3],
                     &numbers.phones[4], &numbers.cities[4]},
                    3) ||
                sqlite3_step(insert.Get()) != SQLITE_DONE) {
                LogEngineError(db, kModule, __LINE__);
                return false;
            }
            // The new id goes into contacts, so later cards in this import can merge into it.
            owner = int(sqlite3_last_insert_rowid(db));
            contacts[owner] = Known{name, numbers};
            ++done.added;
        } else {
            // owner comes from owners, which is filled only alongside contacts, so this entry
            // already exists.
            Known& known = contacts[owner];
            name = known.name;
            numbers = known.numbers;
            for (const std::string& number : fresh) {
                // Each fresh number takes the lowest empty slot, and once all five are full the
                // rest are dropped: a contact holding three numbers takes two of four fresh ones.
                const auto empty = std::find(numbers.phones.begin(), numbers.phones.end(), std::string());
                if (empty == numbers.phones.end()) break;
                const size_t slot = size_t(empty - numbers.phones.begin());
                numbers.phones[slot] = number;
                numbers.cities[slot] = LocationOf(number);
                added.push_back(number);
            }
            // Every slot was already full: nothing is written, and the card counts as skipped.
            if (added.empty()) {
                ++done.skipped;
                continue;
            }
            // The contact's default number stays; one without any gets the first.
            sqlite3_reset(update.Get());
            if (!update.BindTexts({&numbers.cities[0], &numbers.phones[0], &numbers.phones[0],
                                   &numbers.cities[0], &numbers.phones[1], &numbers.cities[1],
                                   &numbers.phones[2], &numbers.cities[2], &numbers.phones[3],
                                   &numbers.cities[3], &numbers.phones[4], &numbers.cities[4]}) ||
                !update.BindInt(13, owner) || sqlite3_step(update.Get()) != SQLITE_DONE) {
                LogEngineError(db, kModule, __LINE__);
                return false;
            }
            // Kept in memory so that a later card merging into the same contact sees these slots
            // as taken.
            known.numbers = numbers;
            ++done.merged;
        }
        // The added numbers are now owned, so a later card repeating them finds this contact
        // instead of creating another.
        for (const std::string& number : added) owners.emplace(number, owner);
        // History is linked inside the same transaction, so a failure here abandons the whole
        // import.
        if (!StoreSupport::LinkHistory(db, owner, name, SpellName(name), added, kModule)) return false;
    }
    // A last cancellation check before committing; a cancel here still writes nothing.
    if ((cancelled && cancelled()) || !transaction.Commit()) return false;
    if (progress) progress(cards.size());
    counts = done;
    return true;
}

ReadResult ContactStore::Cards(std::vector<ContactCard>& cards) const {
    // Reads through a fresh connection to the file rather than the store's own or shared one.
    sqlite3* db = SqliteDB::OpenShortLived(Path(), module_);
    if (db == nullptr) return ReadResult::CannotOpen;
    ReadResult result = ReadResult::Ok;
    {
        // The seeded contact is excluded through ?1; rows sort by the PINYIN collation and then by
        // id, so equal names keep a fixed order.
        Statement read(db,
                       "select nickName, defaultPhone, phone1, phone2, phone3, phone4, phone5 from contact "
                       "where id<>?1 order by nickName COLLATE PINYIN, id");
        // A failed prepare or bind never enters the loop, so stepped stays SQLITE_ERROR and the
        // result is Failed.
        int stepped = SQLITE_ERROR;
        if (read.Ok() && read.BindInt(1, kSeededId)) {
            while ((stepped = sqlite3_step(read.Get())) == SQLITE_ROW) {
                ContactCard card;
                card.name = read.Text(0);
                const std::string defaultPhone = read.Text(1);
                // Example: default "123" with slots "123", "456" gives numbers {"123","456"}; the
                // repeat of the default is not listed twice.
                if (!defaultPhone.empty()) card.numbers.push_back(defaultPhone);
                for (int slot = 0; slot < 5; ++slot) {
                    const std::string phone = read.Text(2 + slot);
                    if (!phone.empty() &&
                        std::find(card.numbers.begin(), card.numbers.end(), phone) == card.numbers.end())
                        card.numbers.push_back(phone);
                }
                cards.push_back(std::move(card));
            }
        }
        if (stepped != SQLITE_DONE) {
            LogEngineError(db, module_, __LINE__);
            result = ReadResult::Failed;
        }
    }
    // The statement's block has already ended, so the statement is finalised before the connection
    // closes; cards read before an error stay appended to the vector.
    sqlite3_close_v2(db);
    return result;
}
