#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// CListCtrlEx: the owner-drawn report list of the contacts and history pages.
// Rows have one text per column; display attributes live in side tables keyed
// by row ("item") and column, so a page can set them once for a whole column
// (item -1) or per cell. A cell can show a main text, a second line and a third
// text in their own colours and fonts, an icon at its left, a column picture
// and, in the row under the mouse (the hot row), a hover picture. Pictures are
// strips of four frames: normal, hover, pressed, disabled.
//
// Cell rule: an entry (item I, column C) applies to the cell (row R, column K)
// when C == K and (I == R or I == -1), or when I == R and C == -1. The first
// matching entry in table order wins. Setting an entry for exactly the same
// item and column again updates that entry in place.
//
// Notifications (window messages of the same meaning):
//   listImageClick(hotItem, hotColumn)       1040 _WM_LISTIMAGECLICK: click in the column picture
//   listClick(item, column)                  1041 _WM_LISTCLICK: every left click, after the two checks
//   listHoverImageClick(hotItem, hotColumn)  1042 _WM_LISTHOVERIMAGECLICK: click in the hover picture
//   listHotTrack(hotItem, hotColumn)         1043 _WM_LISTHOTTRACK: the mouse moves over a row
//   listRightClick(item, column, globalPos)  the platform's right-click notification
// `item`/`column` of listClick and listRightClick are the cell under the
// pointer (-1 over empty space). All are emitted synchronously.
//
// The hot row is always the row under the pointer: after a scroll (wheel, bar,
// EnsureVisible) or a change of the rows it is found again at the pointer's
// last place, with a listHotTrack when it changed, and a click never acts on a
// row that is no longer under the pointer.
//
// Rows from a source: instead of holding its rows, the list can ask a source
// for a row when it draws it or is asked about it (SetRowSource), so that a
// list of a hundred thousand rows costs what is on screen. A sourced row's own
// second line, third text, icon and text colour come before the side tables'
// entries for its cells; column-wide entries still apply to the rest.
//
// The side tables' records carry the names of the class's records without
// their leading underscore (_SecondRowText -> SecondRowText, _Color -> Color, ...).
class CListCtrlEx : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct AlignType {
        int column;
        Qt::Alignment format;
    };
    struct SecondRowText {
        int item;
        int column;
        QColor color;
        QFont font;
        QString text;
    };
    struct Color {
        int item;
        int column;
        QColor color;
    };
    struct LogFont {
        int item;
        int column;
        QFont font;
    };
    struct ImageSourceID {
        int column;
        int id;
        QString type;
    };
    struct ImageSourceName {
        int column;
        QString path;
    };
    struct IconItem {
        int item;
        int column;
        int id;        // resource number, 0 when `path` is used
        QString path;  // picture file
        int width;     // the icon's width
        int offset;    // extra space before the text
    };
    struct HoverImage {
        bool set = false;
        QString path;
        int id = 0;
        QString type;
        int column = -1;
        int item = -1;
    };

    // A row as a source supplies it (the entries' `item` is ignored).
    struct SourceRow {
        QStringList texts;  // by column
        std::optional<SecondRowText> second;
        std::optional<SecondRowText> third;
        std::optional<IconItem> icon;
        std::optional<Color> textColor;
    };
    using RowSource = std::function<void(int item, SourceRow& row)>;

    explicit CListCtrlEx(QWidget* parent = nullptr);

    // ----- columns and rows -----
    // Also records the alignment and marks the column as no hover-picture column.
    int InsertColumn(int column, const QString& heading, Qt::Alignment format, int width);
    int GetColumnCount() const { return int(columns_.size()); }
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    // Inserts a row (clamped to 0..count) with `text` in column 0; returns its index.
    int InsertItem(int item, const QString& text);
    bool DeleteItem(int item);
    void DeleteAllItems();
    int GetItemCount() const { return source_ ? sourceCount_ : int(rows_.size()); }
    // Replaces every row by `count` rows that `source` supplies on demand (as
    // DeleteAllItems would, the selection and the hot row go). With a source,
    // InsertItem and SetItemText do nothing; DeleteItem(item) tells the list
    // that the source has dropped that row; DeleteAllItems ends the source.
    // Call again (or RowsChanged) when the source's rows change otherwise.
    void SetRowSource(int count, RowSource source);
    bool HasRowSource() const { return bool(source_); }
    // The source's rows changed in place: what the list remembers of them goes.
    void RowsChanged();
    bool SetItemText(int item, int column, const QString& text);
    QString GetItemText(int item, int column) const;
    // Off: no repainting and no scroll-bar updates while many rows are
    // inserted or deleted; back on: the scroll bar follows the rows once and
    // the list repaints. On by default.
    void SetRedraw(bool on);
    int GetSelectedItem() const { return selected_; }
    void SetSelectedItem(int item);  // -1: none
    void EnsureVisible(int item);

    // ----- look -----
    void SetRowHeight(int height);  // default 20; the pages use 60
    int RowHeight() const { return rowHeight_; }
    void SetGridLines(bool on);
    void SetGridColor(const QColor& colour);
    void SetBkColor(const QColor& colour);
    void SetTextColor(const QColor& colour);
    void SetHotBkColor(const QColor& colour);       // invalid: none
    void SetSelectedBkColor(const QColor& colour);  // invalid: the platform's highlight

    // ----- attributes -----
    void SetItemTextColor(int item, int column, const QColor& colour);
    void SetCellBkColor(int item, int column, const QColor& colour);
    // Every row of the column: the list's font at this height, normal weight, "微软雅黑".
    void SetColumnFontHeight(int column, int height);
    void SetSecondRowText(int item, int column, const QString& text, const QColor& colour, const QFont& font);
    void SetThirdText(int item, int column, const QString& text, const QColor& colour, const QFont& font);
    void SetColumnImage(int column, int resourceId, const QString& type = QStringLiteral("PNG"));
    void SetColumnImageFile(int column, const QString& path);
    void SetItemIcon(int item, int column, int resourceId, int width, int offset = 0);
    void SetItemIconFile(int item, int column, const QString& path, int width, int offset = 0);
    // The hover picture shown in (item, column) while that row is hot; from a
    // file when `path` is not empty, else from the resource. Marks the column
    // as a hover-picture column.
    void SetHoverImage(const QString& path, int resourceId, int column, int item,
                       const QString& type = QStringLiteral("PNG"));
    void ClearHoverImage();
    void SetHoverImageColumn(int column);
    bool IsHoverImageColumn(int column) const;
    const HoverImage& GetHoverImage() const { return hover_; }

    // ----- what applies to a cell (the cell rule) -----
    const SecondRowText* FindSecondRowText(int item, int column) const;
    const SecondRowText* FindThirdText(int item, int column) const;
    QColor CellTextColor(int item, int column) const;
    QColor CellBkColor(int item, int column) const;  // before selection and hot-row colours
    QFont CellFont(int item, int column) const;
    const IconItem* FindIcon(int item, int column) const;
    // The frame size remembered when the column's picture was first drawn (invalid before).
    QSize ColumnImageSize(int column) const { return imageSizes_.value(column); }

    // ----- mouse state -----
    int HotItem() const { return hotItem_; }
    int HotColumn() const { return hotColumn_; }
    int ColumnImageState() const { return columnImageState_; }  // 0 normal, 1 hover, 2 pressed, 3 disabled
    int HoverImageState() const { return hoverImageState_; }
    QRect ColumnImageRect() const { return columnImageRect_; }  // viewport coordinates
    QRect HoverImageRect() const { return hoverImageRect_; }
    QRect CellRect(int item, int column) const;  // viewport coordinates
    int ItemAt(const QPoint& pos) const;         // -1 over empty space
    int ColumnAt(int x) const;

