/*
 * Lists the call history in a table and acts on its rows. SearchProc empties the list, asks
 * HistoryStore for the rows matching the trimmed search text and adds each one through AddRow.
 * AddRow fills the table's columns and keeps each row's contact id and number in rows_, so the two
 * stay in the same order. Clicks, hover pictures and the context menu set current_ and then
 * dispatch through OnMenuCommand, or go straight to CallPhone or DeleteRecord. Edit mode swaps the
 * search bar for a title, "清空" and "完成", and sets the icon column's image to the delete picture,
 * so the same image click deletes a row instead of calling it.
 */
#include "history/HistoryDlg.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <initializer_list>
#include <string>

#include "app/AccountSession.h"
#include "app/ErrorLog.h"
#include "controls/ButtonEdit.h"
#include "controls/DlgMessage.h"
#include "controls/FlatButton.h"
#include "controls/GdipButton.h"
#include "controls/ListCtrlEx.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"
#include "shared/ContactEvents.h"
#include "stores/HistoryStore.h"

namespace {

const char kModule[] = "historyDlg";

const int kListTop = 55;
const int kDialIcon = 230;
const int kDeleteIcon = 236;
const int kAddToContactIcon = 206;
const int kDetailsIcon = 205;
const int kAvatar = 212;

const QColor kGrey(0xAC, 0xAC, 0xAC);
const QColor kSecondLine(0x5C, 0x5C, 0x5C);
const QColor kPurple(0x84, 0x1D, 0x88);
const QColor kRed(0xE0, 0x2E, 0x2E);

// The date texts a fill compares with, worked out once per fill.
struct Days {
    // Both texts use the yyyy-MM-dd form, which is compared with the first ten characters of a
    // start time.
    explicit Days(const QDate& today)
        : today(today.toString(QStringLiteral("yyyy-MM-dd"))),
          yesterday(today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))) {}

    // The start time is read as "yyyy-MM-dd HH:mm...". When its day is today or yesterday, the
    // result is "今天 " or "昨天 " plus characters 11 to 15, the hour and minute. Any other day gives
    // characters 5 to 15: the month, day and time without the year.
    QString Text(const QString& startTime) const {
        const QStringView day = QStringView(startTime).left(10);
        if (day == today) return QStringLiteral("今天 ") + startTime.mid(11, 5);
        if (day == yesterday) return QStringLiteral("昨天 ") + startTime.mid(11, 5);
        return startTime.mid(5, 11);
    }

    QString today;
    QString yesterday;
};

}  // namespace

CHistoryDlg::CHistoryDlg(AccountSession& session, QWidget* parent, HistoryStore::Matching matching)
    : QWidget(parent),
      session_(session),
      search_(new CButtonEdit(this)),
      clear_(new CGdipButton(this)),
      noResult_(new CStaticEx(QStringLiteral("无结果"), this)),
      list_(new CListCtrlEx(this)),
      noRecord_(new CStaticEx(QStringLiteral("无记录"), this)),
      noRecordTip_(new CStaticEx(QStringLiteral("可通过拨号或联系人发起呼叫"), this)),
      edit_(new CFlatButton(QStringLiteral("编辑"), this)),
      title_(new CStaticEx(QStringLiteral("通话记录"), this)),
      clearAll_(new CFlatButton(QStringLiteral("清空"), this)),
      done_(new CFlatButton(QStringLiteral("完成"), this)),
      secondFont_(Skin::Font(12)),
      clock_([] { return QDateTime::currentDateTime(); }),
      matching_(matching) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    search_->SetHint(QStringLiteral("拼音、汉字或号码搜索"));
    list_->setAccessibleName(QStringLiteral("通话记录列表"));
    search_->SetEditFont(13);
    search_->SetHintColor(kGrey);
    clear_->SetImage(226);
    noResult_->SetTextColor(kGrey);
    noResult_->SetTextFont(13);
    noResult_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    noRecord_->SetTextFont(20, 600);
    noRecord_->SetTextColor(kPurple);
    noRecord_->setAlignment(Qt::AlignCenter);
    noRecordTip_->SetTextFont(13);
    noRecordTip_->SetTextColor(kSecondLine);
    noRecordTip_->setAlignment(Qt::AlignCenter);
    title_->SetTextFont(16);
    title_->SetTextColor(kGrey);
    clearAll_->SetTextColors(kRed, kRed.darker(130));
    done_->SetTextColors(kSecondLine, kPurple);
    SetUpList();

    // The clear button, the empty-state labels and the edit-mode bar start hidden; SearchProc,
    // OnSearchChanged and EnterEditMode show them when needed.
    for (QWidget* hidden : std::initializer_list<QWidget*>{clear_, noResult_, noRecord_, noRecordTip_, title_,
                                                           clearAll_, done_}) {
        hidden->hide();
    }

    connect(search_, &CButtonEdit::editChanged, this, [this](const QString& text) { OnSearchChanged(text); });
    connect(clear_, &CGdipButton::clicked, this, [this] { OnClearSearch(); });
    connect(edit_, &CFlatButton::clicked, this, [this] { EnterEditMode(); });
    connect(done_, &CFlatButton::clicked, this, [this] { OnDone(); });
    connect(clearAll_, &CFlatButton::clicked, this, &CHistoryDlg::ClearRecord);
    connect(list_, &CListCtrlEx::listImageClick, this, [this](int row, int) { OnListImageClick(row); });
    connect(list_, &CListCtrlEx::listHotTrack, this, [this](int row, int) { OnListHotTrackItem(row); });
    connect(list_, &CListCtrlEx::listHoverImageClick, this,
            [this](int row, int) { OnListHotTrackImageClick(row); });
    connect(list_, &CListCtrlEx::listRightClick, this,
            [this](int row, int, const QPoint& pos) { OnNMRClickListHistory(row, pos); });
    // Posted, so that a reload never runs inside the handler of the page that
    // changed the history.
    connect(ContactEvents::Instance(), &ContactEvents::historyChanged, this, &CHistoryDlg::Reload,
            Qt::QueuedConnection);

    resize(434, 610);
    // The first fill lists the whole history.
    SearchProc(QString());
}

