/*
 * Builds the accessibility tree of CListCtrlEx: a factory gives each list a ListAccessible, which
 * makes one ListRowAccessible per row the first time that row is asked for and keeps it registered
 * under the row index. Each row interface reads its text, position and state from the list when
 * asked, through a QPointer, so a destroyed list makes the row invalid.
 */
#include "controls/ListAccessible.h"

#include <QStringList>
#include <QWindow>

#include "controls/ListCtrlEx.h"

namespace {

// Returns null for any other object, so Qt falls back to its own interfaces.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("CListCtrlEx") && object != nullptr && object->isWidgetType())
        return new ListAccessible(static_cast<CListCtrlEx*>(object));
    return nullptr;
}

}  // namespace

ListAccessible::ListAccessible(CListCtrlEx* list) : QAccessibleWidget(list, QAccessible::List) {}

// The row interfaces were registered by child(), so this interface deletes them.
ListAccessible::~ListAccessible() {
    for (const auto& entry : rows_) QAccessible::deleteAccessibleInterface(entry.second);
}

void ListAccessible::Install() {
    // A static initialiser runs the installation once, however many lists are created.
    static const bool installed = (QAccessible::installFactory(&Factory), true);
    (void)installed;
}

CListCtrlEx* ListAccessible::List() const {
    return static_cast<CListCtrlEx*>(widget());
}

int ListAccessible::childCount() const {
    return List()->GetItemCount();
}

QAccessibleInterface* ListAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    // Row interfaces are cached by index, so a row asked for again gets the same registered
    // interface.
    auto found = rows_.find(index);
    if (found == rows_.end())
        found = rows_
                    .emplace(index,
                             QAccessible::registerAccessibleInterface(new ListRowAccessible(List(), index)))
                    .first;
    return QAccessible::accessibleInterface(found->second);
}

int ListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Only rows of this list count; a row beyond the current count, as after deletes, gives -1.
    if (child == nullptr || child->role() != QAccessible::ListItem || child->parent() != this) return -1;
    const int row = static_cast<const ListRowAccessible*>(child)->Row();
    return row < childCount() ? row : -1;
}

QAccessibleInterface* ListAccessible::childAt(int x, int y) const {
    // Qt passes screen coordinates; ItemAt works in viewport coordinates, and its -1 makes child()
    // return null.
    const QPoint pos = List()->viewport()->mapFromGlobal(QPoint(x, y));
    return child(List()->ItemAt(pos));
}

bool ListRowAccessible::isValid() const {
    return list_ != nullptr && row_ >= 0 && row_ < list_->GetItemCount();
}

QWindow* ListRowAccessible::window() const {
    return list_ != nullptr ? list_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ListRowAccessible::parent() const {
    return list_ != nullptr ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
}

QString ListRowAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid()) return QString();
    // The name is every non-empty trimmed text of the row, column by column, each followed by that
    // cell's second line and third text; e.g. a title and a second line of 3:20 give "Title 3:20".
    QStringList parts;
    for (int column = 0; column < list_->GetColumnCount(); ++column) {
        const QString text = list_->GetItemText(row_, column).trimmed();
        if (!text.isEmpty()) parts << text;
        for (const CListCtrlEx::SecondRowText* extra :
             {list_->FindSecondRowText(row_, column), list_->FindThirdText(row_, column)}) {
            if (extra != nullptr && !extra->text.trimmed().isEmpty()) parts << extra->text.trimmed();
        }
    }
    return parts.join(QLatin1Char(' '));
}

QRect ListRowAccessible::rect() const {
    if (!isValid() || list_->GetColumnCount() == 0) return QRect();
    // Spans from the first cell to the last, the last stretched to the viewport edge, mapped to
    // screen coordinates.
    const QRect row = list_->CellRect(row_, 0).united(list_->CellRect(row_, list_->GetColumnCount() - 1));
    return QRect(list_->viewport()->mapToGlobal(row.topLeft()), row.size());
}

QAccessible::State ListRowAccessible::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.selectable = true;
    s.selected = list_->GetSelectedItem() == row_;
    const QRect cell = list_->CellRect(row_, 0);
    // A row is invisible while the list is hidden or while its first cell is scrolled out of the
    // viewport.
    s.invisible = !list_->isVisible() || !list_->viewport()->rect().intersects(cell);
    s.offscreen = s.invisible;
    return s;
}
