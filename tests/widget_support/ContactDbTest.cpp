/*
 * Gives each test a fresh error log and address book inside its own temporary folder, and detaches
 * both from the application afterwards.
 */
#include "ContactDbTest.h"

#include "TestFiles.h"
#include "app/Gbk.h"
#include "app/QuelmiApp.h"

void ContactDbTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    log = std::make_unique<ErrorLog>(Path("Quelmi.log"));
    ErrorLog::SetInstance(log.get());
    // Closes any database an earlier test left open before the new one opens.
    CQuelmiApp::Instance()->session().contactDb().Close();
    ASSERT_TRUE(CQuelmiApp::Instance()->session().contactDb().OpenContactDb(Path("contact.db")));
}

void ContactDbTest::TearDown() {
    CQuelmiApp::Instance()->session().contactDb().Close();
    ErrorLog::SetInstance(nullptr);
}

std::string ContactDbTest::Path(const char* name) const {
    return dir.filePath(name).toStdString();
}

std::string ContactDbTest::LogText() const {
    return Gbk::ToUtf8(ReadFile(log->Path()));
}