CHistoryDlg::~CHistoryDlg() = default;

void CHistoryDlg::SetUpList() {
    list_->SetRowHeight(60);
    list_->SetHotBkColor(QColor(0xF2, 0xF0, 0xF3));
    list_->SetSelectedBkColor(QColor(0xED, 0xEB, 0xEE));
    list_->InsertColumn(kNameColumn, QStringLiteral("姓名"), Qt::AlignLeft, 280);
    list_->InsertColumn(kTimeColumn, QStringLiteral("时间"), Qt::AlignLeft, 80);
    // The id and contactId columns have zero width: they hold values for the code, and
    // RowContactId reads the contact id back from its column.
    list_->InsertColumn(kIdColumn, QStringLiteral("id"), Qt::AlignLeft, 0);
    list_->InsertColumn(kContactIdColumn, QStringLiteral("contactId"), Qt::AlignLeft, 0);
    list_->InsertColumn(kIconColumn, QStringLiteral("图标"), Qt::AlignLeft, 60);
    list_->SetColumnFontHeight(kNameColumn, -16);
    list_->SetColumnFontHeight(kTimeColumn, -11);
    list_->SetItemTextColor(-1, kTimeColumn, kSecondLine);
    // The time sits in the upper half of its cell; the hover picture goes below
    // it.
    list_->SetHoverImageColumn(kTimeColumn);
    list_->SetItemIcon(-1, kNameColumn, kAvatar, 47);
    list_->SetColumnImage(kIconColumn, kDialIcon);
}

void CHistoryDlg::SetClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
}

void CHistoryDlg::SetMatching(HistoryStore::Matching matching) {
    matching_ = matching;
}

QString CHistoryDlg::TimeText(const QString& startTime, const QDate& today) {
    return Days(today).Text(startTime);
}

QString CHistoryDlg::RowNumber(int row) const {
    // An index outside rows_ gives an empty number.
    return row >= 0 && row < int(rows_.size()) ? rows_[row].number : QString();
}

int CHistoryDlg::RowContactId(int row) const {
    // toInt gives 0 for text that is not a number. The callers treat any value below 1 as a row
    // with no contact.
    return list_->GetItemText(row, kContactIdColumn).toInt();
}

// ----- filling -----

