/*
 * Implements the contacts page: a search box with clear and add buttons, a 28-button index column,
 * a list drawn on demand and a context menu. SearchContact is the only refill. It empties rows_,
 * streams the matching contacts from ContactStore into it, and gives the list a row-source
 * callback that builds each drawn row from rows_. The search box, the index buttons, and the
 * contactAdded and contactChanged events all end in SearchContact. shownText_ and shownLetter_
 * remember the last search, so a refill after a change repeats it. current_ is the row that the
 * call, details and delete actions use, and they check it with HasRow first.
 */
#include "contacts/ContactDlg.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <optional>
#include <string>
#include <string_view>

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
#include "stores/ContactStore.h"

namespace {

const char kModule[] = "contact";
const char kHint[] = "拼音、汉字或号码搜索";

const int kSeededId = 1;  // the customer-service contact
const int kAvatarService = 211;
const int kAvatarContact = 212;
const int kDialImage = 230;
const int kClearImage = 226;
const int kAddImage = 197;
const int kAvatarSize = 47;
// Width of the index column; the list starts to its right, and paintEvent shades it.
const int kIndexWidth = 23;
const int kIndexHeight = 16;
// The list starts 55 px down, below the search row.
const int kListTop = 55;

const QColor kServiceName(0x84, 0x1D, 0x88);
const QColor kSecondLine(0x5C, 0x5C, 0x5C);
const QColor kFrame(0xAC, 0xAC, 0xAC);
const QColor kIndexBackground(0xF2, 0xF0, 0xF3);

}  // namespace

