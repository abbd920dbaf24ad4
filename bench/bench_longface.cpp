// One long face, chosen, shown and copied: the lists take a face of up to
// 32 MiB, and none may make the window wait or take much memory.
//
//   bench_longface choose BYTES CATALOGUE
//       The program's window with CATALOGUE as "文字なし" and one face of
//       BYTES bytes more in it. A face of the catalogue is chosen in the open
//       list and copied, as a user does: the usual peak. Then the long face:
//       chosen in the open list, shown in the closed drop-down, copied into
//       the field and onto the clipboard, all drawn. Prints the bytes, the
//       milliseconds from opening the list to the choice drawn and to the
//       copy drawn, the processor milliseconds of it all, the peak memory of
//       the usual run (MiB) and how far the long face's peak lay above it
//       (MiB).
//   bench_longface paint CHARACTERS
//       A face of CHARACTERS characters put into the yellow field and into a
//       plain line edit of the same size and font (each holds up to 32,767),
//       selected as "コピー" leaves it: the processor milliseconds of setting
//       the text with the first paint after it, and of a later paint, the
//       field's and the plain line edit's (the best of five).

#include "app/application.h"
#include "desktop/fonts.h"
#include "procstatus.h"
#include "ui/displayfield.h"
#include "ui/mainunit.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <time.h>

namespace {

// The processor time the program has used, in milliseconds: on a loaded
// machine the wall time grows with the load, this hardly.
double CpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// A face of `bytes` bytes: kaomoji one after another, the same in code page
// 932 and UTF-8.
QByteArray LongFace(qsizetype bytes) {
    QByteArray face;
    face.reserve(bytes);
    while (face.size() < bytes) face += "(^_^)/~";
    face.truncate(bytes);
    return face;
}

// Chooses `row` of ComboBox1 in its open list, as a user does with the
// keyboard, and draws the window.
bool ChooseInOpenList(pksm::TForm1& form, int row) {
    QComboBox* box = form.ComboBox1;
    box->showPopup();
    QAbstractItemView* list = box->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); })) return false;
    list->setCurrentIndex(list->model()->index(row, 0));
    list->viewport()->repaint();
    QTest::keyClick(list, Qt::Key_Return);
    form.repaint();
    return box->currentIndex() == row;
}

void Copy(pksm::TForm1& form) {
    QTest::mouseClick(form.BtnCopy, Qt::LeftButton);
    form.repaint();
}

int Choose(qsizetype bytes, const char* catalogue) {
    QTemporaryDir folder;
    QFile shipped(QString::fromLocal8Bit(catalogue));
    if (!folder.isValid() || !shipped.open(QIODevice::ReadOnly)) return 1;
    QDir::setCurrent(folder.path());
    const QByteArray face = LongFace(bytes);
    for (const auto& [name, text] :
         {std::pair{"KAO1.DAT", shipped.readAll() + face + "\r\n"},
          std::pair{"KAO2.DAT", QByteArray()}, std::pair{"OKINIIRI.DAT", QByteArray()}}) {
        QFile file(QString::fromLatin1(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return 1;
    }

    int argc = 1;
    char name[] = "bench_longface";
    char* argv[] = {name, nullptr};
    pksm::Application application(argc, argv);
    application.setTitle(pksm::ProgramTitle);
    pksm::TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    pksm::FaceList& list = form.lists().FacesOnly;
    int longRow = -1;
    for (int row = 0; row < list.count(); ++row)
        if (list.entryAt(row).size() == bytes) longRow = row;
    if (longRow < 0) return 1;

    // As a user copies a face of the catalogue.
    if (!ChooseInOpenList(form, longRow == 0 ? 1 : 0)) return 1;
    Copy(form);
    const long usual = StatusKiB("VmHWM:");

    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = CpuMilliseconds();
    if (!ChooseInOpenList(form, longRow)) return 1;
    const double chosen = timer.nsecsElapsed() / 1e6;
    Copy(form);
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    const double cpu = CpuMilliseconds() - cpuStart;
    const long peak = StatusKiB("VmHWM:");
    if (QGuiApplication::clipboard()->text().size() != bytes) {
        std::fprintf(stderr, "the clipboard does not hold the whole face\n");
        return 1;
    }
    std::printf("%lld %.1f %.1f %.1f %.1f %.1f\n", static_cast<long long>(bytes), chosen,
                milliseconds, cpu, usual / 1024.0, std::max(0L, peak - usual) / 1024.0);
    return 0;
}

// The processor milliseconds of setting `text` and the first paint after
// it, and of a later paint: the best of five each.
std::pair<double, double> PaintTimes(QLineEdit& edit, const QString& text) {
    double first = 1e9;
    double later = 1e9;
    for (int run = 0; run < 5; ++run) {
        edit.clear();
        edit.repaint();
        double start = CpuMilliseconds();
        edit.setText(text);
        edit.selectAll();
        edit.repaint();
        first = std::min(first, CpuMilliseconds() - start);
        start = CpuMilliseconds();
        edit.repaint();
        later = std::min(later, CpuMilliseconds() - start);
    }
    return {first, later};
}

int Paint(qsizetype characters) {
    int argc = 1;
    char name[] = "bench_longface";
    char* argv[] = {name, nullptr};
    pksm::Application application(argc, argv);
    QWidget window;
    auto* field = new pksm::DisplayField(&window);
    auto* plain = new QLineEdit(&window);
    plain->setFrame(false);
    for (QLineEdit* edit : {static_cast<QLineEdit*>(field), plain}) {
        edit->setFont(pksm::FaceFont());
        edit->resize(325, 18);
    }
    plain->move(0, 30);
    window.resize(330, 50);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    const QString text = QString::fromLatin1(LongFace(characters));
    const auto [fieldFirst, fieldLater] = PaintTimes(*field, text);
    const auto [plainFirst, plainLater] = PaintTimes(*plain, text);
    std::printf("%lld %.2f %.2f %.2f %.2f\n", static_cast<long long>(characters), fieldFirst,
                plainFirst, fieldLater, plainLater);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "choose") == 0)
        return Choose(std::atol(argv[2]), argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "paint") == 0) return Paint(std::atol(argv[2]));
    std::fprintf(stderr, "usage: bench_longface choose BYTES CATALOGUE | paint CHARACTERS\n");
    return 2;
}