void CHistoryDlg::SearchProc(const QString& text) {
    try {
        list_->DeleteAllItems();
        list_->ClearHoverImage();
        rows_.clear();
        // The list, rows_ and current_ are cleared together, so no old index can point into the
        // new rows.
        current_ = -1;

        const QString wanted = text.trimmed();
        const Days days(clock_().date());
        // Painting is held off while the store's callback adds rows. It is turned on again on
        // every path, including the exception handler.
        list_->setUpdatesEnabled(false);
        const ReadResult read =
            HistoryStore(session_.contactDb(), kModule)
                .Search(
                    wanted.toStdString(),
                    [&](const HistoryListRow& row) {
                        AddRow(row.id, row.contactId, QString::fromStdString(row.name),
                               QString::fromStdString(row.number), QString::fromStdString(row.city),
                               days.Text(QString::fromStdString(row.startTime)));
                    },
                    matching_);
        list_->setUpdatesEnabled(true);
        if (read == ReadResult::CannotOpen) return;  // logged; the list stays empty

        if (list_->GetItemCount() == 0) {
            // An empty list after a real search shows "无结果"; with no search text it shows "无记录".
            // Text made only of spaces trims to empty, so it counts as no search.
            ShowEmpty(!wanted.isEmpty());
            return;
        }
        list_->show();
        noRecord_->hide();
        noRecordTip_->hide();
        noResult_->hide();
        SetEditEnabled(true);
    } catch (...) {
        list_->setUpdatesEnabled(true);
        QUELMI_LOG(kModule, "SearchProc exception");
    }
}

void CHistoryDlg::AddRow(int id, int contactId, const QString& name, const QString& number,
                         const QString& city, const QString& time) {
    // A row without a name shows its number as the main text. With a name, the number goes on the
    // second line and the city on the third; without one, the city, if any, takes the second line.
    const int row = list_->InsertItem(list_->GetItemCount(), name.isEmpty() ? number : name);
    if (!name.isEmpty()) {
        list_->SetSecondRowText(row, kNameColumn, number, kSecondLine, secondFont_);
        list_->SetThirdText(row, kNameColumn, city, kSecondLine, secondFont_);
    } else if (!city.isEmpty()) {
        list_->SetSecondRowText(row, kNameColumn, city, kSecondLine, secondFont_);
    }
    list_->SetItemText(row, kTimeColumn, time);
    list_->SetItemText(row, kIdColumn, QString::number(id));
    list_->SetItemText(row, kContactIdColumn, QString::number(contactId));
    // Rows are appended at the end of both the list and rows_, so a list row's index is also its
    // index in rows_.
    rows_.push_back(Row{contactId, number});
}

// No row to show: "无记录" for the whole history, "无结果" for a search.
void CHistoryDlg::ShowEmpty(bool searched) {
    list_->hide();
    SetEditEnabled(false);
    noRecord_->setVisible(!searched);
    noRecordTip_->setVisible(!searched);
    // "无结果" stays hidden in edit mode, because the search area is hidden then.
    noResult_->setVisible(searched && !editMode_);
}

void CHistoryDlg::SetEditEnabled(bool enabled) {
    edit_->setEnabled(enabled);
    edit_->SetTextColors(enabled ? kSecondLine : kGrey, enabled ? kPurple : kGrey);
}

// ----- the search box -----

void CHistoryDlg::OnSearchChanged(const QString& text) {
    // Text equal to the hint is ignored, so the hint itself is never searched for.
    if (text == search_->Hint()) return;
    const bool real = !text.isEmpty();
    // The clear button shows only for real text and only outside edit mode.
    clear_->setVisible(real && !editMode_);
    if (!real) noResult_->hide();
    SearchProc(text);
}

void CHistoryDlg::OnClearSearch() {
    // Emptying the box shows its hint and lists the whole history
    // (OnSearchChanged).
    search_->setText(QString());
    clear_->hide();
    noResult_->hide();
}

void CHistoryDlg::Reload() {
    // A reload always lists the whole history and drops any search. With typed text, clearing the
    // box triggers the refill through OnSearchChanged; with the hint showing, the list is refilled
    // directly.
    if (!search_->IsHintShown()) {
        OnClearSearch();
    } else {
        SearchProc(QString());
    }
}

// ----- the list's notifications -----

void CHistoryDlg::OnListImageClick(int row) {
    // The row must exist; it then becomes current_ for the action.
    if (row < 0 || row >= list_->GetItemCount()) return;
    current_ = row;
    // Outside edit mode the image click calls, and in edit mode it deletes.
    if (editMode_) {
        DeleteRecord();
    } else {
        CallPhone();
    }
}

void CHistoryDlg::OnListHotTrackItem(int row) {
    try {
        // A row whose main text is empty gets no hover picture. Because the main text falls back
        // to the number, this happens only when both the name and the number are empty.
        if (list_->GetItemText(row, kNameColumn).isEmpty()) {
            list_->ClearHoverImage();
            return;
        }
        // Rows without a contact (id below 1) get the add-to-contact picture, the others the
        // details picture.
        const int picture = RowContactId(row) < 1 ? kAddToContactIcon : kDetailsIcon;
        const CListCtrlEx::HoverImage& hover = list_->GetHoverImage();
        // When the same picture is already shown on the same row, it is not set again, so moving
        // within one row changes nothing.
        if (hover.set && hover.item == row && hover.id == picture) return;
        list_->SetHoverImage(QString(), picture, kTimeColumn, row);
    } catch (...) {
        QUELMI_LOG(kModule, "OnListHotTrackItem function exception");
    }
}

