// Every face is drawn whole wherever it is shown, with room around it: in
// the rows of the opened drop-down, in the closed drop-down and in the yellow
// field. CTest runs this at scale 1, 1.25, 1.5 and 2, and again with Noto Sans
// CJK JP as the only Japanese font (a private font configuration). Each
// shipped face and a table of glyphs that reach above the ascent or below the
// descent is drawn in the widget as its window draws it, and the ink found
// there is compared with the same text drawn unclipped: it must be as high as
// there, lie inside the part of the widget that shows text, and in a row and
// the field keep a clear device pixel above and below it; in the field it is
// centred as well.

#include "desktop/fonts.h"
#include "pksmtest/guitestmain.h"
#include "pksmtest/testfiles.h"
#include "settings/windowsettings.h"
#include "text/cp932.h"
#include "ui/dropdown.h"
#include "ui/faceink.h"
#include "ui/mainunit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyleOptionComboBox>
#include <QTest>

#include <cmath>

using namespace pksm;
using namespace pksmtest;

namespace {

// The glyphs at the edges of a line, alone and in faces.
const QStringList& EdgeTexts() {
    static const QStringList texts = {
        QString::fromUtf16(u"\uFFE3"),        // ￣ fullwidth macron
        QString::fromUtf16(u"\uFF3F"),        // ＿ fullwidth low line
        QStringLiteral("_"),                  // low line
        QString::fromUtf16(u"\u203E"),        // ‾ overline
        QString::fromUtf16(u"\u00B4"),        // ´ acute accent
        QStringLiteral("`"),                  // grave accent
        QString::fromUtf16(u"\uFF9F"),        // ﾟ half-width handakuten
        QString::fromUtf16(u"\u309C"),        // ゜ handakuten
        QString::fromUtf16(u"A\u0301"),       // combining acute above a capital
        QString::fromUtf16(u"\uFF21\u0308"),  // combining diaeresis above a full-width capital
        QString::fromUtf16(u"g\u0323"),       // combining dot below a descender
        QString::fromUtf16(u"y\u0332"),       // combining low line below a descender
        QString::fromUtf16(u"( \uFFE3\u25BD\uFFE3)"),  // ( ￣▽￣)
        QStringLiteral("(^_^)"),
        QString::fromUtf16(u"\uFF3F|\uFFE3|\u25CB"),  // ＿|￣|○
    };
    return texts;
}

QStringList ShippedFaces(const QString& catalogue) {
    QFile file(QStringLiteral(PKSM_DATA_DIR "/") + catalogue);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read a shipped catalogue");
    QStringList faces;
    for (const QByteArray& line : file.readAll().split('\n')) {
        QByteArray face = line;
        if (face.endsWith('\r')) face.chop(1);
        if (!face.isEmpty()) faces << Cp932ToUnicode(face);
    }
    return faces;
}

// The rows and columns where text of colour `text` shows in an image drawn
// over `background`, within `area`: a null rect when none. A pixel shows ink
// where the text covers more than 48/255 of it, judged on the channel where
// the two colours differ most.
QRect InkIn(const QImage& image, const QRect& area, const std::function<QRgb(int, int)>& background,
            QRgb text = qRgb(0, 0, 0)) {
    QRect ink;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = background(x, y);
            int shown = 0;
            int contrast = 0;
            for (const int shift : {16, 8, 0}) {
                const auto channel = [shift](QRgb rgb) { return int(rgb >> shift) & 0xff; };
                const int difference = qAbs(channel(text) - channel(b));
                if (difference <= contrast) continue;
                contrast = difference;
                shown = qAbs(channel(a) - channel(b));
            }
            if (contrast > 0 && shown * 255 > 48 * contrast) ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

QRect FreeInk(const QString& text, const QFont& font, qreal ratio, QPointF shift) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text) + 4 * metrics.height();
    QImage image(QSize(width, 4 * metrics.height()) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(2 * metrics.height(), 2 * metrics.height()) + shift, text);
    painter.end();
    return InkIn(image, image.rect(), [](int, int) { return qRgb(255, 255, 255); });
}

