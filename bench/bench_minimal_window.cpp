// The least a Qt program does to show a window: the yardstick for start-up.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(384, 129);
    window.show();
    return application.exec();
}
