#include "lists/facelist.h"

#include "lists/collation.h"
#include "lists/listfile.h"
#include "platform/cp932.h"
#include "platform/exception.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace pksm {
namespace {

// Entry positions are 32-bit; a list holds at most this many bytes.
constexpr qsizetype kMaxBytes = std::numeric_limits<quint32>::max();

Exception ListFullError() {
    return Exception(QStringLiteral("リストにこれ以上の項目を追加できません"));
}

quint64 KeyPrefix(const char* key) {
    quint64 prefix = 0;
    for (int i = 0; i < 8; ++i) {
        const unsigned char byte = key[i];
        prefix = (prefix << 8) | byte;
        if (byte == 0) {
            prefix <<= 8 * (7 - i);
            break;
        }
    }
    return prefix;
}

}  // namespace

FaceList::FaceList(QObject* parent) : FaceList(EntryCollator::forUserLocale(), parent) {}

FaceList::FaceList(EntryCollator& collator, QObject* parent)
    : QAbstractListModel(parent), m_collator(collator) {}

int FaceList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant FaceList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count()) return QVariant();
    return Cp932ToUnicode(entryAt(index.row()));
}

QByteArrayView FaceList::entryAt(int index) const {
    const Span& span = m_entries.at(index);
    return QByteArrayView(m_bytes.constData() + span.offset, span.length);
}

void FaceList::fill(QByteArray text) {
    beginResetModel();
    m_bytes = std::move(text);
    m_entries.clear();
    bool full = false;
    ForEachListLine(m_bytes, [&](qsizetype offset, qsizetype length) {
        if (offset + length > kMaxBytes) {
            full = true;
            return false;
        }
        m_entries.push_back({quint32(offset), quint32(length)});
        return true;
    });
    m_entries.shrink_to_fit();
    sortEntries();
    endResetModel();
    changeSelection(-1);
    if (full) throw ListFullError();
}

// Collation keys of a whole list, back to back in blocks of a fixed size:
// growing never copies what is stored, and at most one block is unused.
class KeyStore {
public:
    quint32 add(const std::string& key) {
        if (m_blocks.empty() || m_used + key.size() > kBlockSize) {
            if (key.size() > kBlockSize) throw ListFullError();
            m_blocks.push_back(std::make_unique<char[]>(kBlockSize));
            m_used = 0;
        }
        const size_t offset = (m_blocks.size() - 1) * kBlockSize + m_used;
        if (offset > std::numeric_limits<quint32>::max()) throw ListFullError();
        std::memcpy(m_blocks.back().get() + m_used, key.data(), key.size());
        m_used += key.size();
        return quint32(offset);
    }
    const char* at(quint32 offset) const {
        return m_blocks[offset / kBlockSize].get() + offset % kBlockSize;
    }

private:
    static constexpr size_t kBlockSize = 1 << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;
};

// Each entry's collation key is computed once; equal keys keep file order,
// so the result is what inserting the entries one by one would give.
void FaceList::sortEntries() {
    struct Item {
        quint64 prefix;  // the key's first 8 bytes, to settle most comparisons cheaply
        quint32 keyOffset;
        quint32 index;
    };
    std::vector<Item> items;
    items.reserve(m_entries.size());
    {
        KeyStore keys;
        std::string key;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            m_collator.sortKey(entryAt(int(i)), key);
            items.push_back({KeyPrefix(key.c_str()), keys.add(key), quint32(i)});
        }
        std::sort(items.begin(), items.end(), [&keys](const Item& a, const Item& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            const int order = std::strcmp(keys.at(a.keyOffset), keys.at(b.keyOffset));
            return order != 0 ? order < 0 : a.index < b.index;
        });
    }
    std::vector<Span> sorted;
    sorted.reserve(m_entries.size());
    for (const Item& item : items) sorted.push_back(m_entries[item.index]);
    m_entries = std::move(sorted);
}

void FaceList::clear() {
    beginResetModel();
    m_bytes.clear();
    m_entries.clear();
    endResetModel();
    changeSelection(-1);
}

int FaceList::insert(QByteArrayView entry) {
    if (m_bytes.size() + entry.size() > kMaxBytes) throw ListFullError();

    // The first place whose entry sorts after the new one.
    int low = 0, high = count();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (m_collator.compare(entryAt(middle), entry) <= 0)
            low = middle + 1;
        else
            high = middle;
    }

    const Span span{quint32(m_bytes.size()), quint32(entry.size())};
    m_bytes.append(entry);
    beginInsertRows(QModelIndex(), low, low);
    m_entries.insert(m_entries.begin() + low, span);
    if (m_selection >= low) ++m_selection;
    endInsertRows();
    return low;
}

void FaceList::removeAt(int index) {
    Q_ASSERT(index >= 0 && index < count());
    // The entry's bytes stay in the buffer until the list is next filled;
    // favourites are few, so the waste is small.
    beginRemoveRows(QModelIndex(), index, index);
    m_entries.erase(m_entries.begin() + index);
    endRemoveRows();
    if (m_selection == index)
        changeSelection(-1);
    else if (m_selection > index)
        --m_selection;
}

void FaceList::setSelection(int index) { changeSelection(index >= 0 && index < count() ? index : -1); }

void FaceList::changeSelection(int index) {
    if (m_selection == index) return;
    m_selection = index;
    emit selectionChanged(index);
}

QByteArray CurrentEntry(const FaceList& list) {
    return list.selection() < 0 ? QByteArray() : list.entryAt(list.selection()).toByteArray();
}

}  // namespace pksm
