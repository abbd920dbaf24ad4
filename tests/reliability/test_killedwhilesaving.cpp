// A writer process rewrites the favourites (through EmoticonLists) and the
// settings file (through SaveSettings) over and over, and is killed with
// SIGKILL at random moments. After every kill each file must be exactly the
// content before or after the rewrite that was under way, never anything
// else; a kill may leave a temporary file beside it, named
// "<file>.pksm-XXXXXX", and never more than one. A settings save is one
// rewrite: a kill never leaves Left new and Top old.
//
// The writer first loads the lists, which takes longer than a rewrite: the
// random delay before a kill starts when the writer begins its first
// rewrite, and at least 40 % of the kills must land inside a rewrite, or the
// test would pass without testing anything.
//
// PKSM_KILLS sets the number of kills (1000 by default), PKSM_KILL_SEED the
// random seed (printed, so that a failing run can be repeated).

#include "lists/emoticonlists.h"
#include "lists/listfile.h"
#include "pksmtest/fakewindow.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"
#include "settings/profilefile.h"
#include "settings/windowsettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/mman.h>

using namespace pksm;
using namespace pksmtest;

namespace {

const QString kSettingsFile = QStringLiteral("pksm.INI");

// Generation `g` of the favourites: a number of entries and a size that
// vary with g, every entry naming g, so that a file mixing two generations,
// or cut short, shows.
QList<QByteArray> FavouritesOf(qint64 g) {
    QList<QByteArray> entries;
    const int count = 1 + int(g % 37);
    for (int i = 0; i < count; ++i) {
        QByteArray entry =
            QByteArray("gen ") + QByteArray::number(g) + " no " + QByteArray::number(i) + ' ';
        // Double-byte faces, "（＾＿＾）" in code page 932, to a length of up to 3 KB.
        const QByteArray face = "\x81\x69\x81\x4f\x81\x51\x81\x4f\x81\x6a";
        entry += face.repeated(int((g * 7 + i * 13) % 300));
        entries.append(entry);
    }
    return entries;
}

// The exact bytes the program writes for generation g.
QByteArray FavouritesBytes(qint64 g) {
    FaceList list;
    for (const QByteArray& entry : FavouritesOf(g)) list.insert(entry);
    return JoinListText(list);
}

// Settings: the three values of section SETUP between other lines that must
// never change, as a user's file might have them.
struct Setup {
    qint64 left, top, formStyle;
    bool operator==(const Setup&) const = default;
};
Setup SetupOf(qint64 g) { return {g, -g, g % 2}; }

QByteArray SettingsBytes(const Setup& setup) {
    QByteArray text = "; ぽけっとスマイル\r\n[Other]\r\n";
    for (int i = 0; i < 200; ++i)
        text += "Key" + QByteArray::number(i) + "=\x83\x41\x83\x43\x83\x45 " +
                QByteArray::number(i) + "\r\n";
    text += "\r\n[SETUP]\r\nLeft=" + QByteArray::number(setup.left) +
            "\r\nTop=" + QByteArray::number(setup.top) +
            "\r\nformStyle=" + QByteArray::number(setup.formStyle) + "\r\n\r\n[Last]\r\nkept=1";
    return text;
}

// The window as SaveSettings sees it, standing where generation g puts it.
FakeWindow WindowOf(qint64 g) {
    FakeWindow window;
    window.position = {int(SetupOf(g).left), int(SetupOf(g).top)};
    window.onTop = SetupOf(g).formStyle != 0;
    return window;
}

// What the writer tells the test, in memory shared between the two: the
// generation each file's rewrite was begun for and the last one finished.
// A rewrite counts as begun when the file is about to be written.
struct Progress {
    std::atomic<qint64> favouritesBegun{0}, favouritesDone{0};
    std::atomic<qint64> settingsBegun{0}, settingsDone{0};
};

// How many kills a run makes: PKSM_KILLS (divided by `share` for a shorter
// run), else 1000 / share.
int KillCount(int share) {
    return (qEnvironmentVariableIsSet("PKSM_KILLS") ? qEnvironmentVariableIntValue("PKSM_KILLS")
                                                    : 1000) /
           share;
}

// The kills' random moments, from PKSM_KILL_SEED or a seed of its own that
// is printed, so that a failing run can be repeated.
QRandomGenerator KillRandom(int kills) {
    const quint32 seed = qEnvironmentVariableIsSet("PKSM_KILL_SEED")
                             ? quint32(qEnvironmentVariableIntValue("PKSM_KILL_SEED"))
                             : QRandomGenerator::system()->generate();
    qInfo("kills: %d, seed: %u (PKSM_KILL_SEED repeats a run)", kills, seed);
    return QRandomGenerator(seed);
}

[[noreturn]] void Writer(Progress& progress, qint64 first) {
    try {
        EmoticonLists lists;
        lists.LoadAllLists();
        for (qint64 g = first;; ++g) {
            lists.Favourites.fill({});
            for (const QByteArray& entry : FavouritesOf(g)) lists.Favourites.insert(entry);
            progress.favouritesBegun = g;
            lists.SaveFavourites();
            progress.favouritesDone = g;

            progress.settingsBegun = g;
            SaveSettings(WindowOf(g), kSettingsFile);
            progress.settingsDone = g;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "writer: %s\n", error.what());
    }
    ::_exit(3);
}

// Waits until the writer has begun its first rewrite; false when it ended
// before that, or did not get there within a generous deadline.
bool WaitUntilSaving(const Progress& progress, pid_t writer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (progress.favouritesBegun == 0) {
        if (::waitpid(writer, nullptr, WNOHANG) != 0) return false;
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::usleep(50);
    }
    return true;
}

// The temporary files beside the two files, and whatever else is there.
QStringList Leftovers() {
    QStringList names = QDir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& list : {EmoticonLists::FacesOnlyFile, EmoticonLists::FacesWithTextFile,
                                EmoticonLists::FavouritesFile})
        names.removeOne(list);
    names.removeOne(kSettingsFile);
    return names;
}

}  // namespace

