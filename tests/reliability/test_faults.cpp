// Faults the program meets through the real main window: saves refused by a
// read-only file, another program, a full disk or a drive that cannot be
// written; list files that are folders, FIFOs or sockets, or cannot be read;
// a settings file that is a FIFO; a huge catalogue of random bytes; a line of
// a megabyte; a favourites file deleted while the program runs. Each error reaches the user through
// the error display, no file is changed that must not be, and the program goes on working.

#include "app/application.h"
#include "lists/listfile.h"
#include "pksmtest/fakewindow.h"
#include "pksmtest/formdriver.h"
#include "pksmtest/guitestmain.h"
#include "pksmtest/lists.h"
#include "pksmtest/modalwatcher.h"
#include "pksmtest/notregular.h"
#include "pksmtest/testfiles.h"
#include "settings/profilefile.h"
#include "settings/windowsettings.h"
#include "text/cp932.h"
#include "ui/mainunit.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <string_view>

using namespace pksm;
using namespace pksmtest;

namespace {

const QString kFavourites = EmoticonLists::FavouritesFile;
const QByteArray kOldFavourites = "abc\n(-_-)\n";  // LF line ends: any rewrite shows

void WriteLists() {
    WriteBytes(EmoticonLists::FacesOnlyFile, "(^_^)\r\n(T_T)\r\n(o_o)\r\n");
    WriteBytes(EmoticonLists::FacesWithTextFile, "hello (^^)/\r\n");
    WriteBytes(kFavourites, kOldFavourites);
}

// The folder a test runs in, made current for its length: a plain temporary
// folder, or a small tmpfs for the tests that fill it up or make it
// read-only (ready() is false where none can be mounted).
class Folder {
public:
    explicit Folder(bool onDisk) : m_old(QDir::currentPath()) {
        if (onDisk) {
            m_disk = std::make_unique<TinyDisk>(1024);
            if (m_disk->mounted()) m_path = m_disk->path();
        } else {
            m_path = m_dir.path();
        }
        if (ready()) QDir::setCurrent(m_path);
    }
    ~Folder() { QDir::setCurrent(m_old); }
    bool ready() const { return !m_path.isEmpty(); }
    TinyDisk& disk() { return *m_disk; }
    QStringList entries() const {
        return QDir(m_path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private:
    QString m_old;
    QTemporaryDir m_dir;
    std::unique_ptr<TinyDisk> m_disk;
    QString m_path;
};

// Writes to a file beside the others until the drive is full.
void FillDisk() {
    QFile filler(QStringLiteral("filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        qFatal("cannot create the filler");
    const QByteArray chunk(4096, 'x');
    while (filler.write(chunk) == chunk.size()) {
    }
}

// The list-file rules read plainly: the text ends at its first NUL; CR LF,
// CR and LF each end a line; a line end at the very end adds no entry.
std::vector<std::string_view> LinesByTheRules(QByteArrayView text) {
    const qsizetype nul = text.indexOf('\0');
    const std::string_view rest(text.data(), nul < 0 ? text.size() : nul);
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '\r' && rest[i] != '\n') continue;
        lines.push_back(rest.substr(start, i - start));
        if (rest[i] == '\r' && i + 1 < rest.size() && rest[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < rest.size()) lines.push_back(rest.substr(start));
    return lines;
}

// A window standing at 10, 20 in normal mode, as the settings see it.
FakeWindow StandingWindow() {
    FakeWindow window;
    window.position = {10, 20};
    window.onTop = false;
    return window;
}

// The message of a settings save that was refused; empty when it went through.
QString RefusalOfSave(const FakeWindow& window, const QString& file) {
    try {
        SaveSettings(window, file);
        return QString();
    } catch (const Exception& error) {
        return error.message();
    }
}

enum class Fault { ReadOnlyFile, ReadByAnother, WrittenByAnother, FullDisk, ReadOnlyDrive };

// Sets up a fault on `file` and takes it away again.
class FaultOn {
public:
    FaultOn(Fault fault, Folder& folder, const QString& file)
        : m_fault(fault), m_folder(folder), m_file(file) {
        switch (fault) {
        case Fault::ReadOnlyFile: MakeReadOnly(file); break;
        case Fault::ReadByAnother: m_lock = std::make_unique<LockHolder>(file, LOCK_SH); break;
        case Fault::WrittenByAnother: m_lock = std::make_unique<LockHolder>(file, LOCK_EX); break;
        case Fault::FullDisk: FillDisk(); break;
        case Fault::ReadOnlyDrive: m_ok = folder.disk().remount(QStringLiteral("ro")); break;
        }
        if (m_lock) m_ok = m_lock->locked();
    }
    bool ok() const { return m_ok; }
    void remove() {
        switch (m_fault) {
        case Fault::ReadOnlyFile:
            QFile(m_file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            break;
        case Fault::ReadByAnother:
        case Fault::WrittenByAnother: m_lock.reset(); break;
        case Fault::FullDisk: QFile::remove(QStringLiteral("filler")); break;
        case Fault::ReadOnlyDrive: QVERIFY(m_folder.disk().remount(QStringLiteral("rw"))); break;
        }
    }

private:
    Fault m_fault;
    Folder& m_folder;
    QString m_file;
    std::unique_ptr<LockHolder> m_lock;
    bool m_ok = true;
};

bool OnDisk(Fault fault) { return fault == Fault::FullDisk || fault == Fault::ReadOnlyDrive; }

// The one table of faults a save meets, for the favourites and the settings
// alike: the row's name, the fault, and the reason the favourites show.
struct SaveFault {
    const char* name;
    Fault fault;
    const char16_t* reason;
};
const SaveFault kSaveFaults[] = {
    {"read-only file", Fault::ReadOnlyFile, u"読み取り専用です"},
    {"read by another program", Fault::ReadByAnother, u"ほかのプログラムが使用中です"},
    {"written by another program", Fault::WrittenByAnother, u"ほかのプログラムが使用中です"},
    {"full disk", Fault::FullDisk, u"ディスクの空き容量が足りません"},
    {"drive that cannot be written", Fault::ReadOnlyDrive, u"書き込みのできないドライブです"},
};

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    // Without a home folder the program keeps every file where it is, so a
    // drive that cannot be written shows its error instead of the user's own
    // copies standing in (those are tested with the lists).
    void initTestCase() {
        for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            qunsetenv(variable);
    }
    void init() { QFile::remove(SettingsFileName()); }
    void cleanup() { QFile::remove(SettingsFileName()); }

    // "追加" while the favourites cannot be saved: one message with the
    // reason, the file and the folder as they were, the face kept in the
    // list on screen. Once the fault is gone the next change saves the
    // whole list, that face included.
    void refusedSave_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message");

        // A full disk is met while writing, the others when the file is
        // created.
        for (const auto& [name, fault, reason] : kSaveFaults) {
            const QString message =
                fault == Fault::FullDisk
                    ? QStringLiteral("ファイル \"OKINIIRI.DAT\" に書き込めません (%1)")
                    : QStringLiteral("ファイル \"OKINIIRI.DAT\" を作成できません (%1)");
            QTest::newRow(name) << fault << message.arg(QString::fromUtf16(reason));
        }
    }
    void refusedSave() {
        QFETCH(Fault, fault);
        QFETCH(QString, message);
        Folder folder(OnDisk(fault));
        if (!folder.ready()) QSKIP("no tmpfs could be mounted here (needs root and mount rights)");
        WriteLists();
        ModalWatcher boxes;
        TForm1 form;
        form.show();
        QCOMPARE(boxes.texts(), QStringList());

        FaultOn trouble(fault, folder, kFavourites);
        QVERIFY(trouble.ok());
        const QStringList before = folder.entries();
        QVERIFY(ChooseEntry(form, 1, "(T_T)"));
        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(ReadBytes(kFavourites), kOldFavourites);
        QCOMPARE(folder.entries(), before);
        QCOMPARE(Combo(form, 3)->count(), 3);

        // Copying goes on meanwhile.
        QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("(T_T)"));

        trouble.remove();
        QVERIFY(ChooseEntry(form, 1, "(o_o)"));
        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(ReadBytes(kFavourites), JoinSorted({"abc", "(-_-)", "(T_T)", "(o_o)"}));
    }

    // List files that cannot be read at start. A catalogue that fails shows
    // one message and leaves the catalogues after it unread; favourites that
    // fail are passed over in silence and never overwritten: the first add
    // reads them again, and is refused while they still cannot be read. The
    // lists that did load work as usual. A FIFO never keeps the program
    // waiting (a watchdog wakes an open that waits, failing the test).
    void unreadableAtStart_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("messages");  // at start
        QTest::addColumn<QList<int>>("counts");     // faces only, faces with text, favourites
        QTest::addColumn<QString>("addMessage");    // empty when the add saves

        const auto cannotOpen = [](const char* name, const char16_t* reason) {
            return QStringLiteral("ファイル \"%1\" を開けません (%2)")
                .arg(QLatin1String(name), QString::fromUtf16(reason));
        };
        const auto cannotCreate = [](const char16_t* reason) {
            return QStringLiteral("ファイル \"OKINIIRI.DAT\" を作成できません (%1)")
                .arg(QString::fromUtf16(reason));
        };
        QTest::newRow("faces-only catalogue is a folder")
            << "KAO1.DAT folder" << QStringList{cannotOpen("KAO1.DAT", u"フォルダーです")}
            << QList<int>{0, 0, 2} << QString();
        QTest::newRow("faces-with-text catalogue is a folder")
            << "KAO2.DAT folder" << QStringList{cannotOpen("KAO2.DAT", u"フォルダーです")}
            << QList<int>{3, 0, 2} << QString();
        QTest::newRow("faces-only catalogue is a FIFO")
            << "KAO1.DAT fifo"
            << QStringList{cannotOpen("KAO1.DAT", u"通常のファイルではありません")}
            << QList<int>{0, 0, 2} << QString();
        QTest::newRow("faces-with-text catalogue is a socket")
            << "KAO2.DAT socket"
            << QStringList{cannotOpen("KAO2.DAT", u"通常のファイルではありません")}
            << QList<int>{3, 0, 2} << QString();
        QTest::newRow("favourites are a folder")
            << "OKINIIRI.DAT folder" << QStringList{} << QList<int>{3, 1, 0}
            << cannotCreate(u"フォルダーです");
        QTest::newRow("favourites are a FIFO")
            << "OKINIIRI.DAT fifo" << QStringList{} << QList<int>{3, 1, 0}
            << cannotCreate(u"通常のファイルではありません");
        QTest::newRow("favourites are a link to a FIFO")
            << "OKINIIRI.DAT fifolink" << QStringList{} << QList<int>{3, 1, 0}
            << cannotCreate(u"通常のファイルではありません");
        QTest::newRow("favourites written by another program at start")
            << "OKINIIRI.DAT locked" << QStringList{} << QList<int>{3, 1, 0} << QString();
        QTest::newRow("favourites missing on a drive that cannot be written")
            << "read-only drive"
            << QStringList{QStringLiteral("ファイル \"OKINIIRI.DAT\" を作成できません "
                                          "(書き込みのできないドライブです)")}
            << QList<int>{3, 1, 0} << cannotCreate(u"書き込みのできないドライブです");
    }
    void unreadableAtStart() {
        QFETCH(QString, fault);
        QFETCH(QStringList, messages);
        QFETCH(QList<int>, counts);
        QFETCH(QString, addMessage);
        Folder folder(fault == "read-only drive");
        if (!folder.ready()) QSKIP("no tmpfs could be mounted here (needs root and mount rights)");
        WriteLists();
        const QString name = fault.section(' ', 0, 0);
        const QString kind = fault.section(' ', 1);
        const QMap<QString, Special> specials{{"folder", Special::Folder},
                                              {"fifo", Special::Fifo},
                                              {"fifolink", Special::FifoLink},
                                              {"socket", Special::Socket}};
        if (specials.contains(kind)) {
            QFile::remove(name);
            QVERIFY(MakeSpecial(QDir::current().filePath(name), specials[kind]));
        }
        if (fault == "read-only drive") {
            QFile::remove(kFavourites);
            QVERIFY(folder.disk().remount("ro"));
        }
        const QStringList before = folder.entries();
        const QByteArray favouritesBefore = ReadBytes(kFavourites);
        const QString fifo = QDir::current().filePath(kind == "fifolink" ? name + ".target" : name);
        FifoWatchdog watchdog({fifo}, 20);

        ModalWatcher boxes;
        std::unique_ptr<TForm1> form;
        {
            std::unique_ptr<LockHolder> writer;
            if (kind == "locked") writer = std::make_unique<LockHolder>(kFavourites, LOCK_EX);
            form = std::make_unique<TForm1>();
        }
        form->show();
        QCOMPARE(boxes.texts(), messages);
        QCOMPARE((QList<int>{Combo(*form, 1)->count(), Combo(*form, 2)->count(),
                             Combo(*form, 3)->count()}),
                 counts);

        // Whatever loaded can be copied.
        const int loaded = counts[0] ? 1 : counts[1] ? 2 : 3;
        QVERIFY(Choose(*form, loaded, 0));
        QTest::mouseClick(form->BtnCopy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), Combo(*form, loaded)->itemText(0));

        if (counts[0] != 0) {
            QVERIFY(ChooseEntry(*form, 1, "(T_T)"));
            QTest::mouseClick(form->BtnAdd, Qt::LeftButton);
            if (addMessage.isEmpty()) {
                QCOMPARE(boxes.texts(), messages);
                QCOMPARE(ReadBytes(kFavourites), JoinSorted({"abc", "(-_-)", "(T_T)"}));
                QCOMPARE(Combo(*form, 3)->count(), 3);
            } else {
                QCOMPARE(boxes.texts(), messages + QStringList{addMessage});
                QCOMPARE(folder.entries(), before);
                QCOMPARE(ReadBytes(kFavourites), favouritesBefore);
                QCOMPARE(KindOf(kFavourites), kind == "fifolink" ? S_IFLNK
                                              : kind == "fifo"   ? S_IFIFO
                                              : kind == "folder" ? S_IFDIR
                                                                 : mode_t(0));
                if (kind == "folder") QVERIFY(QDir(kFavourites).isEmpty());
            }
        }
        QVERIFY2(!watchdog.fired(), "opening a FIFO waited for a writer");
    }

