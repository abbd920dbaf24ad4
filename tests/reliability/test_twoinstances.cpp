// Two copies of the program in one folder, both changing the favourites.
// Before each save a copy looks whether the other one saved since; if so it
// reads the file again and applies only its own changes to it. So no
// favourite that either copy saved is dropped by the other, a change whose
// save was refused is kept for the next save, and no copy ever leaves a file
// that is not a list whole.

#include "lists/emoticonlists.h"
#include "lists/listfile.h"
#include "pksmtest/lists.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <atomic>
#include <sys/mman.h>

using namespace pksm;
using namespace pksmtest;

namespace {

QList<QByteArray> Entries(const QByteArray& text) {
    QList<QByteArray> entries;
    ForEachListLine(text, [&](qsizetype offset, qsizetype length) {
        entries.append(text.mid(offset, length));
        return true;
    });
    return entries;
}

QByteArray Face(char copy, int number) {
    return QByteArray("(") + copy + QByteArray::number(number) + "^_^)";
}

const QList<QByteArray> kShared{"abc", "(-_-)"};
constexpr int kFacesEach = 20;

// Faces of both copies in the catalogue, and favourites both copies start from.
void WriteFiles() {
    QByteArray catalogue;
    for (const char copy : {'A', 'B'})
        for (int i = 0; i < kFacesEach; ++i) catalogue += Face(copy, i) + "\r\n";
    WriteBytes(EmoticonLists::FacesOnlyFile, catalogue);
    WriteBytes(EmoticonLists::FacesWithTextFile, "hello (^^)/\r\n");
    WriteBytes(EmoticonLists::FavouritesFile, JoinSorted(kShared));
}

// "追加" with the catalogue's entry selected, as the window does it.
void Add(EmoticonLists& lists, QByteArrayView face) {
    lists.FacesOnly.setSelection(lists.FacesOnly.indexOf(face));
    lists.AddFavourite(Category::FacesOnly);
}

// "削除" with the favourite selected.
void Delete(EmoticonLists& lists, QByteArrayView face) {
    lists.Favourites.setSelection(lists.Favourites.indexOf(face));
    lists.DeleteFavourite();
}

// Which of its own faces a copy's favourites hold, one bit per face.
quint32 OwnFaces(FaceList& favourites, char copy) {
    quint32 faces = 0;
    for (int i = 0; i < kFacesEach; ++i)
        if (favourites.indexOf(Face(copy, i)) >= 0) faces |= 1u << i;
    return faces;
}

QList<QByteArray> FacesOf(char copy, quint32 faces) {
    QList<QByteArray> entries;
    for (int i = 0; i < kFacesEach; ++i)
        if (faces & (1u << i)) entries.append(Face(copy, i));
    return entries;
}

struct Shared {
    std::atomic<int> loaded{0};
    std::atomic<int> saved[2]{0, 0};
    std::atomic<int> refused[2]{0, 0};
    std::atomic<quint32> ownAfterLastSave[2]{0, 0};  // OwnFaces of each copy's last good save
};

// One copy: loads, waits for the other to have loaded too, then adds and
// removes its own faces in turn, a click every millisecond or two. A save
// refused because the other copy is writing at that moment is counted; the
// user would see its message.
[[noreturn]] void Copy(Shared& shared, int index, int changes) {
    const char copy = index == 0 ? 'A' : 'B';
    EmoticonLists lists;
    if (!lists.LoadAllLists().empty()) ::_exit(2);
    ++shared.loaded;
    // The other copy loads within a minute or the run is void.
    for (int waited = 0; shared.loaded < 2; ++waited) {
        if (waited > 600000) ::_exit(3);
        ::usleep(100);
    }
    QRandomGenerator random(::getpid());
    quint32 shown = OwnFaces(lists.Favourites, copy);  // as the user saw each change made
    for (int change = 0; change < changes; ++change) {
        ::usleep(500 + random.bounded(1500));
        const QByteArray face = Face(copy, change % kFacesEach);
        shown ^= 1u << (change % kFacesEach);
        try {
            if (lists.Favourites.indexOf(face) < 0)
                Add(lists, face);
            else
                Delete(lists, face);
            ++shared.saved[index];
            shared.ownAfterLastSave[index] = OwnFaces(lists.Favourites, copy);
        } catch (const Exception&) {
            ++shared.refused[index];
        }
        if (OwnFaces(lists.Favourites, copy) != shown) ::_exit(4);  // a change the user saw is gone
    }
    // As the close does: what is still unsaved is written, the other copy's
    // writes waited out.
    for (int attempt = 0; lists.hasUnsavedFavourites(); ++attempt) {
        if (attempt > 100000) ::_exit(5);
        try {
            lists.SaveUnsavedFavourites();
            shared.ownAfterLastSave[index] = OwnFaces(lists.Favourites, copy);
        } catch (const Exception&) {
            ::usleep(100);
        }
    }
    ::_exit(0);
}

}  // namespace

