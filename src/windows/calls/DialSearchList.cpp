/*
 * Shows the dial pad's suggestions as a painted list. SetQuery tags each new text with a ticket
 * and hands it to a DialSearchWorker, whose callback is queued back to this object's thread.
 * OnResults then keeps only the latest ticket's rows, cut to maxVisible_. The index is built on
 * the parent's first Show or on the first query, and built again on contact or history events.
 * selected_ (keys) and hot_ (pointer) are row indices reset to -1 whenever the rows change.
 */
#include "calls/DialSearchList.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/AccountSession.h"
#include "controls/Skin.h"
#include "search/DialSearchWorker.h"
#include "shared/ContactEvents.h"

namespace {
// A row that is both selected and hot gets kSelected, because paintEvent tests selected_ first.
const QColor kBorder(214, 214, 214);
const QColor kSelected(243, 232, 244);
const QColor kHot(248, 243, 248);
const QColor kName(51, 51, 51);
const QColor kNumber(128, 128, 128);
}  // namespace

CDialSearchList::CDialSearchList(AccountSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    // Without focus the keys stay in the number entry, and mouse tracking lets moves without a
    // pressed button update the hot row.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    // The worker keeps at most kMaxRows results and may call back on its own thread, hence the
    // queued OnResults.
    worker_ = std::make_unique<DialSearchWorker>(
        [this](uint64_t ticket, std::vector<DialSearch::Result> results) {
            // The worker stops before this object goes, and a queued call to a deleted
            // context is dropped.
            QMetaObject::invokeMethod(
                this,
                [this, ticket, results = std::move(results)]() mutable {
                    OnResults(ticket, std::move(results));
                },
                Qt::QueuedConnection);
        },
        nullptr, kMaxRows);
    // Refresh ignores these signals until a first build was asked for.
    ContactEvents* events = ContactEvents::Instance();
    connect(events, &ContactEvents::contactAdded, this, &CDialSearchList::Refresh);
    connect(events, &ContactEvents::contactChanged, this, &CDialSearchList::Refresh);
    connect(events, &ContactEvents::historyChanged, this, &CDialSearchList::Refresh);
    connect(events, &ContactEvents::historyRemoved, this, &CDialSearchList::Refresh);
    if (parent != nullptr) parent->installEventFilter(this);
}

CDialSearchList::~CDialSearchList() {
    // Reset in the body so the worker stops while the members declared after worker_ still exist;
    // member destruction alone would destroy it after them.
    worker_.reset();  // no callback after this
}

void CDialSearchList::Refresh() {
    if (!built_) return;
    const std::string path = session_.contactDb().GetPath();
    // The path is copied into the job so the worker thread never touches session_; an empty path
    // skips Load and the job returns false.
    worker_->Rebuild(
        [path](DialSearchRows& rows) { return !path.empty() && DialSearchSource::Load(path, rows); });
}

void CDialSearchList::Prepare() {
    if (built_) return;
    // Set before Refresh, which returns at once while built_ is false.
    built_ = true;
    Refresh();
}

bool CDialSearchList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Show) Prepare();
    return QWidget::eventFilter(watched, event);
}

void CDialSearchList::SetQuery(const QString& digits) {
    // The same text is searched again when the list is hidden, so retyping it after Dismiss brings
    // the rows back.
    if (digits == query_ && isVisible()) return;
    query_ = digits;
    // The new ticket makes results still queued for an older text fail the check in OnResults.
    ++ticket_;
    if (digits.isEmpty()) {
        worker_->Forget();
        Dismiss();
        return;
    }
    Prepare();
    worker_->Search(ticket_, digits.toStdString());
}

void CDialSearchList::Dismiss() {
    ++ticket_;  // results still on the way are not shown
    rows_.clear();
    selected_ = hot_ = -1;
    hide();
}

void CDialSearchList::SetMaxVisibleRows(int rows) {
    // A smaller limit cuts the shown rows, keeping the best first; a larger one restores none
    // until the next results arrive.
    maxVisible_ = qBound(0, rows, int(kMaxRows));
    if (RowCount() <= maxVisible_) return;
    rows_.resize(size_t(maxVisible_));  // the best rows stay
    selected_ = hot_ = -1;
    if (rows_.empty()) {
        hide();
    } else {
        // Two extra pixels hold the border above and below, so 3 rows give 3*34+2 = 104.
        resize(width(), RowCount() * kRowHeight + 2);
        update();
    }
}

void CDialSearchList::OnResults(uint64_t ticket, std::vector<DialSearch::Result> results) {
    if (ticket != ticket_) return;
    rows_ = std::move(results);
    if (RowCount() > maxVisible_) rows_.resize(size_t(maxVisible_));  // the best first
    selected_ = hot_ = -1;
    if (rows_.empty()) {
        hide();
    } else {
        resize(width(), RowCount() * kRowHeight + 2);
        raise();
        show();
        update();
    }
    emit resultsShown();
}

