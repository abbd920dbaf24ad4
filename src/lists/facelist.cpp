#include "lists/facelist.h"

#include "files/pages.h"
#include "lists/keptorder.h"
#include "lists/listfile.h"
#include "lists/sortkeys.h"
#include "text/collation.h"

#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace pksm {

// Entry positions are 32-bit.
static_assert(FaceList::MaxBytes <= std::numeric_limits<quint32>::max());

ListFullError::ListFullError(const QString& fileName)
    : Exception(fileName.isEmpty()
                    ? QStringLiteral("リストにこれ以上の項目を追加できません")
                    : QStringLiteral("ファイル \"%1\" の項目をリストにこれ以上追加できません")
                          .arg(fileName)) {}

namespace {

// From this many lines on, fillLater sorts on another thread.
constexpr qsizetype kSortLaterFrom = 10000;

// 0x01 in each byte of `word` that is the byte `pattern` holds eight times.
quint64 BytesEqual(quint64 word, quint64 pattern) {
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7FULL;
    const quint64 bits = word ^ pattern;
    return ~(((bits & low7) + low7) | bits | low7) >> 7;
}

// The sum of the eight bytes of `bytes`.
qsizetype SumOfBytes(quint64 bytes) {
    constexpr quint64 everyOther = 0x00FF00FF00FF00FFULL;
    const quint64 pairs = (bytes & everyOther) + ((bytes >> 8) & everyOther);
    return qsizetype((pairs * 0x0001000100010001ULL) >> 48);
}

// How many lines `text` has: each ends in an LF or a CR, but for the last.
// At most the sum, which CR LF line ends count twice; as many as the larger
// count in a file of one kind of line end. Eight bytes at a time: a large
// list is counted before its window shows.
struct LineCount {
    qsizetype atMost;
    qsizetype likely;
};
LineCount CountLines(QByteArrayView text) {
    qsizetype lf = 0, cr = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (end - p >= 8) {
        // Up to 255 words summed byte by byte, then the bytes added up.
        quint64 lfs = 0, crs = 0;
        for (int i = 0; i < 255 && end - p >= 8; ++i, p += 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            lfs += BytesEqual(word, 0x0A0A0A0A0A0A0A0AULL);
            crs += BytesEqual(word, 0x0D0D0D0D0D0D0D0DULL);
        }
        lf += SumOfBytes(lfs);
        cr += SumOfBytes(crs);
    }
    for (; p < end; ++p) {
        lf += *p == '\n';
        cr += *p == '\r';
    }
    return {lf + cr + 1, std::max(lf, cr) + 1};
}

// False when a list cannot take the whole of `text`, a list file's text up
// to its first NUL, with `lines` counted.
bool TakesWhole(QByteArrayView text, LineCount lines) {
    if (text.size() > FaceList::MaxBytes) return false;
    if (lines.atMost <= FaceList::MaxEntries) return true;
    // Line ends by the million: only the cut knows how many lines they end.
    qsizetype cut = 0;
    ForEachListLine(text.sliced(ByteOrderMarkLength(text)),
                    [&](qsizetype, qsizetype) { return ++cut <= FaceList::MaxEntries; });
    return cut <= FaceList::MaxEntries;
}

// The text up to its first NUL, which ends it.
QByteArrayView UpToNul(QByteArrayView text) {
    const qsizetype nul = text.indexOf('\0');
    return nul >= 0 ? text.first(nul) : text;
}

// A future's result; what the work raised is raised as it was, not wrapped.
template <typename T>
T TakeResult(QFuture<T>& future) {
    try {
        return future.takeResult();
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception()) std::rethrow_exception(wrapped.exception());
        throw;
    }
}

}  // namespace

FaceList::FaceList(QObject* parent) : FaceList(EntryCollator::forUserLocale(), parent) {}

FaceList::FaceList(EntryCollator& collator, QObject* parent)
    : QAbstractListModel(parent), m_collator(collator) {
    // A sort is taken in on this list's thread once it is done, unless
    // something waited for it first or it was dropped meanwhile; the word
    // that it is done always comes through the event loop.
    connect(&m_sortWatcher, &QFutureWatcherBase::finished, this, [this] {
        if (!m_sort.isValid() || !m_sort.isFinished()) return;
        try {
            takeSort();
        } catch (...) {
            // Raised again to whoever uses the list.
        }
    });
}

