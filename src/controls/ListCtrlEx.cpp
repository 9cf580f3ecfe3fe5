/*
 * Implements a scrolling list of rows and columns whose cells can show an icon, a centred column
 * picture, a second text line with a third text, or a hover picture under the text. Rows are
 * either stored in rows_ or, after SetRowSource, read on demand through a callback into a cache of
 * up to 256 rows. Per-cell looks live in small tables searched in order by FindCell, where an item
 * or column of -1 stands for a whole column or row; the second-line and third-text tables also
 * keep their highest row number so inserts and deletes can renumber them. Mouse moves set the hot
 * row, hot column and picture states that DrawRow turns into strip frames, and releases emit the
 * click signals.
 */
#include "controls/ListCtrlEx.h"

#include "controls/ListAccessible.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "controls/Skin.h"

namespace {

// The cell rule: the first entry that applies to (item, column), or null.
template <typename T>
const T* FindCell(const std::vector<T>& table, int item, int column) {
    // Matches an exact cell, a column-wide entry (item -1) or a row-wide entry (column -1), and
    // table order decides between them: with (-1, 2) stored before (5, 2), cell (5, 2) gets the
    // column-wide entry.
    for (const T& e : table) {
        if ((e.column == column && (e.item == item || e.item == -1)) || (e.item == item && e.column == -1)) {
            return &e;
        }
    }
    return nullptr;
}

// The entry for exactly (item, column), appended when there is none.
template <typename T>
T& EntryFor(std::vector<T>& table, int item, int column) {
    // Only an exact (item, column) pair matches, so a column-wide entry is set with item -1. The
    // returned reference lasts until the table next grows.
    for (T& e : table) {
        if (e.item == item && e.column == column) return e;
    }
    T entry{};
    entry.item = item;
    entry.column = column;
    table.push_back(entry);
    return table.back();
}

template <typename T>
T* ByColumn(std::vector<T>& table, int column) {
    // The first entry for the column, whatever its item.
    for (T& e : table) {
        if (e.column == column) return &e;
    }
    return nullptr;
}

template <typename T>
const T* ByColumn(const std::vector<T>& table, int column) {
    for (const T& e : table) {
        if (e.column == column) return &e;
    }
    return nullptr;
}

}  // namespace

CListCtrlEx::CListCtrlEx(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tracking gives the viewport moves with no button held, which hot tracking needs.
    viewport()->setMouseTracking(true);
    // paintEvent covers every pixel of the viewport itself.
    viewport()->setAutoFillBackground(false);
    setFont(Skin::Font(12));
    ListAccessible::Install();  // screen readers see the rows
}

// ----- columns and rows -----

int CListCtrlEx::InsertColumn(int column, const QString& heading, Qt::Alignment format, int width) {
    // Out-of-range positions are clamped, so the returned number is where the column went.
    column = std::clamp(column, 0, GetColumnCount());
    columns_.insert(columns_.begin() + column, Column{heading, std::max(0, width)});
    // Every stored row gets an empty cell, so cell texts stay under their columns.
    for (QStringList& row : rows_) row.insert(column, QString());
    // Alignments are keyed by column number: an entry already at this number is overwritten, not
    // shifted.
    if (AlignType* a = ByColumn(alignments_, column)) {
        a->format = format;
    } else {
        alignments_.push_back(AlignType{column, format});
    }
    // -1 marks the column as not a hover-picture column for IsHoverImageColumn.
    hoverColumns_[column] = -1;
    viewport()->update();
    return column;
}

int CListCtrlEx::GetColumnWidth(int column) const {
    return column >= 0 && column < GetColumnCount() ? columns_[column].width : 0;
}

void CListCtrlEx::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount()) return;
    columns_[column].width = std::max(0, width);
    viewport()->update();
}

int CListCtrlEx::InsertItem(int item, const QString& text) {
    // A sourced list does not take single rows.
    if (source_) return -1;
    item = std::clamp(item, 0, GetItemCount());
    QStringList row;
    // At least one cell, so the text has a place even with no columns.
    for (int i = 0; i < std::max(1, GetColumnCount()); ++i) row.append(QString());
    row[0] = text;
    rows_.insert(rows_.begin() + item, row);
    // Second lines and third texts at or after the new row move down with their rows.
    Renumber(secondRows_, secondMaxItem_, item, true);
    Renumber(thirdTexts_, thirdMaxItem_, item, true);
    // The selected and hot rows follow their rows; -1 stays -1 because item is never negative
    // after the clamp.
    if (selected_ >= item) ++selected_;
    if (hotItem_ >= item) ++hotItem_;
    UpdateScrollBar();
    viewport()->update();
    // The row under the pointer has changed, so hot state is worked out again.
    RetrackPointer();
    return item;
}

