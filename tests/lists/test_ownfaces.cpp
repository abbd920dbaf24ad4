// The blocks of the README and of the help that write one's own faces in
// UTF-8, each pasted whole into a shell in a scratch folder, with a home of
// the test's own: the list
// they make holds the shipped faces (where the block takes them) and the
// user's faces each exactly once, as the program reads it, also when the
// block is pasted again; nothing is left beside it. When a step fails the
// list stays as it was. The shipped catalogue is taken from the source's
// data/ where a block names it in /usr/lib/pksm/.

#include "lists/facelist.h"
#include "lists/listfile.h"
#include "pksmtest/testfiles.h"
#include "pksmtest/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace pksm;
using namespace pksmtest;

namespace {

// The shell blocks of the README's section on writing faces in UTF-8.
QStringList ReadmeBlocks() {
    QFile readme(QStringLiteral(PKSM_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) qFatal("cannot read README.md");
    QStringList blocks;
    bool inSection = false, inBlock = false;
    QString block;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(u'\n')) {
        if (inBlock) {
            if (line.startsWith(QLatin1String("```"))) {
                inBlock = false;
                if (inSection) blocks.append(block);
            } else {
                block += line + u'\n';
            }
        } else if (line.startsWith(QLatin1String("```"))) {
            inBlock = true;
            block.clear();
        } else if (line.startsWith(u'#')) {
            inSection = line == QLatin1String("### Writing your own faces in UTF-8");
        }
    }
    return blocks;
}

// The same blocks of the help's page on files.
QStringList HelpBlocks() {
    QFile page(QStringLiteral(PKSM_SOURCE_DIR "/data/help/files.html"));
    if (!page.open(QIODevice::ReadOnly)) qFatal("cannot read files.html");
    QStringList blocks;
    static const QRegularExpression pre(QStringLiteral("<pre>(.*?)</pre>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& match :
         pre.globalMatch(QString::fromUtf8(page.readAll()))) {
        QString block = match.captured(1);
        block.replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        if (block.contains(QLatin1String("mine.txt"))) blocks.append(block + u'\n');
    }
    return blocks;
}

// The faces of a list file as the program reads them, sorted.
QStringList Faces(const QString& fileName) {
    FaceList list;
    ReadListFile(list, fileName);
    QStringList faces;
    for (int i = 0; i < list.count(); ++i) faces.append(list.textAt(i));
    faces.sort();
    return faces;
}

// The user's own faces, none of them shipped, some beyond code page 932.
const QStringList& MyFaces() {
    static const QStringList faces{
        QStringLiteral("¯\\_(ツ)_/¯"),
        QStringLiteral("(｡•́︿•̀｡)"),
        QStringLiteral("ʕ•ᴥ•ʔ"),
        QStringLiteral("( ˘ω˘ )ｽﾔｧ…"),
    };
    return faces;
}

}  // namespace

class TestOwnFaces : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_folder;  // where the block is pasted

    QString lists() const { return m_home.filePath(QStringLiteral(".local/share/pksm")); }

    // Pastes the block into a shell; empty when it ended well and said
    // nothing, else what it said.
    QString paste(const QString& block) {
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        shell.setProcessEnvironment(environment);
        shell.setWorkingDirectory(m_folder.path());
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), block});
        if (!shell.waitForFinished(60000)) qFatal("the block did not finish");
        const QString said = QString::fromLocal8Bit(shell.readAll());
        if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
            return said + QStringLiteral("(exit %1)").arg(shell.exitCode());
        return said;
    }

private slots:
    void blocks_data() {
        QTest::addColumn<QString>("block");
        const QStringList readme = ReadmeBlocks(), help = HelpBlocks();
        QVERIFY2(!readme.isEmpty(), "the README has no blocks under its heading");
        QVERIFY2(!help.isEmpty(), "the help has no blocks for one's own faces");
        for (qsizetype i = 0; i < readme.size(); ++i)
            QTest::addRow("README, block %d", int(i + 1)) << readme[i];
        for (qsizetype i = 0; i < help.size(); ++i)
            QTest::addRow("help, block %d", int(i + 1)) << help[i];
    }

    void blocks() {
        QFETCH(QString, block);
        QVERIFY(m_home.isValid() && m_folder.isValid());
        QVERIFY(QDir(lists()).removeRecursively());
        const bool shipped = block.contains(QLatin1String("/usr/lib/pksm/KAO1.DAT"));
        block.replace(QLatin1String("/usr/lib/pksm/"), QStringLiteral(PKSM_SOURCE_DIR "/data/"));
        WriteBytes(m_home.filePath(QStringLiteral("mine.txt")),
                   MyFaces().join(u'\n').toUtf8() + '\n');

        QStringList expected = MyFaces();
        if (shipped) expected += Faces(QStringLiteral(PKSM_SOURCE_DIR "/data/KAO1.DAT"));
        expected.sort();
        const QString list = lists() + QStringLiteral("/KAO1.DAT");
        for (const char* time : {"first", "again"}) {
            const QString said = paste(block);
            QVERIFY2(said.isEmpty(), qPrintable(time + QStringLiteral(": ") + said));
            QCOMPARE(Faces(list), expected);
            QVERIFY(ReadBytes(list).startsWith(Utf8ByteOrderMark.toByteArray()));
            QCOMPARE(QDir(lists()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                     QStringList{QStringLiteral("KAO1.DAT")});
            QCOMPARE(QDir(m_folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                     QStringList());
        }

        // Without the user's faces the block says so and changes nothing.
        const QByteArray before = ReadBytes(list);
        QVERIFY(QFile::remove(m_home.filePath(QStringLiteral("mine.txt"))));
        QVERIFY(paste(block).contains(QLatin1String("mine.txt")));
        QCOMPARE(ReadBytes(list), before);
        QCOMPARE(QDir(lists()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("KAO1.DAT")});
    }
};

PKSM_TEST_MAIN_GUILESS(TestOwnFaces)
#include "test_ownfaces.moc"
