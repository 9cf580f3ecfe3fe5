#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

// One account of the sandbox. Money is kept in fen (1/100 yuan); times are Unix
// seconds, 0 meaning never.
struct Account {
    int64_t id = 0;  // the account number ("zqid")
    std::string mobile;
    std::string password;  // plain: Kamailio checks SIP digests against it
    int64_t basicFen = 0;
    int64_t giftFen = 0;
    int64_t directMinutes = 0;
    int64_t vipUntil = 0;
    int64_t displayUntil = 0;
    bool autopay = false;
    int64_t validUntil = 0;
};

// A verification code sent by SMS.
struct SmsCode {
    std::string code;
    int64_t expires = 0;
    int failures = 0;
};

// The sandbox's state in one SQLite file: accounts, verification codes, the call
// record, and Kamailio's `subscriber` table (user name = account id, plain
// password), kept current with every account change. Not thread-safe: callers
// serialise access.
class AccountStore {
public:
    AccountStore() = default;
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // Opens or creates the file and its tables. False with `error` set on failure.
    bool Open(const std::string& path, const std::string& sipDomain, std::string* error);

    bool Empty();
    std::optional<Account> ById(int64_t id);
    std::optional<Account> ByMobile(const std::string& mobile);
    // An account number (digits) or a registered mobile number.
    std::optional<Account> ByLogin(const std::string& login);

    // Creates the account with the first free account number from 10001 on.
    Account Create(Account account);
    // Writes every field back (and the subscriber row).
    void Save(const Account& account);

    void PutCode(const std::string& phone, const SmsCode& code);
    std::optional<SmsCode> Code(const std::string& phone);
    void DropCode(const std::string& phone);

    // `callId` may be empty; a non-empty one is recorded once only.
    void RecordCall(const std::string& callId, int64_t account, int64_t seconds, int64_t minutes,
                    int64_t chargedFen, int64_t at);
    bool HasCall(const std::string& callId);

private:
    void Exec(const std::string& sql);
    void SaveSubscriber(const Account& account);

    sqlite3* db_ = nullptr;
    std::string sipDomain_;
};