bool CListCtrlEx::DeleteItem(int item) {
    if (item < 0 || item >= GetItemCount()) return false;
    // With a source only the count drops and the cache is emptied; the source decides what the
    // remaining rows show.
    if (source_) {
        --sourceCount_;
        sourced_.clear();
    } else {
        rows_.erase(rows_.begin() + item);
    }
    Renumber(secondRows_, secondMaxItem_, item, false);
    Renumber(thirdTexts_, thirdMaxItem_, item, false);
    // The deleted row's selection is dropped and a later selection moves up one, e.g. selected 7
    // becomes 6 after deleting row 3.
    if (selected_ == item) {
        selected_ = -1;
    } else if (selected_ > item) {
        --selected_;
    }
    // Losing the hot row also forgets the picture rectangles that belonged to it.
    if (hotItem_ == item) {
        hotItem_ = -1;
        columnImageRect_ = hoverImageRect_ = QRect();
    } else if (hotItem_ > item) {
        --hotItem_;
    }
    UpdateScrollBar();
    viewport()->update();
    RetrackPointer();
    return true;
}

// The same as deleting the rows one by one from the last, in one pass: the
// entries of the rows go, entries beyond the rows move up by their number.
void CListCtrlEx::DeleteAllItems() {
    const int count = GetItemCount();
    // Returns early only with no rows and no source; a source of zero rows is still dropped.
    if (count == 0 && !source_) return;
    DropRows(count);
    source_ = nullptr;
    sourceCount_ = 0;
    sourced_.clear();
    UpdateScrollBar();
    viewport()->update();
    RetrackPointer();
}

// Every row goes, as if deleted one by one from the last: the entries of the
// rows go, entries beyond the rows move up by their number.
void CListCtrlEx::DropRows(int count) {
    rows_.clear();
    // Entries for rows 0 to count - 1 go and later ones move up by count, e.g. with count 5 an
    // entry for row 7 becomes row 2; column-wide entries (item -1) stay. The highest row number is
    // found again.
    for (auto [table, maxItem] :
         {std::pair{&secondRows_, &secondMaxItem_}, std::pair{&thirdTexts_, &thirdMaxItem_}}) {
        table->erase(
            std::remove_if(table->begin(), table->end(),
                           [count](const SecondRowText& e) { return e.item >= 0 && e.item < count; }),
            table->end());
        *maxItem = -1;
        for (SecondRowText& e : *table) {
            if (e.item >= count) e.item -= count;
            *maxItem = std::max(*maxItem, e.item);
        }
    }
    // The same shift for the selected and hot rows: a row past count moves up, a row among the
    // dropped ones becomes -1.
    if (selected_ >= count) {
        selected_ -= count;
    } else if (selected_ >= 0) {
        selected_ = -1;
    }
    if (hotItem_ >= count) {
        hotItem_ -= count;
    } else if (hotItem_ >= 0) {
        hotItem_ = -1;
        columnImageRect_ = hoverImageRect_ = QRect();
    }
}

void CListCtrlEx::SetRowSource(int count, RowSource source) {
    // Stored rows and their entries go before the source takes over.
    DropRows(GetItemCount());
    source_ = std::move(source);
    // A null source means an empty list; a negative count is taken as zero.
    sourceCount_ = source_ ? std::max(0, count) : 0;
    sourced_.clear();
    UpdateScrollBar();
    viewport()->update();
    RetrackPointer();
}

void CListCtrlEx::RowsChanged() {
    // Cached rows are read again from the source at the next paint.
    sourced_.clear();
    viewport()->update();
}

const CListCtrlEx::SourceRow* CListCtrlEx::Sourced(int item) const {
    if (!source_ || item < 0 || item >= sourceCount_) return nullptr;
    auto it = sourced_.find(item);
    if (it != sourced_.end()) return &it->second;
    // The cache holds at most 256 rows and is emptied whole when full, so a returned pointer lasts
    // only until the cache is next emptied: by reading a new row into a full cache, by
    // RowsChanged, DeleteItem or a new source.
    if (sourced_.size() >= 256) sourced_.clear();
    SourceRow& row = sourced_[item];
    // The source fills a default-constructed row.
    source_(item, row);
    return &row;
}

