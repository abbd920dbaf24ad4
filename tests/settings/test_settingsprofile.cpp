/*
 * Tests the settings-profile code: ParseProfileInteger on its own, then ProfileFile reading a key
 * from a section, writing a key, reading a path that cannot be read, and falling back to a second
 * file. Most tests are data-driven: each `_data` slot fills a QTest table, and its test slot
 * fetches one row at a time and checks it. The file tests work in a ScratchDir on a file named
 * pksm.INI, except the fallback test, which passes two absolute paths from a QTemporaryDir.
 * Reading is expected to leave a file's bytes unchanged. Writing is expected to change only the
 * line of the key written, or to insert one.
 */
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"
#include "settings/profilefile.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace pksm;
using namespace pksmtest;

// One slot pair per behaviour of the profile code. Each row name says which case it checks.
class TestSettingsProfile : public QObject {
    Q_OBJECT

private slots:
    // Rows give the text, whether it parses, and the expected value. Hex may start with 0x, 0X, $,
    // x or X, and its digits are taken as a 32-bit pattern. Decimal must fit from -2147483647 to
    // 2147483647.
    void readsIntegers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("value");

        QTest::newRow("0x") << QByteArray("0x40") << true << 64;
        QTest::newRow("0X") << QByteArray("0X40") << true << 64;
        QTest::newRow("dollar") << QByteArray("$40") << true << 64;
        QTest::newRow("x") << QByteArray("x40") << true << 64;
        QTest::newRow("X") << QByteArray("X40") << true << 64;
        QTest::newRow("hex letters either case") << QByteArray("$aF") << true << 0xAF;
        QTest::newRow("plus") << QByteArray("+40") << true << 40;
        QTest::newRow("leading zero") << QByteArray("040") << true << 40;
        QTest::newRow("many leading zeros") << QByteArray("0000000000040") << true << 40;
        QTest::newRow("hex leading zeros") << QByteArray("$000000000FF") << true << 255;
        // All 32 bits set read as -1, because the pattern is taken as a signed qint32 rather than
        // as the unsigned 4294967295.
        QTest::newRow("all ones") << QByteArray("$FFFFFFFF") << true << -1;
        // 2147483648 does not fit in int, so the literal is negated as a long long and then cast.
        // Hex reaches this value, but decimal "-2147483648" is refused below.
        QTest::newRow("sign bit") << QByteArray("$80000000") << true << int(-2147483648LL);
        QTest::newRow("largest hex positive") << QByteArray("$7FFFFFFF") << true << 2147483647;
        QTest::newRow("minus zero") << QByteArray("-0") << true << 0;
        QTest::newRow("negative") << QByteArray("-20") << true << -20;
        QTest::newRow("largest") << QByteArray("2147483647") << true << 2147483647;
        QTest::newRow("smallest") << QByteArray("-2147483647") << true << -2147483647;
        // Spaces before the number are skipped, but a leading tab and any trailing character,
        // including a space, make the text unreadable.
        QTest::newRow("leading spaces") << QByteArray("  40") << true << 40;
        QTest::newRow("spaces before hex") << QByteArray("  $40") << true << 64;