// A sort under way needs nothing of the list: it ends on its own, and its
// result is passed over.
FaceList::~FaceList() = default;

// The views see the list as it stands: they never wait for a sort.
int FaceList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FaceList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_entries.size()))
        return QVariant();
    const Span& span = m_entries[index.row()];
    const QByteArrayView entry(m_bytes.constData() + span.offset, span.length);
    if (entry.size() <= ShownBytes) return DecodeEntry(entry, m_encoding);
    // The last character may be cut in two: it goes, and so does the first
    // half of a pair of surrogates.
    QString start = DecodeEntry(entry.first(ShownBytes), m_encoding);
    start.chop(1);
    if (!start.isEmpty() && start.back().isHighSurrogate()) start.chop(1);
    return start;
}

int FaceList::count() {
    waitForSort();
    return int(m_entries.size());
}

QByteArrayView FaceList::entryAt(int index) {
    waitForSort();
    const Span& span = m_entries.at(index);
    return QByteArrayView(m_bytes.constData() + span.offset, span.length);
}

QString FaceList::textAt(int index) {
    const QByteArrayView entry = entryAt(index);  // the encoding is known once it has waited
    return DecodeEntry(entry, m_encoding);
}

ListEncoding FaceList::encoding() {
    waitForSort();
    return m_encoding;
}

int FaceList::indexOf(QByteArrayView entry) {
    for (int i = 0; i < count(); ++i)
        if (entryAt(i) == entry) return i;
    return -1;
}

int FaceList::indexOfFace(QByteArrayView entry, ListEncoding encoding) {
    if (encoding == this->encoding() || !DecodesWhole(entry, encoding)) return indexOf(entry);
    const QString text = DecodeEntry(entry, encoding);
    for (int i = 0; i < count(); ++i)
        if (DecodesWhole(entryAt(i), m_encoding) && textAt(i) == text) return i;
    return -1;
}

int FaceList::insertFace(QByteArrayView entry, ListEncoding encoding) {
    std::optional<QByteArray> bytes = ConvertEntry(entry, encoding, this->encoding());
    // Only code page 932 lacks characters: UTF-8 holds every text. A UTF-8
    // face with bytes that are no text shows U+FFFD for them, which code page
    // 932 lacks too: it keeps its bytes in a list that is UTF-8 as well.
    if (!bytes || (encoding == ListEncoding::Utf8 && m_encoding == ListEncoding::Cp932 &&
                   !DecodesWhole(entry, encoding))) {
        // The list becomes UTF-8 only when it can then take the face as well.
        bytes = ConvertEntry(entry, encoding, ListEncoding::Utf8);
        if (count() >= MaxEntries) throw ListFullError();
        convertToUtf8Leaving(bytes.value().size() + 2);
    }
    return insert(bytes.value());
}

void FaceList::convertToUtf8() { convertToUtf8Leaving(0); }

void FaceList::convertToUtf8Leaving(qsizetype room) {
    if (encoding() == ListEncoding::Utf8) return;
    // The text the list is then written as. One too long for a list is given
    // up as soon as that shows: the rest is never converted.
    QByteArray text(Utf8ByteOrderMark.toByteArray());
    text.reserve(std::min(textSize() + textSize() / 2, MaxBytes) + 1);
    bool allText = true;
    for (int i = 0; i < count(); ++i) {
        const QByteArrayView entry = entryAt(i);
        allText = allText && DecodesWhole(entry, m_encoding);
        text.append(ConvertEntry(entry, m_encoding, ListEncoding::Utf8).value());
        text.append("\r\n", 2);
        if (text.size() + room > MaxBytes) throw ListFullError();
    }
    if (text.size() + room > MaxBytes) throw ListFullError();  // the byte-order mark alone

    const int selected = m_selection;
    if (allText) {
        // Every entry is the same text as before, and the text alone decides
        // the order: the list keeps it, and its selection.
        adopt(cutText(std::move(text)));
        setSelection(selected);
        return;
    }
    // Bytes kept as they were read differently in UTF-8, and may sort elsewhere.
    const QByteArray selectedEntry =
        selected >= 0 ? ConvertEntry(entryAt(selected), m_encoding, ListEncoding::Utf8).value()
                      : QByteArray();
    fill(std::move(text));
    if (selected >= 0) setSelection(indexOf(selectedEntry));
}