// maxItem is the highest row named in the table, or -1, so an insert past it leaves the table
// untouched; column-wide entries (item -1) never move.
void CListCtrlEx::Renumber(std::vector<SecondRowText>& table, int& maxItem, int item, bool inserted) {
    if (inserted) {
        if (maxItem < item) return;  // no entry at or after the new row
        for (SecondRowText& e : table) {
            if (e.item >= item) ++e.item;
        }
        ++maxItem;
        return;
    }
    // Deleting drops the row's own entries, moves later ones up one and finds the new highest row.
    table.erase(
        std::remove_if(table.begin(), table.end(), [item](const SecondRowText& e) { return e.item == item; }),
        table.end());
    maxItem = -1;
    for (SecondRowText& e : table) {
        if (e.item > item) --e.item;
        maxItem = std::max(maxItem, e.item);
    }
}

// The entry for exactly (item, column), appended when there is none; a row
// beyond every named row cannot have one yet.
CListCtrlEx::SecondRowText& CListCtrlEx::TextEntry(std::vector<SecondRowText>& table, int& maxItem, int item,
                                                   int column) {
    // A row past maxItem cannot have an entry yet, so the search is skipped and appending it
    // raises maxItem.
    if (item <= maxItem) return EntryFor(table, item, column);
    maxItem = item;
    SecondRowText entry{};
    entry.item = item;
    entry.column = column;
    table.push_back(entry);
    return table.back();
}

void CListCtrlEx::SetRedraw(bool on) {
    // While off, UpdateScrollBar and RetrackPointer do nothing and repaints are held back;
    // switching on catches up with all three.
    redraw_ = on;
    setUpdatesEnabled(on);
    if (on) {
        UpdateScrollBar();
        viewport()->update();
        RetrackPointer();
    }
}

bool CListCtrlEx::SetItemText(int item, int column, const QString& text) {
    if (source_) return false;
    // Only existing cells of stored rows can be set; a sourced list refuses.
    if (item < 0 || item >= GetItemCount() || column < 0 || column >= rows_[item].size()) return false;
    rows_[item][column] = text;
    viewport()->update();
    return true;
}

QString CListCtrlEx::GetItemText(int item, int column) const {
    if (source_) {
        const SourceRow* row = Sourced(item);
        // value() gives an empty string for a column the source did not fill.
        return row != nullptr ? row->texts.value(column) : QString();
    }
    if (item < 0 || item >= GetItemCount() || column < 0 || column >= rows_[item].size()) return QString();
    return rows_[item][column];
}

void CListCtrlEx::SetSelectedItem(int item) {
    // An out-of-range item clears the selection; the list does not scroll to the row.
    selected_ = item >= 0 && item < GetItemCount() ? item : -1;
    viewport()->update();
}

void CListCtrlEx::EnsureVisible(int item) {
    if (item < 0 || item >= GetItemCount()) return;
    // Scrolls as little as needed: with 40 px rows item 10 has top 400; in a 300 px viewport at
    // scroll 0 its bottom 440 is below 300, so the value becomes 140.
    const int top = item * rowHeight_;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + rowHeight_ > bar->value() + viewport()->height()) {
        bar->setValue(top + rowHeight_ - viewport()->height());
    }
}

// ----- look -----

void CListCtrlEx::SetRowHeight(int height) {
    // At least 1 px, since row positions are found by dividing by the height.
    rowHeight_ = std::max(1, height);
    UpdateScrollBar();
    viewport()->update();
}

void CListCtrlEx::SetGridLines(bool on) {
    gridLines_ = on;
    viewport()->update();
}

void CListCtrlEx::SetGridColor(const QColor& colour) {
    gridColor_ = colour;
    viewport()->update();
}

void CListCtrlEx::SetBkColor(const QColor& colour) {
    bkColor_ = colour;
    viewport()->update();
}

void CListCtrlEx::SetTextColor(const QColor& colour) {
    textColor_ = colour;
    viewport()->update();
}

void CListCtrlEx::SetHotBkColor(const QColor& colour) {
    hotBkColor_ = colour;
    viewport()->update();
}

void CListCtrlEx::SetSelectedBkColor(const QColor& colour) {
    selectedBkColor_ = colour;
    viewport()->update();
}

// ----- attributes -----

void CListCtrlEx::SetItemTextColor(int item, int column, const QColor& colour) {
    EntryFor(cellTextColors_, item, column).color = colour;
    viewport()->update();
}

void CListCtrlEx::SetCellBkColor(int item, int column, const QColor& colour) {
    EntryFor(cellBkColors_, item, column).color = colour;
    viewport()->update();
}