void CHistoryDlg::OnListHotTrackImageClick(int row) {
    try {
        if (row < 0 || row >= list_->GetItemCount()) return;
        current_ = row;
        // Clicking the hover picture does what the picture shows: details or add to contact.
        OnMenuCommand(RowContactId(row) < 1 ? kAddToContact : kDetails);
    } catch (...) {
        QUELMI_LOG(kModule, "OnListHotTrackImageClick function exception");
    }
}

std::unique_ptr<QMenu> CHistoryDlg::CreateContextMenu(int row) {
    // No menu is made for a click outside the rows, and the caller then leaves current_ as it was.
    if (row < 0 || row >= list_->GetItemCount()) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    // Whether the row has a contact decides which of "详细信息" and "添加到联系人" is enabled; the other one
    // is shown disabled.
    const bool attached = RowContactId(row) >= 1;
    const auto add = [&menu](const QString& text, int command, bool enabled) {
        QAction* action = menu->addAction(text);
        // The command is stored in the action's data and read back once the menu closes.
        action->setData(command);
        action->setEnabled(enabled);
    };
    add(QStringLiteral("呼叫"), kCall, true);
    add(QStringLiteral("详细信息"), kDetails, attached);
    add(QStringLiteral("添加到联系人"), kAddToContact, !attached);
    menu->addSeparator();
    add(QStringLiteral("删除该记录"), kDeleteRecord, true);
    add(QStringLiteral("清空所有记录"), kClearRecords, true);
    return menu;
}

void CHistoryDlg::OnNMRClickListHistory(int row, const QPoint& globalPos) {
    try {
        std::unique_ptr<QMenu> menu = CreateContextMenu(row);
        if (!menu) return;
        current_ = row;
        // exec blocks until the menu closes and returns null when it is dismissed without a
        // choice.
        QAction* chosen = menu->exec(globalPos);
        if (chosen != nullptr) OnMenuCommand(chosen->data().toInt());
    } catch (...) {
        QUELMI_LOG(kModule, "OnNMRClickListHistory function exception");
    }
}

void CHistoryDlg::OnMenuCommand(int command) {
    switch (command) {
        case kCall:
            CallPhone();
            break;
        case kDetails:
            if (RowContactId(current_) >= 1) ContactEvents::OpenContact(RowContactId(current_));
            break;
        case kAddToContact:
            // Adding is offered only for a row in range that has no contact yet.
            if (current_ >= 0 && current_ < int(rows_.size()) && RowContactId(current_) < 1)
                ContactEvents::AddToContact(RowNumber(current_));
            break;
        case kDeleteRecord:
            DeleteRecord();
            break;
        case kClearRecords:
            ClearRecord();
            break;
        default:
            break;
    }
}

// ----- actions -----

void CHistoryDlg::CallPhone() {
    try {
        // Any current_ outside the rows, such as -1 after a fill or a delete, makes the call do
        // nothing.
        if (current_ < 0 || current_ >= int(rows_.size())) return;
        ContactEvents::RequestCall(RowNumber(current_));
    } catch (...) {
        QUELMI_LOG(kModule, "CallPhone function exception");
    }
}

void CHistoryDlg::DeleteRecord() {
    try {
        if (current_ < 0 || current_ >= int(rows_.size())) return;
        // The delete is keyed by contact id and number, not by the record's own id.
        const int contactId = RowContactId(current_);
        const QString number = rows_[current_].number;
        // A delete the database refused keeps the rows on the page, as in the file.
        if (!DeleteFromDatabase(contactId, number)) {
            TellDeleteFailed();
            return;
        }
        // The statement deletes every row of this contact and number, so
        // every listed row of them goes, not only the current one.
        for (int row = int(rows_.size()) - 1; row >= 0; --row) {
            // The loop runs backwards, so erasing a row never shifts the rows still to be checked.
            if (RowContactId(row) == contactId && rows_[row].number == number) {
                list_->DeleteItem(row);
                rows_.erase(rows_.begin() + row);
            }
        }
        current_ = -1;
        list_->ClearHoverImage();
        // When the last row goes, edit mode ends and the empty state appears; it shows "无结果" only
        // when the box holds real search text.
        if (list_->GetItemCount() == 0) {
            LeaveEditMode();
            ShowEmpty(!search_->IsHintShown() && !search_->text().trimmed().isEmpty());
            ShowSearchBar();
        }
        ContactEvents::HistoryRemoved();
    } catch (...) {
        QUELMI_LOG(kModule, "DeleteRecord function exception");
    }
}