qsizetype FaceList::textSize() {
    waitForSort();
    if (m_entries.empty()) return 0;
    const qsizetype mark = m_encoding == ListEncoding::Utf8 ? Utf8ByteOrderMark.size() : 0;
    return mark + m_entryBytes + 2 * qsizetype(m_entries.size());
}

FaceList::Sorted FaceList::sortText(QByteArray text, EntryCollator& collator) {
    Sorted sorted = cutText(std::move(text), true);
    SortEntries(sorted.bytes, sorted.entries, collator, sorted.encoding);
    return sorted;
}

FaceList::Sorted FaceList::cutText(QByteArray text, bool roomToSort) {
    Sorted sorted;
    // A NUL ends the text: what follows it never counts against the limit.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0) text.truncate(nul);
    // A text beyond the limit is a file the list cannot take whole: only the
    // lines whose line end lies within the limit become entries.
    const bool cut = text.size() > MaxBytes;
    sorted.full = cut;
    sorted.encoding = DetectListEncoding(text);
    const qsizetype start = ByteOrderMarkLength(text);
    sorted.bytes = std::move(text);
    // Room for every line at once, as many as a list takes.
    const size_t room = roomToSort ? 3 : 1;
    sorted.entries.reserve(room *
                           std::min(size_t(CountLines(sorted.bytes).likely), size_t(MaxEntries)));
    MakePagesNow(sorted.entries.data(), sorted.entries.capacity() * sizeof(Span));
    // A byte-order mark is no part of the first entry.
    const QByteArrayView lines = QByteArrayView(sorted.bytes).sliced(start);
    ForEachListLine(lines, [&](qsizetype offset, qsizetype length) {
        offset += start;
        if ((cut && offset + length >= MaxBytes) || sorted.entries.size() == size_t(MaxEntries)) {
            sorted.full = true;
            return false;
        }
        sorted.entries.push_back({quint32(offset), quint32(length)});
        return true;
    });
    // Only a NUL or a list too long for the entries leaves much room unused.
    const size_t needed = room * sorted.entries.size();
    if (sorted.entries.capacity() > needed + needed / 8 + 16) {
        std::vector<Span> fitting;
        fitting.reserve(needed);
        fitting.assign(sorted.entries.begin(), sorted.entries.end());
        sorted.entries.swap(fitting);
    }
    return sorted;
}

void FaceList::sortLater(SortJob job) {
    clear();
    m_heldSort = std::move(job);
    emit sortingChanged(true);
}

FaceList::TextSize FaceList::sizeOf(QByteArrayView text) {
    text = UpToNul(text);
    const LineCount lines = CountLines(text);
    return {TakesWhole(text, lines), lines.likely >= kSortLaterFrom};
}

void FaceList::fillLater(QByteArray text, TextSize size, const ListOrigin* origin) {
    if (!size.longList) {
        // A short list is sorted at once: that costs less than a thread.
        Sorted sorted = sortText(std::move(text), m_collator);
        sorted.full = false;
        adopt(std::move(sorted));
    } else {
        sortLater([text = std::move(text), localeName = m_collator.localeName(),
                   origin = origin ? std::optional(*origin) : std::nullopt]() mutable {
            EntryCollator collator(localeName);
            if (origin)
                if (std::optional<Sorted> kept = TakeKeptOrder(text, *origin, collator))
                    return std::move(*kept);
            Sorted sorted = cutText(std::move(text), true);
            SortEntries(sorted.bytes, sorted.entries, collator, sorted.encoding);
            if (origin) KeepOrder(sorted, *origin, collator);
            return sorted;
        });
    }
    if (!size.whole) throw ListFullError();
}

void FaceList::startSorting() {
    if (!m_heldSort) return;
    m_sort = QtConcurrent::run(std::exchange(m_heldSort, nullptr));
    m_sortWatcher.setFuture(m_sort);
}