void CListCtrlEx::SetColumnFontHeight(int column, int height) {
    QFont f = font();
    // The sign of the height is ignored; the font is stored as a column-wide entry (item -1) that
    // every row of the column uses.
    f.setPixelSize(std::max(1, std::abs(height)));
    f.setWeight(QFont::Normal);
    f.setFamilies(Skin::Font(height).families());
    EntryFor(cellFonts_, -1, column).font = f;
    viewport()->update();
}

void CListCtrlEx::SetSecondRowText(int item, int column, const QString& text, const QColor& colour,
                                   const QFont& font) {
    // Through TextEntry, so maxItem stays the highest row named.
    SecondRowText& e = TextEntry(secondRows_, secondMaxItem_, item, column);
    e.text = text;
    e.color = colour;
    e.font = font;
    viewport()->update();
}

void CListCtrlEx::SetThirdText(int item, int column, const QString& text, const QColor& colour,
                               const QFont& font) {
    SecondRowText& e = TextEntry(thirdTexts_, thirdMaxItem_, item, column);
    e.text = text;
    e.color = colour;
    e.font = font;
    viewport()->update();
}

void CListCtrlEx::SetColumnImage(int column, int resourceId, const QString& type) {
    if (ImageSourceID* e = ByColumn(columnImageIds_, column)) {
        e->id = resourceId;
        e->type = type;
    } else {
        columnImageIds_.push_back(ImageSourceID{column, resourceId, type});
    }
    // The measured size of this column's picture is forgotten and taken again at the next paint.
    imageSizes_.remove(column);
    viewport()->update();
}

void CListCtrlEx::SetColumnImageFile(int column, const QString& path) {
    if (ImageSourceName* e = ByColumn(columnImageFiles_, column)) {
        e->path = path;
    } else {
        columnImageFiles_.push_back(ImageSourceName{column, path});
    }
    imageSizes_.remove(column);
    viewport()->update();
}

void CListCtrlEx::SetItemIcon(int item, int column, int resourceId, int width, int offset) {
    IconItem& e = EntryFor(icons_, item, column);
    e.id = resourceId;
    // A resource icon clears the file path, since drawing uses a path whenever one is set.
    e.path.clear();
    e.width = width;
    e.offset = offset;
    viewport()->update();
}

void CListCtrlEx::SetItemIconFile(int item, int column, const QString& path, int width, int offset) {
    IconItem& e = EntryFor(icons_, item, column);
    // A file icon clears the resource number.
    e.id = 0;
    e.path = path;
    e.width = width;
    e.offset = offset;
    viewport()->update();
}

void CListCtrlEx::SetHoverImage(const QString& path, int resourceId, int column, int item,
                                const QString& type) {
    // There is one hover picture, for one (item, column) cell; its column is also marked as a
    // hover column, which moves that column's text to the top half.
    hover_.set = true;
    hover_.path = path;
    hover_.id = resourceId;
    hover_.type = type;
    hover_.column = column;
    hover_.item = item;
    SetHoverImageColumn(column);
    viewport()->update();
}

void CListCtrlEx::ClearHoverImage() {
    // Columns stay marked as hover columns, so their text keeps the top-half layout.
    hover_ = HoverImage();
    hoverImageRect_ = QRect();
    hoverImageState_ = 0;
    viewport()->update();
}

void CListCtrlEx::SetHoverImageColumn(int column) {
    hoverColumns_[column] = 1;
    viewport()->update();
}

bool CListCtrlEx::IsHoverImageColumn(int column) const {
    // Any stored value other than -1 marks a hover column; a column never stored is not one.
    return hoverColumns_.value(column, -1) != -1;
}

// ----- lookups -----

const CListCtrlEx::SecondRowText* CListCtrlEx::FindSecondRowText(int item, int column) const {
    // A sourced row's own entry wins when it is for this column; otherwise the stored tables
    // answer, so column-wide entries still reach sourced rows.
    if (const SourceRow* row = Sourced(item); row && row->second && row->second->column == column)
        return &*row->second;
    return FindCell(secondRows_, item, column);
}

const CListCtrlEx::SecondRowText* CListCtrlEx::FindThirdText(int item, int column) const {
    if (const SourceRow* row = Sourced(item); row && row->third && row->third->column == column)
        return &*row->third;
    return FindCell(thirdTexts_, item, column);
}

