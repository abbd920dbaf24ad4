/*
 * Tests how errors reach the user. ErrorDisplayText adds a full stop to a message depending on its
 * last character. Application::guard runs a callable and returns whether it finished; when it
 * throws, a critical box appears with the text and the application's title. Library errors thrown
 * in a guarded call or an unguarded event handler get Japanese texts, and events keep being
 * handled afterwards. ModalWatcher collects the texts, titles and icons of the boxes checked here;
 * Qt's own menu and button captions must be Japanese.
 */
#include "app/application.h"
#include "pksmtest/guitestmain.h"
#include "pksmtest/modalwatcher.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <new>
#include <stdexcept>

using namespace pksm;

namespace {

// An object whose every event handler fails.
class ThrowingObject : public QObject {
public:
    explicit ThrowingObject(std::function<void()> fail) : m_fail(std::move(fail)) {}
    // Each event sent here calls m_fail, which throws in these tests, so the error leaves
    // sendEvent with no guard around it.
    bool event(QEvent*) override {
        m_fail();
        return true;
    }

private:
    std::function<void()> m_fail;
};

}  // namespace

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
        // '/' is 0x2F, just above 0x2E, so it gets a stop; ',' (0x2C), ')' (0x29) and ' ' (0x20)
        // do not.
        QTest::newRow("slash is above 0x2E") << "a/"
                                             << "a/.";
        // U+3002 lies far above 0x2E, so even a Japanese full stop gets another one.
        QTest::newRow("ideographic full stop")
            << QString::fromUtf16(u"できません。") << QString::fromUtf16(u"できません。.");
        QTest::newRow("double-byte letter")
            << QString::fromUtf16(u"開けません") << QString::fromUtf16(u"開けません.");
        QTest::newRow("half-width katakana")
            << QString::fromUtf16(u"ｺﾋﾟｰ") << QString::fromUtf16(u"ｺﾋﾟｰ.");
        // An empty message stays empty rather than becoming a lone ".".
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
        // A call that returns normally gives true and shows no box.
        QVERIFY(Application::guard([] {}));
        QVERIFY(boxes.texts().isEmpty());
        const bool completed =
            Application::guard([] { throw Exception(QStringLiteral("ファイルを開けません")); });
        QVERIFY(!completed);
        // The box text follows the same full-stop rule as ErrorDisplayText.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("ファイルを開けません.")});
        QCOMPARE(boxes.titles(), QStringList{QStringLiteral("ぽけっとスマイル")});
        QCOMPARE(boxes.icons().value(0), QMessageBox::Critical);
    }

    // The last resort: errors of the language's library, thrown by a guarded
    // handler or by any other handler of an event, are shown in Japanese and
    // the program goes on handling events.
    void libraryErrorsShown_data() {
        QTest::addColumn<bool>("guarded");
        QTest::addColumn<int>("kind");  // 0 memory, 1 another library error
        QTest::addColumn<QString>("shown");
        const QString memory = QStringLiteral("メモリが足りません.");
        // Nothing is appended here because the text ends in ')', 0x29.
        const QString other = QStringLiteral("予期しないエラーが発生しました (vector::at)");
        QTest::newRow("memory, guarded") << true << 0 << memory;
        QTest::newRow("memory, in an event") << false << 0 << memory;
        QTest::newRow("other, in an event") << false << 1 << other;
    }
    void libraryErrorsShown() {
        QFETCH(bool, guarded);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        ModalWatcher boxes;
        const auto fail = [kind] {
            if (kind == 0) throw std::bad_alloc();
            throw std::out_of_range("vector::at");
        };
        if (guarded) {
            QVERIFY(!Application::guard(fail));
        } else {
            // Without guard, the only handling the error can get is whatever surrounds event
            // delivery.
            ThrowingObject receiver(fail);
            QEvent event(QEvent::User);
            QCoreApplication::sendEvent(&receiver, &event);
        }
        // The box may appear only after further event processing, so the check retries until it
        // times out.
        QTRY_COMPARE(boxes.texts(), QStringList{shown});
        bool later = false;
        // A zero-delay timer firing shows the event loop still runs after the error.
        QTimer::singleShot(0, [&later] { later = true; });
        QTRY_VERIFY(later);
    }

    // The texts Qt draws itself are Japanese whatever the locale: the edit
    // menu of a text field and the buttons of a dialog.
    void qtTextsAreJapanese() {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // The Japanese captions come from this catalogue, so the test cannot run without it.
        if (!QFile::exists(folder + QStringLiteral("/qtbase_ja.qm")))
            QSKIP("Qt's Japanese translations are not installed (qt6-translations-l10n)");
        QLineEdit field;
        field.setText(QStringLiteral("(^_^)"));
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList captions;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator()) captions << action->text();
        // The standard edit menu of a line edit is expected to have seven actions besides
        // separators.
        QCOMPARE(captions.size(), 7);
        QVERIFY2(captions.first().startsWith(QStringLiteral("元に戻す(&U)")),
                 qPrintable(captions.first()));
        for (const QString& caption : captions)
            QVERIFY2(caption.contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{9fff}]"))),
                     qPrintable(caption));

        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    }
};

PKSM_TEST_MAIN(TestErrorDisplay)
#include "test_errordisplay.moc"
