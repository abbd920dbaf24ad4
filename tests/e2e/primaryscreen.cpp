// Prints the primary screen's geometry as Qt sees it ("x,y wxh"), so that an
// end-to-end script can check the monitors it set up before relying on them.

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    const QRect geometry = screen->geometry();
    std::printf("%d,%d %dx%d\n", geometry.x(), geometry.y(), geometry.width(), geometry.height());
    return 0;
}
