// Two copies of the program in one folder, both changing the favourites.
// Each keeps its own list in memory and rewrites the whole file from it, so
// the copy that saves last decides what the file holds; neither ever leaves
// a file that is not one of the two lists whole.

#include "../support/testfiles.h"
#include "lists/emoticonlists.h"
#include "lists/listfile.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <sys/mman.h>

using namespace pksm;
using namespace testfiles;

namespace {

int IndexOf(const FaceList& list, QByteArrayView entry) {
    for (int i = 0; i < list.count(); ++i)
        if (list.entryAt(i) == entry) return i;
    return -1;
}

QList<QByteArray> Entries(const QByteArray& text) {
    QList<QByteArray> entries;
    ForEachListLine(text, [&](qsizetype offset, qsizetype length) {
        entries.append(text.mid(offset, length));
        return true;
    });
    return entries;
}

QByteArray JoinSorted(const QList<QByteArray>& entries) {
    FaceList list;
    for (const QByteArray& entry : entries) list.insert(entry);
    return JoinListText(list);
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
    lists.FacesOnly.setSelection(IndexOf(lists.FacesOnly, face));
    lists.AddFavourite(Category::FacesOnly);
}

// "削除" with the favourite selected.
void Delete(EmoticonLists& lists, QByteArrayView face) {
    lists.Favourites.setSelection(IndexOf(lists.Favourites, face));
    lists.DeleteFavourite();
}

struct Shared {
    std::atomic<int> loaded{0};
    std::atomic<int> saved[2]{0, 0};
    std::atomic<int> refused[2]{0, 0};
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
    while (shared.loaded < 2) ::usleep(100);
    QRandomGenerator random(::getpid());
    for (int change = 0; change < changes; ++change) {
        ::usleep(500 + random.bounded(1500));
        const QByteArray face = Face(copy, change % kFacesEach);
        try {
            if (IndexOf(lists.Favourites, face) < 0)
                Add(lists, face);
            else
                Delete(lists, face);
            ++shared.saved[index];
        } catch (const Exception&) {
            ++shared.refused[index];
        }
    }
    ::_exit(0);
}

}  // namespace

class TestTwoInstances : public QObject {
    Q_OBJECT

private slots:
    // Both copies read the same favourites; each save writes that copy's
    // list, dropping what the other one saved since.
    void lastWriterWins() {
        ScratchDir dir;
        WriteFiles();
        EmoticonLists first, second;
        QVERIFY(first.LoadAllLists().empty());
        QVERIFY(second.LoadAllLists().empty());

        Add(first, Face('A', 1));
        QCOMPARE(ReadBytes(EmoticonLists::FavouritesFile),
                 JoinSorted(kShared + QList{Face('A', 1)}));

        Add(second, Face('B', 2));
        QCOMPARE(ReadBytes(EmoticonLists::FavouritesFile),
                 JoinSorted(kShared + QList{Face('B', 2)}));
        QVERIFY(IndexOf(first.Favourites, Face('A', 1)) >= 0);  // still shown by the first copy
        QVERIFY(IndexOf(second.Favourites, Face('A', 1)) < 0);

        Delete(first, "abc");
        QCOMPARE(ReadBytes(EmoticonLists::FavouritesFile), JoinSorted({"(-_-)", Face('A', 1)}));

        // A copy started now sees the last save, and only that.
        EmoticonLists third;
        QVERIFY(third.LoadAllLists().empty());
        QCOMPARE(JoinListText(third.Favourites), JoinSorted({"(-_-)", Face('A', 1)}));
    }

    // Two processes change the favourites as fast as they can while the
    // test reads the file over and over: every read is one copy's list
    // whole, the shared entries and that copy's own faces, sorted, each
    // line ended by CR LF.
    void concurrentSavesNeverTear() {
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

        int reads = 0, torn = 0;
        int seen[3] = {0, 0, 0};  // the shared entries only, A's list, B's list
        const auto check = [&] {
            const QByteArray bytes = ReadBytes(EmoticonLists::FavouritesFile);
            QList<QByteArray> own = Entries(bytes);
            bool whole = bytes == JoinSorted(own);
            for (const QByteArray& entry : kShared) whole = whole && own.removeOne(entry);
            const auto allOf = [&own](char copy) {
                return std::all_of(own.begin(), own.end(), [copy](const QByteArray& entry) {
                    return entry.size() > 1 && entry[1] == copy && entry.endsWith("^_^)");
                });
            };
            if (!whole || !(allOf('A') || allOf('B'))) {
                ++torn;
                qWarning("a read found neither list whole: %s", bytes.toHex(' ').constData());
            } else {
                ++seen[own.isEmpty() ? 0 : own.first()[1] == 'A' ? 1 : 2];
            }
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
            "reads: %d (shared entries only %d, A's list %d, B's list %d), torn: %d",
            int(shared->saved[0]), int(shared->saved[1]), int(shared->refused[0]),
            int(shared->refused[1]), reads, seen[0], seen[1], seen[2], torn);
        QCOMPARE(torn, 0);
        for (int index = 0; index < 2; ++index) {
            QCOMPARE(shared->saved[index] + shared->refused[index], kChanges);
            QVERIFY(shared->saved[index] > 0);
        }
        ::munmap(shared, sizeof(Shared));
    }
};

QTEST_APPLESS_MAIN(TestTwoInstances)
#include "test_twoinstances.moc"