    // A catalogue of 50 MB of random bytes loads without a message; its
    // entries are exactly the lines the rules cut, and they can be copied. Random bytes hold a NUL
    // within the first few hundred, which ends the text; the second file has none.
    void randomCatalogue_data() {
        QTest::addColumn<bool>("withNul");
        QTest::newRow("random bytes") << true;
        QTest::newRow("random bytes without NUL") << false;
    }
    void randomCatalogue() {
        QFETCH(bool, withNul);
        const quint32 seed = QRandomGenerator::system()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QByteArray bytes(30 * 1024 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        if (!withNul) bytes.replace('\0', '\x01');
        bytes[0] = 'a';  // at least one entry that is not empty

        Folder folder(false);
        WriteLists();
        WriteBytes(EmoticonLists::FacesOnlyFile, bytes);
        ModalWatcher boxes;
        TForm1 form;
        form.show();
        QCOMPARE(boxes.texts(), QStringList());

        std::vector<std::string_view> expected = LinesByTheRules(bytes);
        FaceList& list = form.lists().FacesOnly;
        QCOMPARE(size_t(list.count()), expected.size());
        QCOMPARE(Combo(form, 1)->count(), list.count());
        std::vector<std::string_view> loaded;
        for (int i = 0; i < list.count(); ++i)
            loaded.emplace_back(list.entryAt(i).data(), list.entryAt(i).size());
        std::sort(expected.begin(), expected.end());
        std::sort(loaded.begin(), loaded.end());
        QVERIFY(loaded == expected);

        // The last entry sorts after every empty one.
        QComboBox* combo = Combo(form, 1);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_End);
        QCOMPARE(combo->currentIndex(), list.count() - 1);
        QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 Cp932ToUnicode(list.entryAt(list.count() - 1)));
    }

