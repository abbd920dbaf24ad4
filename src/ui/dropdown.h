#pragma once

#include <QAbstractItemView>
#include <QComboBox>

namespace pksm {

// The list a drop-down opens: one line of the list font a row, every row
// as high as the font's ink, laid out by arithmetic. Opening it touches only the rows
// it shows, so a catalogue of a million faces opens as fast as one of ten;
// keys, mouse and selection are the item view's own.
class DropDownList : public QAbstractItemView {
    Q_OBJECT

public:
    explicit DropDownList(QWidget* parent = nullptr);

    // The height of a row: as high as the list font's ink reaches, at
    // least the font's height.
    int rowHeight() const;
    // The first row shown at the top of the list.
    int topRow() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    int rowCount() const;
    // Rows that fit the viewport whole; at least one.
    int visibleRows() const;
    QModelIndex indexOfRow(int row) const;
    void paintRow(QPainter& painter, int row, const QRect& rect);
};

// A list-only drop-down whose list opens as whole rows of its font: up to
// ten, at least one, so an empty list opens one empty row high.
//
// While its rows are not ready (a list still being sorted, say), the list
// does not open: a click that would open it opens it as soon as they are,
// with a busy cursor meanwhile, and the window goes on as usual. Focus
// moving elsewhere, or Esc, calls that off.
class DropDown : public QComboBox {
    Q_OBJECT

public:
    explicit DropDown(QWidget* parent = nullptr);

    void showPopup() override;

    // Whether the rows are not ready; when they become ready, the list opens
    // if it was asked for meanwhile.
    void setWaiting(bool waiting);
    // True while the list was asked for and waits for its rows.
    bool opensWhenReady() const { return m_opensWhenReady; }
    // Calls off an opening that waits for the rows.
    void stopWaitingToOpen();

signals:
    // The list is asked for, before it opens or waits for its rows.
    void aboutToOpen();
    // The list was asked for while its rows are not ready: whoever makes
    // them is to do so now.
    void rowsWanted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Cuts the opened list to whole rows where the screen leaves no room for all.
    void keepWholeRows();
    void showEmptyPopup();

    DropDownList* m_list;
    bool m_waiting = false;
    bool m_opensWhenReady = false;
};

}  // namespace pksm