// The heights of the ink of the text drawn unclipped, black on white, in
// device pixels, with its baseline at each eighth of a device pixel and its
// start at each phase that a whole logical pixel can fall on across: a glyph
// may come out a pixel higher or lower at another phase, a mark from another
// font a row nearer its letter, and antialiased a little lighter or darker.
QList<int> FreeInkHeights(const QString& text, const QFont& font, qreal ratio) {
    static QHash<QString, QList<int>> known;  // one font and ratio a run
    if (const auto found = known.constFind(text); found != known.constEnd()) return *found;
    QList<int> heights;
    const int across = qFuzzyCompare(ratio, std::round(ratio)) ? 1 : 4;
    for (int x = 0; x < across; ++x)
        for (int y = 0; y < 8; ++y) {
            const QRect ink = FreeInk(text, font, ratio, QPointF(x, y / (8 * ratio)));
            if (!ink.isNull() && !heights.contains(ink.height())) heights << ink.height();
        }
    known.insert(text, heights);
    return heights;
}

// The widget as its window draws it: at its place in the window, on white,
// so that at a scale between whole numbers its edges fall between device
// pixels where they do on the screen. `at` is its place in the image.
QImage AsInWindow(QWidget* widget, QPoint* at) {
    *at = widget->mapTo(widget->window(), QPoint());
    const qreal ratio = widget->devicePixelRatioF();
    QImage image(
        (QSizeF(at->x() + widget->width() + 1, at->y() + widget->height() + 1) * ratio).toSize(),
        QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    widget->render(&painter, *at);
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
}

// The device pixels wholly inside a rectangle of logical pixels: at a
// fractional scale a pixel on the edge is shared with the neighbour.
QRect DeviceRect(const QRect& rect, qreal ratio) {
    return QRect(QPoint(qCeil(rect.left() * ratio - 1e-9), qCeil(rect.top() * ratio - 1e-9)),
                 QPoint(qFloor((rect.right() + 1) * ratio + 1e-9) - 1,
                        qFloor((rect.bottom() + 1) * ratio + 1e-9) - 1));
}

// The device pixels that a rectangle of logical pixels fills: its corners
// rounded to the nearest pixel.
QRect FilledRect(const QRect& rect, qreal ratio) {
    return QRect(
        QPoint(qRound(rect.left() * ratio), qRound(rect.top() * ratio)),
        QPoint(qRound((rect.right() + 1) * ratio) - 1, qRound((rect.bottom() + 1) * ratio) - 1));
}

// A face is whole where its ink is as high as `drawn` (what the widget is
// given of it) drawn freely, and lies inside the area that shows it.
QString Whole(const QString& drawn, const QFont& font, qreal ratio, const QRect& ink,
              const QRect& area) {
    const QList<int> free = FreeInkHeights(drawn, font, ratio);
    if (free.isEmpty()) return QString();
    if (ink.isNull()) return QStringLiteral("no ink at all");
    // Drawn at another fraction of a device pixel a glyph may come out a
    // pixel higher, never lower: ink lower than every free drawing is cut.
    const int lowest = *std::min_element(free.begin(), free.end());
    if (ink.height() < lowest)
        return QStringLiteral("ink %1 device pixels high, %2 when unclipped")
            .arg(ink.height())
            .arg(lowest);
    if (!area.contains(ink)) return QStringLiteral("ink outside the visible area");
    return QString();
}

// The rows left clear between the ink and the first and last row of the
// room it has: at least one each way, and where `centred`, the two within
// two rows of each other (the ink's middle within a device pixel of the
// room's).
QString Clear(const QRect& ink, int first, int last, bool centred) {
    if (ink.isNull()) return QString();
    const int above = ink.top() - first;
    const int below = last - ink.bottom();
    // Ink higher than the room less a row each way is kept inside, as
    // near the middle as it goes.
    if (ink.height() > last - first - 1) {
        if (qMin(above, below) < 0 || qAbs(above - below) > 1)
            return QStringLiteral("ink of %1 device pixels %2 above the room, %3 below")
                .arg(ink.height())
                .arg(above)
                .arg(below);
        return QString();
    }
    if (qMin(above, below) < 1 || (centred && qAbs(above - below) > 2))
        return QStringLiteral("%1 device pixels clear above the ink, %2 below")
            .arg(above)
            .arg(below);
    return QString();
}

// The runs of rows where column `x` of `image` has the colour `colour`,
// between rows `first` and `last`.
QList<QPair<int, int>> Runs(const QImage& image, int x, int first, int last, QRgb colour) {
    QList<QPair<int, int>> runs;
    for (int y = first; y <= last; ++y) {
        if (image.pixel(x, y) != colour) continue;
        if (!runs.isEmpty() && runs.last().second == y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
}

}  // namespace

class TestFaces : public QObject {
    Q_OBJECT

private slots:
    // A run with a font configuration of its own names the Japanese font it
    // is for; without that font installed it would test another one.
    void initTestCase() {
        const QString expected = qEnvironmentVariable("PKSM_EXPECTED_FONT");
        const QString found = QFontInfo(DesignFont(FixedGothic, 12)).family();
        if (!expected.isEmpty() && found != expected)
            QSKIP(qPrintable(expected + QStringLiteral(" is not the font in use: ") + found));
    }

    void init() {
        m_dir = std::make_unique<ScratchDir>();
        QFile::remove(SettingsFileName());
        for (const char* name : {"KAO1.DAT", "KAO2.DAT", "OKINIIRI.DAT"}) WriteBytes(name, "");
    }
    void cleanup() {
        QFile::remove(SettingsFileName());
        m_dir.reset();
    }

    void faces_data() {
        QTest::addColumn<QStringList>("faces");
        QTest::newRow("edge glyphs") << EdgeTexts();
        QTest::newRow("KAO1.DAT") << ShippedFaces(QStringLiteral("KAO1.DAT"));
        QTest::newRow("KAO2.DAT") << ShippedFaces(QStringLiteral("KAO2.DAT"));
    }

    // Each face in the rows of the opened list, a page at a time, every
    // other row highlighted and then the others; in the closed drop-down; in
    // the yellow field as "コピー" leaves it, selected without the focus.
    void faces() {
        QFETCH(QStringList, faces);
        QVERIFY(!faces.isEmpty());
        TForm1 form;
        QStringListModel model(faces);
        QComboBox* box = form.ComboBox1;
        box->setModel(&model);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList cut;
        const auto check = [&cut](const QString& where, const QString& face, const QString& fault) {
            if (!fault.isEmpty())
                cut << where + QStringLiteral(" \"") + face + QStringLiteral("\": ") + fault;
        };

        // The opened list. Each row's device pixels are where its highlight
        // lies, or between the highlighted rows around it.
        auto* list = static_cast<DropDownList*>(box->view());
        box->showPopup();
        QTRY_VERIFY(list->isVisible());
        list->setCurrentIndex(QModelIndex());
        const qreal ratio = list->devicePixelRatioF();
        const QFont font = list->font();
        const QFontMetrics metrics(font);
        const int textWidth =
            list->viewport()->width() -
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        const int rows = list->viewport()->height() / list->rowHeight();
        QVERIFY(rows >= 1);
        const QRgb base = list->palette().color(QPalette::Base).rgb();
        const QRgb highlight = list->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        QVERIFY(base != highlight);
        const QRgb text = list->palette().color(QPalette::Active, QPalette::Text).rgb();
        const QRgb highlightedText =
            list->palette().color(QPalette::Active, QPalette::HighlightedText).rgb();
        for (int page = 0; page < faces.size(); page += rows) {
            list->verticalScrollBar()->setValue(page);
            const int top = list->topRow();  // the last page ends with the last row
            const int shownRows = qMin(rows, int(faces.size()) - top);
            for (int highlighted = 0; highlighted < 2; ++highlighted) {
                QItemSelection selection;
                for (int row = top + highlighted; row < top + shownRows; row += 2)
                    selection.select(model.index(row), model.index(row));
                list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
                QPoint at;
                const QImage shown = AsInWindow(list->viewport(), &at);
                // The viewport fills the device pixels its corners round to.
                const QRect viewport = FilledRect(QRect(at, list->viewport()->size()), ratio);
                // The last column wholly in the viewport, where no text reaches.
                const int edge = DeviceRect(QRect(at, list->viewport()->size()), ratio).right();
                QList<QPair<int, int>> extents;
                int from = viewport.top();
                for (const auto& [first, last] :
                     Runs(shown, edge, viewport.top(), viewport.bottom(), highlight)) {
                    if (first > from) extents.append({from, first - 1});
                    extents.append({first, last});
                    from = last + 1;
                }
                if (from <= viewport.bottom()) extents.append({from, viewport.bottom()});
                if (extents.size() < shownRows) {
                    cut << QStringLiteral("rows %1 to %2: the highlight does not part them")
                               .arg(top)
                               .arg(top + shownRows - 1);
                    continue;
                }
                for (int index = 0; index < shownRows; ++index) {
                    const int row = top + index;
                    const QRect area(QPoint(viewport.left(), extents[index].first),
                                     QPoint(edge - 1, extents[index].second));
                    const bool lit = index % 2 == highlighted;
                    const QRgb background = lit ? highlight : base;
                    const QRect ink = InkIn(
                        shown, area, [background](int, int) { return background; },
                        lit ? highlightedText : text);
                    const QString drawn = metrics.elidedText(faces[row], Qt::ElideRight, textWidth);
                    check(QStringLiteral("row"), faces[row],
                          Whole(drawn, font, ratio, ink, area) +
                              Clear(ink, area.top(), area.bottom(), false));
                }
            }
        }
        box->hidePopup();
        QTRY_VERIFY(!list->isVisible());

        // The closed drop-down: the ink is what the face adds to the empty box.
        box->setCurrentIndex(-1);
        QPoint at;
        const QImage emptyBox = AsInWindow(box, &at);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = false;
        option.frame = true;
        const QRect editArea = DeviceRect(
            box->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                .translated(at),
            ratio);
        const int editWidth = editArea.width();
        for (int row = 0; row < faces.size(); ++row) {
            box->setCurrentIndex(row);
            const QImage shown = AsInWindow(box, &at);
            const QRect ink = InkIn(shown, shown.rect(),
                                    [&emptyBox](int x, int y) { return emptyBox.pixel(x, y); });
            const bool whole =
                QFontMetricsF(font).horizontalAdvance(faces[row]) * ratio < editWidth - 2 * ratio;
            check(QStringLiteral("box"), faces[row],
                  whole                    ? Whole(faces[row], font, ratio, ink, editArea)
                  : editArea.contains(ink) ? QString()
                                           : QStringLiteral("ink outside the visible area"));
        }

        // The yellow field, inside its border: the border's rows are found
        // going in from the outside across the field's middle.
        QLineEdit* field = form.Edit1;
        QVERIFY(!field->hasFocus());
        field->clear();
        const QImage emptyField = AsInWindow(field, &at);
        const QRect fieldArea = DeviceRect(QRect(at, field->size()), ratio);
        const int middle = fieldArea.center().x();
        int insideTop = fieldArea.top() - 1;
        while (insideTop < fieldArea.bottom() &&
               emptyField.pixel(middle, insideTop) != qRgb(0, 0, 0))
            ++insideTop;
        while (insideTop < fieldArea.bottom() &&
               emptyField.pixel(middle, insideTop) == qRgb(0, 0, 0))
            ++insideTop;
        int insideBottom = fieldArea.bottom() + 1;
        while (insideBottom > insideTop && emptyField.pixel(middle, insideBottom) != qRgb(0, 0, 0))
            --insideBottom;
        while (insideBottom > insideTop && emptyField.pixel(middle, insideBottom) == qRgb(0, 0, 0))
            --insideBottom;
        const QRect inside(QPoint(fieldArea.left() + 1, insideTop),
                           QPoint(fieldArea.right() - 1, insideBottom));
        const QFont fieldFont = field->font();
        for (const QString& face : faces) {
            field->setText(face);
            field->selectAll();
            const QImage shown = AsInWindow(field, &at);
            const QRect ink = InkIn(shown, fieldArea,
                                    [&emptyField](int x, int y) { return emptyField.pixel(x, y); });
            const bool whole = QFontMetrics(fieldFont).horizontalAdvance(face) < field->width() - 8;
            check(QStringLiteral("field"), face,
                  (whole                  ? Whole(face, fieldFont, ratio, ink, inside)
                   : inside.contains(ink) ? QString()
                                          : QStringLiteral("ink outside the visible area")) +
                      Clear(ink, inside.top(), inside.bottom(), true));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 of %2 drawings amiss, the first: %3")
                                               .arg(cut.size())
                                               .arg(4 * faces.size())
                                               .arg(cut.mid(0, 8).join(QStringLiteral("; ")))));
    }

    // The yellow field's thin black border is whole and even: going into
    // the field from any side, across its middle, the first pixel that is
    // not the window's is black, the yellow never reaches the outside, and
    // the line is as thick on every side.
    void fieldBorderIsWhole() {
        TForm1 form;
        form.Edit1->setText(QStringLiteral("(^_^)"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage window =
            form.centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = form.devicePixelRatioF();
        const QRect field = form.Edit1->geometry();
        const QRgb outside = window.pixel(qRound(field.center().x() * ratio), 0);
        const auto firstOther = [&](QPoint from, QPoint step) {
            for (QPoint at = from; window.rect().contains(at); at += step)
                if (window.pixel(at) != outside) return QColor(window.pixel(at)).name();
            return QString();
        };
        // The black pixels in a row going in from `from`, once past the window's.
        const auto thickness = [&](QPoint from, QPoint step) {
            QPoint at = from;
            while (window.rect().contains(at) && window.pixel(at) == outside) at += step;
            int black = 0;
            for (; window.rect().contains(at) && window.pixel(at) == qRgb(0, 0, 0); at += step)
                ++black;
            return black;
        };
        const int middleX = qRound(field.center().x() * ratio);
        const int middleY = qRound((field.top() + field.height() / 2.0) * ratio);
        const int left = qMax(0, qFloor(field.left() * ratio) - 3);
        const int right = qMin(window.width() - 1, qCeil((field.right() + 1) * ratio) + 2);
        const int top = qFloor(field.top() * ratio) - 3;
        const int bottom = qMin(window.height() - 1, qCeil((field.bottom() + 1) * ratio) + 2);
        QCOMPARE(window.pixel(middleX, top), outside);
        QCOMPARE(firstOther({middleX, top}, {0, 1}), QStringLiteral("#000000"));
        QCOMPARE(firstOther({middleX, bottom}, {0, -1}), QStringLiteral("#000000"));
        QCOMPARE(firstOther({left, middleY}, {1, 0}), QStringLiteral("#000000"));
        QCOMPARE(firstOther({right, middleY}, {-1, 0}), QStringLiteral("#000000"));
        const int line = thickness({middleX, top}, {0, 1});
        QVERIFY(line >= 1);
        QCOMPARE(
            QList<int>({thickness({middleX, bottom}, {0, -1}), thickness({left, middleY}, {1, 0}),
                        thickness({right, middleY}, {-1, 0})}),
            QList<int>({line, line, line}));
    }

private:
    std::unique_ptr<ScratchDir> m_dir;
};

PKSM_TEST_MAIN(TestFaces)
#include "test_faces.moc"
