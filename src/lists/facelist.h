#pragma once

#include "platform/exception.h"

#include <QAbstractListModel>
#include <QByteArray>

#include <exception>
#include <future>
#include <vector>

namespace pksm {

class EntryCollator;

// One category's entries in sorted order, with the current selection.
// Entries are kept as the exact bytes read (code page 932) and converted to
// Unicode only when a view asks for their display text. All entries live
// back to back in one buffer, so a large catalogue costs little more memory
// than its file.
class FaceList : public QAbstractListModel {
    Q_OBJECT

public:
    explicit FaceList(QObject* parent = nullptr);
    FaceList(EntryCollator& collator, QObject* parent = nullptr);
    ~FaceList() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // These, and every change, first wait for a sort under way (see
    // sortLater); only the model's rowCount and data show the list as it
    // stands, empty until the sort is done.
    int count() const;
    QByteArrayView entryAt(int index) const;
    // The index of the first entry equal to `entry` byte for byte, or -1.
    int indexOf(QByteArrayView entry) const;

    struct Span {
        quint32 offset;
        quint32 length;
    };
    // A list file's text cut into entries and sorted, ready to become a
    // list. Making it needs no list, so it can be done on another thread.
    struct Sorted {
        QByteArray bytes;
        std::vector<Span> entries;  // in list order
        bool full = false;          // entries were left out: the list could take no more
    };
    static Sorted sortText(QByteArray text, EntryCollator& collator);
    // The same text cut into entries, left in file order.
    static Sorted cutText(QByteArray text);

    // Replaces the whole list by the entries of a list file's text, each at
    // its sorted place. Raises when the list can take no more; the entries
    // that fitted stay.
    void fill(QByteArray text) { adopt(sortText(std::move(text), m_collator)); }
    // The same, for a text sorted beforehand.
    void adopt(Sorted sorted);
    // The same, for a text being sorted on another thread: the list is empty
    // until `sorted` is ready, and then becomes it at once, in one reset, as
    // soon as the event loop runs or anything waits for it. Entries left out
    // (`full`) are to be reported by the caller, who cut the text.
    void sortLater(std::future<Sorted> sorted);
    // Cuts `text` now and sorts it on another thread, as sortLater; a short
    // list is sorted at once.
    void fillLater(QByteArray text);
    // True while a sort started by sortLater is not yet taken into the list.
    bool sorting() const { return m_sorting.valid(); }
    // Waits for a sort under way and takes it into the list; raises what the
    // sort raised, then and at every later wait: the list is never taken for
    // complete.
    void finishSorting() const;
    void clear();
    // Inserts at the sorted place, after entries that compare equal; returns
    // the new entry's index. Raises when the list can take no more.
    int insert(QByteArrayView entry);
    void removeAt(int index);

    // The selected entry's index, or -1 for none. Inserting keeps it on the
    // same entry; clearing and removing the selected entry leave none.
    int selection() const { return m_selection; }
    void setSelection(int index);

signals:
    void selectionChanged(int index);

private:
    void changeSelection(int index);

    EntryCollator& m_collator;
    mutable std::future<Sorted> m_sorting;     // the sort under way, if any
    mutable std::exception_ptr m_sortFailure;  // what a sort under way raised
    QByteArray m_bytes;                        // every entry's bytes, back to back
    std::vector<Span> m_entries;               // in list order
    int m_selection = -1;
};

// The error raised when a list can take no more entries.
Exception ListFullError();

// The selected entry's text, or the empty text when nothing is selected.
QByteArray CurrentEntry(const FaceList& list);

}  // namespace pksm
