// A writer that a test kills at random moments: it saves contacts, call history
// and logins the way the program does, and prints each row once its commit has
// returned, flushed, so the test knows what must survive the kill.
//   CrashWriter <folder> <first> <count>
// Lines: "contact <id>", "call <number>", "login <account>".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sqlite/SqliteDB.h"
#include "stores/ContactStore.h"
#include "stores/HistoryStore.h"
#include "stores/LoginStore.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string folder = argv[1];
    const int first = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    SqliteDB contacts;
    SqliteDB logins;
    contacts.OpenContactDb(folder + "/contact.db");
    logins.OpenLoginDb(folder + "/loginInfo.db");
    if (!contacts.IsOpen() || !logins.IsOpen()) return 3;
    const ContactStore store(contacts);
    const HistoryStore history(contacts);
    LoginStore login(logins);
    for (int i = first; i < first + count; ++i) {
        const std::string n = std::to_string(i);
        const std::string number = "138" + std::string(8 - std::min<size_t>(8, n.size()), '0') + n;
        ContactNumbers numbers;
        numbers.phones[0] = number;
        numbers.cities[0] = "北京";
        const int id = store.Add("联系人" + n, numbers);
        if (id > 0) {
            std::printf("contact %d\n", id);
            std::fflush(stdout);
        }
        if (history.RecordCall("联系人" + n, number, "北京", "2026-12-15 10:00:00", "00:01:00")) {
            std::printf("call %s\n", number.c_str());
            std::fflush(stdout);
        }
        if (i % 4 == 0 && store.Update(id, "联系人" + n, numbers)) {
            std::printf("contact %d\n", id);
            std::fflush(stdout);
        }
        if (login.Save("account" + n, "", false, false)) {
            std::printf("login account%s\n", n.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