QColor CListCtrlEx::CellTextColor(int item, int column) const {
    // Order: the sourced row's colour for its column, then the table, then the list's text colour.
    if (const SourceRow* row = Sourced(item); row && row->textColor && row->textColor->column == column)
        return row->textColor->color;
    const Color* e = FindCell(cellTextColors_, item, column);
    return e ? e->color : textColor_;
}

QColor CListCtrlEx::CellBkColor(int item, int column) const {
    const Color* e = FindCell(cellBkColors_, item, column);
    return e ? e->color : bkColor_;
}

QFont CListCtrlEx::CellFont(int item, int column) const {
    const LogFont* e = FindCell(cellFonts_, item, column);
    return e ? e->font : font();
}

const CListCtrlEx::IconItem* CListCtrlEx::FindIcon(int item, int column) const {
    if (const SourceRow* row = Sourced(item); row && row->icon && row->icon->column == column)
        return &*row->icon;
    return FindCell(icons_, item, column);
}

Qt::Alignment CListCtrlEx::ColumnAlignment(int column) const {
    const AlignType* a = ByColumn(alignments_, column);
    // Only the horizontal bits of the stored format count; nothing stored or no horizontal bit
    // gives left.
    const Qt::Alignment h = a ? (a->format & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
    return h ? h : Qt::AlignLeft;
}

QImage CListCtrlEx::ColumnImage(int column) const {
    // A resource picture (id above 0) comes before a file.
    if (const ImageSourceID* e = ByColumn(columnImageIds_, column); e && e->id > 0) {
        return Skin::Picture(e->id, e->type);
    }
    if (const ImageSourceName* e = ByColumn(columnImageFiles_, column); e && !e->path.isEmpty()) {
        return Skin::PictureFile(e->path);
    }
    return QImage();
}

QImage CListCtrlEx::HoverPicture() const {
    if (!hover_.set) return QImage();
    // For the hover picture a file path comes before a resource number.
    if (!hover_.path.isEmpty()) return Skin::PictureFile(hover_.path);
    return hover_.id > 0 ? Skin::Picture(hover_.id, hover_.type) : QImage();
}

// The frame to draw: in the hot row by the picture's state (hover 1; pressed 2
// when the row is selected, else 1; disabled 3), elsewhere frame 0.
int CListCtrlEx::FrameFor(int state, int item) const {
    // States come from UpdateImageStates (0 off the picture, 1 over it) and left presses (2); e.g.
    // state 2 in the hot, selected row gives frame 2.
    if (item != hotItem_) return 0;
    switch (state) {
        case 1:
            return 1;
        case 2:
            return item == selected_ ? 2 : 1;
        case 3:
            return 3;
        default:
            return 0;
    }
}

// ----- geometry -----

QRect CListCtrlEx::CellRect(int item, int column) const {
    if (item < 0 || column < 0 || column >= GetColumnCount()) return QRect();
    int left = 0;
    // Cells sit side by side from x 0 in viewport coordinates; the last one stretches to the right
    // edge, e.g. widths 100 and 200 in a 500 px viewport give column 1 the span 100 to 500.
    for (int c = 0; c < column; ++c) left += columns_[c].width;
    int width = columns_[column].width;
    if (column == GetColumnCount() - 1) width = std::max(width, viewport()->width() - left);
    // Row top after scrolling; the item is not checked against the row count.
    const int top = item * rowHeight_ - verticalScrollBar()->value();
    return QRect(left, top, width, rowHeight_);
}

int CListCtrlEx::ItemAt(const QPoint& pos) const {
    if (pos.y() < 0 || pos.x() < 0 || pos.x() >= viewport()->width()) return -1;
    // E.g. 40 px rows scrolled by 100 with y 25 give row 125 / 40 = 3.
    const int item = (pos.y() + verticalScrollBar()->value()) / rowHeight_;
    return item < GetItemCount() ? item : -1;
}

int CListCtrlEx::ColumnAt(int x) const {
    int left = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        // The last column takes everything up to the viewport edge, as in CellRect; x past every
        // column gives -1.
        const int right = c == GetColumnCount() - 1 ? std::max(left + columns_[c].width, viewport()->width())
                                                    : left + columns_[c].width;
        if (x >= left && x < right) return c;
        left = right;
    }
    return -1;
}

QRect CListCtrlEx::ColumnImageRectFor(int item, int column) const {
    const QImage strip = ColumnImage(column);
    if (strip.isNull() || item < 0) return QRect();
    // A frame is a quarter of the strip's width, centred in the cell.
    const QSize frame(Skin::Size(strip).width() / 4, Skin::Size(strip).height());
    const QRect cell = CellRect(item, column);
    return QRect(cell.left() + (cell.width() - frame.width()) / 2,
                 cell.top() + (cell.height() - frame.height()) / 2, frame.width(), frame.height());
}

