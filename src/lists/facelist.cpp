#include "lists/facelist.h"

#include "lists/collation.h"
#include "lists/listfile.h"
#include "platform/cp932.h"
#include "platform/exception.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <thread>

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

namespace {

// Collation keys of a whole list, back to back in blocks of a fixed size:
// growing never copies what is stored, and at most one block is unused. A
// key longer than a block (an entry of several hundred kilobytes) gets a
// buffer of its own in the place of as many blocks as it spans.
class KeyStore {
public:
    static constexpr size_t kMaxBytes = size_t(1) << 31;

    quint32 add(const std::string& key) {
        if (key.size() > kBlockSize) return addLong(key);
        if (m_blocks.empty() || m_used + key.size() > kBlockSize) {
            m_blocks.push_back(std::make_unique<char[]>(kBlockSize));
            m_used = 0;
        }
        const size_t offset = (m_blocks.size() - 1) * kBlockSize + m_used;
        if (offset + key.size() > kMaxBytes) throw ListFullError();
        std::memcpy(m_blocks.back().get() + m_used, key.data(), key.size());
        m_used += key.size();
        return quint32(offset);
    }
    const char* at(quint32 offset) const {
        return m_blocks[offset / kBlockSize].get() + offset % kBlockSize;
    }

private:
    static constexpr size_t kBlockSize = 1 << 20;

    quint32 addLong(const std::string& key) {
        const size_t offset = m_blocks.size() * kBlockSize;
        if (offset + key.size() > kMaxBytes) throw ListFullError();
        m_blocks.push_back(std::make_unique<char[]>(key.size()));
        std::memcpy(m_blocks.back().get(), key.data(), key.size());
        // The blocks it spans past its first stay empty, and the next key
        // starts a block of its own.
        m_blocks.resize(m_blocks.size() + (key.size() - 1) / kBlockSize);
        m_used = kBlockSize;
        return quint32(offset);
    }

    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;
};

// From this many entries on, the keys are computed on two cores.
constexpr size_t kTwoCoresFrom = 20000;

// Each entry's collation key is computed once; equal keys keep file order,
// so the result is what inserting the entries one by one would give.
void SortEntries(const QByteArray& bytes, std::vector<FaceList::Span>& entries,
                 EntryCollator& collator) {
    const auto entryAt = [&](size_t i) {
        return QByteArrayView(bytes.constData() + entries[i].offset, entries[i].length);
    };
    struct Item {
        quint64 prefix;  // the key's first 8 bytes, to settle most comparisons cheaply
        quint32 key;     // the top bit says which half's store holds the key
        quint32 index;
    };
    const size_t count = entries.size();
    std::vector<Item> items(count);
    {
        KeyStore stores[2];
        const auto keyAt = [&stores](quint32 key) {
            return stores[key >> 31].at(key & 0x7FFFFFFF);
        };
        const auto computeKeys = [&](EntryCollator& collator, quint32 half, size_t begin,
                                     size_t end) {
            std::string key;
            for (size_t i = begin; i < end; ++i) {
                collator.sortKey(entryAt(i), key);
                items[i] = {KeyPrefix(key.c_str()), stores[half].add(key) | (half << 31),
                            quint32(i)};
            }
        };

        const size_t split =
            count >= kTwoCoresFrom && std::thread::hardware_concurrency() > 1 ? count / 2 : count;
        if (split == count) {
            computeKeys(collator, 0, 0, count);
        } else {
            // The second half gets a collator of its own: one is not to be
            // shared between threads.
            EntryCollator secondCollator(collator.localeName());
            std::exception_ptr secondFailure;
            std::thread second([&] {
                try {
                    computeKeys(secondCollator, 1, split, count);
                } catch (...) {
                    secondFailure = std::current_exception();
                }
            });
            std::exception_ptr firstFailure;
            try {
                computeKeys(collator, 0, 0, split);
            } catch (...) {
                firstFailure = std::current_exception();
            }
            second.join();
            if (firstFailure) std::rethrow_exception(firstFailure);
            if (secondFailure) std::rethrow_exception(secondFailure);
        }

        std::sort(items.begin(), items.end(), [&keyAt](const Item& a, const Item& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            const int order = std::strcmp(keyAt(a.key), keyAt(b.key));
            return order != 0 ? order < 0 : a.index < b.index;
        });
    }
    std::vector<FaceList::Span> sorted;
    sorted.reserve(count);
    for (const Item& item : items) sorted.push_back(entries[item.index]);
    entries = std::move(sorted);
}

}  // namespace

FaceList::Sorted FaceList::sortText(QByteArray text, EntryCollator& collator) {
    Sorted sorted;
    sorted.bytes = std::move(text);
    ForEachListLine(sorted.bytes, [&](qsizetype offset, qsizetype length) {
        if (offset + length > kMaxBytes) {
            sorted.full = true;
            return false;
        }
        sorted.entries.push_back({quint32(offset), quint32(length)});
        return true;
    });
    sorted.entries.shrink_to_fit();
    SortEntries(sorted.bytes, sorted.entries, collator);
    return sorted;
}

void FaceList::adopt(Sorted sorted) {
    beginResetModel();
    m_bytes = std::move(sorted.bytes);
    m_entries = std::move(sorted.entries);
    endResetModel();
    changeSelection(-1);
    if (sorted.full) throw ListFullError();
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

void FaceList::setSelection(int index) {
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

}  // namespace pksm
