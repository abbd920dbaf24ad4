#pragma once

#include "errors/exception.h"
#include "text/listencoding.h"

#include <QAbstractListModel>
#include <QByteArray>

#include <exception>
#include <future>
#include <vector>

namespace pksm {

class EntryCollator;

// One category's entries in sorted order, with the current selection.
// Entries are kept as the exact bytes read, in the encoding of the file they
// came from (code page 932 or UTF-8), and converted to Unicode only when a
// view asks for their display text. All entries live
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
    ~FaceList() override;

    // The views show an entry's start: the text of up to this many of its
    // bytes, far more than a drop-down shows, so that a long face costs a
    // view no more than a short one. textAt gives the whole text.
    static constexpr qsizetype ShownBytes = 4096;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // These, and every change, first wait for a sort under way (see
    // sortLater); only the model's rowCount and data show the list as it
    // stands, empty until the sort is done.
    int count() const;
    QByteArrayView entryAt(int index) const;
    // The text an entry shows and copies.
    QString textAt(int index) const { return DecodeEntry(entryAt(index), m_encoding); }
    // The index of the first entry equal to `entry` byte for byte, or -1.
    int indexOf(QByteArrayView entry) const;

    // How the entries' bytes are read: the encoding of the file they were
    // filled from; code page 932 for a list never filled.
    ListEncoding encoding() const {
        finishSorting();
        return m_encoding;
    }
    // The index of the first entry that is the same face as `entry`, read in
    // `encoding`, or -1. In the list's own encoding that is the same bytes;
    // from the other encoding, the same text (an entry whose bytes are not
    // whole characters is only ever equal to the same bytes).
    int indexOfFace(QByteArrayView entry, ListEncoding encoding) const;
    // Inserts a face read in `encoding` at its sorted place, in the list's
    // encoding; returns its index. When code page 932 cannot hold it (also
    // a UTF-8 face with bytes that are no text), the whole list becomes
    // UTF-8 first, each entry the same text (see convertToUtf8). A
    // code-page-932 face with bytes that are no text keeps its bytes in a
    // UTF-8 list. Raises when the list can take no more, also when it could
    // as it is but not once in UTF-8; the list is then as it was.
    int insertFace(QByteArrayView entry, ListEncoding encoding);
    // Turns a code-page-932 list into UTF-8: each entry becomes the UTF-8
    // bytes of its text, except one whose bytes are not all characters of
    // code page 932, which keeps its bytes. The selection stays on its entry.
    // Raises when the UTF-8 text would be longer than a list takes; the list
    // is then as it was.
    void convertToUtf8();

    // The size of the text the list is written as (JoinListText): every
    // entry with CR LF, after a byte-order mark when it is UTF-8. A list
    // never grows beyond MaxBytes of it, but one filled from a file with
    // shorter line ends may hold more.
    qsizetype textSize() const;

    struct Span {
        quint32 offset;
        quint32 length;
    };
    // A list file's text cut into entries and sorted, ready to become a
    // list. Making it needs no list, so it can be done on another thread.
    struct Sorted {
        QByteArray bytes;
        ListEncoding encoding = ListEncoding::Cp932;
        std::vector<Span> entries;  // in list order
        bool full = false;          // entries were left out: the list could take no more
    };
    static Sorted sortText(QByteArray text, EntryCollator& collator);
    // The same text cut into entries, left in file order.
    static Sorted cutText(QByteArray text);

    // Replaces the whole list by the entries of a list file's text, each at
    // its sorted place, in the encoding the text is found to be in (a UTF-8
    // byte-order mark is no part of the first entry). Raises when the list
    // can take no more: the text is longer than MaxBytes (and holds no NUL
    // that ends it before), or has more than MaxEntries lines; the entries
    // before the first one that did not fit stay.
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
    // the new entry's index. Raises when the list can take no more: it has
    // MaxEntries, or its text (textSize) would grow beyond MaxBytes.
    int insert(QByteArrayView entry);
    void removeAt(int index);

    // The selected entry's index, or -1 for none. Inserting keeps it on the
    // same entry; filling and removing the selected entry leave none.
    int selection() const { return m_selection; }
    void setSelection(int index);

signals:
    void selectionChanged(int index);

private:
    void changeSelection(int index);
    // Converts to UTF-8 when that leaves room for `room` more bytes of text;
    // otherwise raises, and nothing changes.
    void convertToUtf8Leaving(qsizetype room);
    // Drops the bytes of removed entries from the buffer.
    void compactBytes();

    EntryCollator& m_collator;
    ListEncoding m_encoding = ListEncoding::Cp932;
    mutable std::future<Sorted> m_sorting;     // the sort under way, if any
    mutable std::exception_ptr m_sortFailure;  // what a sort under way raised
    QByteArray m_bytes;                        // every entry's bytes, back to back
    std::vector<Span> m_entries;               // in list order
    qsizetype m_entryBytes = 0;                // the entries' bytes, without line ends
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
// The same as the text it shows and copies.
QString CurrentText(const FaceList& list);

}  // namespace pksm