    // Hostile files at start, each with the real main window in a child that
    // has a deadline and a cap on its memory: huge and sparse files, a line
    // longer than a list takes, millions of empty lines, random bytes. The
    // program starts with an error naming the file where a list is full (the
    // entries before the limit loaded) or the settings cannot be read, and
    // goes on working: a face can be copied and added.
    void hostileFilesAtStart_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("head");  // the file's first bytes
        QTest::addColumn<qint64>("size");      // sparse up to this size
        QTest::addColumn<QString>("message");  // empty for none
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QByteArray>("favourites");  // the file after an add; empty: unchanged

        const qint64 limit = FaceList::MaxBytes;
        const QString full =
            QStringLiteral("ファイル \"%1\" の項目をリストにこれ以上追加できません.");
        const QByteArray tenKilobyteLines =
            (QByteArray(10240, 'y') + "\r\n").repeated(limit / 10242 + 2);
        QByteArray random(limit + 4096, Qt::Uninitialized);
        QRandomGenerator(20261215).fillRange(reinterpret_cast<quint32*>(random.data()),
                                             random.size() / 4);
        random.replace('\0', '\x01');
        const QByteArray added = JoinSorted({"abc", "(-_-)", "(T_T)"});
        const QString faces = EmoticonLists::FacesOnlyFile;
        const QString withText = EmoticonLists::FacesWithTextFile;
        const QString settings = QStringLiteral("pksm.INI");
        const qint64 gib = qint64(1) << 30;
        QTest::newRow("KAO1.DAT 64 GiB sparse")
            << faces << QByteArray() << 64 * gib << QString() << QList<int>{0, 1, 2} << added;
        QTest::newRow("KAO2.DAT 8 GiB sparse")
            << withText << QByteArray() << 8 * gib << QString() << QList<int>{3, 0, 2} << added;
        QTest::newRow("KAO1.DAT 4 GiB sparse after a face")
            << faces << QByteArray("(T_T)\r\n") << 4 * gib << QString() << QList<int>{1, 1, 2}
            << added;
        QTest::newRow("KAO2.DAT 10 GB of 10 KB lines")
            << withText << tenKilobyteLines << 10 * gib << full.arg(withText)
            << QList<int>{3, int(limit / 10242), 2} << added;
        QTest::newRow("KAO2.DAT one line of 50 MB")
            << withText << QByteArray(50 << 20, 'a') << qint64(0) << full.arg(withText)
            << QList<int>{3, 0, 2} << added;
        QTest::newRow("KAO2.DAT 5 million empty lines")
            << withText << QByteArray(5000000, '\n') << qint64(0) << full.arg(withText)
            << QList<int>{3, FaceList::MaxEntries, 2} << added;
        QTest::newRow("KAO2.DAT 200 MB of random bytes")
            << withText << random << qint64(200 << 20) << full.arg(withText) << QList<int>{3, -1, 2}
            << added;
        // What an add then does to the zeros is not looked at here.
        QTest::newRow("OKINIIRI.DAT 64 GiB sparse")
            << kFavourites << QByteArray() << 64 * gib << QString() << QList<int>{3, 1, 0}
            << QByteArray("*");
        QTest::newRow("OKINIIRI.DAT 10 GB of 10 KB lines")
            << kFavourites << tenKilobyteLines << 10 * gib << full.arg(kFavourites)
            << QList<int>{3, 1, int(limit / 10242)} << QByteArray();
        QTest::newRow("pksm.INI 64 GiB sparse after its settings")
            << settings << QByteArray("[SETUP]\r\nLeft=5\r\nTop=6\r\nformStyle=1\r\n") << 64 * gib
            << QStringLiteral("設定ファイル \"%1\" を読み込めません (ファイルが大きすぎます)")
                   .arg(SettingsFileName())
            << QList<int>{3, 1, 2} << added;
    }
    void hostileFilesAtStart() {
        QFETCH(QString, file);
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        QFETCH(QList<int>, counts);
        QFETCH(QByteArray, favourites);
        Folder folder(false);
        WriteLists();
        const QString path = file == "pksm.INI" ? SettingsFileName() : file;
        WriteBytes(path, head);
        head.clear();
        if (size > 0) QVERIFY(::truncate(QFile::encodeName(path).constData(), size) == 0);
        const qint64 favouritesSize = QFileInfo(kFavourites).size();

        const auto got = RunInChild(
            [] {
                ModalWatcher boxes;
                TForm1 form;
                form.show();
                QStringList result = boxes.texts();
                const qsizetype atStart = result.size();
                // The drop-downs show a long list once it is sorted.
                for (const EmoticonLists::ListFile& row : EmoticonLists::AllLists())
                    (form.lists().*row.list).waitForSort();
                result << QStringLiteral("%1 %2 %3 %4")
                              .arg(Combo(form, 1)->count())
                              .arg(Combo(form, 2)->count())
                              .arg(Combo(form, 3)->count())
                              .arg(form.MenuAlwaysTop->isChecked());
                // Whatever loaded is copied, and (T_T) is added.
                if (ChooseEntry(form, 1, "(T_T)")) {
                    QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
                    result << QGuiApplication::clipboard()->text();
                    QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
                }
                result << boxes.texts().mid(atStart);
                return result.join(" | ");
            },
            60);
        QVERIFY(got);
        QStringList parts = got->split(" | ");
        const QStringList messages = message.isEmpty() ? QStringList() : QStringList{message};
        QCOMPARE(parts.mid(0, messages.size()), messages);
        parts = parts.mid(messages.size());
        QVERIFY(!parts.isEmpty());
        const QStringList shown = parts.takeFirst().split(' ');
        for (int i = 0; i < 3; ++i)
            if (counts[i] >= 0) QCOMPARE(shown[i].toInt(), counts[i]);
        QVERIFY(shown[1].toInt() > 0 || counts[1] == 0);
        QCOMPARE(shown[3], QStringLiteral("0"));  // the settings' formStyle=1 never read
        if (counts[0] == 0) return;
        QCOMPARE(parts.value(0), QStringLiteral("(T_T)"));
        if (favourites == "*") return;
        if (favourites.isEmpty()) {
            // The add is refused with the same error; the file keeps its size.
            QCOMPARE(parts.mid(1), QStringList{message});
            QCOMPARE(QFileInfo(kFavourites).size(), favouritesSize);
        } else {
            QCOMPARE(parts.mid(1), QStringList());
            QCOMPARE(ReadBytes(kFavourites), favourites);
        }
    }

    // Faces of a megabyte and more load in their sorted places, and are
    // copied and saved whole; the field shows the first 32,767 characters.
    void megabyteLines() {
        Folder folder(false);
        WriteLists();
        const QByteArray face = "\x81\x69\x81\x4f\x81\x51\x81\x4f\x81\x6a";  // （＾＿＾）
        const QByteArray line = face.repeated(1024 * 1024 / face.size() + 1);
        const QList<QByteArray> catalogue{"hello (^^)/", line, "zzz", QByteArray(1536 * 1024, 'y'),
                                          "abc"};
        WriteBytes(EmoticonLists::FacesWithTextFile, catalogue.join("\r\n"));
        ModalWatcher boxes;
        TForm1 form;
        form.show();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(JoinListText(form.lists().FacesWithText), JoinSorted(catalogue));

        QVERIFY(ChooseEntry(form, 2, line));
        QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
        const QString text = Cp932ToUnicode(line);
        QCOMPARE(text.size(), line.size() / 2);
        QCOMPARE(form.Edit1->text(), text.left(32767));
        QCOMPARE(QGuiApplication::clipboard()->text(), text);

        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QCOMPARE(ReadBytes(kFavourites), JoinSorted({"abc", "(-_-)", line}));
        QCOMPARE(boxes.texts(), QStringList());

        // Read back at the next start.
        EmoticonLists again;
        QVERIFY(again.LoadAllLists().empty());
        QCOMPARE(JoinListText(again.Favourites), JoinSorted({"abc", "(-_-)", line}));
    }

    // The favourites file deleted while the program runs: the next change
    // writes it anew from the list on screen.
    void favouritesDeletedWhileRunning_data() {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("add") << true << JoinSorted({"abc", "(-_-)", "(T_T)"});
        QTest::newRow("delete") << false << JoinSorted({"(-_-)"});
    }
    void favouritesDeletedWhileRunning() {
        QFETCH(bool, add);
        QFETCH(QByteArray, after);
        Folder folder(false);
        WriteLists();
        ModalWatcher boxes;
        TForm1 form;
        form.show();
        QVERIFY(QFile::remove(kFavourites));
        if (add) {
            QVERIFY(ChooseEntry(form, 1, "(T_T)"));
            QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        } else {
            QVERIFY(ChooseEntry(form, 3, "abc"));
            QTest::mouseClick(form.BtnDel, Qt::LeftButton);
        }
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(ReadBytes(kFavourites), after);
    }

    // Settings that cannot be saved: the message names the file and the
    // reason, the file keeps its bytes and the folder gains nothing; once the
    // fault is gone the same save goes through.
    void settingsSaveRefused_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("reason");
        for (const auto& [name, fault, reason] : kSaveFaults)
            QTest::newRow(name) << fault << QString::fromUtf16(reason);
    }
    void settingsSaveRefused() {
        QFETCH(Fault, fault);
        QFETCH(QString, reason);
        Folder folder(OnDisk(fault));
        if (!folder.ready()) QSKIP("no tmpfs could be mounted here (needs root and mount rights)");
        const QString file = QDir::current().filePath("pksm.INI");
        const QByteArray old = "; mine\r\n[SETUP]\r\nLeft=1\r\nTop=2\r\nformStyle=0\r\n";
        WriteBytes(file, old);
        const FakeWindow window = StandingWindow();

        FaultOn trouble(fault, folder, file);
        QVERIFY(trouble.ok());
        const QStringList before = folder.entries();
        QCOMPARE(RefusalOfSave(window, file),
                 QStringLiteral("設定ファイル \"%1\" に書き込めません (%2)").arg(file, reason));
        QCOMPARE(ReadBytes(file), old);
        QCOMPARE(folder.entries(), before);

        trouble.remove();
        SaveSettings(window, file);
        QCOMPARE(ReadBytes(file),
                 QByteArray("; mine\r\n[SETUP]\r\nLeft=10\r\nTop=20\r\nformStyle=0\r\n"));
    }

    // As root, favourites and settings that are another user's links to a
    // file of root's (as /etc/passwd would be): the favourites are read
    // through the link, but a save of either is refused with the reason and
    // the file keeps its bytes and its inode. Once the links are root's own,
    // the next add writes the face refused before through them.
    void anotherUsersLinks() {
        if (::geteuid() != 0) QSKIP("needs root to give a link to another user");
        Folder folder(false);
        WriteLists();
        QVERIFY(QDir().mkdir("etc"));
        const QByteArray passwd = "root:x:0:0:root:/root:/bin/bash\n";
        WriteBytes("etc/passwd", passwd);
        struct stat before;
        QVERIFY(::stat("etc/passwd", &before) == 0);
        const QString settings = QDir::current().filePath("pksm.INI");
        QVERIFY(QFile::remove(kFavourites));
        const auto giveLinksTo = [&](uid_t owner) {
            for (const QString& name : {kFavourites, settings})
                QVERIFY(::lchown(QFile::encodeName(name).constData(), owner, owner) == 0);
        };
        for (const QString& name : {kFavourites, settings})
            QVERIFY(QFile::link(QDir::current().filePath("etc/passwd"), name));
        giveLinksTo(65534);

        ModalWatcher boxes;
        TForm1 form;
        form.show();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(Combo(form, 3)->count(), 1);
        QVERIFY(ChooseEntry(form, 1, "(T_T)"));
        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("ファイル \"OKINIIRI.DAT\" を作成できません "
                                            "(ほかのユーザーのシンボリック リンクです)")});
        QCOMPARE(RefusalOfSave(StandingWindow(), settings),
                 QStringLiteral("設定ファイル \"%1\" に書き込めません "
                                "(ほかのユーザーのシンボリック リンクです)")
                     .arg(settings));
        struct stat after;
        QVERIFY(::stat("etc/passwd", &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(ReadBytes("etc/passwd"), passwd);

        giveLinksTo(0);
        QTest::mouseClick(form.BtnAdd, Qt::LeftButton);
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(ReadBytes("etc/passwd"), JoinSorted({"root:x:0:0:root:/root:/bin/bash", "(T_T)"}));
        QCOMPARE(KindOf(kFavourites), mode_t(S_IFLNK));
    }

    // A settings file that is no regular file: loading reads nothing and
    // waits for nothing, saving is refused and leaves it as it is.
    void settingsFileNotRegular_data() {
        QTest::addColumn<Special>("kind");
        QTest::addColumn<bool>("rewritable");
        for (const auto& [name, kind, rewritable] : NotRegularKinds())
            QTest::newRow(name) << kind << rewritable;
    }
    void settingsFileNotRegular() {
        QFETCH(Special, kind);
        QFETCH(bool, rewritable);
        Folder folder(false);
        const QString file = QDir::current().filePath("pksm.INI");
        if (!MakeSpecial(file, kind)) QSKIP("this machine cannot make one here");
        const mode_t kindBefore = KindOf(file);
        FifoWatchdog watchdog(FifoBehind(file, kind), 20);

        FakeWindow window = StandingWindow();
        WindowPlacement placement;
        LoadSettings(window, placement, file);
        QCOMPARE(placement.SavedLeft, 10);
        QCOMPARE(placement.SavedTop, 20);
        if (rewritable)
            QCOMPARE(RefusalOfSave(window, file),
                     QStringLiteral("設定ファイル \"%1\" に書き込めません "
                                    "(通常のファイルではありません)")
                         .arg(file));
        QCOMPARE(KindOf(file), kindBefore);
        QVERIFY2(!watchdog.fired(), "opening a FIFO waited for a writer");
    }
};

PKSM_TEST_MAIN(TestFaults)
#include "test_faults.moc"
