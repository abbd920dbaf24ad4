#include "desktop/fonts.h"

#include <QStringList>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <optional>

namespace pksm {

namespace {

// The installed Japanese Gothics that stand in for each design face, the
// preferred first.
const QStringList& SubstitutesOf(const QString& family) {
    static const QStringList proportional{QStringLiteral("IPAPGothic"),
                                          QStringLiteral("Noto Sans CJK JP")};
    static const QStringList fixed{QStringLiteral("IPAGothic"),
                                   QStringLiteral("Noto Sans Mono CJK JP")};
    static const QStringList none;
    if (family == ProportionalGothic) return proportional;
    if (family == FixedGothic) return fixed;
    return none;
}

struct FaceFile {
    QByteArray path;
    int index = 0;
};

// The file of a family's regular face, where the family is installed:
// fontconfig answers every request with some font, so the family must be
// among the names of the one it gives.
std::optional<FaceFile> InstalledFace(const QString& family) {
    const QByteArray name = family.toUtf8();
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    std::optional<FaceFile> face;
    FcChar8* found = nullptr;
    for (int i = 0; !face && FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch;
         ++i) {
        if (QString::fromUtf8(reinterpret_cast<const char*>(found))
                .compare(family, Qt::CaseInsensitive) != 0)
            continue;
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) break;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        face = FaceFile{QByteArray(reinterpret_cast<const char*>(file)), index};
    }
    FcPatternDestroy(match);
    return face;
}

// The installed family a design face is drawn in: the face itself where it
// is installed, else the first of its substitutes that is. Qt, asked for a
// face it does not find, works out the system's list of fall-backs for each
// script of the text before it tries the substitutes.
QString InstalledFamily(const QString& family) {
    if (InstalledFace(family)) return family;
    for (const QString& substitute : SubstitutesOf(family))
        if (InstalledFace(substitute)) return substitute;
    return family;
}

// Whether the glyph's ink, rendered as a grey bitmap, is a stroke from the
// top left to the bottom right. A backslash leaves the top right and the
// bottom left nearly empty; a yen sign's arms fill the top right as much as
// the top left.
bool IsBackslashShape(const FT_Bitmap& bitmap) {
    const int width = int(bitmap.width);
    const int height = int(bitmap.rows);
    if (width < 2 || height < 2) return false;
    qint64 quarters[2][2] = {};
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = bitmap.buffer + qint64(y) * bitmap.pitch;
        for (int x = 0; x < width; ++x) quarters[2 * y / height][2 * x / width] += row[x];
    }
    const qint64 topLeft = quarters[0][0], topRight = quarters[0][1];
    const qint64 bottomLeft = quarters[1][0], bottomRight = quarters[1][1];
    return topRight * 3 < topLeft && bottomLeft * 3 < bottomRight;
}

// The design's faces the windows draw in, chosen once for the whole run.
struct Choice {
    QString proportional;
    QString fixed;
};

const Choice& Chosen() {
    static const Choice choice{InstalledFamily(ProportionalGothic), InstalledFamily(FixedGothic)};
    return choice;
}

// The families the faces are drawn in, where the fixed-pitch Gothic draws a
// yen sign for "\"; none where it draws a backslash itself. Chosen once,
// apart from the design's faces: it opens font files.
const QStringList& FaceFamilies() {
    static const QStringList families = [] {
        const QString fixed = Chosen().fixed;
        if (DrawsBackslash(fixed)) return QStringList();
        for (const QString& substitute : SubstitutesOf(FixedGothic))
            if (substitute != fixed && DrawsBackslash(substitute))
                return QStringList{substitute, FixedGothic};
        return QStringList();
    }();
    return families;
}

}  // namespace

void LoadFontConfiguration() { FcInit(); }

void ChooseFonts() { Chosen(); }

void InstallFontSubstitutes() {
    QFont::insertSubstitutions(ProportionalGothic, SubstitutesOf(ProportionalGothic));
    QFont::insertSubstitutions(FixedGothic, SubstitutesOf(FixedGothic));
}

QFont DesignFont(const QString& family, int pixelSize) {
    const Choice& chosen = Chosen();
    QFont font(family == ProportionalGothic ? chosen.proportional
               : family == FixedGothic      ? chosen.fixed
                                            : family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

bool DrawsBackslash(const QString& family) {
    const std::optional<FaceFile> face = InstalledFace(family);
    if (!face) return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    bool backslash = false;
    FT_Face loaded = nullptr;
    // The outline four times the faces' size, unhinted.
    if (FT_New_Face(library, face->path.constData(), face->index, &loaded) == 0) {
        if (FT_Get_Char_Index(loaded, '\\') != 0 && FT_Set_Pixel_Sizes(loaded, 0, 48) == 0 &&
            FT_Load_Char(loaded, '\\', FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ==
                0)
            backslash = IsBackslashShape(loaded->glyph->bitmap);
        FT_Done_Face(loaded);
    }
    FT_Done_FreeType(library);
    return backslash;
}

QFont FaceFont() {
    QFont font = DesignFont(FixedGothic, 12);
    if (const QStringList& families = FaceFamilies(); !families.isEmpty())
        font.setFamilies(families);
    return font;
}

}  // namespace pksm
