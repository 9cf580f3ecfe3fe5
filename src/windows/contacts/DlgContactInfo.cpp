/*
 * Hosts three stacked pages below a 115 px header band and switches between them. Each Show/Edit
 * method hides the other two pages before showing and loading its own. The details page's
 * editRequested leads to EditContact, and the edit page's detailsRequested leads to ShowContact,
 * so the user moves between viewing and editing without help from the caller.
 */
#include "contacts/DlgContactInfo.h"

#include <QKeyEvent>
#include <QPainter>

#include "contacts/CustomerInfoDlg.h"
#include "contacts/DlgEditContact.h"
#include "contacts/DlgShowContactInfo.h"
#include "controls/Skin.h"

namespace {
constexpr int kBand = 115;
constexpr int kHeaderImage = 203;
}  // namespace

CDlgContactInfo::CDlgContactInfo(AccountSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      customer_(new CCustomerInfoDlg(this)),
      details_(new CDlgShowContactInfo(session_, this)),
      edit_(new CDlgEditContact(session_, this)) {
    connect(details_, &CDlgShowContactInfo::editRequested, this, &CDlgContactInfo::EditContact);
    connect(edit_, &CDlgEditContact::detailsRequested, this, &CDlgContactInfo::ShowContact);
    resize(434, 570);
    ShowCustomerService();
}

void CDlgContactInfo::ShowCustomerService() {
    details_->hide();
    edit_->hide();
    customer_->show();
    update();
}

void CDlgContactInfo::ShowContact(int contactId) {
    customer_->hide();
    edit_->hide();
    details_->show();
    details_->ShowContactInfo(contactId);
    update();
}

void CDlgContactInfo::EditContact(int contactId) {
    customer_->hide();
    details_->hide();
    edit_->show();
    edit_->EditContactInfo(contactId);
    update();
}

void CDlgContactInfo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QImage header = Skin::Picture(kHeaderImage);
    // With no header picture in the skin, the band stays white.
    if (!header.isNull()) p.drawImage(QRect(0, 0, width(), kBand), header);
}

void CDlgContactInfo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every page gets the same rectangle, hidden or not, so switching pages needs no relayout.
    // qMax keeps the height from going negative when the widget is shorter than the band.
    const QRect area(0, kBand, width(), qMax(0, height() - kBand));
    for (QWidget* page :
         {static_cast<QWidget*>(customer_), static_cast<QWidget*>(details_), static_cast<QWidget*>(edit_)}) {
        page->setGeometry(area);
    }
}

void CDlgContactInfo::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Return, Enter and Escape are consumed here and never passed on to the parent widget.
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}
