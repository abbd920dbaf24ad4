/*
 * Wraps one ICU collator for ordering list entries. The constructor opens it for a locale, falling
 * back to ICU's root order. Each call cuts an entry to OrderedBytes, decodes it to UTF-16 and
 * case-folds it through folded() into member buffers, then hands the folded text to ICU. Those
 * buffers are reused on every call, so each collator serves one caller at a time.
 */
#include "text/collation.h"

#include "errors/exception.h"

#include <QLocale>

#include <algorithm>

#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

namespace pksm {

EntryCollator::EntryCollator(const QString& localeName) : m_localeName(localeName) {
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(localeName.toLatin1().constData(), &status);
    // When ICU refuses the named locale, the root order ("") is tried before giving up.
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        m_collator = ucol_open("", &status);
    }
    if (U_FAILURE(status)) throw Exception(QStringLiteral("並べ替えの準備ができません"));
    // Case is already gone after folding, so tertiary strength only keeps width and kana
    // differences ordering otherwise-equal entries.
    ucol_setStrength(m_collator, UCOL_TERTIARY);
}

EntryCollator::~EntryCollator() { ucol_close(m_collator); }

QByteArray EntryCollator::orderVersion() const {
    UVersionInfo icu, collator;
    u_getVersion(icu);
    ucol_getVersion(m_collator, collator);
    char icuText[U_MAX_VERSION_STRING_LENGTH], collatorText[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(icu, icuText);
    u_versionToString(collator, collatorText);
    UErrorCode status = U_ZERO_ERROR;
    const char* found = ucol_getLocaleByType(m_collator, ULOC_ACTUAL_LOCALE, &status);
    // `found` adds nothing when ICU reports no actual locale, so the string still differs when the
    // locale asked for differs.
    return m_localeName.toLatin1() + " (" + (U_SUCCESS(status) && found ? found : "") + ") icu " +
           icuText + " collator " + collatorText + " strength " +
           QByteArray::number(ucol_getStrength(m_collator)) + " prefix " +
           QByteArray::number(OrderedBytes);
}

QString EntryCollator::userLocaleName() {
    const QLocale locale = QLocale::system().collation();
    // A C or POSIX system locale gives an empty name, which the constructor opens as ICU's root
    // order.
    return locale.language() == QLocale::C ? QString() : locale.name();
}

EntryCollator& EntryCollator::forUserLocale() {
    // Built on the first call only; a locale change after that is not seen.
    static EntryCollator collator(userLocaleName());
    return collator;
}

const std::u16string& EntryCollator::folded(QByteArrayView entry, ListEncoding encoding,
                                            std::u16string& text, std::u16string& out) {
    text.clear();
    AppendEntryAsUtf16(entry.first(std::min(entry.size(), OrderedBytes)), encoding, text);
    // Folding can lengthen a text (ß becomes ss), so retry with the size asked for.
    out.resize(text.size() + 8);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(out.data(), int32_t(out.size()), text.data(),
                                             int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR || length > int32_t(out.size())) {
            out.resize(length);
            continue;
        }
        // On any other ICU failure the folded text is empty, so the entry sorts as an empty one.
        out.resize(U_SUCCESS(status) ? length : 0);
        return out;
    }
}

void EntryCollator::sortKey(QByteArrayView entry, std::string& key, ListEncoding encoding) {
    const std::u16string& text = folded(entry, encoding, m_text, m_folded);
    // Starting from the key's old capacity, or four bytes per unit plus 16, usually avoids a
    // second ICU call. A key that is too small makes ICU report the full length, and the loop
    // retries at that size.
    key.resize(std::max(key.capacity(), text.size() * 4 + 16));
    for (;;) {
        const int32_t length =
            ucol_getSortKey(m_collator, text.data(), int32_t(text.size()),
                            reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
        if (size_t(length) <= key.size()) {
            key.resize(length);  // the key's own 0 byte is included
            return;
        }
        key.resize(length);
    }
}

int EntryCollator::sortKeyPrefix(QByteArrayView entry, ListEncoding encoding, unsigned char* prefix,
                                 int size) {
    const std::u16string& text = folded(entry, encoding, m_text, m_folded);
    UCharIterator iterator;
    uiter_setString(&iterator, text.data(), int32_t(text.size()));
    // A zeroed state starts the key from its first byte, so this single call yields exactly the
    // first `size` bytes.
    uint32_t state[2] = {0, 0};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucol_nextSortKeyPart(m_collator, &iterator, state, prefix, size, &status);
    if (U_FAILURE(status)) throw Exception(QStringLiteral("並べ替えの準備ができません"));
    // The zero padding makes a short, whole key compare correctly against longer prefixes.
    std::fill(prefix + length, prefix + size, 0);
    return length;
}

int EntryCollator::compare(QByteArrayView a, QByteArrayView b, ListEncoding encoding) {
    const std::u16string& left = folded(a, encoding, m_text, m_folded);
    // A second pair of buffers keeps `left` intact while `b` is folded.
    const std::u16string& right = folded(b, encoding, m_otherText, m_otherFolded);
    return ucol_strcoll(m_collator, left.data(), int32_t(left.size()), right.data(),
                        int32_t(right.size()));
}

}  // namespace pksm