CContactDlg::CContactDlg(AccountSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      search_(new CButtonEdit(this)),
      clear_(new CGdipButton(this)),
      noResult_(new CStaticEx(QStringLiteral("无结果"), this)),
      add_(new CGdipButton(this)),
      list_(new CListCtrlEx(this)),
      menu_(new QMenu(this)) {
    search_->SetHint(QString::fromUtf8(kHint));
    search_->SetEditFont(13);
    search_->SetHintColor(QColor(0xAC, 0xAC, 0xAC));
    search_->SetBackgroundColor(Qt::transparent);
    clear_->SetImage(kClearImage);
    noResult_->SetTextFont(13, 400);
    add_->SetImage(kAddImage);
    add_->SetToolTipText(QStringLiteral("添加联系人"));
    list_->setAccessibleName(QStringLiteral("联系人列表"));

    // Exactly kIndexCount (28) captions, top to bottom; index_[i] gets captions[i].
    const QStringList captions = {
        QStringLiteral("*"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
        QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"),
        QStringLiteral("H"), QStringLiteral("I"), QStringLiteral("J"), QStringLiteral("K"),
        QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("N"), QStringLiteral("O"),
        QStringLiteral("P"), QStringLiteral("Q"), QStringLiteral("R"), QStringLiteral("S"),
        QStringLiteral("T"), QStringLiteral("U"), QStringLiteral("V"), QStringLiteral("W"),
        QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"), QStringLiteral("#")};
    for (int i = 0; i < kIndexCount; ++i) {
        const QString caption = captions.at(i);
        index_[size_t(i)] = new CFlatButton(caption, this);
        // Each button captures its own caption by value, so OnIndex learns which one was clicked.
        connect(index_[size_t(i)], &CFlatButton::clicked, this, [this, caption] { OnIndex(caption); });
    }

    // The list: no headings, 60 px rows, the name with its avatar and second
    // line, the hidden id, and the dial picture.
    list_->InsertColumn(0, QStringLiteral("姓名"), Qt::AlignLeft, 330);
    // Column 1 has width 0: it holds the contact id as text without showing it.
    list_->InsertColumn(1, QStringLiteral("id"), Qt::AlignLeft, 0);
    list_->InsertColumn(2, QStringLiteral("拨号"), Qt::AlignLeft, 60);
    list_->SetRowHeight(60);
    list_->SetHotBkColor(QColor(0xF2, 0xF0, 0xF3));
    list_->SetSelectedBkColor(QColor(0xED, 0xEB, 0xEE));
    list_->SetColumnFontHeight(0, 16);
    // Each row's avatar and name colour come with the row (SearchContact).
    list_->SetColumnImage(2, kDialImage);

    // Each action stores its Command value as data; MenuAction and OnRightClick match actions to
    // commands through that value, not through their text.
    menu_->addAction(QStringLiteral("呼叫联系人"))->setData(int(CallCommand));
    menu_->addAction(QStringLiteral("添加联系人"))->setData(int(AddCommand));
    menu_->addAction(QStringLiteral("详细信息"))->setData(int(DetailsCommand));
    menu_->addAction(QStringLiteral("删除联系人"))->setData(int(DeleteCommand));
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("导入联系人…"))->setData(int(ImportCommand));
    menu_->addAction(QStringLiteral("导出联系人…"))->setData(int(ExportCommand));

    connect(search_, &CButtonEdit::editChanged, this, [this](const QString& text) { OnSearchChanged(text); });
    connect(clear_, &CGdipButton::clicked, this, &CContactDlg::OnClear);
    connect(add_, &CGdipButton::clicked, this, &CContactDlg::addContactRequested);
    connect(list_, &CListCtrlEx::listImageClick, this, [this](int item, int) { OnDialClicked(item); });
    connect(list_, &CListCtrlEx::listClick, this, [this](int item, int) { OnRowClicked(item); });
    connect(list_, &CListCtrlEx::listRightClick, this,
            [this](int item, int, const QPoint& pos) { OnRightClick(item, pos); });

    ContactEvents* events = ContactEvents::Instance();
    connect(events, &ContactEvents::contactAdded, this, &CContactDlg::OnContactAdded);
    connect(events, &ContactEvents::contactChanged, this, &CContactDlg::OnContactChanged);
    connect(events, &ContactEvents::deleteContactRequested, this, &CContactDlg::DeleteContact);

    // The clear button and the no-result label appear only once there is a search.
    clear_->hide();
    noResult_->hide();
    resize(434, 610);
    // The page opens with every contact listed and the first row selected; current_ stays -1 until
    // a row is clicked.
    SearchContact(QString());
    list_->SetSelectedItem(0);
}

// Searches the 28 buttons in order by caption; returns nullptr when none has that text.
CFlatButton* CContactDlg::IndexButton(const QString& caption) const {
    for (CFlatButton* button : index_) {
        if (button->text() == caption) return button;
    }
    return nullptr;
}

// Returns nullptr for a value no action carries; OnRightClick passes only the four row commands,
// which the constructor adds.
QAction* CContactDlg::MenuAction(int command) const {
    for (QAction* action : menu_->actions()) {
        if (action->data().toInt() == command) return action;
    }
    return nullptr;
}

// A row is valid only within the list's current item count, which SearchContact sets from rows_
// and DeleteConfirmed lowers by one.
bool CContactDlg::HasRow(int row) const {
    return row >= 0 && row < list_->GetItemCount();
}

// Rows outside the list give 0, the value this page uses for no contact.
int CContactDlg::ContactIdAt(int row) const {
    return HasRow(row) ? rows_.Id(row) : 0;
}

// Ids of 0 or below get -1 without asking rows_.
int CContactDlg::RowOfContact(int contactId) const {
    return contactId > 0 ? rows_.RowOf(contactId) : -1;
}

// ----- the refill -----

void CContactDlg::SearchContact(const QString& text) {
    try {
        rows_.Clear();
        ContactStore::Match match = ContactStore::Match::Anywhere;
        // letterFlag_ is one-shot: OnIndex sets it just before calling here, and the first
        // non-empty search clears it. Clicking B therefore finds names whose spelling starts with
        // B, while typing B in the box finds B anywhere.
        if (!text.isEmpty() && letterFlag_) {
            letterFlag_ = false;
            match = ContactStore::Match::SpellPrefix;
        }
        // What a refill after a change lists again: the search the box shows.
        shownText_ = text;
        shownLetter_ = match == ContactStore::Match::SpellPrefix;
        const ContactStore::Order order =
            order_ == ListOrder::Binary ? ContactStore::Order::Binary : ContactStore::Order::Pinyin;
        // Each matching contact is appended to rows_ as the store reads it, in the chosen order;
        // the result tells whether the query ran to the end.
        const ReadResult read = ContactStore(session_.contactDb(), kModule)
                                    .Search(
                                        text.toStdString(), match,
                                        [this](const ContactListRow& contact) { rows_.Add(contact); }, order);
        // The list asks for the rows it draws; a refill costs no widget row.
        const QFont secondFont = Skin::Font(12);
        // The callback reads rows_ by index each time a row is drawn, so rows_ must stay in step
        // with the list's count; DeleteConfirmed removes a row from both together.
        list_->SetRowSource(rows_.Count(), [this, secondFont](int row, CListCtrlEx::SourceRow& out) {
            const auto text = [](std::string_view s) {
                return QString::fromUtf8(s.data(), qsizetype(s.size()));
            };
            const int id = rows_.Id(row);
            // One text per column: the name, the hidden id, and nothing under the dial picture.
            out.texts = {text(rows_.Name(row)), QString::number(id), QString()};
            out.second = CListCtrlEx::SecondRowText{row, 0, kSecondLine, secondFont, text(rows_.Phone(row))};
            // A third line with the city appears only when the contact has one.
            if (!rows_.City(row).empty())
                out.third =
                    CListCtrlEx::SecondRowText{row, 0, kSecondLine, secondFont, text(rows_.City(row))};
            // Only the customer-service contact gets its own avatar and the kServiceName colour;
            // every other row gets the contact avatar and black text.
            const bool service = id == kSeededId;
            out.icon = CListCtrlEx::IconItem{
                row, 0, service ? kAvatarService : kAvatarContact, QString(), kAvatarSize, 0};
            out.textColor = CListCtrlEx::Color{row, 0, service ? kServiceName : QColor(Qt::black)};
        });
        const int n = rows_.Count();
        // Rows read before a failing step stay listed; a query that never ran changes nothing else.
        if (read == ReadResult::Ok || n > 0) noResult_->setVisible(n == 0 && !text.trimmed().isEmpty());
    } catch (...) {
        QUELMI_LOG(kModule, "SearchContact exception");
    }
}

// ----- search box, index column, clear button -----

void CContactDlg::SetSearchText(const QString& text) {
    // While settingText_ is set, OnSearchChanged ignores editChanged, so the caller's own
    // SearchContact call is the only refill.
    settingText_ = true;
    search_->setText(text);
    settingText_ = false;
}

void CContactDlg::OnSearchChanged(const QString& text) {
    if (settingText_) return;
    // Text equal to the hint counts as empty, because ShowAll puts the hint itself into the box.
    if (!text.isEmpty() && text != search_->Hint()) {
        clear_->show();
        SearchContact(text);
    } else {
        SearchContact(QString());
        clear_->hide();
    }
}

// Shared by the clear button, the "*" and "#" index buttons and a newly added contact: lists every
// contact, with the hint back in the box.
void CContactDlg::ShowAll() {
    SetSearchText(search_->Hint());
    clear_->hide();
    SearchContact(QString());
}

void CContactDlg::OnIndex(const QString& caption) {
    // "*" and "#" are not letters to search for; both list everything.
    if (caption == QStringLiteral("*") || caption == QStringLiteral("#")) {
        ShowAll();
        return;
    }
    // Set before the search so that SearchContact uses a spelling-prefix match for this caption.
    letterFlag_ = true;
    SetSearchText(caption);
    clear_->show();
    SearchContact(caption);
}

void CContactDlg::OnClear() {
    noResult_->hide();
    ShowAll();
}

// ----- rows -----

void CContactDlg::OnRowClicked(int item) {
    // A click below the last row clears current_ and shows nothing; a click on a row opens its
    // details.
    current_ = HasRow(item) ? item : -1;
    if (current_ >= 0) OnMenuEdit();
}

void CContactDlg::OnDialClicked(int item) {
    // The item is not checked here; CallContact does nothing unless it is a listed row.
    current_ = item;
    CallContact();
}

void CContactDlg::OnRightClick(int item, const QPoint& globalPos) {
    current_ = HasRow(item) ? item : -1;
    const bool onRow = current_ >= 0;
    // Right-clicking a row also opens its details, as a left click would.
    if (onRow) OnMenuEdit();
    MenuAction(CallCommand)->setEnabled(onRow);
    MenuAction(AddCommand)->setEnabled(true);
    MenuAction(DetailsCommand)->setEnabled(onRow);
    // Only the customer-service contact is kept, wherever a search lists it.
    MenuAction(DeleteCommand)->setEnabled(onRow && ContactIdAt(current_) != kSeededId);
    // exec blocks until the menu closes; dismissing the menu returns nullptr and runs nothing.
    if (QAction* chosen = menu_->exec(globalPos)) OnMenuCommand(chosen->data().toInt());
}

void CContactDlg::OnMenuCommand(int command) {
    switch (command) {
        case CallCommand:
            CallContact();
            break;
        case AddCommand:
            emit addContactRequested();
            break;
        case DetailsCommand:
            OnMenuEdit();
            break;
        case DeleteCommand:
            OnMenuDelete();
            break;
        case ImportCommand:
            emit importContactsRequested();
            break;
        case ExportCommand:
            emit exportContactsRequested();
            break;
        default:
            break;
    }
}

void CContactDlg::OnMenuEdit() {
    try {
        if (!HasRow(current_)) return;
        const int id = ContactIdAt(current_);
        // The customer-service contact opens its own page; any other id goes to the details page.
        if (id == kSeededId) {
            emit showCustomerServiceRequested();
        } else {
            emit showContactRequested(id);
        }
    } catch (...) {
        QUELMI_LOG(kModule, "OnMenuEdit function exception");
    }
}

void CContactDlg::CallContact() {
    if (!HasRow(current_)) return;
    // The number dialled is the second line of the row's name column, the phone that SearchContact
    // put there; a row without one sends an empty number.
    const CListCtrlEx::SecondRowText* second = list_->FindSecondRowText(current_, 0);
    ContactEvents::RequestCall(second != nullptr ? second->text : QString());
}

void CContactDlg::OnMenuDelete() {
    try {
        // The customer-service contact is refused here as well, so a command that arrives without
        // going through the menu cannot delete it.
        if (!HasRow(current_) || ContactIdAt(current_) == kSeededId) return;
        DeleteConfirmed(ContactIdAt(current_), list_->GetItemText(current_, 0));
    } catch (...) {
        QUELMI_LOG(kModule, "OnMenuDelete function exception");
    }
}

void CContactDlg::DeleteContact(int contactId) {
    try {
        // Ids of 0 or below and the customer-service contact are ignored without a prompt.
        if (contactId <= 0 || contactId == kSeededId) return;
        // The row that holds this contact now becomes the current one; a contact
        // the list does not show (a search left it out) is still the one deleted.
        const int row = RowOfContact(contactId);
        QString name;
        if (row >= 0) {
            current_ = row;
            name = list_->GetItemText(row, 0);
        } else {
            // For a contact the search left out, the name comes from the database; an id that is
            // no longer stored ends here without a prompt.
            const std::optional<ContactRecord> record = ContactStore(session_.contactDb()).Load(contactId);
            if (!record) return;
            name = QString::fromStdString(record->name);
        }
        DeleteConfirmed(contactId, name);
    } catch (...) {
        QUELMI_LOG(kModule, "OnMenuDelete function exception");
    }
}

void CContactDlg::DeleteConfirmed(int contactId, const QString& name) {
    CDlgMessage box(this);
    box.SetMessage(QStringLiteral("删除联系人"),
                   QStringLiteral("确定删除联系人'") + name + QStringLiteral("'吗？"), false,
                   QStringLiteral("删除"), QStringLiteral("取消"));
    // Cancelling the question leaves the database, the list and current_ untouched.
    if (box.exec() != CDlgMessage::Ok) return;

    if (!ContactStore(session_.contactDb()).Delete(contactId)) {
        // Nothing was deleted: the row stays listed and shown.
        CDlgMessage failed(this);
        failed.SetMessage(QStringLiteral("提示"), QStringLiteral("删除失败，请稍后再试"), true);
        failed.exec();
        return;
    }
    // rows_ and the list lose the same row together, so row indices keep matching the row source.
    const int row = RowOfContact(contactId);
    if (row >= 0) {
        rows_.Erase(row);
        list_->DeleteItem(row);
    }
    ContactEvents::HistoryChanged();

    // current_ now names the row that moved up into the deleted slot. Deleting row 3 of 10 shows
    // the contact that was row 4. Deleting the last row leaves current_ past the end, so
    // ContactIdAt gives 0 and the details page empties.
    emit showContactRequested(ContactIdAt(current_));
    list_->SetSelectedItem(current_);
}

void CContactDlg::SelectContact(int contactId) {
    const int row = RowOfContact(contactId);
    // A contact the current search does not list only selects the first row; current_ and the
    // details page stay as they were.
    if (row < 0) {
        list_->SetSelectedItem(0);
        return;
    }
    current_ = row;
    list_->SetSelectedItem(row);
    list_->EnsureVisible(row);
    OnMenuEdit();
}

// ----- what the contact dialogs report -----

void CContactDlg::OnContactAdded() {
    try {
        // The new contact shows: the search box empties with the list.
        ShowAll();
    } catch (...) {
        QUELMI_LOG(kModule, "_WM_ADDCONTACT exception");
    }
}

void CContactDlg::OnContactChanged(int contactId) {
    try {
        // The list keeps the search the box shows.
        letterFlag_ = shownLetter_;
        // Restoring letterFlag_ from shownLetter_ repeats an index-letter search as a prefix
        // search rather than an anywhere search.
        SearchContact(shownText_);
        // A renamed contact may have moved: the current row follows it, so that
        // the row the page acts on is the contact the details page shows (none
        // when the search no longer lists it).
        if (contactId != 0) current_ = RowOfContact(contactId);
        // With contactId 0, current_ keeps its old index; this check drops it if the refill left
        // fewer rows, and SetSelectedItem then gets -1.
        if (!HasRow(current_)) current_ = -1;
        list_->SetSelectedItem(current_);
        if (contactId != 0) emit showContactRequested(contactId);
    } catch (...) {
        QUELMI_LOG(kModule, "_WM_CONTACTCHANGE exception");
    }
}

// ----- look -----

void CContactDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Accepted so these keys stop here instead of going on to the parent widget.
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void CContactDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The index column is shaded and the rest painted white; then a frame is drawn just outside
    // the search box.
    p.fillRect(QRect(0, 0, kIndexWidth, height()), kIndexBackground);
    p.fillRect(QRect(kIndexWidth, 0, width() - kIndexWidth, height()), Qt::white);
    p.setPen(kFrame);
    p.drawRect(search_->geometry().adjusted(-1, -1, 0, 0));
}

void CContactDlg::resizeEvent(QResizeEvent* event) {
    // Layout runs after every resize, and every child position comes from the current width and
    // height.
    QWidget::resizeEvent(event);
    Layout();
}

void CContactDlg::Layout() {
    const int w = width();
    const int h = height();
    // At the initial 434 px width the box is 274 px wide; it never gets narrower than 40 px.
    search_->setGeometry(28, 15, qMax(40, w - 160), 25);
    noResult_->setGeometry(w - 132, 18, 40, 20);
    clear_->setGeometry(w - 90, 13, 28, 28);
    add_->setGeometry(w - 57, 8, 55, 40);
    // 22 px apart as designed, closer when the page is too short for all 28.
    const int step = qMax(kIndexHeight, qMin(22, (h - 20 - kIndexHeight) / (kIndexCount - 1)));
    // For example, at 610 px high, (610 − 20 − 16) / 27 = 21, so the buttons sit 21 px apart and
    // the last one ends at y 603. At 400 px the step would be 13, which is raised to 16, so the
    // buttons may run past the bottom.
    for (int i = 0; i < kIndexCount; ++i)
        index_[size_t(i)]->setGeometry(0, 20 + i * step, kIndexWidth, kIndexHeight);
    // The list fills everything to the right of the index column and below the search row, with
    // its height clamped at 0.
    list_->setGeometry(kIndexWidth, kListTop, w - kIndexWidth, qMax(0, h - kListTop));
}