signals:
    void listImageClick(int item, int column);
    void listClick(int item, int column);
    void listHoverImageClick(int item, int column);
    void listHotTrack(int item, int column);
    void listRightClick(int item, int column, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Column {
        QString heading;
        int width;
    };

    void DrawRow(QPainter& p, int item, int top) const;
    QImage ColumnImage(int column) const;
    QImage HoverPicture() const;
    int FrameFor(int state, int item) const;
    QRect ColumnImageRectFor(int item, int column) const;
    QRect HoverImageRectFor(int item, int column) const;
    void UpdateScrollBar();
    void UpdateImageStates(const QPoint& pos);
    // Makes the row and column under `pos` hot (listHotTrack while a row is hot).
    void TrackPointer(const QPoint& pos);
    // After a scroll or a change of the rows: the hot row follows the pointer.
    void RetrackPointer();
    void ClearHot();
    Qt::Alignment ColumnAlignment(int column) const;
    const SourceRow* Sourced(int item) const;  // null without a source or outside the rows
    void DropRows(int count);
    static void Renumber(std::vector<SecondRowText>& table, int& maxItem, int item, bool inserted);
    static SecondRowText& TextEntry(std::vector<SecondRowText>& table, int& maxItem, int item, int column);

    std::vector<Column> columns_;
    std::vector<QStringList> rows_;
    RowSource source_;
    int sourceCount_ = 0;
    // The sourced rows asked for lately (a few screens' worth at most).
    mutable std::unordered_map<int, SourceRow> sourced_;

    std::vector<AlignType> alignments_;
    std::vector<SecondRowText> secondRows_;
    std::vector<SecondRowText> thirdTexts_;
    // Upper bounds of the rows named in the two tables above (-1: none), so
    // that rows appended at the end and their texts need not walk the tables.
    int secondMaxItem_ = -1;
    int thirdMaxItem_ = -1;
    bool redraw_ = true;
    std::vector<Color> cellBkColors_;
    std::vector<Color> cellTextColors_;
    std::vector<LogFont> cellFonts_;
    std::vector<ImageSourceID> columnImageIds_;
    std::vector<ImageSourceName> columnImageFiles_;
    mutable QHash<int, QSize> imageSizes_;
    std::vector<IconItem> icons_;
    QHash<int, int> hoverColumns_;  // column -> mark (-1: not a hover-picture column)
    HoverImage hover_;

    int rowHeight_ = 20;
    bool gridLines_ = true;
    QColor gridColor_{192, 192, 192};
    QColor bkColor_{255, 255, 255};
    QColor textColor_{0, 0, 0};
    QColor hotBkColor_;
    QColor selectedBkColor_;

    int selected_ = -1;
    int hotItem_ = -1;
    int hotColumn_ = -1;
    int columnImageState_ = 0;
    int hoverImageState_ = 0;
    QRect columnImageRect_;
    QRect hoverImageRect_;
    bool pointerInside_ = false;
    QPoint pointer_;  // the pointer's last place over the viewport
};
