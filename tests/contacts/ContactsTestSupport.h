#pragma once

#include <sqlite3.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/ListCtrlEx.h"
#include "controls/StaticEx.h"
#include "pinyin/Pinyin.h"
#include "sqlite/SqliteDB.h"

// A contact as the tests write it; empty texts stay empty columns.
struct ContactRow {
    std::string name;
    std::string phone;  // defaultPhone and phone1
    std::string city;   // defaultCity and city1
    std::string phone3 = std::string();
    std::string spell = std::string();  // empty: SpellName(name)
};

// Inserts `row` through `db` with bound values; returns the new id (0 on failure).
inline int InsertContact(SqliteDB& db, const ContactRow& row) {
    sqlite3_stmt* stmt = nullptr;
    const char* sql =
        "insert into contact (userGroup, nickName, spell, defaultPhone, defaultCity, phone1, city1, phone2, "
        "city2, phone3, city3, phone4, city4, phone5, city5) values ('user', ?1, ?2, ?3, ?4, ?3, ?4, '', '', "
        "?5, '', '', '', '', '')";
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt, nullptr) != SQLITE_OK) return 0;
    const std::string spell = row.spell.empty() ? SpellName(row.name) : row.spell;
    const std::string* texts[] = {&row.name, &spell, &row.phone, &row.city, &row.phone3};
    for (int i = 0; i < 5; ++i) sqlite3_bind_text(stmt, i + 1, texts[i]->c_str(), -1, SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok ? int(sqlite3_last_insert_rowid(db.Handle())) : 0;
}

inline void InsertHistory(SqliteDB& db, int contactId, const std::string& name, const std::string& number) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.Handle(),
                       "insert into history (contactId, nickName, number, spell, city, startTime, duration) "
                       "values (?1, ?2, ?3, ?4, '', '2026-01-02 03:04:05', '00:01:00')",
                       -1, &stmt, nullptr);
    const std::string spell = SpellName(name);
    sqlite3_bind_int(stmt, 1, contactId);
    sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 4, spell.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
}

// The names in list order (column 0).
inline std::vector<std::string> ListNames(const CListCtrlEx* list) {
    std::vector<std::string> names;
    for (int row = 0; row < list->GetItemCount(); ++row)
        names.push_back(list->GetItemText(row, 0).toStdString());
    return names;
}

// Answers every CDlgMessage that shows while it lives, with OK or Cancel,
// noting the title and text of each.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(bool accept) : accept_(accept) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    std::vector<std::pair<QString, QString>> seen;  // title, text

private:
    void Poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CDlgMessage*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            seen.emplace_back(box->TitleLabel()->text(), box->TextLabel()->text());
            QTest::mouseClick(accept_ ? static_cast<QWidget*>(box->OkButton()) : box->CancelButton(),
                              Qt::LeftButton);
        }
    }
    bool accept_;
    QTimer timer_;
};

// Watches for the context menu: notes which of its items are enabled, then
// chooses the item with text `choose` (or closes the menu when it is empty).
class MenuAnswerer : public QObject {
public:
    explicit MenuAnswerer(QString choose = QString()) : choose_(std::move(choose)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    std::vector<std::pair<std::string, bool>> items;  // text, enabled
    int shown = 0;

private:
    void Poll() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) return;
        ++shown;
        items.clear();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            items.emplace_back(action->text().toStdString(), action->isEnabled());
            if (action->text() == choose_) chosen = action;
        }
        if (chosen != nullptr) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    }
    QString choose_;
    QTimer timer_;
};
