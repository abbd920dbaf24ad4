#include "lists/facelist.h"

#include "files/pages.h"
#include "lists/listfile.h"
#include "lists/listprefetch.h"
#include "lists/sortkeys.h"
#include "text/collation.h"

#include <algorithm>
#include <limits>

namespace pksm {

// Entry positions are 32-bit.
static_assert(FaceList::MaxBytes <= std::numeric_limits<quint32>::max());

ListFullError::ListFullError(const QString& fileName)
    : Exception(fileName.isEmpty()
                    ? QStringLiteral("リストにこれ以上の項目を追加できません")
                    : QStringLiteral("ファイル \"%1\" の項目をリストにこれ以上追加できません")
                          .arg(fileName)) {}

namespace {

// From this many entries on, fillLater sorts on another thread.
constexpr size_t kSortLaterFrom = 10000;

}  // namespace

FaceList::FaceList(QObject* parent) : FaceList(EntryCollator::forUserLocale(), parent) {}

FaceList::FaceList(EntryCollator& collator, QObject* parent)
    : QAbstractListModel(parent), m_collator(collator) {}

FaceList::~FaceList() {
    // The sorting thread tells this list when it is done: it must have done so.
    if (m_sorting.valid()) {
        SortsHeldBack::releaseAll();
        m_sorting.wait();
    }
}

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

int FaceList::count() const {
    finishSorting();
    return int(m_entries.size());
}

QByteArrayView FaceList::entryAt(int index) const {
    finishSorting();
    const Span& span = m_entries.at(index);
    return QByteArrayView(m_bytes.constData() + span.offset, span.length);
}

int FaceList::indexOf(QByteArrayView entry) const {
    for (int i = 0; i < count(); ++i)
        if (entryAt(i) == entry) return i;
    return -1;
}

int FaceList::indexOfFace(QByteArrayView entry, ListEncoding encoding) const {
    if (encoding == m_encoding || !DecodesWhole(entry, encoding)) return indexOf(entry);
    const QString text = DecodeEntry(entry, encoding);
    for (int i = 0; i < count(); ++i)
        if (DecodesWhole(entryAt(i), m_encoding) && textAt(i) == text) return i;
    return -1;
}

int FaceList::insertFace(QByteArrayView entry, ListEncoding encoding) {
    finishSorting();
    std::optional<QByteArray> bytes = ConvertEntry(entry, encoding, m_encoding);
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
    finishSorting();
    if (m_encoding == ListEncoding::Utf8) return;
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

qsizetype FaceList::textSize() const {
    finishSorting();
    if (m_entries.empty()) return 0;
    const qsizetype mark = m_encoding == ListEncoding::Utf8 ? Utf8ByteOrderMark.size() : 0;
    return mark + m_entryBytes + 2 * qsizetype(m_entries.size());
}

FaceList::Sorted FaceList::sortText(QByteArray text, EntryCollator& collator) {
    Sorted sorted = cutText(std::move(text));
    SortEntries(sorted.bytes, sorted.entries, collator, sorted.encoding);
    return sorted;
}

FaceList::Sorted FaceList::cutText(QByteArray text) {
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
    const char* const begin = sorted.bytes.constData();
    const char* const end = begin + sorted.bytes.size();
    // Room for every line at once, as many as a list takes: each ends in an
    // LF or a CR, but for the last.
    const auto lineCount =
        size_t(std::max(std::count(begin, end, '\n'), std::count(begin, end, '\r'))) + 1;
    sorted.entries.reserve(std::min(lineCount, size_t(MaxEntries)));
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
    if (sorted.entries.capacity() > sorted.entries.size() + sorted.entries.size() / 8 + 16)
        sorted.entries.shrink_to_fit();
    return sorted;
}

void FaceList::sortLater(std::future<Sorted> sorted) {
    finishSorting();
    clear();
    // A thread of its own waits for the sort and then tells the event loop;
    // whoever needs the list first takes it in.
    m_sorting = std::async(std::launch::async, [this, sorted = std::move(sorted)]() mutable {
        struct Tell {
            FaceList* list;
            ~Tell() {
                QMetaObject::invokeMethod(
                    list,
                    [list = list] {
                        try {
                            list->finishSorting();
                        } catch (...) {
                            // Raised again to whoever needs the list.
                        }
                    },
                    Qt::QueuedConnection);
            }
        } tell{this};
        return sorted.get();
    });
}

void FaceList::fillLater(QByteArray text) {
    Sorted cut = cutText(std::move(text));
    const bool full = cut.full;
    if (cut.entries.size() < kSortLaterFrom) {
        // A short list is sorted at once: that costs less than a thread.
        SortEntries(cut.bytes, cut.entries, m_collator, cut.encoding);
        cut.full = false;
        adopt(std::move(cut));
    } else {
        sortLater(std::async(std::launch::async, [cut = std::move(cut),
                                                  localeName = m_collator.localeName()]() mutable {
            EntryCollator collator(localeName);
            SortEntries(cut.bytes, cut.entries, collator, cut.encoding);
            return std::move(cut);
        }));
    }
    if (full) throw ListFullError();
}

void FaceList::finishSorting() const {
    if (m_sortFailure) std::rethrow_exception(m_sortFailure);
    if (!m_sorting.valid()) return;
    SortsHeldBack::releaseAll();  // a sort held back would never end
    Sorted sorted;
    try {
        sorted = m_sorting.get();
    } catch (...) {
        m_sortFailure = std::current_exception();
        throw;
    }
    sorted.full = false;  // reported when the text was cut
    // Taking the sort in changes what the list shows, not what it holds.
    const_cast<FaceList*>(this)->adopt(std::move(sorted));
}

void FaceList::adopt(Sorted sorted) {
    finishSorting();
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
    finishSorting();
    beginResetModel();
    m_bytes.clear();
    m_entries.clear();
    m_entryBytes = 0;
    endResetModel();
    changeSelection(-1);
}

int FaceList::insert(QByteArrayView entry) {
    finishSorting();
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
    finishSorting();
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
    finishSorting();
    changeSelection(index >= 0 && index < count() ? index : -1);
}

void FaceList::changeSelection(int index) {
    if (m_selection == index) return;
    m_selection = index;
    emit selectionChanged(index);
}

QByteArray CurrentEntry(const FaceList& list) {
    return list.selection() < 0 ? QByteArray() : list.entryAt(list.selection()).toByteArray();
}

QString CurrentText(const FaceList& list) {
    return list.selection() < 0 ? QString() : list.textAt(list.selection());
}

}  // namespace pksm
