#pragma once

#include <QAccessibleWidget>
#include <QPointer>
#include <map>

class CListCtrlEx;

// The two-row list as a screen reader sees it: a list whose children are its
// rows (role ListItem), each named by what the row shows (its texts, second
// lines and third texts, left to right). Rows are read when asked, so a list of
// many rows costs only the rows a reader asks about.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(CListCtrlEx* list);
    ~ListAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // Installs the factory that gives every CListCtrlEx this interface (once).
    static void Install();

private:
    CListCtrlEx* List() const;
    mutable std::map<int, QAccessible::Id> rows_;  // row index -> registered interface
};

// One row of the list.
class ListRowAccessible : public QAccessibleInterface {
public:
    ListRowAccessible(CListCtrlEx* list, int row) : list_(list), row_(row) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    int Row() const { return row_; }

private:
    QPointer<CListCtrlEx> list_;
    int row_;
};