class TestKilledWhileSaving : public QObject {
    Q_OBJECT

private slots:
    void filesAreOldOrNewAfterEveryKill() {
        const int kills = KillCount(1);
        QRandomGenerator random = KillRandom(kills);

        ScratchDir dir;
        FaceList().insert("warm");  // loads the collator before any fork
        qint64 favourites = 0;
        Setup setup = SetupOf(0);
        WriteBytes(EmoticonLists::FacesOnlyFile, "(^_^)\r\n");
        WriteBytes(EmoticonLists::FacesWithTextFile, "(^_^) hello\r\n");
        WriteBytes(EmoticonLists::FavouritesFile, FavouritesBytes(0));
        WriteBytes(kSettingsFile, SettingsBytes(setup));

        auto* progress = static_cast<Progress*>(::mmap(
            nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        QVERIFY(progress != MAP_FAILED);
        const QRegularExpression temporaryName(
            QStringLiteral("^(OKINIIRI\\.DAT|pksm\\.INI)\\.pksm-[A-Za-z0-9]{6}$"));

        qint64 next = 1;  // every generation is written by one writer only
        int torn = 0, duringRewrite = 0, leftovers = 0, mostPerKill = 0;
        for (int kill = 0; kill < kills; ++kill) {
            new (progress) Progress;
            const pid_t writer = ::fork();
            QVERIFY(writer >= 0);
            if (writer == 0) Writer(*progress, next);
            if (!WaitUntilSaving(*progress, writer)) {
                ::kill(writer, SIGKILL);
                ::waitpid(writer, nullptr, 0);
                QFAIL("the writer never began to save");
            }
            // Anywhere from the writer's first rewrite to a few dozen on.
            ::usleep(random.bounded(6000));
            ::kill(writer, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(writer, &status, 0), writer);
            QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                     "the writer stopped by itself: a rewrite failed");

            const qint64 favBegun = progress->favouritesBegun, favDone = progress->favouritesDone;
            const qint64 setBegun = progress->settingsBegun, setDone = progress->settingsDone;
            duringRewrite += (favBegun != favDone) + (setBegun != setDone);

            // Favourites: the generation before the last rewrite begun, or that one.
            const qint64 favOld = favDone ? favDone : favourites;
            const QByteArray favBytes = ReadBytes(EmoticonLists::FavouritesFile);
            if (favBytes == FavouritesBytes(favOld)) {
                favourites = favOld;
            } else if (favBegun && favBytes == FavouritesBytes(favBegun)) {
                favourites = favBegun;
            } else {
                ++torn;
                qWarning("kill %d: the favourites are neither generation %lld nor %lld", kill,
                         favOld, favBegun);
                WriteBytes(EmoticonLists::FavouritesFile,
                           FavouritesBytes(favourites));  // judge the next kill afresh
            }

            // Settings: a save rewrites the file once, with all three values.
            Setup from = setDone ? SetupOf(setDone) : setup;
            QList<Setup> allowed{from};
            if (setBegun != setDone) allowed += SetupOf(setBegun);
            const QByteArray setBytes = ReadBytes(kSettingsFile);
            bool matched = false;
            for (const Setup& state : allowed) {
                if (setBytes == SettingsBytes(state)) {
                    setup = state;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                ++torn;
                qWarning("kill %d: the settings file is none of the states of its save", kill);
                WriteBytes(kSettingsFile, SettingsBytes(setup));
            }

            const QStringList left = Leftovers();
            const int added = int(left.size()) - leftovers;
            mostPerKill = std::max(mostPerKill, added);
            QVERIFY2(added <= 1, qPrintable(left.join(", ")));
            for (const QString& name : left)
                QVERIFY2(temporaryName.match(name).hasMatch(),
                         qPrintable("an unexpected file: " + name));
            leftovers = int(left.size());
            next = std::max({next, favBegun + 1, setBegun + 1});
        }
        ::munmap(progress, sizeof(Progress));

        qInfo(
            "kills: %d, during a rewrite: %d, torn files: %d, temporary files left: %d "
            "(at most %d by one kill)",
            kills, duringRewrite, torn, leftovers, mostPerKill);
        QCOMPARE(torn, 0);
        QVERIFY2(duringRewrite * 10 >= kills * 4,
                 "fewer than 40 % of the kills came during a rewrite: the test tests too little");

        // The program, started afresh beside the leftovers, reads the files
        // the last writer left, and nothing else.
        EmoticonLists lists;
        QVERIFY(lists.LoadAllLists().empty());
        QCOMPARE(JoinListText(lists.Favourites), FavouritesBytes(favourites));
        const ProfileFile profile(kSettingsFile);
        QCOMPARE(profile.readInteger("SETUP", "Left"), std::optional<qint32>(qint32(setup.left)));
        QCOMPARE(profile.readInteger("SETUP", "Top"), std::optional<qint32>(qint32(setup.top)));
        QCOMPARE(profile.readInteger("SETUP", "formStyle"),
                 std::optional<qint32>(qint32(setup.formStyle)));
    }

    // Favourites in code page 932 become UTF-8 when a face the code page
    // cannot hold is added: a kill at any moment of that leaves the old file
    // or the whole new one, never a mixture of the two encodings.
    void conversionIsOldOrNewAfterEveryKill() {
        const int kills = KillCount(4);
        QRandomGenerator random = KillRandom(kills);

        ScratchDir dir;
        FaceList().insert("warm");  // loads the collator before any fork
        const QString face = QStringLiteral("( ͡° ͜ʖ ͡°)");
        WriteBytes(EmoticonLists::FacesOnlyFile, (face + "\r\n").toUtf8());
        WriteBytes(EmoticonLists::FacesWithTextFile, "(^_^) hello\r\n");
        // Enough favourites that the rewrite takes a while; every one of
        // them double-byte text that changes its bytes in UTF-8.
        QByteArray cp932, utf8("\xEF\xBB\xBF");
        for (int i = 0; i < 3000; ++i) {
            const QByteArray entry =
                "no " + QByteArray::number(i) + ' ' +
                QByteArray("\x81\x69\x81\x4f\x81\x51\x81\x4f\x81\x6a").repeated(1 + i % 40);
            cp932 += entry + "\r\n";
            utf8 +=
                QStringDecoder("windows-31j").decode(entry).operator QString().toUtf8() + "\r\n";
        }
        utf8 += face.toUtf8() + "\r\n";
        FaceList oldList, newList;
        oldList.fill(cp932);
        newList.fill(utf8);
        const QByteArray oldBytes = JoinListText(oldList);
        QByteArray newBytes("\xEF\xBB\xBF");
        for (int i = 0; i < newList.count(); ++i)
            newBytes += newList.entryAt(i).toByteArray() + "\r\n";
        QVERIFY(oldBytes != newBytes);

        const auto startWriter = [] {
            const pid_t writer = ::fork();
            if (writer == 0) {
                try {
                    EmoticonLists lists;
                    lists.LoadAllLists();
                    lists.FacesOnly.setSelection(0);
                    lists.AddFavourite(Category::FacesOnly);
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "writer: %s\n", error.what());
                    ::_exit(3);
                }
                ::_exit(0);
            }
            return writer;
        };

        // One undisturbed run shows the new file and how long a run takes;
        // the kills are spread over a little more than that.
        WriteBytes(EmoticonLists::FavouritesFile, oldBytes);
        QElapsedTimer timer;
        timer.start();
        const pid_t first = startWriter();
        QVERIFY(first > 0);
        int status = 0;
        QCOMPARE(::waitpid(first, &status, 0), first);
        const qint64 runMicroseconds = timer.nsecsElapsed() / 1000;
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(ReadBytes(EmoticonLists::FavouritesFile), newBytes);

        const QRegularExpression temporaryName(
            QStringLiteral("^OKINIIRI\\.DAT\\.pksm-[A-Za-z0-9]{6}$"));
        int torn = 0, old = 0, converted = 0, duringRewrite = 0;
        for (int kill = 0; kill < kills; ++kill) {
            WriteBytes(EmoticonLists::FavouritesFile, oldBytes);
            const pid_t writer = startWriter();
            QVERIFY(writer > 0);
            ::usleep(useconds_t(random.bounded(quint32(runMicroseconds * 6 / 5 + 1))));
            ::kill(writer, SIGKILL);
            QCOMPARE(::waitpid(writer, &status, 0), writer);
            QVERIFY2(WIFSIGNALED(status) || WEXITSTATUS(status) == 0, "a rewrite failed");

            const QByteArray bytes = ReadBytes(EmoticonLists::FavouritesFile);
            if (bytes == oldBytes) {
                ++old;
            } else if (bytes == newBytes) {
                ++converted;
            } else {
                ++torn;
                qWarning("kill %d: the favourites are neither the old nor the new file", kill);
            }
            const QStringList left = Leftovers();
            QVERIFY2(left.size() <= 1, qPrintable(left.join(", ")));
            duringRewrite += int(left.size());
            for (const QString& name : left) {
                QVERIFY2(temporaryName.match(name).hasMatch(),
                         qPrintable("an unexpected file: " + name));
                QFile::remove(name);
            }
        }
        qInfo(
            "kills: %d, one run: %lld us; old file: %d, converted file: %d, a temporary file "
            "left: %d, torn: %d",
            kills, runMicroseconds, old, converted, duringRewrite, torn);
        QCOMPARE(torn, 0);
    }
};

PKSM_TEST_MAIN_APPLESS(TestKilledWhileSaving)
#include "test_killedwhilesaving.moc"
