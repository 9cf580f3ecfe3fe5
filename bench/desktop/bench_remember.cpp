// quelmi-bench-remember ACCOUNT PASSWORD: makes ACCOUNT the remembered login of
// the data folder under $HOME, with its password remembered and automatic login
// on, through the program's own store, as a login with both boxes ticked leaves
// it. The desktop benchmark uses it to prepare a warm home that logs in by itself.
#include <QCoreApplication>
#include <cstdio>

#include "app/DataPaths.h"
#include "sqlite/SqliteDB.h"
#include "stores/LoginStore.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quelmi-bench-remember ACCOUNT PASSWORD\n");
        return 2;
    }
    const std::string dataDir = DataPaths::DataDir();
    DataPaths::CreateFolder(dataDir);
    SqliteDB db;
    if (!db.OpenLoginDb(dataDir + "/loginInfo.db")) {
        std::fprintf(stderr, "quelmi-bench-remember: cannot open %s/loginInfo.db\n", dataDir.c_str());
        return 1;
    }
    if (!LoginStore(db, "bench").Save(argv[1], argv[2], true, true)) {
        std::fprintf(stderr, "quelmi-bench-remember: the login was not saved\n");
        return 1;
    }
    return 0;
}
