#pragma once

#include "platform/exception.h"

#include <QAbstractListModel>
#include <QByteArray>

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
    // What a list can take. A shipped catalogue is some ten kilobytes and a
    // few hundred faces; a list at these limits still loads in a few seconds
    // and a few hundred megabytes. A list file is never read further than
    // MaxBytes + 1 bytes.
    static constexpr qsizetype MaxBytes = qsizetype(32) << 20;  // its text, line ends included
    static constexpr int MaxEntries = 1 << 20;

    explicit FaceList(QObject* parent = nullptr);
    FaceList(EntryCollator& collator, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int count() const { return int(m_entries.size()); }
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

    // Replaces the whole list by the entries of a list file's text, each at
    // its sorted place. Raises when the list can take no more: the text is
    // longer than MaxBytes (and holds no NUL that ends it before), or has
    // more than MaxEntries lines; the entries before the first one that did
    // not fit stay.
    void fill(QByteArray text) { adopt(sortText(std::move(text), m_collator)); }
    // The same, for a text sorted beforehand.
    void adopt(Sorted sorted);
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
    QByteArray m_bytes;           // every entry's bytes, back to back
    std::vector<Span> m_entries;  // in list order
    int m_selection = -1;
};

// The error raised when a list can take no more entries, naming the list
// file where that is known.
class ListFullError : public Exception {
public:
    explicit ListFullError(const QString& fileName = QString());
};

// The selected entry's text, or the empty text when nothing is selected.
QByteArray CurrentEntry(const FaceList& list);

}  // namespace pksm