void FaceList::waitForSort() {
    if (m_sortFailure) std::rethrow_exception(m_sortFailure);
    if (!sorting()) return;
    startSorting();
    takeSort();
}

void FaceList::takeSort() {
    Sorted sorted;
    try {
        sorted = TakeResult(m_sort);
    } catch (...) {
        m_sort = QFuture<Sorted>();
        m_sortFailure = std::current_exception();
        emit sortingChanged(false);
        throw;
    }
    m_sort = QFuture<Sorted>();
    sorted.full = false;  // reported when the text was given
    adopt(std::move(sorted));
    emit sortingChanged(false);
}

void FaceList::dropSort() {
    const bool wasSorting = sorting();
    m_heldSort = nullptr;
    m_sort = QFuture<Sorted>();
    m_sortWatcher.setFuture(m_sort);
    m_sortFailure = nullptr;
    if (wasSorting) emit sortingChanged(false);
}

void FaceList::adopt(Sorted sorted) {
    dropSort();
    beginResetModel();
    m_encoding = sorted.encoding;
    m_bytes = std::move(sorted.bytes);
    m_entries = std::move(sorted.entries);
    m_entryBytes = 0;
    for (const Span& span : m_entries) m_entryBytes += span.length;
    endResetModel();
    changeSelection(-1);
    if (sorted.full) throw ListFullError();
}

void FaceList::clear() {
    dropSort();
    beginResetModel();
    m_bytes.clear();
    m_entries.clear();
    m_entryBytes = 0;
    endResetModel();
    changeSelection(-1);
}

int FaceList::insert(QByteArrayView entry) {
    waitForSort();
    // The list never grows beyond what its file, as written, can give back
    // when it is read: CR LF after each entry, and a byte-order mark before
    // the first one of a UTF-8 list.
    const qsizetype mark =
        m_entries.empty() && m_encoding == ListEncoding::Utf8 ? Utf8ByteOrderMark.size() : 0;
    if (count() >= MaxEntries || mark + textSize() + entry.size() + 2 > MaxBytes)
        throw ListFullError();
    // Entry positions are 32-bit: the buffer never holds more than a list takes.
    if (m_bytes.size() + entry.size() > MaxBytes) compactBytes();

    // The first place whose entry sorts after the new one.
    int low = 0, high = count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (m_collator.compare(entryAt(middle), entry, m_encoding) <= 0)
            low = middle + 1;
        else
            high = middle;
    }

    const Span span{quint32(m_bytes.size()), quint32(entry.size())};
    m_bytes.append(entry);
    m_entryBytes += entry.size();
    beginInsertRows(QModelIndex(), low, low);
    m_entries.insert(m_entries.begin() + low, span);
    if (m_selection >= low) ++m_selection;
    endInsertRows();
    return low;
}

void FaceList::removeAt(int index) {
    waitForSort();
    Q_ASSERT(index >= 0 && index < count());
    // The entry's bytes stay in the buffer until the list is next filled, or
    // an insert needs the room; favourites are few, so the waste is small.
    beginRemoveRows(QModelIndex(), index, index);
    m_entryBytes -= m_entries[index].length;
    m_entries.erase(m_entries.begin() + index);
    endRemoveRows();
    if (m_selection == index)
        changeSelection(-1);
    else if (m_selection > index)
        --m_selection;
}

void FaceList::compactBytes() {
    QByteArray bytes;
    bytes.reserve(m_entryBytes);
    for (Span& span : m_entries) {
        const auto offset = quint32(bytes.size());
        bytes.append(m_bytes.constData() + span.offset, span.length);
        span.offset = offset;
    }
    m_bytes = std::move(bytes);
}

void FaceList::setSelection(int index) {
    waitForSort();
    changeSelection(index >= 0 && index < count() ? index : -1);
}

void FaceList::changeSelection(int index) {
    if (m_selection == index) return;
    m_selection = index;
    emit selectionChanged(index);
}

QByteArray CurrentEntry(FaceList& list) {
    return list.selection() < 0 ? QByteArray() : list.entryAt(list.selection()).toByteArray();
}

QString CurrentText(FaceList& list) {
    return list.selection() < 0 ? QString() : list.textAt(list.selection());
}

}  // namespace pksm
