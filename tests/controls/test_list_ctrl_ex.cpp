/*
 * Tests CListCtrlEx in several areas: the first-match lookup of its per-cell colour and
 * second/third-line tables, and how those entries shift when rows are inserted or deleted. It also
 * covers the scroll bar catching up once redraw is turned back on, and rows served on demand by a
 * callback source with a fixed count. Further cases check the accessibility tree of rows, and
 * mouse handling of the hot row, a per-column picture and a hover picture. In every table entry,
 * -1 for item or column acts as a wildcard. ListMouseTest builds a three-row list whose signal
 * handlers append to a log, so tests compare the exact order of notifications.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/ListCtrlEx.h"

namespace {

// CellTextColor returns this colour when no entry matches.
const QColor kDefault(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 160, 0);
// Frame colours of the column picture strip, indexed by the picture state the tests expect: 0
// idle, 1 hovered, 2 pressed.
const QColor kFrames[4] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200), QColor(50, 50, 50)};
const QColor kHoverFrames[4] = {QColor(250, 200, 0), QColor(0, 250, 250), QColor(250, 0, 250),
                                QColor(90, 90, 90)};

// One SetItemTextColor call; -1 in item or column matches every row or every column.
struct Entry {
    int item;
    int column;
    QColor colour;
};
struct Lookup {
    int item;
    int column;
    QColor expected;
};
struct CellRuleCase {
    const char* name;
    std::vector<Entry> entries;
    std::vector<Lookup> lookups;
};

// Entries are searched in the order they were set, and the first match wins. In the first case,
// (-1, 0, red) comes before (2, 0, blue), so a lookup of (2, 0) returns red. The fourth case shows
// an entry with both fields -1 matches nothing. The last case shows that setting the same cell
// again replaces its entry rather than adding a second one behind it.
TEST(ListCtrlExTest, CellRuleFirstMatchingEntryWins) {
    const std::vector<CellRuleCase> cases = {
        {"a column-wide entry first hides a later entry for one row",
         {{-1, 0, kRed}, {2, 0, kBlue}},
         {{2, 0, kRed}, {1, 0, kRed}, {2, 1, kDefault}}},
        {"a row entry before the column-wide one wins for its row",
         {{2, 0, kBlue}, {-1, 0, kRed}},
         {{2, 0, kBlue}, {1, 0, kRed}}},
        {"an entry for every column of one row",
         {{3, -1, kGreen}},
         {{3, 0, kGreen}, {3, 4, kGreen}, {2, 0, kDefault}}},
        {"item -1 with column -1 matches no cell", {{-1, -1, kGreen}}, {{0, 0, kDefault}, {5, 2, kDefault}}},
        {"setting the same cell again updates its entry", {{2, 0, kRed}, {2, 0, kBlue}}, {{2, 0, kBlue}}},
    };
    for (const CellRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        CListCtrlEx list;
        for (const Entry& e : c.entries) list.SetItemTextColor(e.item, e.column, e.colour);
        for (const Lookup& l : c.lookups) {
            EXPECT_EQ(list.CellTextColor(l.item, l.column), l.expected) << l.item << "," << l.column;
        }
    }
    // The second-line table follows the same rule.
    CListCtrlEx list;
    // The column-wide entry comes first, so row 1's own entry is hidden; column 1 has no entry, so
    // the lookup returns null.
    list.SetSecondRowText(-1, 0, "column", kRed, QFont());
    list.SetSecondRowText(1, 0, "row", kBlue, QFont());
    ASSERT_NE(list.FindSecondRowText(1, 0), nullptr);
    EXPECT_EQ(list.FindSecondRowText(1, 0)->text, "column");
    EXPECT_EQ(list.FindSecondRowText(1, 1), nullptr);
}

// Returns "-" for a missing entry, so one vector of expected strings can show both texts and gaps.
QString SecondText(const CListCtrlEx& list, int item, int column) {
    const auto* e = list.FindSecondRowText(item, column);
    return e ? e->text : QStringLiteral("-");
}

QString ThirdText(const CListCtrlEx& list, int item, int column) {
    const auto* e = list.FindThirdText(item, column);
    return e ? e->text : QStringLiteral("-");
}

TEST(ListCtrlExTest, SecondLinesFollowTheirRowsOnInsertAndDelete) {
    CListCtrlEx list;
    list.InsertColumn(0, "姓名", Qt::AlignLeft, 200);
    list.InsertColumn(1, "时间", Qt::AlignLeft, 80);
    for (int i = 0; i < 5; ++i) {
        list.InsertItem(i, QString("row%1").arg(i));
        list.SetSecondRowText(i, 0, QString("second%1").arg(i), kRed, QFont());
    }
    list.SetThirdText(3, 0, "third3", kRed, QFont());
    list.SetSecondRowText(-1, 1, "everywhere", kRed, QFont());

    // Deleting row 2 removes its entries and moves later rows' entries up one. Rows 3 and 4 become
    // 2 and 3, nothing is left at row 4, and third3 moves from row 3 to row 2.
    list.DeleteItem(2);
    const std::vector<QString> afterDelete = {"second0", "second1", "second3", "second4", "-"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SecondText(list, i, 0), afterDelete[i]) << "row " << i;
    EXPECT_EQ(ThirdText(list, 2, 0), "third3");
    EXPECT_EQ(ThirdText(list, 3, 0), "-");
    EXPECT_EQ(list.GetItemText(2, 0), "row3");

    // Inserting at 1 moves every entry at row 1 or later down one, and the new row has none.
    // third3 goes from 2 back to 3, while the (-1, 1) entry is not tied to a row and does not
    // move.
    list.InsertItem(1, "new");
    const std::vector<QString> afterInsert = {"second0", "-", "second1", "second3", "second4"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SecondText(list, i, 0), afterInsert[i]) << "row " << i;
    EXPECT_EQ(ThirdText(list, 3, 0), "third3");
    EXPECT_EQ(SecondText(list, 4, 1), "everywhere");  // column-wide entries stay

    // Clearing the rows removes row-bound entries but keeps the column-wide one.
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(SecondText(list, 0, 0), "-");
    EXPECT_EQ(SecondText(list, 0, 1), "everywhere");
}

TEST(ListCtrlExTest, DeleteAllItemsActsLikeDeletingEveryRowAndRedrawOffDefersTheScrollBar) {
    CListCtrlEx list;
    list.resize(200, 100);
    list.InsertColumn(0, "姓名", Qt::AlignLeft, 200);
    for (int i = 0; i < 3; ++i) list.InsertItem(i, QString("row%1").arg(i));
    list.SetSecondRowText(1, 0, "second1", kRed, QFont());
    // An entry for a row beyond the three that exist. DeleteAllItems moves it up by the three
    // deleted rows, as separate deletes would: 5 - 3 = 2.
    list.SetSecondRowText(5, 0, "beyond", kRed, QFont());  // a row that does not exist yet
    list.SetThirdText(-1, 0, "column", kRed, QFont());
    // The selection must go back to -1 when the rows are cleared.
    list.SetSelectedItem(2);
    list.DeleteAllItems();
    EXPECT_EQ(SecondText(list, 1, 0), "-");
    EXPECT_EQ(SecondText(list, 2, 0), "beyond");  // moved up by the three deleted rows
    EXPECT_EQ(ThirdText(list, 0, 0), "column");
    EXPECT_EQ(list.GetSelectedItem(), -1);

    // Rows appended with redraw off: their texts land on them, entries past
    // the end still move down, and the scroll bar catches up when redraw is on.
    list.SetRowHeight(60);
    // Each insert at index i moves the "beyond" entry down one, since it sits at i or later.
    // Starting at 2, it ends at 2 + 10 = 12. Row 2 gets no text of its own, which shows that no
    // moved entry lands there.
    list.SetRedraw(false);
    for (int i = 0; i < 10; ++i) {
        list.InsertItem(i, QString("row%1").arg(i));
        if (i != 2) list.SetSecondRowText(i, 0, QString("second%1").arg(i), kRed, QFont());
    }
    // With redraw off the scroll range is not updated yet, even though 10 rows of 60 px exceed the
    // viewport.
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
    list.SetRedraw(true);
    ASSERT_GT(10 * 60, list.viewport()->height());
    // After redraw is turned on, the range covers the full content: 10 * 60 = 600 px minus the
    // viewport height.
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 10 * 60 - list.viewport()->height());
    EXPECT_EQ(SecondText(list, 9, 0), "second9");
    EXPECT_EQ(SecondText(list, 2, 0), "-");
    EXPECT_EQ(SecondText(list, 12, 0), "beyond");  // row 2 before the ten inserts
}

// Rows from a source: a hundred thousand rows cost what is on screen; the
// source's own entries win for its cells, column-wide entries fill the rest.
// A screen reader sees a list of rows, each named by what it shows, whether the
// list holds its rows or asks a source for them.
TEST(ListCtrlExTest, ScreenReadersSeeTheRowsAsListItems) {
    // rowShowing is whether the row lies within the 300 px view; row 40000 at 60 px per row is far
    // below it.
    struct Case {
        const char* name;
        std::function<void(CListCtrlEx&)> fill;
        int count;
        int row;
        QString rowName;
        bool rowShowing;  // within the 300 px the list shows
    };
    const std::vector<Case> cases = {
        {"held rows",
         [](CListCtrlEx& list) {
             list.InsertItem(0, "张三");
             list.InsertItem(1, "李四");
             list.SetItemText(1, 1, "昨天");
             list.SetSecondRowText(1, 0, "13800138000", kBlue, QFont());
         },
         2, 1, "李四 13800138000 昨天", true},
        {"sourced rows",
         [](CListCtrlEx& list) {
             // The source supplies 50000 rows; the callback fills the texts and second line for
             // the item it is asked for.
             list.SetRowSource(50000, [](int item, CListCtrlEx::SourceRow& row) {
                 row.texts = {QString("name%1").arg(item), QString()};
                 row.second = CListCtrlEx::SecondRowText{item, 0, kBlue, QFont(), QString("139%1").arg(item)};
             });
         },
         50000, 40000, "name40000 13940000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        CListCtrlEx list(&window);
        list.setGeometry(0, 0, 300, 300);
        list.InsertColumn(0, "姓名", Qt::AlignLeft, 200);
        list.InsertColumn(1, "时间", Qt::AlignLeft, 100);
        list.SetRowHeight(60);
        c.fill(list);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&list);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::List);
        // childCount follows the row count whether rows are held or come from the source.
        ASSERT_EQ(iface->childCount(), c.count);
        QAccessibleInterface* row = iface->child(c.row);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), c.rowName);
        EXPECT_EQ(row->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(row), c.row);
        EXPECT_EQ(row->state().invisible, !c.rowShowing);
        QAccessibleInterface* first = iface->child(0);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(first->state().invisible);
        const QRect shown = first->rect();
        // The check compares pointers, so the interface childAt returns for a row must be the same
        // object that child returned for it.
        EXPECT_EQ(iface->childAt(shown.center().x(), shown.center().y()), first);
        list.SetSelectedItem(0);
        EXPECT_TRUE(first->state().selected);

        // Deleting the last row works for sourced rows too; the old last index then has no child.
        list.DeleteItem(c.count - 1);
        EXPECT_EQ(iface->childCount(), c.count - 1);
        EXPECT_EQ(iface->child(c.count - 1), nullptr);
    }
}

TEST(ListCtrlExTest, SourcedRowsAreAskedForOnlyWhenDrawnOrQueried) {
    QWidget window;
    CListCtrlEx list(&window);
    list.setGeometry(0, 0, 300, 300);
    list.InsertColumn(0, "姓名", Qt::AlignLeft, 200);
    // Column 1 is 0 px wide, so it is not visible, yet its text from the source is still queried
    // below.
    list.InsertColumn(1, "id", Qt::AlignLeft, 0);
    list.SetRowHeight(60);
    // A column-wide colour set before the source; it still applies to sourced cells the source
    // leaves uncoloured.
    list.SetItemTextColor(-1, 1, kGreen);
    list.InsertItem(0, "own");
    list.SetSecondRowText(0, 0, "own second", kRed, QFont());
    list.SetSelectedItem(0);
    std::vector<int> asked;
    // Records every item the source is asked for, so the test can bound how many rows a paint
    // requests.
    list.SetRowSource(100000, [&asked](int item, CListCtrlEx::SourceRow& row) {
        asked.push_back(item);
        row.texts = {QString("name%1").arg(item), QString::number(item)};
        row.second = CListCtrlEx::SecondRowText{item, 0, kBlue, QFont(), QString("1390000%1").arg(item)};
        if (item % 2 == 0) row.textColor = CListCtrlEx::Color{item, 0, kRed};
    });
    EXPECT_EQ(list.GetItemCount(), 100000);
    EXPECT_EQ(list.GetSelectedItem(), -1);  // as after DeleteAllItems
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list.viewport()->repaint();
    // Scrolling to 60 * 50000 puts row 50000 at the top, and the 300 px view shows rows
    // 50000..50004. That is why the largest requested item must be 50004, and two paints stay
    // within 20 requests.
    list.verticalScrollBar()->setValue(60 * 50000);
    list.viewport()->repaint();
    EXPECT_LE(asked.size(), 20u) << "rows asked for beyond the screen";
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(*std::max_element(asked.begin(), asked.end()), 50004);

    EXPECT_EQ(list.GetItemText(70000, 0), "name70000");
    EXPECT_EQ(list.GetItemText(70000, 5), "");
    // The second line comes from the source for this item, not from the entry set for row 0 before
    // the source replaced the rows.
    EXPECT_EQ(list.FindSecondRowText(70000, 0)->text, "139000070000");  // not the old row 0's
    EXPECT_EQ(list.FindSecondRowText(70000, 1), nullptr);
    // Even items carry a red source colour for column 0. Odd items have none, so column 0 falls
    // back to the default and column 1 to the column-wide green.
    EXPECT_EQ(list.CellTextColor(70000, 0), kRed);
    EXPECT_EQ(list.CellTextColor(70001, 0), kDefault);
    EXPECT_EQ(list.CellTextColor(70001, 1), kGreen);  // column-wide entry
    // Item 100000 equals the count, so it is out of range and gives an empty text, as does column
    // 5 above.
    EXPECT_EQ(list.GetItemText(100000, 0), "");
    // While a source is set, held-row edits are refused: InsertItem returns -1 and SetItemText
    // returns false.
    EXPECT_EQ(list.InsertItem(0, "x"), -1);
    EXPECT_FALSE(list.SetItemText(1, 0, "x"));

    // The source dropped row 3: the selection below it moves up with it.
    list.SetSelectedItem(10);
    // The selection at 10 is below the deleted row 3, so it moves up to 9.
    EXPECT_TRUE(list.DeleteItem(3));
    EXPECT_EQ(list.GetItemCount(), 99999);
    EXPECT_EQ(list.GetSelectedItem(), 9);
    // DeleteAllItems drops the source, so InsertItem works again and returns index 0.
    list.DeleteAllItems();
    EXPECT_FALSE(list.HasRowSource());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.InsertItem(0, "own again"), 0);
}

// A list of three 60 px rows: name (200), time (80, hover-picture column) and
// a 60 px icon column whose picture is a strip of four solid frames.
class ListMouseTest : public ::testing::Test {
protected:
    // The picture strips are written to files because the list takes the column picture and hover
    // picture as paths. With columns at x 0..199, 200..279 and 280..339 and 60 px rows, a pixel's
    // row is y / 60.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        stripPath = dir.filePath("strip.png");
        hoverPath = dir.filePath("hover.png");
        ASSERT_TRUE(ControlsTest::SolidStrip(20, 20, kFrames).save(stripPath));
        ASSERT_TRUE(ControlsTest::SolidStrip(16, 16, kHoverFrames).save(hoverPath));
        list = new CListCtrlEx(&window);
        list->setGeometry(0, 0, 340, 300);
        list->SetRowHeight(60);
        list->SetHotBkColor(QColor(0xF2, 0xF0, 0xF3));
        list->SetSelectedBkColor(QColor(0xED, 0xEB, 0xEE));
        list->InsertColumn(0, "姓名", Qt::AlignLeft, 200);
        list->InsertColumn(1, "时间", Qt::AlignLeft, 80);
        list->InsertColumn(2, "图标", Qt::AlignLeft, 60);
        list->SetColumnImageFile(2, stripPath);
        list->SetHoverImageColumn(1);
        for (int i = 0; i < 3; ++i) list->InsertItem(i, QString("row%1").arg(i));
        QObject::connect(list, &CListCtrlEx::listImageClick,
                         [this](int i, int c) { log.push_back(QString("image %1,%2").arg(i).arg(c)); });
        QObject::connect(list, &CListCtrlEx::listClick,
                         [this](int i, int c) { log.push_back(QString("click %1,%2").arg(i).arg(c)); });
        QObject::connect(list, &CListCtrlEx::listHoverImageClick,
                         [this](int i, int c) { log.push_back(QString("hover %1,%2").arg(i).arg(c)); });
        QObject::connect(list, &CListCtrlEx::listHotTrack, [this](int i, int c) {
            hotTracks.push_back({i, c});
            // Every hot-track moves the hover picture to the hot row in column 1, so its position
            // depends on this handler having run.
            list->SetHoverImage(hoverPath, 0, 1, i);  // as the history page does on every hot-track
        });
        window.resize(340, 300);
        window.show();
    }
    // Sends the move straight to the viewport with no buttons held, so hover can be driven without
    // moving the real cursor.
    void Move(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, p, list->viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &e);
    }
    void Press(QPoint p) { QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    void Release(QPoint p) { QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    void Leave() {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(list->viewport(), &e);
    }
    QColor Pixel(QPoint p) { return ControlsTest::PixelOf(list->viewport(), p); }

    QTemporaryDir dir;
    QString stripPath;
    QString hoverPath;
    QWidget window;
    CListCtrlEx* list = nullptr;
    std::vector<QString> log;
    std::vector<std::pair<int, int>> hotTracks;
};

TEST_F(ListMouseTest, HotRowFollowsTheMouseAndClearsOnLeave) {
    // y 90 / 60 = row 1, and x 50 falls in column 0; the hot row is painted with the hot
    // background, while row 2 stays white.
    Move(QPoint(50, 90));  // row 1, column 0
    EXPECT_EQ(list->HotItem(), 1);
    EXPECT_EQ(list->HotColumn(), 0);
    EXPECT_EQ(hotTracks, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(Pixel(QPoint(100, 70)), QColor(0xF2, 0xF0, 0xF3));  // the hot row's background
    EXPECT_EQ(Pixel(QPoint(100, 130)), QColor(Qt::white));

    // y 250 falls in row 4, past the last row (2), so there is no hot row and no new hot-track
    // signal.
    Move(QPoint(250, 250));  // below the last row
    EXPECT_EQ(list->HotItem(), -1);
    EXPECT_EQ(hotTracks.size(), 1u);  // no hot-track without a hot row

    // x 250 lies in column 1 (200..279) and y 150 in row 2.
    Move(QPoint(250, 150));  // row 2, column 1
    EXPECT_EQ(list->HotItem(), 2);
    EXPECT_EQ(list->HotColumn(), 1);
    Leave();
    EXPECT_EQ(list->HotItem(), -1);
    EXPECT_EQ(list->HotColumn(), -1);
    EXPECT_EQ(Pixel(QPoint(100, 130)), QColor(Qt::white));  // highlight gone
}

TEST_F(ListMouseTest, ColumnPictureStatesFramesAndNotifications) {
    const QRect cell = list->CellRect(1, 2);
    const QPoint centre = cell.center();
    Move(QPoint(cell.left() + 2, cell.top() + 2));  // in the cell, outside the picture
    EXPECT_EQ(list->ColumnImageState(), 0);
    // The 20 px picture is centred in the 60 px square cell: (60 - 20) / 2 = 20 on each axis. The
    // cursor becomes a pointing hand only over the picture.
    EXPECT_EQ(list->ColumnImageRect(), QRect(cell.left() + 20, cell.top() + 20, 20, 20));
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::ArrowCursor);

    Move(centre);
    EXPECT_EQ(list->ColumnImageState(), 1);
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Pixel(centre), kFrames[1]);                         // hover frame in the hot row
    EXPECT_EQ(Pixel(list->CellRect(0, 2).center()), kFrames[0]);  // other rows: frame 0

    // The press sets state 2 and selects row 1. Frame 2 shows only while the pressed row is
    // selected; clearing the selection falls back to frame 1.
    Press(centre);
    EXPECT_EQ(list->ColumnImageState(), 2);
    EXPECT_EQ(list->GetSelectedItem(), 1);
    EXPECT_EQ(Pixel(centre), kFrames[2]);  // pressed in the selected row: frame 2
    list->SetSelectedItem(-1);
    EXPECT_EQ(Pixel(centre), kFrames[1]);  // pressed in a row not selected: frame 1
    list->SetSelectedItem(1);

    Release(centre);
    EXPECT_EQ(list->ColumnImageState(), 1);
    // The release over the picture reports the picture before the plain click.
    EXPECT_EQ(log, (std::vector<QString>{"image 1,2", "click 1,2"}));
}

TEST_F(ListMouseTest, HoverPictureStatesAndNotifications) {
    const QRect cell = list->CellRect(0, 1);
    Move(QPoint(cell.left() + 2, cell.top() + 2));  // hot row 0, column 1: the page sets the hover picture
    // The 16 px picture is centred across the 80 px column: (80 - 16) / 2 = 32. The sampled point
    // (40, 40) lies inside the rectangle.
    const QRect expected(cell.left() + 32, cell.top() + 31, 16, 16);
    EXPECT_EQ(list->HoverImageRect(), expected);
    EXPECT_EQ(list->HoverImageState(), 0);
    // Drawn 3 px below the middle, in frame 0 while the pointer is outside it.
    EXPECT_EQ(Pixel(QPoint(cell.left() + 40, cell.top() + 40)), kHoverFrames[0]);

    Move(expected.center());
    EXPECT_EQ(list->HoverImageState(), 1);
    EXPECT_EQ(Pixel(QPoint(cell.left() + 40, cell.top() + 40)), kHoverFrames[1]);
    Press(expected.center());
    EXPECT_EQ(list->HoverImageState(), 2);
    Release(expected.center());
    EXPECT_EQ(list->HoverImageState(), 1);
    EXPECT_EQ(log, (std::vector<QString>{"hover 0,1", "click 0,1"}));

    // Another row: the picture moves with the page's hot-track handler.
    Move(list->CellRect(2, 1).topLeft() + QPoint(2, 2));
    // The move triggers a hot-track, which moves the picture to row 2. Row 0, selected by the
    // earlier press, then shows only the selected background.
    EXPECT_EQ(list->GetHoverImage().item, 2);
    EXPECT_EQ(Pixel(QPoint(cell.left() + 40, cell.top() + 40)),
              QColor(0xED, 0xEB, 0xEE));  // row 0: selected, no picture
}

TEST_F(ListMouseTest, ClickOutsideBothPicturesStillReportsAndResetsStates) {
    const QRect image = list->CellRect(1, 2);
    Move(image.center());
    Press(image.center());
    EXPECT_EQ(list->ColumnImageState(), 2);
    const QPoint name = list->CellRect(1, 0).center();
    // A press on the picture and a release on another cell in the same row resets both picture
    // states. Only a plain click for the release cell is reported.
    Release(name);  // released on the name: outside both pictures
    EXPECT_EQ(list->ColumnImageState(), 0);
    EXPECT_EQ(list->HoverImageState(), 0);
    EXPECT_EQ(log, (std::vector<QString>{"click 1,0"}));

    log.clear();
    // y 250 is below the last row: the click reports -1, -1 and clears the selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 250));  // empty space
    EXPECT_EQ(log, (std::vector<QString>{"click -1,-1"}));
    EXPECT_EQ(list->GetSelectedItem(), -1);
}

// After the rows moved under a still pointer (a wheel turn, the scroll bar, a
// refill), a click acts on the row under the pointer, never on the one that was
// there before.
TEST_F(ListMouseTest, AClickAfterAScrollOrARefillActsOnTheRowUnderThePointer) {
    struct Case {
        const char* name;
        std::function<void(const QPoint&)> change;
        int rowAfter;  // the row under the pointer (row 1's place) after the change
    };
    // One notch down (-120) scrolls three rows, so the place of row 1 then shows row 1 + 3 = 4.
    const auto wheel = [this](const QPoint& at) {
        QWheelEvent e(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &e);
    };
    const std::vector<Case> cases = {
        {"a wheel turn down three rows", wheel, 4},
        {"the scroll bar moved two rows", [this](const QPoint&) { list->verticalScrollBar()->setValue(120); },
         3},
        {"the first row deleted", [this](const QPoint&) { list->DeleteItem(0); }, 1},
        {"a refill with a row more on top",
         [this](const QPoint&) {
             list->SetRedraw(false);
             list->DeleteAllItems();
             for (int i = 0; i < 13; ++i) list->InsertItem(i, QString("new%1").arg(i));
             list->SetRedraw(true);
         },
         1},
    };
    struct Target {
        const char* name;
        int column;
        const char* notification;
    };
    const std::vector<Target> targets = {{"the column picture", 2, "image"},
                                         {"the hover picture", 1, "hover"}};
    for (const Target& t : targets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(t.name) + ": " + c.name);
            // Each case starts from the same state: pointer left, 12 rows, scrolled to the top.
            Leave();
            list->DeleteAllItems();
            for (int i = 0; i < 12; ++i) list->InsertItem(i, QString("row%1").arg(i));
            list->verticalScrollBar()->setValue(0);
            // The pointer rests on row 1's picture; the page set the hover picture there.
            Move(list->CellRect(1, t.column).topLeft() + QPoint(2, 2));
            const QPoint at =
                t.column == 2 ? list->ColumnImageRect().center() : list->HoverImageRect().center();
            ASSERT_FALSE(at.isNull());
            Move(at);
            c.change(at);
            // Confirms the row under the pointer changed as the case expects before the click.
            ASSERT_EQ(list->ItemAt(at), c.rowAfter);
            log.clear();
            Press(at);
            Release(at);
            // Both notifications must name the new row, and the hot row must follow it.
            EXPECT_EQ(log, (std::vector<QString>{
                               QString("%1 %2,%3").arg(t.notification).arg(c.rowAfter).arg(t.column),
                               QString("click %1,%2").arg(c.rowAfter).arg(t.column)}));
            EXPECT_EQ(list->HotItem(), c.rowAfter);
        }
    }
}

TEST_F(ListMouseTest, RightClickReportsTheCellAndSelectsIt) {
    std::vector<std::pair<int, int>> clicks;
    QObject::connect(list, &CListCtrlEx::listRightClick, [&clicks](int i, int c, const QPoint&) {
        clicks.push_back({i, c});
    });
    // A right click reports its cell through listRightClick and selects the row, but adds nothing
    // to the left-click log.
    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, list->CellRect(2, 0).center());
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(list->GetSelectedItem(), 2);
    EXPECT_TRUE(log.empty());  // no left-click notification
}

}  // namespace
