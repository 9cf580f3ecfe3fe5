/*
 * Shared fixtures for the contact-editing tests. ContactDbTest gives each test a fresh contact
 * database in a temporary folder, opened as the application's own, plus raw sqlite3 helpers that
 * seed contacts and history and read rows back through the same connection. DialogAnswerer clicks
 * through CDlgMessage boxes, EventLog counts ContactEvents signals, and WriteBlocker makes the
 * application's writes fail until it is released. Db() and every helper that uses it only work
 * between SetUp and TearDown, while the database is open.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/QuelmiApp.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/StaticEx.h"
#include "shared/ContactEvents.h"
#include "sqlite/SqliteDB.h"

// A message box seen by DialogAnswerer.
struct SeenBox {
    QString title;
    QString text;
};

// Answers every message box that opens while it lives ("确定", or "取消" when
// `accept` is false), noting each.
class DialogAnswerer : public QObject {
public:
    // The timer only fires while an event loop runs, such as a modal box's own loop or a test's
    // wait, so a box is answered from within that loop and not at once.
    explicit DialogAnswerer(bool accept = true) : accept_(accept) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    std::vector<SeenBox> seen;

private:
    // Each tick notes and answers every visible CDlgMessage among the top-level widgets;
    // qobject_cast skips other windows, and hidden boxes are passed by.
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CDlgMessage*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            seen.push_back({box->TitleLabel()->text(), box->TextLabel()->text()});
            if (accept_)
                box->OkButton()->click();
            else
                box->CancelButton()->click();
        }
    }
    bool accept_;
    QTimer timer_;
};

// Every ContactEvents signal, counted, with the thread each one arrived on.
struct EventLog {
    // The order of the emplace calls fixes the indices that Added, Changed, History, Calls and
    // Deletes read, so a new spy must be appended, not inserted.
    EventLog() {
        ContactEvents* events = ContactEvents::Instance();
        spies.emplace_back(std::make_unique<QSignalSpy>(events, &ContactEvents::contactAdded));
        spies.emplace_back(std::make_unique<QSignalSpy>(events, &ContactEvents::contactChanged));
        spies.emplace_back(std::make_unique<QSignalSpy>(events, &ContactEvents::historyChanged));
        spies.emplace_back(std::make_unique<QSignalSpy>(events, &ContactEvents::callRequested));
        spies.emplace_back(std::make_unique<QSignalSpy>(events, &ContactEvents::deleteContactRequested));
        // A direct connection runs the lambda on the emitting thread, so comparing it with the GUI
        // thread tells where contactChanged was sent from; only the last emission's answer is
        // kept.
        connection = QObject::connect(
            events, &ContactEvents::contactChanged, events,
            [this](int) { changedOnGuiThread = QThread::currentThread() == qApp->thread(); },
            Qt::DirectConnection);
    }
    // The lambda captures this, so it is disconnected before the log goes away.
    ~EventLog() { QObject::disconnect(connection); }
    QSignalSpy& Added() { return *spies[0]; }
    QSignalSpy& Changed() { return *spies[1]; }
    QSignalSpy& History() { return *spies[2]; }
    QSignalSpy& Calls() { return *spies[3]; }
    QSignalSpy& Deletes() { return *spies[4]; }

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QMetaObject::Connection connection;
    bool changedOnGuiThread = false;
};

// One contact row as stored.
struct ContactRow {
    // Left false, with every text empty, when no contact has the asked id.
    bool found = false;
    std::string group, name, spell, defaultPhone, defaultCity;
    std::string phones[5], cities[5];
};

// One history row as stored.
struct HistoryRow {
    // Stays -1 when no history row has the asked id, since a stored contactId is written as 0 or
    // more by AddHistory.
    int contactId = -1;
    std::string name, spell, number;
};

// A fresh "contact.db" (with its customer-service contact) per test, opened as
// the application's contact database.
class ContactDbTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The path is kept so that WriteBlocker can open a second connection to the same file.
        path = dir.filePath(QStringLiteral("contact.db")).toStdString();
        ASSERT_TRUE(CQuelmiApp::Instance()->session().contactDb().OpenContactDb(path));
    }
    // Closing after each test lets the next one open its own file; the folder goes with the
    // QTemporaryDir.
    void TearDown() override { CQuelmiApp::Instance()->session().contactDb().Close(); }

    sqlite3* Db() const { return CQuelmiApp::Instance()->session().contactDb().Handle(); }

    // Runs a statement with the texts bound to ?1, ?2, ...; the new row id.
    int Run(const std::string& sql, const std::vector<std::string>& texts = {}) {
        sqlite3_stmt* stmt = nullptr;
        // EXPECT rather than ASSERT, so a failing statement is reported and the helper still
        // returns.
        EXPECT_EQ(sqlite3_prepare_v2(Db(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
        for (size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(stmt, int(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(Db());
        sqlite3_finalize(stmt);
        // For a statement that inserts nothing, this is the id of the connection's previous
        // insert.
        return int(sqlite3_last_insert_rowid(Db()));
    }

    // A contact of group "user" with up to five numbers; its id.
    int AddContact(const std::string& name, const std::vector<std::string>& phones,
                   const std::string& defaultPhone = std::string()) {
        // The default phone falls back to the first number: AddContact("A", {"1", "2"}) binds ?2 =
        // "1", ?3 = "1", ?4 = "2" and ?5 to ?7 empty; numbers past the fifth are dropped.
        std::vector<std::string> texts = {name,
                                          defaultPhone.empty() && !phones.empty() ? phones[0] : defaultPhone};
        for (size_t i = 0; i < 5; ++i) texts.push_back(i < phones.size() ? phones[i] : std::string());
        return Run(
            "insert into contact (userGroup, nickName, spell, defaultPhone, phone1, phone2, phone3, phone4, "
            "phone5, city1, city2, city3, city4, city5) values('user', ?1, 'x', ?2, ?3, ?4, ?5, ?6, ?7, "
            "'', '', '', '', '')",
            texts);
    }

    int AddHistory(const std::string& number, int contactId = 0, const std::string& name = std::string()) {
        // Only the contactId is spliced into the SQL as a number; the name and number are bound as
        // ?1 and ?2.
        return Run(
            "insert into history (contactId, nickName, number, spell, city, startTime, duration) values(" +
                std::to_string(contactId) + ", ?1, ?2, '', '', '2026-01-01 10:00:00', '00:00:10')",
            {name, number});
    }

    ContactRow Contact(int id) {
        ContactRow row;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(
            Db(),
            "select userGroup, nickName, spell, defaultPhone, defaultCity, phone1, phone2, phone3, "
            "phone4, phone5, city1, city2, city3, city4, city5 from contact where id=?1",
            -1, &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, id);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            // A NULL column reads as an empty string, so a missing value and an empty one look the
            // same.
            auto text = [stmt](int column) {
                const unsigned char* value = sqlite3_column_text(stmt, column);
                return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string();
            };
            row.found = true;
            row.group = text(0);
            row.name = text(1);
            row.spell = text(2);
            row.defaultPhone = text(3);
            row.defaultCity = text(4);
            for (int i = 0; i < 5; ++i) {
                row.phones[i] = text(5 + i);
                row.cities[i] = text(10 + i);
            }
        }
        sqlite3_finalize(stmt);
        return row;
    }

    int ContactId(const std::string& name) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Db(), "select id from contact where nickName=?1", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        // 0 when no contact has the name; with duplicate names, the first row sqlite returns.
        const int id = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        return id;
    }

    int ContactCount() {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Db(), "select count(*) from contact", -1, &stmt, nullptr);
        // -1 marks a failed query, which cannot be mistaken for an empty table's 0.
        const int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return count;
    }

    HistoryRow History(int id) {
        HistoryRow row;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(Db(), "select contactId, nickName, spell, number from history where id=?1", -1,
                           &stmt, nullptr);
        sqlite3_bind_int(stmt, 1, id);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            row.contactId = sqlite3_column_int(stmt, 0);
            // Columns 1, 2 and 3 go to name, spell and number, with NULL read as empty.
            for (int column = 1; column <= 3; ++column) {
                const unsigned char* value = sqlite3_column_text(stmt, column);
                std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
                (column == 1 ? row.name : column == 2 ? row.spell : row.number) = text;
            }
        }
        sqlite3_finalize(stmt);
        return row;
    }

    QTemporaryDir dir;
    std::string path;
};

// Makes the application's contact connection unable to write while it lives:
// read-only (query_only), or another connection holding the write lock past a
// busy timeout shortened to 50 ms (for connections opened meanwhile too).
class WriteBlocker {
public:
    WriteBlocker(sqlite3* db, const std::string& path, bool locked) : db_(db) {
        if (locked) {
            sqlite3_open(path.c_str(), &other_);
            held_ = sqlite3_exec(other_, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_busy_timeout(db_, 50);
            SqliteDB::SetBusyTimeout(50);
        } else {
            held_ = sqlite3_exec(db_, "PRAGMA query_only = 1;", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
    }
    ~WriteBlocker() { Release(); }
    WriteBlocker(const WriteBlocker&) = delete;
    WriteBlocker& operator=(const WriteBlocker&) = delete;
    bool Held() const { return held_; }
    // Both modes are undone whichever one was used: the timeouts go back to 5000 ms and query_only
    // to 0. A second call finds other_ null and only resets them again.
    void Release() {
        if (other_ != nullptr) {
            sqlite3_exec(other_, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_close(other_);
            other_ = nullptr;
        }
        sqlite3_busy_timeout(db_, 5000);
        SqliteDB::SetBusyTimeout(5000);
        sqlite3_exec(db_, "PRAGMA query_only = 0;", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db_;
    sqlite3* other_ = nullptr;
    bool held_ = false;
};

// Names the cases of a bool-parameterized test, true as Locked and false as ReadOnly, to match
// WriteBlocker's `locked` argument.
inline std::string BlockName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "Locked" : "ReadOnly";
}

// Mobile numbers the sandbox location service knows, and landlines of the area-code table.
inline const std::string kBeijingMobile = "13800138000";      // 北京
inline const std::string kShenzhenMobile = "13507550000";     // 广东深圳
inline const std::string kBeijingLandline = "01062345678";    // 北京
inline const std::string kShenzhenLandline = "075526881234";  // 广东深圳
