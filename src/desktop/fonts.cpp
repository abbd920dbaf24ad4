#include "desktop/fonts.h"

#include <QStringList>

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

QFont FaceFont() { return DesignFont(FixedGothic, 12); }

}  // namespace pksm
