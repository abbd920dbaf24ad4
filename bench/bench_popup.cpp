// Opening a drop-down of the main window: the popup must not touch every
// row, so a huge list opens about as fast as a small one.
//
//   bench_popup FOLDER   FOLDER holds KAO1.DAT; prints entries and the
//                        milliseconds to show its drop-down (best of 5)

#include "app/application.h"
#include "ui/mainunit.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    pksm::Application application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_popup FOLDER\n");
        return 2;
    }
    QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
    pksm::TForm1 form;
    form.show();
    QApplication::processEvents();

    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        form.ComboBox1->showPopup();
        QApplication::processEvents();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        form.ComboBox1->hidePopup();
        QApplication::processEvents();
    }
    std::printf("%d %.2f\n", form.ComboBox1->count(), best);
    return 0;
}
