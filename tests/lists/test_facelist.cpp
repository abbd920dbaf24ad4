#include "lists/facelist.h"
#include "lists/listfile.h"
#include "pksmtest/lists.h"
#include "pksmtest/testmain.h"
#include "text/collation.h"
#include "text/cp932.h"

#include <QAbstractItemModelTester>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>

using namespace pksm;
using namespace pksmtest;

using Entries = QList<QByteArray>;

namespace {

Entries EntriesOf(FaceList& list) {
    Entries entries;
    for (int i = 0; i < list.count(); ++i) entries.append(list.entryAt(i).toByteArray());
    return entries;
}

QByteArray Sjis(const char16_t* text) {
    return QStringEncoder("windows-31j").encode(QString::fromUtf16(text));
}

// UTF-8 favourites long enough to be sorted later: numbered faces in no
// order, and "（＾＿＾）".
QByteArray LongUtf8List() {
    QByteArray text;
    for (int i = 0; i < 12000; ++i)
        text += (QStringLiteral("顔 ") + QString::number((i * 7919) % 12000)).toUtf8() + "\r\n";
    return text + QStringLiteral("（＾＿＾）").toUtf8() + "\r\n";
}

// A use of a list, and what it gives.
using Use = std::function<QByteArray(FaceList&)>;

}  // namespace

Q_DECLARE_METATYPE(Use)

class TestFaceList : public QObject {
    Q_OBJECT

private slots:
    // The same entries sort the same whether a file fills the list at once
    // or they are inserted one by one; entries that compare equal keep the
    // order in which they came.
    void order_data() {
        QTest::addColumn<Entries>("given");
        QTest::addColumn<Entries>("sorted");

        QTest::newRow("case is ignored, equal ones keep their order")
            << Entries{"b", "A", "a", "B", "c"} << Entries{"A", "a", "b", "B", "c"};
        QTest::newRow("case ignored in longer texts")
            << Entries{"Smile", "sad", "SMILE", "Sad"} << Entries{"sad", "Sad", "Smile", "SMILE"};
        QTest::newRow("kana in gojuon order") << Entries{Sjis(u"う"), Sjis(u"い"), Sjis(u"あ")}
                                              << Entries{Sjis(u"あ"), Sjis(u"い"), Sjis(u"う")};
        QTest::newRow("katakana beside hiragana") << Entries{Sjis(u"イ"), Sjis(u"あ"), Sjis(u"ア")}
                                                  << Entries{Sjis(u"あ"), Sjis(u"ア"), Sjis(u"イ")};
        QTest::newRow("full-width letters beside half-width")
            << Entries{Sjis(u"ｃ"), "b", Sjis(u"Ａ")} << Entries{Sjis(u"Ａ"), "b", Sjis(u"ｃ")};
        QTest::newRow("empty first") << Entries{"x", "", "a"} << Entries{"", "a", "x"};
        // Beyond what the sort's key prefix holds: told apart afterwards.
        const QByteArray shared = "(((((((((((((((((((((((((((((((^_^)";
        QTest::newRow("case ignored after a long shared beginning")
            << Entries{shared + "b", shared + "A", shared + "B", shared + "a", shared + "A"}
            << Entries{shared + "A", shared + "a", shared + "A", shared + "b", shared + "B"};
    }
    void order() {
        QFETCH(Entries, given);
        QFETCH(Entries, sorted);

        FaceList filled;
        filled.fill(given.join("\r\n") + "\r\n");
        QCOMPARE(EntriesOf(filled), sorted);

        FaceList inserted;
        for (const QByteArray& entry : given) inserted.insert(entry);
        QCOMPARE(EntriesOf(inserted), sorted);
    }

    // In a Japanese locale, kaomoji as users write them: full-width and
    // half-width punctuation, kana and kanji side by side. Punctuation comes
    // first, then kana, then kanji, and kanji go by the Japanese order
    // (顔 "kao" before 笑 "shou"), where ICU's root order would put 笑 first.
    void japaneseOrder_data() {
        QTest::addColumn<Entries>("given");
        QTest::addColumn<Entries>("sorted");

        QTest::newRow("kanji in Japanese order")
            << Entries{Sjis(u"笑（＾＿＾）"), Sjis(u"顔（・∀・）")}
            << Entries{Sjis(u"顔（・∀・）"), Sjis(u"笑（＾＿＾）")};
        QTest::newRow("punctuation, kana, kanji")
            << Entries{Sjis(u"漢字"), Sjis(u"あいさつ"), Sjis(u"（＾＿＾）")}
            << Entries{Sjis(u"（＾＿＾）"), Sjis(u"あいさつ"), Sjis(u"漢字")};
        QTest::newRow("half-width and full-width faces with words")
            << Entries{Sjis(u"ヽ(´ー｀)ノ 万歳"), Sjis(u"（＾＿＾）ノ おはよう"), Sjis(u"(^_^) 笑")}
            << Entries{Sjis(u"(^_^) 笑"), Sjis(u"（＾＿＾）ノ おはよう"),
                       Sjis(u"ヽ(´ー｀)ノ 万歳")};
    }
    void japaneseOrder() {
        QFETCH(Entries, given);
        QFETCH(Entries, sorted);
        EntryCollator japanese(QStringLiteral("ja_JP"));
        FaceList filled(japanese);
        filled.fill(given.join("\r\n"));
        QCOMPARE(EntriesOf(filled), sorted);
        FaceList inserted(japanese);
        for (const QByteArray& entry : given) inserted.insert(entry);
        QCOMPARE(EntriesOf(inserted), sorted);
    }

