/*
 * Checks that Cp932ToUnicode turns code page 932 bytes into the expected text. Each row in
 * displayText_data pairs a byte string with the text it should decode to, and displayText decodes
 * the bytes and compares the whole string. The rows cover ASCII, kana, the NEC and IBM extensions,
 * and the edges of the trail-byte range. They also cover bytes that decode to U+FFFD, both alone
 * and together with whatever valid bytes follow them.
 */
#include "pksmtest/testmain.h"
#include "text/cp932.h"

#include <QTest>

using namespace pksm;

class TestCp932 : public QObject {
    Q_OBJECT

private slots:
    void displayText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        // Byte 0x5C decodes as a backslash and 0x7E as a tilde, the same as ASCII.
        QTest::newRow("ascii") << QByteArray("(^_^)~\\") << QString("(^_^)~\\");
        // Windows maps these three control bytes to themselves; ICU rotates them.
        QTest::newRow("control bytes")
            << QByteArray("\x1a\x1c\x7f") << QString::fromUtf16(u"\u001a\u001c\u007f");
        QTest::newRow("hiragana") << QByteArray("\x82\xa0\x82\xa2") << QString::fromUtf16(u"あい");
        QTest::newRow("half-width katakana") << QByteArray("\xb1\xdf") << QString::fromUtf16(u"ｱﾟ");
        // Here 0x5C is the second byte of a two-byte character, so it is not read as a backslash.
        QTest::newRow("trail byte 5c") << QByteArray("\x95\x5c") << QString::fromUtf16(u"表");
        QTest::newRow("fullwidth tilde") << QByteArray("\x81\x60") << QString::fromUtf16(u"～");
        QTest::newRow("nec special") << QByteArray("\x87\x40") << QString::fromUtf16(u"①");
        QTest::newRow("ibm extension") << QByteArray("\xfa\x40") << QString::fromUtf16(u"ⅰ");
        // The expected text has five U+FFFD, one for each byte.
        QTest::newRow("single bytes outside the code page")
            << QByteArray("\x80\xa0\xfd\xfe\xff") << QString(5, QChar(0xFFFD));
        QTest::newRow("lead byte at the end")
            << QByteArray("a\x82") << QString::fromUtf16(u"a\uFFFD");
        // The dangling lead byte becomes one U+FFFD, and the space and "x" after it decode on
        // their own.
        QTest::newRow("lead byte before a non-trail")
            << QByteArray("\x82\x20x") << QString::fromUtf16(u"\uFFFD x");
        // The bytes that may follow a lead byte run from 0x40 to 0xFC, all
        // but 0x7F: at either end of that range the two are one character.
        QTest::newRow("first trail byte")
            << QByteArray("\x81\x40") << QString::fromUtf16(u"\u3000");
        QTest::newRow("last trail byte") << QByteArray("\x81\xfc") << QString::fromUtf16(u"◯");
        QTest::newRow("0x80 is a trail byte") << QByteArray("\x81\x80") << QString::fromUtf16(u"÷");
        QTest::newRow("last lead byte") << QByteArray("\xfc\x4b") << QString::fromUtf16(u"黑");
        QTest::newRow("0x7f is no trail byte")
            << QByteArray("\x82\x7f") << QString::fromUtf16(u"\uFFFD\u007f");
        QTest::newRow("0x3f is no trail byte")
            << QByteArray("\x82\x3f") << QString::fromUtf16(u"\uFFFD?");
        // A valid lead and trail pair with no character assigned to it gives a single U+FFFD, not
        // two.
        QTest::newRow("unassigned double byte")
            << QByteArray("\x85\x40") << QString::fromUtf16(u"\uFFFD");
        // Byte 0x1A decodes to U+001A, not to U+FFFD, even when a byte that does decode to U+FFFD
        // follows it.
        QTest::newRow("sub is not a stand-in")
            << QByteArray("\x1a\xff") << QString::fromUtf16(u"\u001a\uFFFD");
    }
    void displayText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Cp932ToUnicode(bytes), text);
    }
};

PKSM_TEST_MAIN_GUILESS(TestCp932)
#include "test_cp932.moc"
