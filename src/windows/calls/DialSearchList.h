#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "search/DialSearch.h"

class AccountSession;
class QPainter;

class DialSearchWorker;

// The dial pad's suggestions, in the band under its call button (never over a key or
// the call button): the contacts and recent numbers whose number
// holds the typed digits or whose pinyin or initials the digits spell on the keys'
// letters, best first. It never takes the focus: keys keep going to the number entry,
// which hands its text over with SetQuery. The search runs on a worker thread and only
// the latest text's rows are shown, as many as the band has room for. A click on a row
// (or Enter on the row chosen with Up/Down, routed here by the dial pad) reports the
// row's number with numberChosen.
// The rows are read and indexed when the dial pad first shows, so that the first
// digit finds them ready, and again after contacts or the history change.
class CDialSearchList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 8;
    static constexpr int kRowHeight = 34;

    explicit CDialSearchList(AccountSession& session, QWidget* parent = nullptr);
    ~CDialSearchList() override;

    // The entry's digits changed: searches for them (the rows of the previous text go);
    // empty text hides the list.
    void SetQuery(const QString& digits);
    // Hides the list until the text changes again.
    void Dismiss();
    // How many rows the room the dial pad gives the list holds (0: it never shows).
    void SetMaxVisibleRows(int rows);
    int MaxVisibleRows() const { return maxVisible_; }
    // Reads the contacts and the history again (after a change) when they were read before.
    void Refresh();
    // Reads them and builds the index now unless that was done (the dial pad shows).
    void Prepare();

    // Moves the chosen row by `delta` (Up -1, Down +1); false when no row shows.
    bool MoveSelection(int delta);
    // The chosen row's number; empty when the list is hidden or no row is chosen.
    QString SelectedNumber() const;

    int RowCount() const { return static_cast<int>(rows_.size()); }
    QString RowName(int row) const;
    QString RowNumber(int row) const;
    QRect RowRect(int row) const;
    int Selected() const { return selected_; }
    int Hot() const { return hot_; }
    int PaintCount() const { return paints_; }

signals:
    void numberChosen(const QString& number);
    // The rows of the latest text are shown (or the list was hidden for having none).
    void resultsShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AccountSession& session_;
    void OnResults(uint64_t ticket, std::vector<DialSearch::Result> results);
    int RowAt(const QPoint& pos) const;
    // Draws `number` from `x` in `color` (the typed digits in it in the skin's purple when `mark`).
    void DrawNumber(QPainter& painter, const QRect& row, int x, const QString& number, const QColor& color,
                    bool mark) const;

    std::unique_ptr<DialSearchWorker> worker_;
    bool built_ = false;  // a build was asked for
    uint64_t ticket_ = 0;
    QString query_;
    std::vector<DialSearch::Result> rows_;
    int maxVisible_ = kMaxRows;
    int selected_ = -1;  // chosen with Up/Down: what Enter calls
    int hot_ = -1;       // under the pointer: only shown
    int paints_ = 0;
};