    // The user's locale picks the order: a program started under
    // ja_JP.UTF-8 sorts as above; under C it uses ICU's root order.
    void userLocalePicksTheOrder_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("ja_JP.UTF-8")
            << QByteArray("ja_JP.UTF-8") << QByteArray("locale ja_JP: 顔 笑");
        QTest::newRow("C") << QByteArray("C") << QByteArray("locale : 笑 顔");
    }
    void userLocalePicksTheOrder() {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, answer);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", QString::fromLatin1(locale));
        environment.insert("PKSM_PROBE_ORDER", "1");
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationFilePath());
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.readAllStandardOutput().trimmed(), answer);
    }

    // Kaomoji-like lines with many near-equal ones, so that ties are common;
    // the large list is sorted on two cores, the small one on one.
    // Entries that begin alike for longer than the sort's key prefix are
    // told apart by the collator.
    void manyEntries_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("beginning");
        QTest::newRow("one core") << 3000 << QString();
        QTest::newRow("two cores") << 30000 << QString();
        QTest::newRow("long shared beginnings")
            << 30000 << QStringLiteral("(((((ヽ(´・ω・｀)ﾉ)))))");
        // More than the sort makes whole keys for at once (letters of two
        // scripts in turn, whose keys ICU cannot shorten): compared one by one.
        QTest::newRow("long shared beginnings, beyond the keys' room")
            << 2500 << QStringLiteral("ωあ").repeated(1000);
    }
    void manyEntries() {
        QFETCH(int, count);
        QFETCH(QString, beginning);
        const char16_t* pieces[] = {u"(", u")", u"^",  u"_",  u"ω",  u"・", u"´",  u"｀", u"Д",
                                    u"A", u"a", u"ａ", u"あ", u"ア", u"ｱ",  u"！", u"!"};
        QRandomGenerator random(42);
        Entries given;
        for (int i = 0; i < count; ++i) {
            QString text = beginning;
            const int length = random.bounded(1, 5);
            for (int j = 0; j < length; ++j) text += QString::fromUtf16(pieces[random.bounded(17)]);
            given.append(QStringEncoder("windows-31j").encode(text));
        }
        FaceList filled;
        filled.fill(given.join("\n"));

        // What inserting them one by one, each after its equals, gives.
        EntryCollator& collator = EntryCollator::forUserLocale();
        Entries expected = given;
        std::stable_sort(
            expected.begin(), expected.end(),
            [&](const QByteArray& a, const QByteArray& b) { return collator.compare(a, b) < 0; });
        QCOMPARE(EntriesOf(filled), expected);
        if (count <= 3000) {
            FaceList inserted;
            for (const QByteArray& entry : given) inserted.insert(entry);
            QCOMPARE(EntriesOf(inserted), expected);
        }
    }

    void sortKeysAgreeWithComparison() {
        EntryCollator collator{QString("ja_JP")};
        const Entries samples{"abc", "ABD", Sjis(u"あ"),        Sjis(u"ア"),
                              "",    "a b", Sjis(u"（＾＿＾）")};
        for (const QByteArray& a : samples) {
            for (const QByteArray& b : samples) {
                std::string keyA, keyB;
                collator.sortKey(a, keyA);
                collator.sortKey(b, keyB);
                const int byKey = std::strcmp(keyA.c_str(), keyB.c_str());
                const int byCompare = collator.compare(a, b);
                QCOMPARE(byKey < 0, byCompare < 0);
                QCOMPARE(byKey == 0, byCompare == 0);
                // A prefix of a key never contradicts the whole key.
                unsigned char prefixA[6], prefixB[6];
                collator.sortKeyPrefix(a, ListEncoding::Cp932, prefixA, 6);
                collator.sortKeyPrefix(b, ListEncoding::Cp932, prefixB, 6);
                const int byPrefix = std::memcmp(prefixA, prefixB, 6);
                if (byPrefix != 0) QCOMPARE(byPrefix < 0, byCompare < 0);
            }
        }
    }

    // A list takes a face only as far as the text it is written as (CR LF
    // after each entry, a byte-order mark before a UTF-8 list's first) can
    // be read back whole. Otherwise the insert raises and the list is as it
    // was, also when the face would first turn it into UTF-8: each kind up
    // to its limit exactly and one byte beyond it.
    void limits_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("face");
        QTest::addColumn<ListEncoding>("encoding");  // the face's
        QTest::addColumn<bool>("taken");

        const qsizetype limit = FaceList::MaxBytes;
        const QByteArray bear = QString::fromUtf16(u"ʕ•ᴥ•ʔ").toUtf8();  // not in code page 932
        QTest::newRow("as many entries as it takes")
            << QByteArray(FaceList::MaxEntries, '\n') << QByteArray("a") << ListEncoding::Cp932
            << false;
        QTest::newRow("as many bytes as it takes")
            << QByteArray(limit - 2, 'x') + "\r\n"
            << QByteArray("a") << ListEncoding::Cp932 << false;
        QTest::newRow("LF lines whose CR LF reach the limit with the face")
            << LfLines(limit - 3) << QByteArray("a") << ListEncoding::Cp932 << true;
        QTest::newRow("LF lines whose CR LF pass it by a byte")
            << LfLines(limit - 2) << QByteArray("a") << ListEncoding::Cp932 << false;
        QTest::newRow("LF lines already beyond it as CR LF")
            << LfLines(limit + 20) << QByteArray("a") << ListEncoding::Cp932 << false;
        QTest::newRow("as UTF-8 at the limit with the face")
            << LinesLongerInUtf8(limit - bear.size() - 2) << bear << ListEncoding::Utf8 << true;
        QTest::newRow("as UTF-8 a byte short of room for the face")
            << LinesLongerInUtf8(limit - bear.size() - 1) << bear << ListEncoding::Utf8 << false;
        QTest::newRow("as UTF-8 beyond the limit by itself")
            << LinesLongerInUtf8(limit + 4000000) << bear << ListEncoding::Utf8 << false;
        QTest::newRow("as many entries as it takes, a face it must turn into UTF-8 for")
            << QByteArray(FaceList::MaxEntries, '\n') << bear << ListEncoding::Utf8 << false;
    }
    void limits() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, face);
        QFETCH(ListEncoding, encoding);
        QFETCH(bool, taken);
        FaceList list;
        list.fill(text);
        text.clear();
        const QByteArray before = JoinListText(list);
        const ListEncoding encodingBefore = list.encoding();
        const int count = list.count();
        if (!taken) {
            QVERIFY_THROWS_EXCEPTION(ListFullError, list.insertFace(face, encoding));
            QCOMPARE(list.encoding(), encodingBefore);
            QCOMPARE(list.count(), count);
            QVERIFY(JoinListText(list) == before);
            return;
        }
        list.insertFace(face, encoding);
        QCOMPARE(list.count(), count + 1);
        // Written, it is read back whole: at the limit, not beyond it.
        const QByteArray written = JoinListText(list);
        QCOMPARE(written.size(), FaceList::MaxBytes);
        QCOMPARE(list.textSize(), written.size());
        FaceList again;
        again.fill(written);
        QCOMPARE(again.count(), count + 1);
    }

    // A removed entry's bytes stay behind only until the room is needed: a
    // list that lost a large entry takes new ones, every entry kept whole.
    void removedEntriesMakeRoom() {
        FaceList list;
        list.fill(QByteArray(FaceList::MaxBytes - 10, 'x') + "\r\nyyyy\r\n");
        QCOMPARE(list.entryAt(1), QByteArrayView("yyyy"));
        list.removeAt(0);
        list.insert("zzzz");
        list.insert("aaaa");
        QCOMPARE(JoinListText(list), QByteArray("aaaa\r\nyyyy\r\nzzzz\r\n"));
    }

    // Only an entry's first 4 KiB decide its place: entries that agree that
    // far keep the order they came in, filled or inserted alike.
    void longEntriesOrderedByTheirStart_data() {
        QTest::addColumn<int>("sharedStart");
        QTest::addColumn<bool>("sorted");
        QTest::newRow("differ within the first 4 KiB") << 4000 << true;
        QTest::newRow("differ at its last byte") << 4095 << true;
        QTest::newRow("differ after it") << 4096 << false;
    }
    void longEntriesOrderedByTheirStart() {
        QFETCH(int, sharedStart);
        QFETCH(bool, sorted);
        const QByteArray start(sharedStart, 'x');
        const Entries given{start + "b" + QByteArray(500, 'y'), start + "a" + QByteArray(500, 'y')};
        const Entries expected = sorted ? Entries{given[1], given[0]} : given;
        FaceList filled;
        filled.fill(given.join("\n"));
        QCOMPARE(EntriesOf(filled), expected);
        FaceList inserted;
        for (const QByteArray& entry : given) inserted.insert(entry);
        QCOMPARE(EntriesOf(inserted), expected);
    }

    void selectionFollowsItsEntry() {
        FaceList list;
        list.fill("b\r\nd\r\n");
        QCOMPARE(list.selection(), -1);
        QCOMPARE(CurrentEntry(list), QByteArray());

        list.setSelection(1);
        QCOMPARE(CurrentEntry(list), QByteArray("d"));
        list.insert("a");
        list.insert("z");
        QCOMPARE(CurrentEntry(list), QByteArray("d"));
        QCOMPARE(list.selection(), 2);

        list.removeAt(0);
        QCOMPARE(CurrentEntry(list), QByteArray("d"));

        QSignalSpy changed(&list, &FaceList::selectionChanged);
        list.removeAt(list.selection());
        QCOMPARE(list.selection(), -1);
        QCOMPARE(changed.count(), 1);

        list.setSelection(0);
        list.fill({});
        QCOMPARE(list.selection(), -1);
        QCOMPARE(list.count(), 0);
    }

    // Byte for byte: letter case counts, the first of equal entries is found,
    // and an empty entry is one like any other.
    void indexOf_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<int>("index");
        QTest::newRow("first of two equal") << QByteArray("abc") << 1;
        QTest::newRow("other case") << QByteArray("ABC") << 2;
        QTest::newRow("empty entry") << QByteArray("") << 0;
        QTest::newRow("a prefix only") << QByteArray("ab") << -1;
        QTest::newRow("missing") << QByteArray("zzz") << -1;
    }
    void indexOf() {
        QFETCH(QByteArray, entry);
        QFETCH(int, index);
        FaceList list;
        list.fill("abc\r\n\r\nABC\r\nabc\r\n");
        QCOMPARE(EntriesOf(list), (Entries{"", "abc", "ABC", "abc"}));  // equal when folded
        QCOMPARE(list.indexOf(entry), index);
    }

    // Every use of a list waits for its own sort, held back or under way,
    // and gives what it gives on the same list sorted at once.
    void everyUseWaitsForTheSort_data() {
        QTest::addColumn<Use>("use");
        const auto number = [](qsizetype n) { return QByteArray::number(n); };
        const QByteArray face = Sjis(u"（＾＿＾）");
        QTest::newRow("count") << Use([=](FaceList& list) { return number(list.count()); });
        QTest::newRow("entryAt") << Use(
            [](FaceList& list) { return list.entryAt(7).toByteArray(); });
        QTest::newRow("textAt") << Use([](FaceList& list) { return list.textAt(7).toUtf8(); });
        QTest::newRow("indexOf") << Use([=](FaceList& list) {
            return number(list.indexOf(QStringLiteral("（＾＿＾）").toUtf8()));
        });
        QTest::newRow("encoding") << Use([](FaceList& list) {
            return QByteArray(list.encoding() == ListEncoding::Utf8 ? "utf-8" : "cp932");
        });
        QTest::newRow("indexOfFace, from the other encoding") << Use(
            [=](FaceList& list) { return number(list.indexOfFace(face, ListEncoding::Cp932)); });
        QTest::newRow("insertFace, from the other encoding") << Use([=](FaceList& list) {
            return number(list.insertFace(Sjis(u"(ﾟ∀ﾟ)"), ListEncoding::Cp932)) +
                   JoinListText(list);
        });
        QTest::newRow("insert") << Use(
            [=](FaceList& list) { return number(list.insert("zz")) + JoinListText(list); });
        QTest::newRow("removeAt") << Use([](FaceList& list) {
            list.removeAt(3);
            return JoinListText(list);
        });
        QTest::newRow("setSelection") << Use([](FaceList& list) {
            list.setSelection(9);
            return CurrentEntry(list);
        });
        QTest::newRow("convertToUtf8") << Use([](FaceList& list) {
            list.convertToUtf8();
            return JoinListText(list);
        });
    }
    void everyUseWaitsForTheSort() {
        QFETCH(Use, use);
        const QByteArray text = LongUtf8List();
        FaceList now;
        now.fill(text);
        FaceList later;
        later.fillLater(text);
        QVERIFY(later.sortHeld());
        QCOMPARE(later.rowCount(), 0);
        QCOMPARE(use(later), use(now));
        QVERIFY(!later.sorting());
        QCOMPARE(later.rowCount(), now.rowCount());
    }

    // A long text's sort is held back until it is let go on, or until the
    // list is used: the event loop alone does not start it. Once done, it is
    // taken in by the event loop, with the model reset once; the model stays
    // consistent throughout, and through the changes that follow.
    void sortIsHeldBackAndTakenIn() {
        FaceList list;
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.insert("before");
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QSignalSpy sorting(&list, &FaceList::sortingChanged);
        list.fillLater(LongUtf8List());
        QCOMPARE(list.rowCount(), 0);
        QCoreApplication::processEvents();
        QVERIFY(list.sortHeld());
        list.startSorting();
        QVERIFY(!list.sortHeld());
        QTRY_VERIFY(!list.sorting());
        QCOMPARE(list.rowCount(), 12001);
        QCOMPARE(resets.count(), 2);  // emptied, then the sort taken in
        QCOMPARE(sorting.count(), 2);
        QCOMPARE(sorting.at(1).at(0).toBool(), false);

        list.setSelection(2);
        list.insert("\xEF\xBC\x81");
        list.removeAt(0);
        list.fillLater(LongUtf8List());
        QCOMPARE(list.count(), 12001);
    }

    // What a sort raised is raised by every use of the list after it, and
    // the list shows nothing; a new fill starts it afresh.
    void failedSortIsRaisedByEveryUse() {
        FaceList list;
        list.sortLater([]() -> FaceList::Sorted { throw ListFullError(QStringLiteral("X.DAT")); });
        for (int time = 0; time < 2; ++time) QVERIFY_THROWS_EXCEPTION(ListFullError, list.count());
        QVERIFY(!list.sorting());
        QCOMPARE(list.rowCount(), 0);
        QVERIFY_THROWS_EXCEPTION(ListFullError, list.insert("a"));
        list.fill("b\r\na\r\n");
        QCOMPARE(list.count(), 2);
    }

    void modelShowsDisplayText() {
        FaceList list;
        list.fill("\x82\xa0\xff\r\n");
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.data(list.index(0)).toString(), QString::fromUtf16(u"あ\uFFFD"));
        QCOMPARE(list.entryAt(0), QByteArrayView("\x82\xa0\xff"));
    }

    // A view is shown the start of a long entry, its first 4 KiB without
    // the character the cut splits; the list gives the whole text.
    void modelShowsTheStartOfALongEntry_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("whole");

        const QString kanji = QString::fromUtf16(u"顔");
        QTest::newRow("code page 932, a kanji across the cut")
            << "a" + Sjis(u"顔").repeated(3000) << "a" + kanji.repeated(2047)
            << "a" + kanji.repeated(3000);
        const QString smile = QString::fromUtf16(u"😀");
        QTest::newRow("UTF-8, a four-byte character across the cut")
            << "ab" + smile.toUtf8().repeated(2000) << "ab" + smile.repeated(1023)
            << "ab" + smile.repeated(2000);
        QTest::newRow("UTF-8, the cut right after a four-byte character")
            << "abcd" + smile.toUtf8().repeated(2000) << "abcd" + smile.repeated(1022)
            << "abcd" + smile.repeated(2000);
        QTest::newRow("short: whole")
            << QByteArray("(^_^)") << QStringLiteral("(^_^)") << QStringLiteral("(^_^)");
    }
    void modelShowsTheStartOfALongEntry() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, shown);
        QFETCH(QString, whole);
        FaceList list;
        list.fill(entry + "\r\n");
        QCOMPARE(list.data(list.index(0)).toString(), shown);
        QCOMPARE(list.textAt(0), whole);
    }
};

int main(int argc, char** argv) {
    // Run again by userLocalePicksTheOrder: the locale's name and the order
    // of two kanji, as the program would sort them in this environment.
    if (qEnvironmentVariableIsSet("PKSM_PROBE_ORDER")) {
        QCoreApplication application(argc, argv);
        FaceList list;
        list.fill(Sjis(u"笑\r\n顔"));
        const QString answer = "locale " + EntryCollator::userLocaleName() + ": " +
                               Cp932ToUnicode(list.entryAt(0)) + ' ' +
                               Cp932ToUnicode(list.entryAt(1));
        std::puts(answer.toUtf8().constData());
        return 0;
    }
    pksmtest::OwnHome home;
    QCoreApplication application(argc, argv);
    TestFaceList test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_facelist.moc"
