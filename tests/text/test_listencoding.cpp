// Which encoding a list file is read in, and favourites that keep theirs.

#include "lists/emoticonlists.h"
#include "lists/facelist.h"
#include "lists/listfile.h"
#include "pksmtest/lists.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"
#include "text/cp932.h"
#include "text/listencoding.h"

#include <QDir>
#include <QTest>

using namespace pksm;
using namespace pksmtest;

Q_DECLARE_METATYPE(pksm::ListEncoding)

namespace {

const QByteArray kBom("\xEF\xBB\xBF");
const QString kLenny = QStringLiteral("( ͡° ͜ʖ ͡°)");
const QString kShrug = QStringLiteral("¯\\_(ツ)_/¯");
const QString kBear = QStringLiteral("ʕ•ᴥ•ʔ");

QByteArray Cp932(const QString& text) { return UnicodeToCp932(text).value(); }

QList<QByteArray> Lines(QByteArrayView text) {
    QList<QByteArray> lines;
    ForEachListLine(text, [&](qsizetype offset, qsizetype length) {
        lines.append(text.sliced(offset, length).toByteArray());
        return true;
    });
    return lines;
}

QStringList Texts(FaceList& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts.append(list.textAt(i));
    return texts;
}

// "追加" with the catalogue's face selected, as the window does it.
void Add(EmoticonLists& lists, Category category, const QString& face) {
    FaceList& source = *lists.listOf(category);
    source.setSelection(Texts(source).indexOf(face));
    QVERIFY(source.selection() >= 0);
    lists.AddFavourite(category);
}

}  // namespace

class TestListEncoding : public QObject {
    Q_OBJECT

private slots:
    // A file's encoding, the texts its entries show (in any order) and their
    // bytes, which are always the lines as read.
    void readsEachFileInItsEncoding_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<ListEncoding>("encoding");
        QTest::addColumn<QStringList>("texts");