bool CHistoryDlg::DeleteFromDatabase(int contactId, const QString& number) {
    return HistoryStore(session_.contactDb()).Delete(contactId, number.toStdString());
}

void CHistoryDlg::TellDeleteFailed() {
    CDlgMessage box(this);
    box.SetMessage(QStringLiteral("提示"), QStringLiteral("删除失败，请稍后再试"), true);
    box.exec();
}

void CHistoryDlg::ClearRecord() {
    try {
        CDlgMessage box(this);
        box.SetMessage(QStringLiteral("清空通话记录列表"), QStringLiteral("确定要清空通话记录列表吗？"),
                       false, QStringLiteral("清空"), QStringLiteral("取消"));
        // Any answer but Ok stops before the database is touched.
        if (box.exec() != CDlgMessage::Ok) return;
        // When clearing fails, the list keeps all its rows.
        if (!HistoryStore(session_.contactDb()).Clear()) {
            TellDeleteFailed();
            return;
        }
        list_->DeleteAllItems();
        list_->ClearHoverImage();
        rows_.clear();
        current_ = -1;
        ShowEmpty(false);
        ContactEvents::HistoryRemoved();
        LeaveEditMode();
        ShowSearchBar();
        // "清空" stays disabled until EnterEditMode enables it again.
        clearAll_->setEnabled(false);
    } catch (...) {
        QUELMI_LOG(kModule, "ClearRecord function exception");
    }
}

// ----- edit mode -----

void CHistoryDlg::EnterEditMode() {
    // There is nothing to edit on an empty list.
    if (list_->GetItemCount() == 0) return;
    editMode_ = true;
    title_->show();
    clearAll_->setEnabled(true);
    clearAll_->show();
    done_->show();
    edit_->hide();
    search_->hide();
    clear_->hide();
    noResult_->hide();
    // Only the picture changes here; OnListImageClick chooses delete or call from editMode_.
    list_->SetColumnImage(kIconColumn, kDeleteIcon);
    update();
}

void CHistoryDlg::OnDone() {
    // The search bar comes back, and "编辑" is greyed out when no rows are left.
    ShowSearchBar();
    SetEditEnabled(list_->GetItemCount() > 0);
    // Edit mode always ends here, rows or not: a delete icon must never stay
    // on rows that a later fill brings back.
    LeaveEditMode();
}

void CHistoryDlg::LeaveEditMode() {
    editMode_ = false;
    list_->SetColumnImage(kIconColumn, kDialIcon);
    update();
}

// The top bar outside edit mode: "编辑" and the search area.
void CHistoryDlg::ShowSearchBar() {
    title_->hide();
    clearAll_->hide();
    done_->hide();
    edit_->show();
    search_->show();
    // The clear button returns only when the box holds real text.
    clear_->setVisible(!search_->IsHintShown());
}

// ----- look -----

void CHistoryDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!editMode_) {
        painter.setPen(kGrey);
        // The frame surrounds the search box, "无结果" and the clear button, ending 60 px from the
        // right edge; it is drawn only outside edit mode.
        painter.drawRect(QRect(QPoint(5, 7), QPoint(width() - 60, 46)));
    }
}

void CHistoryDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CHistoryDlg::Layout() {
    const int w = width();
    const int h = height();
    search_->setGeometry(8, 15, w - 140, 25);
    noResult_->setGeometry(w - 132, 15, 42, 25);
    clear_->setGeometry(w - 90, 13, 28, 28);
    // "编辑" and "完成" share one place and only one of them shows at a time; "清空" sits 60 px to their
    // left.
    edit_->setGeometry(w - 57, 7, 55, 40);
    done_->setGeometry(w - 57, 7, 55, 40);
    clearAll_->setGeometry(w - 57 - 60, 7, 55, 40);
    title_->setGeometry(10, 17, 150, 25);
    list_->setGeometry(0, kListTop, w, h - kListTop);
    // The middle of the list area: at 434 x 610 it is 55 + 555 / 2 = 332, so "无记录" spans 292 to
    // 326 and the tip 332 to 356.
    const int middle = kListTop + (h - kListTop) / 2;
    noRecord_->setGeometry(0, middle - 40, w, 34);
    noRecordTip_->setGeometry(0, middle, w, 24);
}
