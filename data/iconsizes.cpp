// Writes the program's icon as PNG files for the desktop's icon theme, each
// size a whole multiple of the 32 × 32 picture, so every pixel stays sharp.
//
//   pksm_iconsizes OUTPUT_FOLDER SIZE...   writes OUTPUT_FOLDER/SIZE/pksm.png

#include <QDir>
#include <QImage>

#include <cstdio>

#include "pksm.xpm"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const QImage icon(pksm_xpm);
    const QDir output(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size % icon.width() != 0) {
            std::fprintf(stderr, "%s: %s is not a multiple of %d\n", argv[0], argv[i],
                         icon.width());
            return 2;
        }
        const QString folder = QString::number(size);
        if (!output.mkpath(folder) ||
            !icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                 .save(output.filePath(folder + QStringLiteral("/pksm.png")), "PNG"))
            return 1;
    }
    return 0;
}
