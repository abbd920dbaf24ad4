#include "lists/sortkeys.h"

#include "lists/collation.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>

namespace pksm {
namespace {

// The key's first 8 bytes as one number, to settle most comparisons cheaply.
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

// Collation keys of a whole list, back to back in blocks of a fixed size:
// growing never copies what is stored, and at most one block is unused. A
// key longer than a block (an entry of several hundred kilobytes) gets a
// buffer of its own in the place of as many blocks as it spans.
class KeyStore {
public:
    // Keys are found by 31-bit offsets: the top bit says which half's store.
    static constexpr size_t kMaxStoredKeyBytes = size_t(1) << 31;

    quint32 add(const std::string& key) {
        if (key.size() > kBlockSize) return addLong(key);
        if (m_blocks.empty() || m_used + key.size() > kBlockSize) {
            m_blocks.push_back(std::make_unique<char[]>(kBlockSize));
            m_used = 0;
        }
        const size_t offset = (m_blocks.size() - 1) * kBlockSize + m_used;
        if (offset + key.size() > kMaxStoredKeyBytes) throw ListFullError();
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
        if (offset + key.size() > kMaxStoredKeyBytes) throw ListFullError();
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

}  // namespace

void SortEntries(const QByteArray& bytes, std::vector<FaceList::Span>& entries,
                 EntryCollator& collator, ListEncoding encoding) {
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
                collator.sortKey(entryAt(i), key, encoding);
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

}  // namespace pksm
