/*
 * Shows one contact from the contact store: its name and, for each of five number slots, a number
 * label, a location label and a call button. ShowContactInfo hides slots 1 to 4, loads the record,
 * fills every slot's texts and shows each later slot only when it holds a number. It counts the
 * shown rows in shownNumbers_, which paintEvent turns into separator lines through SeparatorCount.
 * Layout gives every slot a fixed place whether it is shown or not, so a hidden slot leaves its
 * space empty rather than moving later rows up.
 */
#include "contacts/DlgShowContactInfo.h"

#include <QPainter>
#include <optional>

#include "app/AccountSession.h"
#include "app/ErrorLog.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/StaticEx.h"
#include "shared/AccountForm.h"
#include "shared/ContactEvents.h"
#include "stores/ContactStore.h"

namespace {

const char kModule[] = "DlgShowContactInfo";
constexpr int kCallImage = 230;
// Slot n's row starts at kRowTop + n * kRowPitch, so slot 2 starts at 180. The separator lines use
// the same grid.
constexpr int kRowTop = 60;
constexpr int kRowPitch = 60;
const QColor kSeparator(0xDD, 0xE0, 0xE2);

}  // namespace

CDlgShowContactInfo::CDlgShowContactInfo(AccountSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    name_ = new CStaticEx(QString(), this);
    name_->SetTextFont(20);
    name_->SetTextColor(Qt::black);
    name_->setWordWrap(false);
    name_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int slot = 0; slot < 5; ++slot) {
        numbers_[slot] = new CStaticEx(QString(), this);
        numbers_[slot]->SetTextFont(16);
        numbers_[slot]->SetTextColor(Qt::black);
        numbers_[slot]->setWordWrap(false);
        cities_[slot] = new CStaticEx(QString(), this);
        cities_[slot]->SetTextFont(16);
        cities_[slot]->SetTextColor(QColor(0x5C, 0x5C, 0x5C));
        cities_[slot]->setWordWrap(false);
        calls_[slot] = new CGdipButton(this);
        calls_[slot]->SetImage(kCallImage);
        calls_[slot]->SetToolTipText(QStringLiteral("呼叫"));
        // The slot is captured by value and the label is read at click time, so the button always
        // passes on the number of the contact loaded last; an empty label is passed on as it is.
        connect(calls_[slot], &QAbstractButton::clicked, this,
                [this, slot] { ContactEvents::RequestCall(numbers_[slot]->text()); });
    }
    edit_ = AccountForm::MakeWhiteButton(this, QStringLiteral("编辑联系人"), 16);
    connect(edit_, &QAbstractButton::clicked, this, [this] {
        // contactId_ is 0 whenever no record is loaded, and the button is hidden then as well.
        if (contactId_ > 0) emit editRequested(contactId_);
    });

    resize(434, 455);
    // Only slot 0 starts visible; the later slots appear when ShowContactInfo finds numbers for
    // them.
    for (int slot = 1; slot < 5; ++slot) ShowRow(slot, false);
}

void CDlgShowContactInfo::ShowRow(int slot, bool shown) {
    numbers_[slot]->setVisible(shown);
    cities_[slot]->setVisible(shown);
    calls_[slot]->setVisible(shown);
}

void CDlgShowContactInfo::ShowContactInfo(int contactId) {
    try {
        // Hiding slots 1 to 4 first keeps the extra rows of a previous contact from staying on the
        // page when this contact has fewer numbers.
        for (int slot = 1; slot < 5; ++slot) ShowRow(slot, false);
        const std::optional<ContactRecord> loaded =
            contactId > 0 ? ContactStore(session_.contactDb()).Load(contactId) : std::nullopt;
        // No contact (none selected, or gone): nothing to edit.
        contactId_ = loaded ? contactId : 0;
        edit_->setVisible(loaded.has_value());
        // When nothing was loaded, the empty record clears every label to an empty text.
        const ContactRecord record = loaded.value_or(ContactRecord{});
        name_->setText(QString::fromStdString(record.name));
        // The count starts at 1 for slot 0, which is always shown. With numbers in slots 0, 1 and
        // 3 it ends at 3, so four separator lines are drawn at y 60, 120, 180 and 240.
        shownNumbers_ = 1;
        for (int slot = 0; slot < 5; ++slot) {
            const QString number = QString::fromStdString(record.numbers.phones[size_t(slot)]);
            const QString city = QString::fromStdString(record.numbers.cities[size_t(slot)]);
            numbers_[slot]->setText(number);
            cities_[slot]->setText(city);
            if (slot > 0 && !number.isEmpty()) {
                ShowRow(slot, true);
                ++shownNumbers_;
            }
        }
        // Slot 0 is shown whether or not it holds a number.
        ShowRow(0, true);
        update();
    } catch (...) {
        QUELMI_LOG(kModule, "ShowContactInfo function exception");
    }
}

void CDlgShowContactInfo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(kSeparator);
    for (int line = 0; line < SeparatorCount(); ++line) {
        const int y = kRowTop + line * kRowPitch;
        // Each line is inset 10 px from the left and right edges.
        p.drawLine(10, y, width() - 11, y);
    }
}

void CDlgShowContactInfo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CDlgShowContactInfo::Layout() {
    const int w = width();
    name_->setGeometry(25, 15, w - 50, 32);
    for (int slot = 0; slot < 5; ++slot) {
        const int top = kRowTop + slot * kRowPitch;
        numbers_[slot]->setGeometry(25, top + 8, w - 110, 24);
        cities_[slot]->setGeometry(25, top + 32, w - 110, 22);
        calls_[slot]->setGeometry(w - 65, top + 14, 32, 32);
    }
    // The edit button stays anchored 55 px above the bottom edge whatever the height.
    edit_->setGeometry(25, height() - 55, w - 50, 38);
}
