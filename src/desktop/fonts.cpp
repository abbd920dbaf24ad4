#include "desktop/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStringList>
#include <QTransform>

#include <fontconfig/fontconfig.h>

namespace pksm {

void LoadFontConfiguration() { FcInit(); }

void InstallFontSubstitutes() {
    QFont::insertSubstitutions(ProportionalGothic, QStringList{QStringLiteral("IPAPGothic"),
                                                               QStringLiteral("Noto Sans CJK JP")});
    QFont::insertSubstitutions(FixedGothic, QStringList{QStringLiteral("IPAGothic"),
                                                        QStringLiteral("Noto Sans Mono CJK JP")});
}

QFont DesignFont(const QString& family, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

bool DrawsBackslash(const QFont& font) {
    // The outline at the font's own size (its engine is the one that draws
    // the faces), filled four times as large.
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("\\"));
    if (glyphs.size() != 1 || glyphs[0] == 0) return false;
    const QPainterPath path = QTransform::fromScale(4, 4).map(raw.pathForGlyph(glyphs[0]));
    const QRect box = path.boundingRect().toAlignedRect();
    if (box.width() < 2 || box.height() < 2) return false;
    QImage ink(box.size(), QImage::Format_Alpha8);
    ink.fill(0);
    QPainter painter(&ink);
    painter.translate(-box.topLeft());
    painter.fillPath(path, Qt::black);
    painter.end();
    // The ink of each quarter of the glyph's box. A backslash leaves the top
    // right and the bottom left nearly empty; a yen sign's arms fill the top
    // right as much as the top left.
    qint64 quarters[2][2] = {};
    for (int y = 0; y < ink.height(); ++y) {
        const uchar* row = ink.constScanLine(y);
        for (int x = 0; x < ink.width(); ++x)
            quarters[2 * y / ink.height()][2 * x / ink.width()] += row[x];
    }
    const qint64 topLeft = quarters[0][0], topRight = quarters[0][1];
    const qint64 bottomLeft = quarters[1][0], bottomRight = quarters[1][1];
    return topRight * 3 < topLeft && bottomLeft * 3 < bottomRight;
}

namespace {

// The families of the faces' font: empty where the design's face draws a
// backslash itself.
QStringList FaceFamilies() {
    if (DrawsBackslash(DesignFont(FixedGothic, 12))) return {};
    for (const QString& family : QFont::substitutes(FixedGothic)) {
        const QFont substitute = DesignFont(family, 12);
        if (QFontDatabase::hasFamily(family) && DrawsBackslash(substitute)) {
            // Qt keeps substitutes in lower case; the font's own name reads better.
            return {QFontInfo(substitute).family(), FixedGothic};
        }
    }
    return {};
}

}  // namespace

QFont FaceFont() {
    // Chosen once: the check draws a glyph, and the windows and the ink
    // measured on another core all ask for the font.
    static const QStringList families = FaceFamilies();
    QFont font = DesignFont(FixedGothic, 12);
    if (!families.isEmpty()) font.setFamilies(families);
    return font;
}

}  // namespace pksm
