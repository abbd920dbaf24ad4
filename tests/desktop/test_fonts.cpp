// The faces' font draws "\" as a backslash where an installed Japanese
// fixed-pitch Gothic does; IPA Gothic, the face the windows are designed
// for, draws it as a yen sign and stays where nothing better is installed.
// CTest runs this with the fonts installed here, with IPA Gothic alone (the
// package's Depends) and with Noto CJK alone, each naming the family the
// faces must be drawn in.

#include "desktop/fonts.h"
#include "pksmtest/testmain.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>

using namespace pksm;

class TestFonts : public QObject {
    Q_OBJECT

private slots:
    void faceFont() {
        const QString expected = qEnvironmentVariable("PKSM_EXPECTED_FACE_FONT");
        if (expected.isEmpty()) QSKIP("PKSM_EXPECTED_FACE_FONT names no family");
        const QFont face = FaceFont();
        QCOMPARE(QFontInfo(face).family(), expected);
        QCOMPARE(QFontInfo(face).pixelSize(), 12);
        // The design's faces themselves stay: the buttons keep IPA Gothic.
        QCOMPARE(QFontInfo(DesignFont(FixedGothic, 11)).family(),
                 qEnvironmentVariable("PKSM_EXPECTED_DESIGN_FONT"));
    }

    // What each installed face draws for "\".
    void drawsBackslash_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("backslash");
        QTest::newRow("IPA Gothic: a yen sign") << QStringLiteral("IPAGothic") << false;
        QTest::newRow("IPA P Gothic: a yen sign") << QStringLiteral("IPAPGothic") << false;
        QTest::newRow("Noto Sans Mono CJK JP") << QStringLiteral("Noto Sans Mono CJK JP") << true;
        QTest::newRow("DejaVu Sans Mono") << QStringLiteral("DejaVu Sans Mono") << true;
    }
    void drawsBackslash() {
        QFETCH(QString, family);
        QFETCH(bool, backslash);
        if (QFontInfo(QFont(family)).family() != family)
            QSKIP(qPrintable(family + " is not installed"));
        QCOMPARE(DrawsBackslash(family), backslash);
    }

    // Fontconfig answers a family it does not have with another font (here
    // one that draws a backslash): that is no answer for the family.
    void familyNotInstalled() {
        QVERIFY(QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family() ==
                QStringLiteral("DejaVu Sans"));
        QCOMPARE(DrawsBackslash(QStringLiteral("No Such Family Here")), false);
    }
};

int main(int argc, char** argv) {
    pksmtest::OwnHome home;
    // As the program does: chosen before the application object exists.
    ChooseFonts();
    QGuiApplication application(argc, argv);
    InstallFontSubstitutes();
    TestFonts test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_fonts.moc"