QRect CListCtrlEx::HoverImageRectFor(int item, int column) const {
    const QImage strip = HoverPicture();
    if (strip.isNull() || item < 0) return QRect();
    const QSize frame(Skin::Size(strip).width() / 4, Skin::Size(strip).height());
    const QRect cell = CellRect(item, column);
    // Centred across the cell, with its top just below the cell's middle.
    return QRect(cell.left() + (cell.width() - frame.width()) / 2, cell.top() + cell.height() / 2 + 1,
                 frame.width(), frame.height());
}

void CListCtrlEx::UpdateScrollBar() {
    if (!redraw_) return;  // SetRedraw(true) catches up
    QScrollBar* bar = verticalScrollBar();
    // The range is the rows' total height minus the viewport, e.g. 10 rows of 40 px in 300 px give
    // 0 to 100.
    bar->setRange(0, std::max(0, GetItemCount() * rowHeight_ - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(rowHeight_);
}

// ----- drawing -----

void CListCtrlEx::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int w = viewport()->width();
    const int h = viewport()->height();
    const qreal dpr = devicePixelRatioF();
    // The first row at least partly visible: with scroll 100 and 40 px rows it is row 2, drawn
    // from y -20.
    const int first = std::max(0, verticalScrollBar()->value() / rowHeight_);
    int y = first * rowHeight_ - verticalScrollBar()->value();
    for (int item = first; item < GetItemCount() && y < h; ++item, y += rowHeight_) {
        // Each row is drawn off-screen and copied in one step.
        QPixmap row(QSize(w, rowHeight_) * dpr);
        // The pixmap is sized in device pixels and given the ratio, so rows stay sharp on
        // high-density screens.
        row.setDevicePixelRatio(dpr);
        row.fill(bkColor_);
        {
            QPainter p(&row);
            // Rows are drawn at top 0 because the pixmap has its own coordinates.
            DrawRow(p, item, 0);
        }
        painter.drawPixmap(0, y, row);
    }
    // The space below the last row gets the background colour.
    if (y < h) painter.fillRect(QRect(0, std::max(0, y), w, h - std::max(0, y)), bkColor_);
}

void CListCtrlEx::DrawRow(QPainter& p, int item, int top) const {
    const bool hot = item == hotItem_;
    const bool selected = item == selected_;
    for (int column = 0; column < GetColumnCount(); ++column) {
        QRect cell = CellRect(item, column);
        cell.moveTop(top);
        // Zero-width columns draw nothing.
        if (cell.width() <= 0) continue;

        QColor background;
        // Background order: the selected colour (or the palette highlight), then the hot colour
        // when set, then the cell or list background.
        if (selected) {
            background = selectedBkColor_.isValid() ? selectedBkColor_ : palette().color(QPalette::Highlight);
        } else {
            background = CellBkColor(item, column);
            if (hot && hotBkColor_.isValid()) background = hotBkColor_;
        }
        p.fillRect(cell, background);

        if (gridLines_) {
            // Grid: a top line on row 0 only, a bottom line on every row, and a dotted line at the
            // left edge of the last column when there are two or more columns.
            p.setPen(gridColor_);
            if (item == 0) p.drawLine(cell.left(), cell.top(), cell.right(), cell.top());
            p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
            if (column == GetColumnCount() - 1 && column > 0) {
                QPen dotted(gridColor_);
                dotted.setStyle(Qt::DotLine);
                p.setPen(dotted);
                p.drawLine(cell.left(), cell.top(), cell.left(), cell.bottom());
            }
        }

        const QImage strip = ColumnImage(column);
        if (!strip.isNull()) {
            // Rows that are not hot show frame 0; the drawn size is recorded per column in
            // imageSizes_.
            const QImage frame = Skin::Frame(strip, FrameFor(columnImageState_, item));
            const QSize size = Skin::Size(frame);
            imageSizes_.insert(column, size);
            p.drawImage(cell.left() + (cell.width() - size.width()) / 2,
                        cell.top() + (cell.height() - size.height()) / 2, frame);
        }

        int iconOffset = 0;
        if (const IconItem* icon = FindIcon(item, column)) {
            // The icon sits 5 px in, centred vertically; its width and offset push the text right
            // even when the picture cannot be loaded.
            const QImage img = icon->path.isEmpty() ? Skin::Picture(icon->id) : Skin::PictureFile(icon->path);
            if (!img.isNull())
                p.drawImage(cell.left() + 5, cell.top() + (cell.height() - Skin::Size(img).height()) / 2,
                            img);
            iconOffset = icon->width + icon->offset;
        }

        const QString text = GetItemText(item, column);
        const Qt::Alignment align = ColumnAlignment(column);
        // Text starts 10 px after the icon space and ends 2 px before the cell's right edge.
        const int textLeft = cell.left() + iconOffset + 10;
        const int textWidth = std::max(0, cell.right() - 2 - textLeft);
        const int middle = cell.top() + cell.height() / 2;
        p.setPen(CellTextColor(item, column));
        p.setFont(CellFont(item, column));

        // With a second line, the text takes the top half, bottom-aligned, and the second line
        // starts 3 px below the middle and 1 px further right.
        if (const SecondRowText* second = FindSecondRowText(item, column)) {
            p.drawText(QRect(textLeft, cell.top(), textWidth, middle - cell.top()),
                       align | Qt::AlignBottom | Qt::TextSingleLine, text);
            QRect drawn;
            p.setPen(second->color);
            p.setFont(second->font);
            p.drawText(QRect(textLeft + 1, middle + 3, textWidth, cell.bottom() - middle - 3),
                       align | Qt::AlignTop | Qt::TextSingleLine, second->text, &drawn);
            if (const SecondRowText* third = FindThirdText(item, column)) {
                // The third text starts 5 px after where the second line ended, e.g. a second line
                // drawn to x 80 puts it at 86; with an empty second line it starts at textLeft +
                // 6. It is left-aligned whatever the column's alignment.
                const int thirdLeft = (second->text.isEmpty() ? textLeft + 1 : drawn.right() + 1) + 5;
                p.setPen(third->color);
                p.setFont(third->font);
                p.drawText(QRect(thirdLeft, middle + 3, std::max(0, cell.right() - 2 - thirdLeft),
                                 cell.bottom() - middle - 3),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, third->text);
            }
        } else if (IsHoverImageColumn(column)) {
            p.drawText(QRect(textLeft, cell.top(), textWidth, middle - cell.top()),
                       align | Qt::AlignBottom | Qt::TextSingleLine, text);
            // The hover picture shows only in the hot row at its own cell, its frame chosen by
            // hoverImageState_.
            if (hot && hover_.set && hover_.item == item && hover_.column == column) {
                const QImage frame = Skin::Frame(HoverPicture(), FrameFor(hoverImageState_, item));
                if (!frame.isNull())
                    p.drawImage(cell.left() + (cell.width() - Skin::Size(frame).width()) / 2, middle + 3,
                                frame);
            }
        } else {
            // Plain cells centre their text vertically.
            p.drawText(QRect(textLeft, cell.top(), textWidth, cell.height()),
                       align | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }
}

// ----- mouse -----

void CListCtrlEx::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range depends on the viewport height.
    UpdateScrollBar();
}

void CListCtrlEx::scrollContentsBy(int, int) {
    // The whole viewport is repainted rather than scrolled, and the row under a still pointer has
    // changed.
    viewport()->update();
    RetrackPointer();
}

void CListCtrlEx::UpdateImageStates(const QPoint& pos) {
    // Picture rectangles exist only for the hot cell, the hover one only when that cell is the
    // hover picture's cell.
    const bool haveHot = hotItem_ >= 0 && hotItem_ < GetItemCount() && hotColumn_ >= 0;

    QRect hoverRect;
    if (haveHot && hover_.set && hover_.item == hotItem_ && hover_.column == hotColumn_) {
        hoverRect = HoverImageRectFor(hotItem_, hotColumn_);
    }
    // A move sets the state to 1 over the rectangle and 0 elsewhere, which also ends a pressed
    // state 2.
    const int hoverState = hoverRect.contains(pos) ? 1 : 0;
    if (hoverRect != hoverImageRect_ || hoverState != hoverImageState_) {
        // Both the old and the new rectangle are repainted, so a picture that moved or went leaves
        // no stale frame.
        viewport()->update(hoverImageRect_);
        hoverImageRect_ = hoverRect;
        hoverImageState_ = hoverState;
        viewport()->update(hoverImageRect_);
    }

    QRect columnRect;
    if (haveHot) columnRect = ColumnImageRectFor(hotItem_, hotColumn_);
    const int columnState = columnRect.contains(pos) ? 1 : 0;
    if (columnRect != columnImageRect_ || columnState != columnImageState_) {
        viewport()->update(columnImageRect_);
        columnImageRect_ = columnRect;
        columnImageState_ = columnState;
        viewport()->update(columnImageRect_);
    }
    // The hand shows only over the column picture.
    viewport()->setCursor(columnImageRect_.contains(pos) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CListCtrlEx::TrackPointer(const QPoint& pos) {
    // The pointer is remembered so scrolls and refills can track it again without a move.
    pointerInside_ = true;
    pointer_ = pos;
    const int item = ItemAt(pos);
    if (item != hotItem_) {
        hotItem_ = item;
        viewport()->update();
    }
    // Hot tracking: the column under the pointer; the parent hears of it while a row is hot.
    hotColumn_ = hotItem_ >= 0 ? ColumnAt(pos.x()) : -1;
    // Emitted for each tracked position over a row, even when row and column are unchanged.
    if (hotItem_ >= 0) emit listHotTrack(hotItem_, hotColumn_);
    UpdateImageStates(pos);
}

void CListCtrlEx::RetrackPointer() {
    // Nothing happens while redraw is off or the pointer is outside.
    if (!redraw_ || !pointerInside_) return;
    TrackPointer(pointer_);
}

void CListCtrlEx::mouseMoveEvent(QMouseEvent* event) {
    TrackPointer(event->position().toPoint());
}

void CListCtrlEx::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // A press where the pointer has not been seen (no move since a scroll or a
    // refill) first makes the row under it hot.
    if (!pointerInside_ || pos != pointer_ || ItemAt(pos) != hotItem_) TrackPointer(pos);
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // Left and right presses both select; a press below the rows clears the selection.
        SetSelectedItem(ItemAt(pos));
    }
    if (event->button() == Qt::LeftButton) {
        // A left press on a picture shows its pressed frame until the next move or the release.
        if (columnImageRect_.contains(pos)) {
            columnImageState_ = 2;
            viewport()->update(columnImageRect_);
        }
        if (hoverImageRect_.contains(pos)) {
            hoverImageState_ = 2;
            viewport()->update(hoverImageRect_);
        }
    }
    event->accept();
}

void CListCtrlEx::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (ItemAt(pos) != hotItem_) TrackPointer(pos);
    const int item = ItemAt(pos);
    const int column = item >= 0 ? ColumnAt(pos.x()) : -1;
    if (event->button() == Qt::RightButton) {
        // A right release only reports the row, column and screen position; item and column are -1
        // outside the rows.
        emit listRightClick(item, column, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    // Other buttons are left unhandled.
    if (event->button() != Qt::LeftButton) return;

    const bool inColumnImage = columnImageRect_.contains(pos);
    columnImageState_ = inColumnImage ? 1 : 0;
    // Picture clicks report the hot row and column, not the values worked out from the release
    // position.
    if (inColumnImage) emit listImageClick(hotItem_, hotColumn_);
    const bool inHoverImage = hoverImageRect_.contains(pos);
    hoverImageState_ = inHoverImage ? 1 : 0;
    if (inHoverImage) emit listHoverImageClick(hotItem_, hotColumn_);
    viewport()->update(columnImageRect_);
    viewport()->update(hoverImageRect_);
    // A left release always reports a click, with -1 for item and column outside the rows.
    emit listClick(item, column);
    event->accept();
}

void CListCtrlEx::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends press, release, double click, release, so the double click acts as a second press
    // and its release gives a second listClick.
    mousePressEvent(event);
}

bool CListCtrlEx::viewportEvent(QEvent* event) {
    // The viewport gets Leave itself, so hot state is dropped here as well as in leaveEvent.
    if (event->type() == QEvent::Leave) ClearHot();
    if (event->type() == QEvent::Wheel) {
        // A wheel can arrive with no move before it; keeping its position lets the retrack after
        // scrolling find the row under the pointer.
        pointerInside_ = true;
        pointer_ = static_cast<QWheelEvent*>(event)->position().toPoint();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CListCtrlEx::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    ClearHot();
}

// The mouse left the list: no hot row and no hot column any more.
void CListCtrlEx::ClearHot() {
    // With pointerInside_ false, RetrackPointer does nothing until the next move, press or wheel.
    pointerInside_ = false;
    hotItem_ = -1;
    hotColumn_ = -1;
    columnImageRect_ = QRect();
    hoverImageRect_ = QRect();
    viewport()->update();
}
