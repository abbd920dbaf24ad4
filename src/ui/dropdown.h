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
class DropDown : public QComboBox {
    Q_OBJECT

public:
    explicit DropDown(QWidget* parent = nullptr);

    void showPopup() override;

signals:
    // Before the list opens, and before a key or the wheel chooses in it:
    // whoever fills it makes it complete now.
    void aboutToUse();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Cuts the opened list to whole rows where the screen leaves no room for all.
    void keepWholeRows();
    void showEmptyPopup();

    DropDownList* m_list;
};

}  // namespace pksm
