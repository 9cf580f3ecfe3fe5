#pragma once

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "stores/HistoryStore.h"

class AccountSession;
class CButtonEdit;
class CFlatButton;
class CGdipButton;
class CListCtrlEx;
class CStaticEx;
class QMenu;

// CHistoryDlg (dialog 134): the call history page, the left half of the call
// page. It lists the 100 latest rows of the table `history` of the account's
// "contact.db", latest first, each with the name (or number), the number's
// location and the time of the last call. A search box filters by number, name
// or pinyin; from a row the user calls back, opens the contact, files the
// number under a contact or deletes entries; an edit mode deletes rows with one
// click.
//
// Calls, "详细信息" and "添加到联系人" go out through ContactEvents; the page
// listens to ContactEvents::historyChanged (queued) and then lists everything
// again.
class CHistoryDlg : public QWidget {
    Q_OBJECT
public:
    // Menu 157 commands.
    enum Command {
        kCall = 32778,          // "呼叫"
        kDetails = 32781,       // "详细信息"
        kAddToContact = 32782,  // "添加到联系人"
        kDeleteRecord = 32784,  // "删除该记录"
        kClearRecords = 32786,  // "清空所有记录"
    };
    // The list's columns.
    enum Column { kNameColumn = 0, kTimeColumn = 1, kIdColumn = 2, kContactIdColumn = 3, kIconColumn = 4 };

    // `matching`: see SetMatching; it already holds for the first fill.
    explicit CHistoryDlg(AccountSession& session, QWidget* parent = nullptr,
                         HistoryStore::Matching matching = HistoryStore::Matching::Caseless);
    ~CHistoryDlg() override;

    // Refills the list from the database; an empty (or blank) text lists the
    // whole history, any other text only the rows whose number, name or
    // pinyin contains it (as typed: % and _ are plain characters).
    void SearchProc(const QString& text);

    // The time text of a row: "今天 HH:MM" for a call on `today`, "昨天 HH:MM"
    // for one on the day before, "MM-DD HH:MM" for any other day. `startTime`
    // is "YYYY-MM-DD HH:MM:SS".
    static QString TimeText(const QString& startTime, const QDate& today);

    // Where "now" comes from (the local clock by default); the time texts use its
    // date.
    void SetClock(std::function<QDateTime()> clock);
    // How the store's search compares letters (measurements switch to the
    // bytewise baseline with it).
    void SetMatching(HistoryStore::Matching matching);

    // The row's number: its first line for a row without a name, else its
    // second-line left text.
    QString RowNumber(int row) const;
    // The row's contact id (column 3); below 1 when the number belongs to no
    // contact.
    int RowContactId(int row) const;
    int CurrentRow() const { return current_; }
    bool InEditMode() const { return editMode_; }

    // The context menu of a row (menu 157's first submenu), each action's data
    // its command number; null for a position that is not a row.
    std::unique_ptr<QMenu> CreateContextMenu(int row);

    CButtonEdit* SearchBox() const { return search_; }
    CGdipButton* ClearButton() const { return clear_; }
    CStaticEx* NoResultLabel() const { return noResult_; }
    CListCtrlEx* List() const { return list_; }
    CStaticEx* NoRecordLabel() const { return noRecord_; }
    CStaticEx* NoRecordTip() const { return noRecordTip_; }
    CFlatButton* EditButton() const { return edit_; }
    CStaticEx* TitleLabel() const { return title_; }
    CFlatButton* ClearAllButton() const { return clearAll_; }
    CFlatButton* DoneButton() const { return done_; }

public slots:
    // _WM_HISTORYCHANGE: the search box goes back to its hint and everything is
    // listed.
    void Reload();
    // 1040: the column-4 picture of `row` was clicked.
    void OnListImageClick(int row);
    // 1043: the mouse moved onto `row`.
    void OnListHotTrackItem(int row);
    // 1042: the hover picture of `row` was clicked.
    void OnListHotTrackImageClick(int row);
    // The right-click notification: the context menu at `globalPos` for a row.
    void OnNMRClickListHistory(int row, const QPoint& globalPos);
    // A command of menu 157 for the current row.
    void OnMenuCommand(int command);
    // "清空" and "清空所有记录": asks, then deletes the whole history.
    void ClearRecord();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AccountSession& session_;
    // What the page keeps of each listed row, in list order.
    struct Row {
        int contactId;
        QString number;
    };

    void SetUpList();
    void Layout();
    void OnSearchChanged(const QString& text);
    void OnClearSearch();
    void CallPhone();
    void ShowDetails();
    void AddToContact();
    void DeleteRecord();
    void EnterEditMode();
    void OnDone();
    void LeaveEditMode();
    void ShowEmpty(bool searched);
    void SetEditEnabled(bool enabled);
    void ShowSearchBar();
    void AddRow(int id, int contactId, const QString& name, const QString& number, const QString& city,
                const QString& time);
    bool DeleteFromDatabase(int contactId, const QString& number);
    // The database refused a delete or the clearing (logged by the store): the rows stay.
    void TellDeleteFailed();

    CButtonEdit* search_;
    CGdipButton* clear_;
    CStaticEx* noResult_;
    CListCtrlEx* list_;
    CStaticEx* noRecord_;
    CStaticEx* noRecordTip_;
    CFlatButton* edit_;
    CStaticEx* title_;
    CFlatButton* clearAll_;
    CFlatButton* done_;

    QFont secondFont_;
    std::vector<Row> rows_;
    int current_ = -1;
    bool editMode_ = false;
    std::function<QDateTime()> clock_;
    HistoryStore::Matching matching_;
};
