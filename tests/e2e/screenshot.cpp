// What the X screen shows, for the scripts that drive the real program.
//
//   screenshot FILE [LEFT TOP WIDTH HEIGHT]   the screen, or a part of it, as PNG
//   screenshot dark LEFT TOP WIDTH HEIGHT     how many pixels of the part are dark
//   screenshot blue LEFT TOP WIDTH HEIGHT     how many are bluish (a highlight, not
//                                             black or yellow or between them)

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: screenshot FILE|dark|blue [LEFT TOP WIDTH HEIGHT]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    // The part in the screen's own pixels: a program of another scale
    // gives its places in those.
    const qreal ratio = screen->devicePixelRatio();
    QImage shot;
    if (argc == 6) {
        const int left = std::atoi(argv[2]), top = std::atoi(argv[3]);
        const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
        shot = screen->grabWindow(0, left / ratio, top / ratio, width / ratio, height / ratio)
                   .toImage();
    } else {
        shot = screen->grabWindow(0).toImage();
    }
    const bool dark = std::strcmp(argv[1], "dark") == 0;
    if (dark || std::strcmp(argv[1], "blue") == 0) {
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += dark ? qGray(shot.pixel(x, y)) < 96 : qBlue(shot.pixel(x, y)) > 128;
        std::printf("%d\n", count);
        return 0;
    }
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
