#pragma once

#include "errors/exception.h"
#include "text/listencoding.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>

#include <exception>
#include <functional>
#include <vector>

namespace pksm {

class EntryCollator;
struct ListOrigin;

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

    // Every use below, and every change, first waits for the list's own sort
    // when one is held back or under way (see sortLater), and raises what
    // the sort raised. Only rowCount and data, sorting() and selection()
    // show the list as it stands: empty until its sort is taken in.
    int count();
    QByteArrayView entryAt(int index);
    // The text an entry shows and copies.
    QString textAt(int index);
    // The index of the first entry equal to `entry` byte for byte, or -1.
    int indexOf(QByteArrayView entry);

    // How the entries' bytes are read: the encoding of the file they were
    // filled from; code page 932 for a list never filled.
    ListEncoding encoding();
    // The index of the first entry that is the same face as `entry`, read in
    // `encoding`, or -1. In the list's own encoding that is the same bytes;
    // from the other encoding, the same text (an entry whose bytes are not
    // whole characters is only ever equal to the same bytes).
    int indexOfFace(QByteArrayView entry, ListEncoding encoding);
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
    qsizetype textSize();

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
    // The same text cut into entries, left in file order; with the room
    // that sorting them takes (SortEntries) when `roomToSort`.
    static Sorted cutText(QByteArray text, bool roomToSort = false);

    // Replaces the whole list by the entries of a list file's text, each at
    // its sorted place, in the encoding the text is found to be in (a UTF-8
    // byte-order mark is no part of the first entry). Raises when the list
    // can take no more: the text is longer than MaxBytes (and holds no NUL
    // that ends it before), or has more than MaxEntries lines; the entries
    // before the first one that did not fit stay.
    void fill(QByteArray text) { adopt(sortText(std::move(text), m_collator)); }
    // The same, for a text sorted beforehand. A sort held back or under way
    // is dropped: the list is what it is given.
    void adopt(Sorted sorted);

    // Makes the list what `job` gives, run on another thread: the list is
    // empty until the result is taken in, at once, in one reset. The job is
    // held back until startSorting() is called or anything waits for the
    // list, and then runs on the global thread pool; its result is taken in
    // on the list's thread as soon as the event loop runs or anything waits
    // for it. Entries left out (`full`) are to be reported by the caller.
    using SortJob = std::function<Sorted()>;
    void sortLater(SortJob job);
    // As fill, but a long text is cut and sorted later on another thread
    // (sortLater). With `origin`, the file the text was read from, an order
    // kept from an earlier run of exactly this text is taken instead of
    // sorting, and a new sort is kept for the next run (see keptorder.h).
    // Raises when the list cannot take the whole text, after the list is set
    // to what it takes.
    void fillLater(QByteArray text, const ListOrigin* origin = nullptr) {
        const TextSize size = sizeOf(text);
        fillLater(std::move(text), size, origin);
    }
    // What fillLater needs to know of a text before it is cut, found in one
    // quick pass over it, on any thread: whether the list takes it whole,
    // and whether it is long enough to be sorted on another thread.
    struct TextSize {
        bool whole = true;
        bool longList = false;
    };
    static TextSize sizeOf(QByteArrayView text);
    void fillLater(QByteArray text, TextSize size, const ListOrigin* origin = nullptr);
    // Lets a sort held back by sortLater run now.
    void startSorting();
    // True while the list waits for a sort, held back or under way.
    bool sorting() const { return m_heldSort || m_sort.isValid(); }
    // True while a sort is held back and not yet running.
    bool sortHeld() const { return bool(m_heldSort); }
    // Waits for the list's sort and takes it in; raises what the sort
    // raised, then and at every later wait: the list is never taken for
    // complete.
    void waitForSort();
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
    // sorting() changed: a sort began to be waited for, or it was taken in,
    // failed or was dropped.
    void sortingChanged(bool sorting);

private:
    void changeSelection(int index);
    // Takes the sort under way in once it is done; raises what it raised.
    void takeSort();
    // Drops a sort held back or under way, and what one raised.
    void dropSort();
    // Converts to UTF-8 when that leaves room for `room` more bytes of text;
    // otherwise raises, and nothing changes.
    void convertToUtf8Leaving(qsizetype room);
    // Drops the bytes of removed entries from the buffer.
    void compactBytes();

    EntryCollator& m_collator;
    ListEncoding m_encoding = ListEncoding::Cp932;
    SortJob m_heldSort;                    // held back until startSorting
    QFuture<Sorted> m_sort;                // under way, until taken in
    QFutureWatcher<Sorted> m_sortWatcher;  // tells when it is done
    std::exception_ptr m_sortFailure;      // what the list's sort raised
    QByteArray m_bytes;                    // every entry's bytes, back to back
    std::vector<Span> m_entries;           // in list order
    qsizetype m_entryBytes = 0;            // the entries' bytes, without line ends
    int m_selection = -1;
};

// The error raised when a list can take no more entries, naming the list
// file where that is known.
class ListFullError : public Exception {
public:
    explicit ListFullError(const QString& fileName = QString());
};

// The selected entry's text, or the empty text when nothing is selected.
QByteArray CurrentEntry(FaceList& list);
// The same as the text it shows and copies.
QString CurrentText(FaceList& list);

}  // namespace pksm
