#include "app/application.h"
#include "pksmtest/guitestmain.h"
#include "pksmtest/modalwatcher.h"

#include <QTest>

using namespace pksm;

class TestErrorDisplay : public QObject {
    Q_OBJECT

private slots:
    // A "." is added unless the message ends in a character of code 0x2E or below.
    void appendsFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("letter") << "abc"
                                << "abc.";
        QTest::newRow("digit") << "file 1"
                               << "file 1.";
        QTest::newRow("full stop") << "done."
                                   << "done.";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("parenthesis") << "(x)"
                                     << "(x)";
        QTest::newRow("space") << "a "
                               << "a ";
        QTest::newRow("slash is above 0x2E") << "a/"
                                             << "a/.";
        QTest::newRow("ideographic full stop")
            << QString::fromUtf16(u"できません。") << QString::fromUtf16(u"できません。.");
        QTest::newRow("double-byte letter")
            << QString::fromUtf16(u"開けません") << QString::fromUtf16(u"開けません.");
        QTest::newRow("half-width katakana")
            << QString::fromUtf16(u"ｺﾋﾟｰ") << QString::fromUtf16(u"ｺﾋﾟｰ.");
        QTest::newRow("empty") << ""
                               << "";
    }
    void appendsFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorDisplayText(message), shown);
    }

    void guardShowsErrorBox() {
        auto* application = Application::instance();
        application->setTitle(QStringLiteral("ぽけっとスマイル"));
        ModalWatcher boxes;
        QVERIFY(Application::guard([] {}));
        QVERIFY(boxes.texts().isEmpty());
        const bool completed =
            Application::guard([] { throw Exception(QStringLiteral("ファイルを開けません")); });
        QVERIFY(!completed);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("ファイルを開けません.")});
        QCOMPARE(boxes.titles(), QStringList{QStringLiteral("ぽけっとスマイル")});
        QCOMPARE(boxes.icons().value(0), QMessageBox::Critical);
    }
};

PKSM_TEST_MAIN(TestErrorDisplay)
#include "test_errordisplay.moc"