class TestTwoInstances : public QObject {
    Q_OBJECT

private slots:
    // Both copies read the same favourites, then change them in turn. Each
    // step is "<copy><+ or -><entry>", "@<entry>" choosing a favourite before
    // an add; after every step the file holds `file`, the acting copy shows
    // it, and its selection is as after its change (kept after an add, by
    // its bytes; none after a delete).
    void changesOfBothCopiesAreKept_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<QByteArray>>("file");  // after the last step
        QTest::addColumn<QByteArray>("selected");     // of the last copy; null for none

        const QByteArray a1 = Face('A', 1), a3 = Face('A', 3), b2 = Face('B', 2);
        QTest::newRow("add, add") << QStringList{"1+" + a1, "2+" + b2 + "@(-_-)"}
                                  << QList<QByteArray>{"abc", "(-_-)", a1, b2}
                                  << QByteArray("(-_-)");
        QTest::newRow("add, delete")
            << QStringList{"1+" + a1, "2-abc"} << QList<QByteArray>{"(-_-)", a1} << QByteArray();
        QTest::newRow("delete, add") << QStringList{"1-abc", "2+" + b2 + "@abc"}
                                     << QList<QByteArray>{"(-_-)", b2} << QByteArray();
        QTest::newRow("delete, delete the same")
            << QStringList{"1-abc", "2-abc"} << QList<QByteArray>{"(-_-)"} << QByteArray();
        QTest::newRow("both add the same")
            << QStringList{"1+" + a1, "2+" + a1 + "@abc"} << QList<QByteArray>{"abc", "(-_-)", a1}
            << QByteArray("abc");
        QTest::newRow("add, add, add in the first again")
            << QStringList{"1+" + a1, "2+" + b2, "1+" + a3 + "@" + a1}
            << QList<QByteArray>{"abc", "(-_-)", a1, b2, a3} << a1;
        QTest::newRow("the other's favourite deleted once seen")
            << QStringList{"1+" + a1, "2+" + b2, "2-" + a1, "1+" + a3}
            << QList<QByteArray>{"abc", "(-_-)", b2, a3} << QByteArray();
        QTest::newRow("one copy alone")
            << QStringList{"1+" + a1 + "@abc", "1+" + a3, "1-(-_-)", "1+" + b2 + "@" + a3}
            << QList<QByteArray>{"abc", a1, a3, b2} << a3;
    }
    void changesOfBothCopiesAreKept() {
        QFETCH(QStringList, steps);
        QFETCH(QList<QByteArray>, file);
        QFETCH(QByteArray, selected);
        ScratchDir dir;
        WriteFiles();
        EmoticonLists copies[2];
        for (EmoticonLists& copy : copies) QVERIFY(copy.LoadAllLists().empty());

        EmoticonLists* last = nullptr;
        for (const QString& step : steps) {
            last = &copies[step[0] == '1' ? 0 : 1];
            const QStringList parts = step.mid(2).split('@');
            const QByteArray entry = parts[0].toLatin1();
            if (step[1] == '+') {
                last->Favourites.setSelection(
                    parts.size() > 1 ? last->Favourites.indexOf(parts[1].toLatin1()) : -1);
                Add(*last, entry);
            } else {
                Delete(*last, entry);
            }
            QCOMPARE(JoinListText(last->Favourites), ReadBytes(EmoticonLists::FavouritesFile));
        }
        QCOMPARE(ReadBytes(EmoticonLists::FavouritesFile), JoinSorted(file));
        QCOMPARE(selected.isNull() ? QByteArray() : CurrentEntry(last->Favourites), selected);
        QCOMPARE(last->Favourites.selection() >= 0, !selected.isNull());

        // A copy started now sees all of it.
        EmoticonLists third;
        QVERIFY(third.LoadAllLists().empty());
        QCOMPARE(JoinListText(third.Favourites), JoinSorted(file));
    }

    // One copy turns the code-page-932 favourites into UTF-8 for a face the
    // code page cannot hold, while the other still holds them as code page
    // 932; each change of either copy is kept, in UTF-8, and each face once.
    // Steps: "<copy><+ from KAO1, * from KAO2, - a favourite><face>".
    void conversionMergesWithTheOtherCopy_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("file");  // the texts after the last step, in UTF-8

        const QString lenny = QStringLiteral("( ͡° ͜ʖ ͡°)"), bear = QStringLiteral("ʕ•ᴥ•ʔ");
        QTest::newRow("converted, then a code-page-932 face added by the other")
            << QStringList{"1+" + lenny, "2*あ"}
            << QStringList{"abc", "(-_-)", "（＾＿＾）", lenny, "あ"};
        QTest::newRow("a code-page-932 face added, then converted by the other")
            << QStringList{"2*あ", "1+" + lenny}
            << QStringList{"abc", "(-_-)", "（＾＿＾）", "あ", lenny};
        QTest::newRow("converted, then a favourite deleted by the other")
            << QStringList{"1+" + lenny, "2-（＾＿＾）"} << QStringList{"abc", "(-_-)", lenny};
        QTest::newRow("both add faces the code page cannot hold")
            << QStringList{"1+" + lenny, "2+" + bear, "2+" + lenny}
            << QStringList{"abc", "(-_-)", "（＾＿＾）", lenny, bear};
    }
    void conversionMergesWithTheOtherCopy() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, file);
        ScratchDir dir;
        const QString lenny = QStringLiteral("( ͡° ͜ʖ ͡°)"), bear = QStringLiteral("ʕ•ᴥ•ʔ");
        WriteBytes(EmoticonLists::FacesOnlyFile, (lenny + "\r\n" + bear + "\r\n").toUtf8());
        WriteBytes(EmoticonLists::FacesWithTextFile, "\x82\xa0\r\n(^_^)\r\n");
        WriteBytes(
            EmoticonLists::FavouritesFile,
            JoinSorted(kShared + QList<QByteArray>{"\x81\x69\x81\x4f\x81\x51\x81\x4f\x81\x6a"}));
        EmoticonLists copies[2];
        for (EmoticonLists& copy : copies) QVERIFY(copy.LoadAllLists().empty());

        const auto select = [](FaceList& list, const QString& text) {
            for (int i = 0; i < list.count(); ++i)
                if (list.textAt(i) == text) list.setSelection(i);
            QVERIFY2(list.selection() >= 0, qPrintable(text));
        };
        for (const QString& step : steps) {
            EmoticonLists& copy = copies[step[0] == '1' ? 0 : 1];
            const QString face = step.mid(2);
            if (step[1] == '-') {
                select(copy.Favourites, face);
                copy.DeleteFavourite();
            } else {
                const Category category =
                    step[1] == '+' ? Category::FacesOnly : Category::FacesWithText;
                select(*copy.listOf(category), face);
                copy.AddFavourite(category);
            }
            QCOMPARE(JoinListText(copy.Favourites), ReadBytes(EmoticonLists::FavouritesFile));
        }

        // A copy started now reads UTF-8 holding each face once.
        EmoticonLists third;
        QVERIFY(third.LoadAllLists().empty());
        QCOMPARE(third.Favourites.encoding(), ListEncoding::Utf8);
        QVERIFY(ReadBytes(EmoticonLists::FavouritesFile).startsWith("\xEF\xBB\xBF"));
        QStringList texts;
        for (int i = 0; i < third.Favourites.count(); ++i) texts.append(third.Favourites.textAt(i));
        texts.sort();
        file.sort();
        QCOMPARE(texts, file);
    }

    // Two processes change the favourites as fast as they can while the
    // test reads the file over and over: every read is a list whole (sorted,
    // each line ended by CR LF, the shared entries and faces of the two
    // copies, none twice). A copy's list always shows each of its changes,
    // also those whose save was refused, and at the end, once each copy has
    // written what was unsaved, the file holds every face each copy shows.
    void concurrentSavesKeepEveryFavourite() {
        ScratchDir dir;
        WriteFiles();
        FaceList().insert("warm");  // loads the collator before any fork
        auto* shared = static_cast<Shared*>(::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                                                   MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        QVERIFY(shared != MAP_FAILED);
        new (shared) Shared;

        constexpr int kChanges = 300;
        pid_t copies[2];
        for (int index = 0; index < 2; ++index) {
            copies[index] = ::fork();
            QVERIFY(copies[index] >= 0);
            if (copies[index] == 0) Copy(*shared, index, kChanges);
        }

        int reads = 0, torn = 0, mixed = 0;
        const auto check = [&] {
            const QByteArray bytes = ReadBytes(EmoticonLists::FavouritesFile);
            QList<QByteArray> own = Entries(bytes);
            bool whole = bytes == JoinSorted(own);
            for (const QByteArray& entry : kShared) whole = whole && own.removeOne(entry);
            QSet<QByteArray> distinct;
            int ofA = 0;
            for (const QByteArray& entry : own) {
                const bool face = entry.size() > 1 && (entry[1] == 'A' || entry[1] == 'B') &&
                                  entry.endsWith("^_^)");
                whole = whole && face && !distinct.contains(entry);
                distinct.insert(entry);
                ofA += entry.size() > 1 && entry[1] == 'A';
            }
            if (!whole) {
                ++torn;
                qWarning("a read found no list whole: %s", bytes.toHex(' ').constData());
            }
            mixed += ofA > 0 && ofA < own.size();
            ++reads;
        };

        int running = 2;
        while (running > 0) {
            check();
            for (pid_t& copy : copies) {
                int status = 0;
                if (copy > 0 && ::waitpid(copy, &status, WNOHANG) == copy) {
                    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a copy failed");
                    copy = 0;
                    --running;
                }
            }
        }
        check();

        qInfo(
            "saves: A %d, B %d; refused while the other wrote: A %d, B %d; "
            "reads: %d (with faces of both copies %d), torn: %d",
            int(shared->saved[0]), int(shared->saved[1]), int(shared->refused[0]),
            int(shared->refused[1]), reads, mixed, torn);
        QCOMPARE(torn, 0);
        for (int index = 0; index < 2; ++index) {
            QCOMPARE(shared->saved[index] + shared->refused[index], kChanges);
            QVERIFY(shared->saved[index] > 0);
        }
        QCOMPARE(ReadBytes(EmoticonLists::FavouritesFile),
                 JoinSorted(kShared + FacesOf('A', shared->ownAfterLastSave[0]) +
                            FacesOf('B', shared->ownAfterLastSave[1])));
        ::munmap(shared, sizeof(Shared));
    }
};

PKSM_TEST_MAIN_APPLESS(TestTwoInstances)
#include "test_twoinstances.moc"
