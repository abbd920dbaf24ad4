#pragma once

#include "text/listencoding.h"

#include <QByteArrayView>
#include <QString>

#include <string>

struct UCollator;

namespace pksm {

// The order of the lists: ascending, without regard to letter case, in the
// user's locale. Letters are case-folded and then compared by ICU at
// tertiary strength, so width and kana kind still order otherwise-equal
// entries. Entries are the bytes of a list file in its encoding; they are
// converted only here.
//
// Only an entry's first OrderedBytes bytes decide its place: longer entries
// that agree that far compare equal (and keep the order they came in), so a
// line of megabytes costs no more to sort than a face does.
class EntryCollator {
public:
    static constexpr qsizetype OrderedBytes = 4096;

    // `localeName` is an ICU locale such as "ja_JP"; empty means ICU's root order.
    explicit EntryCollator(const QString& localeName);
    ~EntryCollator();
    EntryCollator(const EntryCollator&) = delete;
    EntryCollator& operator=(const EntryCollator&) = delete;

    // The collator for the user's locale (LC_ALL, LC_COLLATE, LANG); the
    // C and POSIX locales use ICU's root order.
    static EntryCollator& forUserLocale();
    // The ICU name of the user's collation locale; empty for the root order.
    static QString userLocaleName();

    // The locale it was made for; a collator must not be shared between threads.
    const QString& localeName() const { return m_localeName; }
    // What its order depends on besides the rules here: the locale asked for
    // and the one ICU found, ICU's version and the collator's own. Two
    // collators with the same give the same order.
    QByteArray orderVersion() const;

    // The entry's sort key, ended by its 0 byte, into `key` (reused between calls).
    void sortKey(QByteArrayView entry, std::string& key,
                 ListEncoding encoding = ListEncoding::Cp932);

    // The first `size` bytes of a key that orders entries as sortKey's do,
    // padded with 0 bytes when it is shorter: the whole key then, which ends
    // there. Only the bytes asked for are made. Returns the key bytes written.
    int sortKeyPrefix(QByteArrayView entry, ListEncoding encoding, unsigned char* prefix, int size);

    // <0, 0 or >0 as `a` sorts before, with or after `b`; agrees with the
    // byte order of their sort keys.
    int compare(QByteArrayView a, QByteArrayView b, ListEncoding encoding = ListEncoding::Cp932);

private:
    const std::u16string& folded(QByteArrayView entry, ListEncoding encoding, std::u16string& text,
                                 std::u16string& out);

    QString m_localeName;
    UCollator* m_collator = nullptr;
    std::u16string m_text, m_folded, m_otherText, m_otherFolded;
};

}  // namespace pksm
