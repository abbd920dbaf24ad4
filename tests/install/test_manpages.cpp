// The manual pages as man shows them to a Japanese user (ja_JP.UTF-8), at 80
// and at 50 columns, installed as the package installs them: man reads the
// Japanese page with groff's Japanese rules, which allow a break between any
// two kana or kanji. Every line break falls between words (ICU's Japanese
// word boundaries, never inside katakana; between English words only at a
// space), no space follows 、 or 。, and troff has nothing to say (a line it
// could not break or fill).

#include "pksmtest/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

struct Rendering {
    QStringList lines;
    QString errors;
};

// The page as man writes it into a pipe (no pager, no bold or underline).
Rendering Render(const QString& manPath, const QString& page, int width) {
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.remove(QStringLiteral("MANOPT"));
    environment.remove(QStringLiteral("MAN_KEEP_FORMATTING"));
    environment.insert(QStringLiteral("MANPATH"), manPath);
    environment.insert(QStringLiteral("MANWIDTH"), QString::number(width));
    environment.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
    man.setProcessEnvironment(environment);
    // The English page is what a user gets who asks for English.
    QStringList arguments{QStringLiteral("pksm")};
    if (page == QLatin1String("en")) arguments.prepend(QStringLiteral("-Len"));
    man.start(QStringLiteral("man"), arguments);
    if (!man.waitForFinished(60000)) qFatal("man did not finish");
    Rendering rendering;
    rendering.errors = QString::fromUtf8(man.readAllStandardError());
    if (man.exitStatus() != QProcess::NormalExit || man.exitCode() != 0)
        rendering.errors += QStringLiteral("man ended with %1").arg(man.exitCode());
    for (const QString& line : QString::fromUtf8(man.readAllStandardOutput()).split(u'\n'))
        rendering.lines.append(line.simplified());
    return rendering;
}

// True when ICU's Japanese word rules (with their dictionary) let a word end
// at `position` of `text`.
bool WordBoundary(const QString& text, qsizetype position) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getJapanese(), status));
    if (U_FAILURE(status)) qFatal("no ICU word rules");
    const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()),
                                     int32_t(text.size()));
    words->setText(unicode);
    return words->isBoundary(int32_t(position));
}

// ICU's dictionary cuts compounds of katakana ("クリップ|ボード"); a line
// break inside one still cuts a word.
bool Katakana(QChar c) {
    return (c.unicode() >= 0x30A0 && c.unicode() <= 0x30FF) ||
           (c.unicode() >= 0xFF66 && c.unicode() <= 0xFF9F);
}

QString Tail(const QString& line) { return line.section(u' ', -1); }
QString Head(const QString& line) { return line.section(u' ', 0, 0); }

}  // namespace

class TestManPages : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix;
    QString manPath() const { return m_prefix.filePath(QStringLiteral("share/man")); }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
            QSKIP("man is not installed (scripts/install-deps.sh installs man-db)");
        QProcess locales;
        locales.start(QStringLiteral("locale"), {QStringLiteral("-a")});
        locales.waitForFinished();
        if (!QString::fromLatin1(locales.readAllStandardOutput())
                 .contains(QRegularExpression(QStringLiteral("^ja_JP\\.utf-?8$"),
                                              QRegularExpression::MultilineOption |
                                                  QRegularExpression::CaseInsensitiveOption)))
            QSKIP("the locale ja_JP.UTF-8 is missing (scripts/install-deps.sh makes it)");
        // Where the package puts them: man takes the language of a page from
        // the folder after "man/" in its path.
        for (const char* page : {"man1", "ja/man1"})
            QVERIFY(QDir().mkpath(manPath() + u'/' + QLatin1String(page)));
        QVERIFY(QFile::copy(QStringLiteral(PKSM_MAN_DIR "/pksm.1.gz"),
                            manPath() + QStringLiteral("/man1/pksm.1.gz")));
        QVERIFY(QFile::copy(QStringLiteral(PKSM_MAN_DIR "/ja/pksm.1.gz"),
                            manPath() + QStringLiteral("/ja/man1/pksm.1.gz")));
    }

    void rendersWhole_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("width");
        for (const char* page : {"ja", "en"})
            for (int width : {80, 50})
                QTest::addRow("%s, %d columns", page, width) << QString::fromLatin1(page) << width;
    }

    void rendersWhole() {
        QFETCH(QString, page);
        QFETCH(int, width);
        const Rendering rendering = Render(manPath(), page, width);
        QVERIFY2(rendering.errors.isEmpty(), qPrintable(rendering.errors));
        QVERIFY(rendering.lines.size() > 20);
        // Japanese is written without spaces between its words: the end of
        // a source line must not bring one in.
        for (const QString& line : rendering.lines)
            QVERIFY2(!line.contains(QRegularExpression(QStringLiteral("[、。] "))),
                     qPrintable(QStringLiteral("a space after 、 or 。: ") + line));

        // The same page with room for every paragraph on one line: what each
        // line break of the narrow page cut through.
        const QString wide = u'\n' + Render(manPath(), page, 2000).lines.join(u'\n') + u'\n';
        QStringList broken;
        for (qsizetype i = 0; i + 1 < rendering.lines.size(); ++i) {
            const QString& line = rendering.lines[i];
            const QString& next = rendering.lines[i + 1];
            if (line.isEmpty() || next.isEmpty()) continue;
            const QString tail = Tail(line), head = Head(next);
            const bool atSpace = wide.contains(tail + u' ' + head);
            const bool atLineEnd = wide.contains(tail + u'\n' + head);
            const bool inside = wide.contains(tail + head);
            if (atSpace || atLineEnd) continue;
            if (inside && WordBoundary(tail + head, tail.size()) &&
                !(Katakana(tail.back()) && Katakana(head.front())))
                continue;
            broken.append(tail + u'|' + head);
        }
        QVERIFY2(broken.isEmpty(),
                 qPrintable(QStringLiteral("words broken: ") + broken.join(QStringLiteral(", "))));
    }
};

PKSM_TEST_MAIN_GUILESS(TestManPages)
#include "test_manpages.moc"
