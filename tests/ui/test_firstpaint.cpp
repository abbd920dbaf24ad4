// Work held back until the window is on the screen: it runs once, after the
// window's first paint, or at the latest after its time when the window is
// not painted; never once the window is gone.

#include "pksmtest/guitestmain.h"
#include "ui/firstpaint.h"

#include <QTest>
#include <QWidget>

#include <memory>

using namespace pksm;
using namespace std::chrono_literals;

namespace {

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

class TestFirstPaint : public QObject {
    Q_OBJECT

private slots:
    void runsOnceAfterTheFirstPaint() {
        PaintCounter window;
        int runs = 0;
        int paintsBefore = -1;
        AfterFirstPaint(&window, 10min, [&] {
            ++runs;
            paintsBefore = window.paints;
        });
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);  // not shown, not painted

        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 30000);
        QVERIFY2(paintsBefore >= 1, "ran before the window was painted");

        const int painted = window.paints;
        window.repaint();
        QTRY_VERIFY_WITH_TIMEOUT(window.paints > painted, 30000);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void runsAtTheLatestAfterItsTime() {
        PaintCounter window;  // never shown
        int runs = 0;
        AfterFirstPaint(&window, 20ms, [&] { ++runs; });
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 30000);
        QCOMPARE(window.paints, 0);
    }

    void nothingRunsOnceTheWindowIsGone() {
        auto window = std::make_unique<QWidget>();
        int runs = 0;
        AfterFirstPaint(window.get(), 20ms, [&] { ++runs; });
        window.reset();
        QTest::qWait(200);  // ten times the time given
        QCOMPARE(runs, 0);
    }
};

PKSM_TEST_MAIN(TestFirstPaint)
#include "test_firstpaint.moc"