        QTest::newRow("letters") << QByteArray("abc") << false << 0;
        QTest::newRow("unit after digits") << QByteArray("40px") << false << 0;
        QTest::newRow("sign before prefix") << QByteArray("-$40") << false << 0;
        QTest::newRow("sign after prefix") << QByteArray("$-40") << false << 0;
        QTest::newRow("prefix alone") << QByteArray("0x") << false << 0;
        QTest::newRow("dollar alone") << QByteArray("$") << false << 0;
        QTest::newRow("plus alone") << QByteArray("+") << false << 0;
        QTest::newRow("minus alone") << QByteArray("-") << false << 0;
        QTest::newRow("one past largest") << QByteArray("2147483648") << false << 0;
        QTest::newRow("minus 2^31") << QByteArray("-2147483648") << false << 0;
        QTest::newRow("far too large") << QByteArray("99999999999999999999") << false << 0;
        // The width limit is by value, not by digit count: nine digits here exceed 32 bits, while
        // "$000000000FF" above has eleven digits and reads as 255.
        QTest::newRow("hex too wide") << QByteArray("$123456789") << false << 0;
        QTest::newRow("hex 2^32") << QByteArray("0x100000000") << false << 0;
        QTest::newRow("not a hex digit") << QByteArray("$4G") << false << 0;
        QTest::newRow("empty") << QByteArray("") << false << 0;
        QTest::newRow("blanks only") << QByteArray("   ") << false << 0;
        QTest::newRow("trailing characters") << QByteArray("40 x") << false << 0;
        QTest::newRow("trailing space") << QByteArray("40 ") << false << 0;
        QTest::newRow("space between sign and digits") << QByteArray("- 4") << false << 0;
        QTest::newRow("leading tab") << QByteArray("\t40") << false << 0;
        QTest::newRow("two signs") << QByteArray("+-4") << false << 0;
        QTest::newRow("decimal point") << QByteArray("4.0") << false << 0;
        QTest::newRow("fullwidth digits") << QByteArray("\x82\x53\x82\x4f") << false << 0;
    }
    // The value column is compared only for rows that parse, so the 0 in refused rows is never
    // checked.
    void readsIntegers() {
        QFETCH(QByteArray, text);
        QFETCH(bool, reads);
        QFETCH(int, value);
        const std::optional<qint32> parsed = ParseProfileInteger(text);
        QCOMPARE(parsed.has_value(), reads);
        if (reads) QCOMPARE(*parsed, value);
    }

    // Each row is a settings file as it may lie on disk and the value that
    // [SETUP] Left reads from it.
    void readsValues_data() {
        // Each row asks for `key` in `section` and expects `value`. A missing or empty value is
        // given as an empty QByteArray.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");

        const QByteArray setup = "SETUP";
        const QByteArray left = "Left";
        QTest::newRow("plain") << QByteArray("[SETUP]\r\nLeft=40\r\n") << setup << left
                               << QByteArray("40");
        QTest::newRow("section in lower case")
            << QByteArray("[setup]\r\nLeft=40\r\n") << setup << left << QByteArray("40");
        QTest::newRow("key in upper case")
            << QByteArray("[SETUP]\r\nLEFT=40\r\n") << setup << left << QByteArray("40");
        // Names are matched without regard to ASCII case in both directions: the file's
        // "formStyle" is found when asking for "FORMSTYLE" in "Setup".
        QTest::newRow("asked in another case")
            << QByteArray("[SETUP]\r\nformStyle=1\r\n") << QByteArray("Setup")
            << QByteArray("FORMSTYLE") << QByteArray("1");
        QTest::newRow("blanks around the value")
            << QByteArray("[SETUP]\r\nLeft= \t 40 \t \r\n") << setup << left << QByteArray("40");
        // Blanks inside the brackets and around the key name are trimmed before comparing, so "[
        // SETUP ]" matches SETUP.
        QTest::newRow("blanks around the names")
            << QByteArray("  [ SETUP ]  \r\n  Left \t=40\r\n") << setup << left << QByteArray("40");
        QTest::newRow("blanks inside the value kept")
            << QByteArray("[SETUP]\r\nLeft=4 0\r\n") << setup << left << QByteArray("4 0");
        // The line is split at its first '=', so later '=' signs belong to the value.
        QTest::newRow("equals sign inside the value")
            << QByteArray("[SETUP]\r\nLeft=a=b\r\n") << setup << left << QByteArray("a=b");
        QTest::newRow("lone LF lines")
            << QByteArray("[SETUP]\nTop=1\nLeft=40\n") << setup << left << QByteArray("40");
        QTest::newRow("no line end at the end")
            << QByteArray("[SETUP]\r\nLeft=40") << setup << left << QByteArray("40");
        QTest::newRow("CR at the end of the text")
            << QByteArray("[SETUP]\r\nLeft=40\r") << setup << left << QByteArray("40");
        // QByteArray equality ignores the difference between null and empty, so an empty value and
        // a missing key look the same to this test.
        QTest::newRow("empty value")
            << QByteArray("[SETUP]\r\nLeft=\r\nTop=1\r\n") << setup << left << QByteArray();
        QTest::newRow("missing file text") << QByteArray() << setup << left << QByteArray();
        QTest::newRow("missing section")
            << QByteArray("[OTHER]\r\nLeft=1\r\n") << setup << left << QByteArray();
        QTest::newRow("missing key")
            << QByteArray("[SETUP]\r\nTop=1\r\n") << setup << left << QByteArray();
        // The search for a key ends where its section ends. A key in the next section is not
        // taken.
        QTest::newRow("key only in a later section")
            << QByteArray("[SETUP]\r\nTop=1\r\n[OTHER]\r\nLeft=2\r\n") << setup << left
            << QByteArray();
        QTest::newRow("key before any section")
            << QByteArray("Left=1\r\n[SETUP]\r\nTop=2\r\n") << setup << left << QByteArray();
        QTest::newRow("longer or shorter key names differ")
            << QByteArray("[SETUP]\r\nLeftX=1\r\nLef=2\r\n") << setup << left << QByteArray();
        QTest::newRow("longer section name differs")
            << QByteArray("[SETUP2]\r\nLeft=1\r\n") << setup << left << QByteArray();
        // A line starting with ';', a line without '=' and a blank line are all passed over. The
        // key is found on the fifth line.
        QTest::newRow("comment and plain lines pass")
            << QByteArray("[SETUP]\r\n;Left=1\r\nLeft\r\n\r\nLeft=2\r\n") << setup << left
            << QByteArray("2");
        // The first matching key wins, even when a later one differs only in case.
        QTest::newRow("first of two keys")
            << QByteArray("[SETUP]\r\nLeft=1\r\nleft=2\r\n") << setup << left << QByteArray("1");
        // A section that appears again later is searched too. The key is found in the second
        // [setup], after an [OTHER] section holding the same key.
        QTest::newRow("section given twice")
            << QByteArray("[SETUP]\r\nTop=1\r\n[OTHER]\r\nLeft=3\r\n[setup]\r\nLeft=2\r\n") << setup
            << left << QByteArray("2");
        QTest::newRow("code page 932 value bytes")
            << QByteArray("[SETUP]\r\nLeft=\x82\xa0\x95\x5c\r\n") << setup << left
            << QByteArray("\x82\xa0\x95\x5c");
        // "ア" is 83 41 and "ヂ" is 83 61: second bytes that look like letters
        // are not letters.
        QTest::newRow("double-byte names not folded")
            << QByteArray("[\x83\x41]\r\nLeft=1\r\n[\x83\x61]\r\nLeft=2\r\n")
            << QByteArray("\x83\x61") << left << QByteArray("2");
        // "ン" is 83 93, but "ゾ" is 83 5D: its second byte is "]".
        QTest::newRow("double-byte name holding ]")
            << QByteArray("[\x83\x5d\x83\x93]\r\nLeft=1\r\n") << QByteArray("\x83\x5d\x83\x93")
            << left << QByteArray("1");
        // A UTF-8 byte-order mark at the start of the text is skipped, so the first section header
        // is still recognised.
        QTest::newRow("byte-order mark before the section")
            << QByteArray("\xEF\xBB\xBF[SETUP]\r\nLeft=40\r\n") << setup << left
            << QByteArray("40");
        // Values are cut to 2047 bytes. Of 3000 sevens, 2047 are returned.
        QTest::newRow("long value cut") << "[SETUP]\r\nLeft=" + QByteArray(3000, '7') + "\r\n"
                                        << setup << left << QByteArray(2047, '7');
        // Leading blanks are trimmed before the cut, so they do not count toward the 2047. The
        // 2048th value byte, the "8", is cut off, and the trailing blanks go with it.
        QTest::newRow("long value cut after the blanks")
            << "[SETUP]\r\nLeft=   " + QByteArray(2047, '7') + "8  \r\n"
            << setup << left << QByteArray(2047, '7');
    }
    // Writes the row's text, reads it back through ProfileFile, then checks that reading left the
    // bytes on disk as they were.
    void readsValues() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        ScratchDir dir;
        WriteBytes("pksm.INI", text);
        QCOMPARE(ProfileFile(dir.file("pksm.INI")).readString(section, key), value);
        QCOMPARE(ReadBytes("pksm.INI"), text);
    }

    // Each row writes Left=7 into [SETUP] of a settings file and gives the
    // file's bytes afterwards: only the key's own line may change.
    void writesValues_data() {
        // When `exists` is false no file is created before the write, so `before` is unused.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");

        // A missing file is created holding just the section and the key, with CR LF line ends.
        QTest::newRow("missing file")
            << false << QByteArray() << QByteArray("[SETUP]\r\nLeft=7\r\n");
        QTest::newRow("empty file") << true << QByteArray() << QByteArray("[SETUP]\r\nLeft=7\r\n");
        // Comments, blank lines, the same key in another section, odd spacing
        // and lone-LF lines around the key all stay as they were.
        const QByteArray mixedHead =
            "; positions\n"
            "\r\n"
            "[Other]\n"
            "Left=1\n"
            "\n"
            "[setup] \r\n";
        const QByteArray mixedTail =
            "zoom = 2\n"
            "Top=5\r\n";
        // On the replaced line, everything before the value is kept: indent, key case and the
        // blanks around '='. The old value and its trailing blanks become "7", and the line ends
        // in CR LF.
        QTest::newRow("replaced in place, every other line kept")
            << true << mixedHead + "  LEFT =  40  \r\n" + mixedTail
            << mixedHead + "  LEFT =  7\r\n" + mixedTail;
        QTest::newRow("first of two keys replaced")
            << true << QByteArray("[SETUP]\r\nLeft=1\r\nLeft=2\r\n")
            << QByteArray("[SETUP]\r\nLeft=7\r\nLeft=2\r\n");
        QTest::newRow("empty value replaced") << true << QByteArray("[SETUP]\r\nLeft=\r\nTop=1\r\n")
                                              << QByteArray("[SETUP]\r\nLeft=7\r\nTop=1\r\n");
        // A replaced line that had no line end, or only a lone CR, gets CR LF.
        QTest::newRow("replaced line at the end without line end")
            << true << QByteArray("[SETUP]\r\nLeft=123456") << QByteArray("[SETUP]\r\nLeft=7\r\n");
        QTest::newRow("replaced line ending in a lone CR")
            << true << QByteArray("[SETUP]\r\nLeft=1\r") << QByteArray("[SETUP]\r\nLeft=7\r\n");
        // The new key goes right after the section's last key line, before the comment and blank
        // line that come ahead of the next section.
        QTest::newRow("key added after the section's last key")
            << true << QByteArray("[SETUP]\r\nTop=1\r\n; next: other\r\n\r\n[Other]\r\nx=y\r\n")
            << QByteArray("[SETUP]\r\nTop=1\r\nLeft=7\r\n; next: other\r\n\r\n[Other]\r\nx=y\r\n");
        // With no key in the section, the new line goes right after the header. It ends in CR LF
        // even though the file uses lone LF.
        QTest::newRow("key added to a section without keys")
            << true << QByteArray("[SETUP]\n; none yet\n")
            << QByteArray("[SETUP]\nLeft=7\r\n; none yet\n");
        QTest::newRow("key added after a last line without line end")
            << true << QByteArray("[SETUP]\r\nTop=1")
            << QByteArray("[SETUP]\r\nTop=1\r\nLeft=7\r\n");
        // When the key is in neither copy of the section it is added to the first. When it is in a
        // later copy, that line is replaced instead, as in the next row.
        QTest::newRow("key added to the first of two sections")
            << true << QByteArray("[SETUP]\r\nTop=1\r\n[SETUP]\r\nzoom=2\r\n")
            << QByteArray("[SETUP]\r\nTop=1\r\nLeft=7\r\n[SETUP]\r\nzoom=2\r\n");
        QTest::newRow("key in a later copy of the section replaced")
            << true << QByteArray("[SETUP]\r\nTop=1\r\n[SETUP]\r\nLeft=2\r\n")
            << QByteArray("[SETUP]\r\nTop=1\r\n[SETUP]\r\nLeft=7\r\n");
        // Without the section, the section and key are appended at the end of the file, after the
        // other section's lines.
        QTest::newRow("section added at the end")
            << true << QByteArray("[Other]\nLeft=1\n")
            << QByteArray("[Other]\nLeft=1\n[SETUP]\r\nLeft=7\r\n");
        QTest::newRow("section added after a last line without line end")
            << true << QByteArray("[Other]\r\nx=y")
            << QByteArray("[Other]\r\nx=y\r\n[SETUP]\r\nLeft=7\r\n");
        // As some editors save it: the mark stays, the section is found.
        const QByteArray mark = "\xEF\xBB\xBF";
        QTest::newRow("byte-order mark kept, key replaced")
            << true << mark + "[SETUP]\r\nLeft=1\r\nTop=2\r\n"
            << mark + "[SETUP]\r\nLeft=7\r\nTop=2\r\n";
        QTest::newRow("byte-order mark kept, key added")
            << true << mark + "[SETUP]\r\nTop=2" << mark + "[SETUP]\r\nTop=2\r\nLeft=7\r\n";
        // A file holding only the byte-order mark keeps it and gets the section after it.
        QTest::newRow("byte-order mark alone") << true << mark << mark + "[SETUP]\r\nLeft=7\r\n";
        // A key above every section belongs to none, so it stays and a new [SETUP] is appended.
        QTest::newRow("key before any section not taken")
            << true << QByteArray("Left=1\r\n") << QByteArray("Left=1\r\n[SETUP]\r\nLeft=7\r\n");
    }
    // Besides the bytes, checks that the same ProfileFile object reads back the integer it just
    // wrote.
    void writesValues() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        ScratchDir dir;
        if (exists) WriteBytes("pksm.INI", before);
        ProfileFile profile(dir.file("pksm.INI"));
        profile.writeInteger("SETUP", "Left", 7);
        QCOMPARE(ReadBytes("pksm.INI"), after);
        QCOMPARE(profile.readInteger("SETUP", "Left"), std::optional<qint32>(7));
    }

    // Reading never fails: a settings path that cannot be read reads empty.
    void unreadableFileReadsEmpty_data() {
        // `folder` chooses between a folder standing where the file should be and a file locked by
        // another holder.
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("held by a writer") << false;
    }
    void unreadableFileReadsEmpty() {
        QFETCH(bool, folder);
        ScratchDir dir;
        std::unique_ptr<LockHolder> writer;
        if (folder) {
            QVERIFY(QDir().mkdir("pksm.INI"));
        } else {
            WriteBytes("pksm.INI", "[SETUP]\r\nLeft=40\r\n");
            // Holds an exclusive lock on the file while reading. The read is expected to return
            // empty, not the 40 that is in the file.
            writer = std::make_unique<LockHolder>(dir.file("pksm.INI"), LOCK_EX);
            QVERIFY(writer->locked());
        }
        QCOMPARE(ProfileFile(dir.file("pksm.INI")).readString("SETUP", "Left"), QByteArray());
    }

    // A user's own settings file stands in for one that cannot be written:
    // until it exists the other is read, and the first write starts from it;
    // the other file never changes.
    void fallbackUntilTheFileExists() {
        // A QTemporaryDir is used here because ProfileFile takes two full paths: the user's own
        // file first, the fallback second.
        QTemporaryDir dir;
        const QString beside = dir.filePath("pksm.INI");
        const QString own = dir.filePath("own.INI");
        const QByteArray administrators = "; kept\r\n[SETUP]\r\nLeft=7\r\nformStyle=1\r\n";
        WriteBytes(beside, administrators);

        ProfileFile profile(own, beside);
        QCOMPARE(profile.readInteger("SETUP", "Left"), std::optional<qint32>(7));
        // The first write starts from the fallback's whole text, comment included, and changes
        // only the Left line in the new own file.
        profile.writeInteger("SETUP", "Left", 20);
        QCOMPARE(ReadBytes(own), QByteArray("; kept\r\n[SETUP]\r\nLeft=20\r\nformStyle=1\r\n"));
        QCOMPARE(ReadBytes(beside), administrators);

        // Once the own file exists, the fallback is no longer read, even for a key that the own
        // file lacks.
        WriteBytes(own, "[SETUP]\r\n");
        QCOMPARE(profile.readInteger("SETUP", "formStyle"),
                 std::nullopt);  // no longer the fallback's
        // With neither file present, the read is empty.
        QCOMPARE(ProfileFile(dir.filePath("none.INI"), dir.filePath("missing.INI"))
                     .readString("SETUP", "Left"),
                 QByteArray());
    }
};

PKSM_TEST_MAIN_GUILESS(TestSettingsProfile)
#include "test_settingsprofile.moc"