bool CDialSearchList::MoveSelection(int delta) {
    if (!isVisible() || rows_.empty()) return false;
    const int count = RowCount();
    // With no selection, Down picks the first row and Up the last; otherwise the index wraps, so 3
    // rows with selected 2 and delta +1 give (2+1+3)%3 = 0. Adding count keeps the sum
    // non-negative for any delta down to -count.
    selected_ = selected_ < 0 ? (delta > 0 ? 0 : count - 1) : (selected_ + delta + count) % count;
    update();
    return true;
}

QString CDialSearchList::SelectedNumber() const {
    if (!isVisible() || selected_ < 0 || selected_ >= RowCount()) return QString();
    return RowNumber(selected_);
}

QString CDialSearchList::RowName(int row) const {
    return row >= 0 && row < RowCount() ? QString::fromStdString(rows_[row].name) : QString();
}

QString CDialSearchList::RowNumber(int row) const {
    return row >= 0 && row < RowCount() ? QString::fromStdString(rows_[row].number) : QString();
}

QRect CDialSearchList::RowRect(int row) const {
    return QRect(1, 1 + row * kRowHeight, width() - 2, kRowHeight);
}

int CDialSearchList::RowAt(const QPoint& pos) const {
    // Returns -1 when the point is on the border or below the last row.
    for (int row = 0; row < RowCount(); ++row) {
        if (RowRect(row).contains(pos)) return row;
    }
    return -1;
}

void CDialSearchList::mouseMoveEvent(QMouseEvent* event) {
    const int row = RowAt(event->position().toPoint());
    if (row != hot_) {
        hot_ = row;
        update();
    }
}

void CDialSearchList::leaveEvent(QEvent*) {
    if (hot_ < 0) return;
    hot_ = -1;
    update();
}

void CDialSearchList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int row = RowAt(event->position().toPoint());
    // Only the release is checked, so a press on another row still reports the row released over.
    if (row >= 0) emit numberChosen(RowNumber(row));
}

void CDialSearchList::DrawNumber(QPainter& painter, const QRect& row, int x, const QString& number,
                                 const QColor& color, bool mark) const {
    const QFontMetrics metrics(painter.font());
    // Only the first occurrence is marked, and only for rows flagged byNumber: number 13812345678
    // with query 123 gives at = 3 and the parts 138, 123 and 45678, with the middle one drawn
    // purple.
    const int at = mark && !query_.isEmpty() ? int(number.indexOf(query_)) : -1;
    const QString parts[3] = {at < 0 ? number : number.left(at),
                              at < 0 ? QString() : number.mid(at, query_.size()),
                              at < 0 ? QString() : number.mid(at + query_.size())};
    for (int p = 0; p < 3; ++p) {
        if (parts[p].isEmpty()) continue;
        painter.setPen(p == 1 ? Skin::Purple() : color);
        const int w = metrics.horizontalAdvance(parts[p]);
        painter.drawText(QRect(x, row.top(), w, row.height()), Qt::AlignLeft | Qt::AlignVCenter, parts[p]);
        x += w;
    }
}

void CDialSearchList::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(kBorder);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFont nameFont = Skin::Font(15);
    const QFont numberFont = Skin::Font(14);
    for (int row = 0; row < RowCount(); ++row) {
        const QRect r = RowRect(row);
        if (row == selected_)
            painter.fillRect(r, kSelected);
        else if (row == hot_)
            painter.fillRect(r, kHot);
        // Separators are inset 10 pixels on each side and skip the first row.
        if (row > 0)
            painter.fillRect(QRect(r.left() + 10, r.top(), r.width() - 20, 1), QColor(236, 236, 236));
        const QRect text = r.adjusted(14, 0, -14, 0);
        const QString number = RowNumber(row);
        const bool mark = rows_[row].byNumber;
        const QString name = RowName(row);
        if (name.isEmpty()) {  // a recent number without a name: the number alone
            painter.setFont(nameFont);
            DrawNumber(painter, text, text.left(), number, kName, mark);
            continue;
        }
        // The number at the right, the name in the room left of it.
        painter.setFont(numberFont);
        const int numberWidth = QFontMetrics(numberFont).horizontalAdvance(number);
        // Starting numberWidth left of the right edge right-aligns the number in the smaller font.
        DrawNumber(painter, text, text.right() - numberWidth, number, kNumber, mark);
        painter.setFont(nameFont);
        painter.setPen(kName);
        // The name keeps the width left of the number, less a 12-pixel gap, and is elided on the
        // right.
        const QRect nameRect(text.left(), text.top(), text.width() - numberWidth - 12, text.height());
        painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, nameRect.width()));
    }
}