        const auto utf8 = ListEncoding::Utf8;
        const auto cp932 = ListEncoding::Cp932;
        QTest::newRow("bom, ascii") << kBom + "(^_^)\r\n" << utf8 << QStringList{"(^_^)"};
        QTest::newRow("bom, two-byte characters only")
            << kBom + QString("(°_°)").toUtf8() << utf8 << QStringList{"(°_°)"};
        QTest::newRow("bom alone") << kBom << utf8 << QStringList{};
        QTest::newRow("no bom, three-byte character")
            << (kShrug + "\r\n" + kBear).toUtf8() << utf8 << QStringList{kShrug, kBear};
        QTest::newRow("no bom, four-byte character")
            << QString("(🐱)\n(^_^)").toUtf8() << utf8 << QStringList{"(🐱)", "(^_^)"};
        QTest::newRow("no bom, two-byte only, not code page 932")
            << kLenny.toUtf8() << utf8 << QStringList{kLenny};
        QTest::newRow("ascii only")
            << QByteArray("(^_^)\r\n\r\nabc") << cp932 << QStringList{"(^_^)", "", "abc"};
        QTest::newRow("code page 932") << Cp932("（＾＿＾）\r\nあ\r\n(ﾟ∀ﾟ)") << cp932
                                       << QStringList{"（＾＿＾）", "あ", "(ﾟ∀ﾟ)"};
        // Half-width katakana pairs are two-byte UTF-8 characters too.
        QTest::newRow("code page 932 that is valid UTF-8")
            << Cp932("(ﾉД`)\r\n(^_^)ﾉｼ\r\n") << cp932 << QStringList{"(ﾉД`)", "(^_^)ﾉｼ"};
        QTest::newRow("nul ends the text that is looked at")
            << kBear.toUtf8() + QByteArray("\r\n\0\x82", 4) << utf8 << QStringList{kBear};
        QTest::newRow("mixed: utf-8 line appended to code page 932")
            << Cp932("あ\r\n") + kBear.toUtf8() << cp932
            << QStringList{"あ", Cp932ToUnicode(kBear.toUtf8())};
        QTest::newRow("mixed: utf-8 line appended to ascii")
            << QByteArray("(^_^)\r\n") + kBear.toUtf8() << utf8 << QStringList{"(^_^)", kBear};
        QTest::newRow("mixed: code page 932 line appended to utf-8 with bom")
            << kBom + kBear.toUtf8() + "\r\n" + Cp932("あ") << utf8
            << QStringList{kBear, QStringLiteral("\uFFFD\uFFFD")};
        // Where the rule misjudges: the same bytes are both.
        QTest::newRow("misjudged: code page 932 that is UTF-8 with a three-byte character")
            << Cp932("縺ゅ＞") << utf8 << QStringList{"あい"};
        QTest::newRow("misjudged: utf-8 without bom, two-byte only, valid code page 932")
            << QString("(°_°)").toUtf8() << cp932 << QStringList{"(ﾂｰ_ﾂｰ)"};
    }
    void readsEachFileInItsEncoding() {
        QFETCH(QByteArray, file);
        QFETCH(ListEncoding, encoding);
        QFETCH(QStringList, texts);
        QCOMPARE(DetectListEncoding(file), encoding);

        FaceList list;
        list.fill(file);
        QCOMPARE(list.encoding(), encoding);
        QStringList shown = Texts(list);
        shown.sort();
        texts.sort();
        QCOMPARE(shown, texts);

        QList<QByteArray> entries;
        for (int i = 0; i < list.count(); ++i) entries.append(list.entryAt(i).toByteArray());
        QList<QByteArray> lines = Lines(QByteArrayView(file).sliced(ByteOrderMarkLength(file)));
        std::sort(entries.begin(), entries.end());
        std::sort(lines.begin(), lines.end());
        QCOMPARE(entries, lines);
    }

    // The shipped catalogues, each of their faces alone in a file and the
    // code-page-932 fixtures of the tests are all read as code page 932.
    void shippedFilesStayCp932() {
        QStringList files{PKSM_DATA_DIR "/KAO1.DAT", PKSM_DATA_DIR "/KAO2.DAT"};
        for (const QString& folder :
             {QStringLiteral("cp932"), QStringLiteral("listlines"), QStringLiteral("profile")}) {
            const QDir dir(PKSM_FUZZ_CORPUS_DIR "/" + folder);
            for (const QString& name : dir.entryList(QDir::Files)) files.append(dir.filePath(name));
        }
        int faces = 0, alsoUtf8 = 0;
        for (const QString& path : files) {
            const QByteArray text = ReadBytes(path);
            QVERIFY2(!text.isEmpty(), qPrintable(path));
            QVERIFY2(DetectListEncoding(text) == ListEncoding::Cp932, qPrintable(path));
            if (!path.endsWith(".DAT")) continue;
            for (const QByteArray& face : Lines(text)) {
                ++faces;
                QVERIFY2(DetectListEncoding(face) == ListEncoding::Cp932,
                         qPrintable(Cp932ToUnicode(face)));
                QVERIFY2(DetectListEncoding(face + "\r\n") == ListEncoding::Cp932,
                         qPrintable(Cp932ToUnicode(face)));
                const bool ascii =
                    std::all_of(face.begin(), face.end(), [](char c) { return uchar(c) < 0x80; });
                alsoUtf8 += !ascii && QByteArrayView(face).isValidUtf8();
            }
        }
        QCOMPARE(faces, 1351);
        // "(^_^)ﾉｼ", "(ﾉД`)" and three more: the two-byte rule is what keeps them.
        QCOMPARE(alsoUtf8, 5);
    }

    // A shipped catalogue turned into UTF-8 with a byte-order mark shows the
    // same faces in the same order.
    void shippedCatalogueInUtf8ShowsTheSame() {
        FaceList cp932, utf8;
        cp932.fill(ReadBytes(PKSM_DATA_DIR "/KAO2.DAT"));
        QByteArray text = kBom;
        for (int i = 0; i < cp932.count(); ++i) text += cp932.textAt(i).toUtf8() + "\r\n";
        utf8.fill(text);
        QCOMPARE(utf8.encoding(), ListEncoding::Utf8);
        QCOMPARE(Texts(utf8), Texts(cp932));
    }

    // Code page 932 gives exactly the text back, with the bytes Windows
    // writes where several stand for one character; what it lacks is refused.
    void encodesCp932Exactly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");  // null: cannot be held

        QTest::newRow("ascii, backslash included") << "a\\~" << QByteArray("a\\~");
        QTest::newRow("kana") << "あｱ" << QByteArray("\x82\xa0\xb1");
        QTest::newRow("NEC row 13 before IBM") << "Ⅰ№" << QByteArray("\x87\x54\x87\x82");
        QTest::newRow("JIS before NEC row 13") << "∵￢" << QByteArray("\x81\xe6\x81\xca");
        QTest::newRow("IBM before NEC-selected IBM") << "ⅰ纊" << QByteArray("\xfa\x40\xfa\x5c");
        QTest::newRow("yen sign") << "¥" << QByteArray();
        QTest::newRow("macron") << kShrug << QByteArray();
        QTest::newRow("lenny") << kLenny << QByteArray();
        QTest::newRow("heart") << "♡" << QByteArray();
        QTest::newRow("beyond U+FFFF") << "🐱" << QByteArray();
        QTest::newRow("replacement character") << "\uFFFD" << QByteArray();
    }
    void encodesCp932Exactly() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const std::optional<QByteArray> encoded = EncodeEntry(text, ListEncoding::Cp932);
        QCOMPARE(encoded.has_value(), !bytes.isNull());
        if (!encoded) return;
        QCOMPARE(*encoded, bytes);
        QCOMPARE(Cp932ToUnicode(*encoded), text);
    }

    // Every character of code page 932 comes back as itself.
    void everyCp932CharacterRoundTrips() {
        int characters = 0;
        for (int first = 0x80; first <= 0xFC; ++first) {
            for (int second = 0; second <= (IsCp932LeadByte(first) ? 0xFC : 0); ++second) {
                QByteArray bytes(1, char(first));
                if (IsCp932LeadByte(first)) bytes.append(char(second));
                if (!IsWholeCp932(bytes)) continue;
                ++characters;
                const QString text = Cp932ToUnicode(bytes);
                const std::optional<QByteArray> back = UnicodeToCp932(text);
                QVERIFY2(back && Cp932ToUnicode(*back) == text, bytes.toHex().constData());
            }
        }
        QVERIFY(characters > 7000);
    }

    // Turning code-page-932 favourites into UTF-8 keeps every text and
    // order, and the bytes of an entry that was no whole text.
    void conversionKeepsEveryEntry() {
        const QByteArray broken("(^_^)\x81", 6);
        FaceList list;
        list.fill(Cp932("あ\r\n（＾＿＾）\r\n\r\n(ﾟ∀ﾟ)\r\nあ\r\n") + broken + "\r\n");
        QCOMPARE(list.encoding(), ListEncoding::Cp932);
        const QStringList before = Texts(list);
        list.setSelection(Texts(list).indexOf("(ﾟ∀ﾟ)"));

        list.convertToUtf8();
        QCOMPARE(list.encoding(), ListEncoding::Utf8);
        QCOMPARE(list.count(), 6);
        QCOMPARE(list.indexOf(broken) >= 0, true);
        QCOMPARE(list.textAt(list.selection()), QString("(ﾟ∀ﾟ)"));
        QStringList after = Texts(list);
        after.removeAt(list.indexOf(broken));
        QStringList expected = before;
        expected.removeAt(expected.indexOf(Cp932ToUnicode(broken)));
        QCOMPARE(after, expected);
        QCOMPARE(JoinListText(list).first(3), kBom);
    }

    // A face whose bytes are no whole text keeps them, and shows as it did
    // in its catalogue wherever the favourites can be of its encoding.
    void facesWithBytesThatAreNoTextKeepThem() {
        const QByteArray brokenUtf8("(^_^)\xFF"), brokenCp932("(^_^)\x81");
        FaceList list;
        list.fill(Cp932("あ\r\n"));
        list.insertFace(brokenUtf8, ListEncoding::Utf8);
        QCOMPARE(list.encoding(), ListEncoding::Utf8);
        QCOMPARE(list.textAt(list.indexOf(brokenUtf8)), QStringLiteral("(^_^)\uFFFD"));
        QCOMPARE(list.textAt(list.indexOf(QString("あ").toUtf8())), QString("あ"));
        QCOMPARE(list.indexOfFace(brokenUtf8, ListEncoding::Utf8), list.indexOf(brokenUtf8));

        list.insertFace(brokenCp932, ListEncoding::Cp932);
        QVERIFY(list.indexOf(brokenCp932) >= 0);
        QCOMPARE(list.indexOfFace(brokenCp932, ListEncoding::Cp932), list.indexOf(brokenCp932));
        QCOMPARE(list.count(), 3);
    }

    // A UTF-8 catalogue, with or without a byte-order mark, copies each face
    // exactly; faces code page 932 cannot hold are added to code-page-932
    // favourites by turning them into UTF-8, and are there after a restart
    // with every old favourite.
    void favouritesKeepEveryFace_data() {
        QTest::addColumn<QByteArray>("catalogue");
        QTest::addColumn<QByteArray>("favourites");  // the file before
        QTest::addColumn<QString>("face");           // added from the catalogue
        QTest::addColumn<QByteArray>("after");       // the file after, null: unchanged

        // The files after an add are written out in the order the list shows
        // (punctuation, symbols, kana; the full-width face after its
        // half-width twin): UTF-8 favourites always start with a byte-order mark.
        const QByteArray faces = (kLenny + "\r\n" + kShrug + "\r\n(ﾟ∀ﾟ)\r\nあ\r\n").toUtf8();
        const QByteArray old = Cp932("あ\r\n(^_^)\r\n（＾＿＾）\r\n");
        QTest::newRow("lenny, bom")
            << kBom + faces << old << kLenny
            << kBom + (kLenny + "\r\n(^_^)\r\n（＾＿＾）\r\nあ\r\n").toUtf8();
        QTest::newRow("shrug, no bom")
            << faces << old << kShrug
            << kBom + ("(^_^)\r\n（＾＿＾）\r\n" + kShrug + "\r\nあ\r\n").toUtf8();
        QTest::newRow("held by code page 932: stays code page 932")
            << faces << old << "(ﾟ∀ﾟ)"
            << QByteArray(
                   "(^_^)\r\n\x81\x69\x81\x4f\x81\x51\x81\x4f\x81\x6a\r\n"
                   "(\xdf\x81\xcd\xdf)\r\n\x82\xa0\r\n");
        QTest::newRow("already there as code page 932") << faces << old << "あ" << QByteArray();
        QTest::newRow("into new favourites")
            << faces << QByteArray() << kLenny << kBom + (kLenny + "\r\n").toUtf8();
        QTest::newRow("into utf-8 favourites")
            << faces << kBom + (kShrug + "\r\n").toUtf8() << "(ﾟ∀ﾟ)"
            << kBom + ("(ﾟ∀ﾟ)\r\n" + kShrug + "\r\n").toUtf8();
        QTest::newRow("already there as utf-8")
            << faces << kBom + QString("(ﾟ∀ﾟ)\r\n").toUtf8() << "(ﾟ∀ﾟ)" << QByteArray();
    }
    void favouritesKeepEveryFace() {
        QFETCH(QByteArray, catalogue);
        QFETCH(QByteArray, favourites);
        QFETCH(QString, face);
        QFETCH(QByteArray, after);
        ScratchDir dir;
        WriteBytes(EmoticonLists::FacesOnlyFile, catalogue);
        WriteBytes(EmoticonLists::FacesWithTextFile, "hello\r\n");
        WriteBytes(EmoticonLists::FavouritesFile, favourites);

        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        QCOMPARE(lists.FacesOnly.encoding(), ListEncoding::Utf8);
        for (int i = 0; i < lists.FacesOnly.count(); ++i) {
            lists.FacesOnly.setSelection(i);
            QCOMPARE(CurrentText(lists.FacesOnly).toUtf8(), lists.FacesOnly.entryAt(i));
        }
        const QStringList before = Texts(lists.Favourites);
        Add(lists, Category::FacesOnly, face);
        QCOMPARE(ReadBytes(EmoticonLists::FavouritesFile), after.isNull() ? favourites : after);
        QCOMPARE(CurrentText(lists.FacesOnly), face);

        // A restart shows every old favourite and the new face.
        EmoticonLists restarted;
        QVERIFY(restarted.LoadAllLists().empty());
        QStringList texts = Texts(restarted.Favourites);
        QStringList expected = before;
        if (!after.isNull()) expected.append(face);
        texts.sort();
        expected.sort();
        QCOMPARE(texts, expected);
    }

    // A face from a code-page-932 catalogue goes into UTF-8 favourites as its
    // text, and counts once whichever catalogue it came from.
    void facesFromBothEncodingsCountOnce() {
        ScratchDir dir;
        WriteBytes(EmoticonLists::FacesOnlyFile, (kLenny + "\r\n(ﾟ∀ﾟ)\r\n").toUtf8());
        WriteBytes(EmoticonLists::FacesWithTextFile, Cp932("(ﾟ∀ﾟ)\r\nあ\r\n"));
        WriteBytes(EmoticonLists::FavouritesFile, QByteArray());
        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        QCOMPARE(lists.FacesWithText.encoding(), ListEncoding::Cp932);

        Add(lists, Category::FacesWithText, "(ﾟ∀ﾟ)");
        QCOMPARE(ReadBytes(EmoticonLists::FavouritesFile), Cp932("(ﾟ∀ﾟ)\r\n"));
        Add(lists, Category::FacesOnly, "(ﾟ∀ﾟ)");
        QCOMPARE(lists.Favourites.count(), 1);
        Add(lists, Category::FacesOnly, kLenny);
        Add(lists, Category::FacesWithText, "(ﾟ∀ﾟ)");
        Add(lists, Category::FacesWithText, "あ");
        QCOMPARE(ReadBytes(EmoticonLists::FavouritesFile),
                 kBom + (kLenny + "\r\n(ﾟ∀ﾟ)\r\nあ\r\n").toUtf8());

        // Deleting the last one leaves an empty file, which reads as code page 932.
        for (int i = lists.Favourites.count(); i > 0; --i) {
            lists.Favourites.setSelection(0);
            lists.DeleteFavourite();
        }
        QCOMPARE(ReadBytes(EmoticonLists::FavouritesFile), QByteArray());
    }
};

PKSM_TEST_MAIN_GUILESS(TestListEncoding)
#include "test_listencoding.moc"
