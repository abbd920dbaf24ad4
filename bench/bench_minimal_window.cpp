// The least a Qt program does to show a window: the yardstick for start-up.
//
//   bench_minimal_window            an empty window
//   bench_minimal_window japanese   the same window with one line of
//                                   Japanese text in a Japanese Gothic: the
//                                   least a window showing Japanese costs

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(384, 129);
    if (argc > 1 && std::strcmp(argv[1], "japanese") == 0) {
        QFont font(QStringLiteral("IPAPGothic"));
        font.setPixelSize(12);
        auto* text = new QLabel(QStringLiteral("文字なし ( ´∀｀)"), &window);
        text->setFont(font);
        text->move(8, 8);
    }
    window.show();
    return application.exec();
}
