// The yellow field as the user types and mends a face in it: what an input
// method composes shows as in a plain line edit, the caret blinks at the
// desktop's rate, the selection stays in sight under the field's own
// context menu, and text cut at the field's sides keeps clear of the border.
// The field is drawn at each scale as a window of that scale draws it; CTest
// runs this with the fonts the package installs and again with Noto Sans CJK
// JP as the only Japanese font.

#include "desktop/fonts.h"
#include "pksmtest/guitestmain.h"
#include "ui/displayfield.h"

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTest>
#include <QTextCharFormat>

using namespace pksm;

namespace {

// The field's own colours and size, as the main window makes it.
void AsDesigned(QLineEdit& field) {
    field.setFont(FaceFont());
    field.resize(325, 18);
}

// A plain line edit of the same size, colours, font and text margins, drawn
// as Qt draws one.
void LikeTheField(QLineEdit& plain, const QLineEdit& field) {
    plain.setFrame(false);
    plain.setFont(field.font());
    plain.resize(field.size());
    plain.setPalette(field.palette());
    plain.setTextMargins(field.textMargins().left(), 0, field.textMargins().right(), 0);
}

// The widget drawn at a scale, on white, as a window of that scale draws it
// where it lies `down` pixels from the window's top.
QImage Drawn(QWidget& widget, qreal ratio, int down = 0) {
    QImage image((QSizeF(widget.width(), widget.height() + down) * ratio).toSize(),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    widget.render(&painter, QPoint(0, down));
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
}

// The dark pixels of an image away from its outermost `edge` pixels, as a
// mask cut to where they lie; a null image when there are none.
QImage Ink(const QImage& image, int edge) {
    QRect bounds;
    for (int y = edge; y < image.height() - edge; ++y)
        for (int x = edge; x < image.width() - edge; ++x)
            if (qGray(image.pixel(x, y)) < 128) bounds |= QRect(x, y, 1, 1);
    if (bounds.isNull()) return QImage();
    QImage mask(bounds.size(), QImage::Format_Mono);
    for (int y = 0; y < bounds.height(); ++y)
        for (int x = 0; x < bounds.width(); ++x)
            mask.setPixel(x, y, qGray(image.pixel(bounds.x() + x, bounds.y() + y)) < 128);
    return mask;
}

// Whether an image holds a pixel of the colour.
bool Holds(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour) return true;
    return false;
}

// How far two masks of ink differ: their sizes, and the pixels that differ
// where they overlap, as a share of the ink.
QString Unlike(const QImage& shown, const QImage& plain) {
    if (plain.isNull()) return QStringLiteral("the plain line edit shows nothing");
    if (shown.isNull()) return QStringLiteral("no ink at all");
    const QSize difference = shown.size() - plain.size();
    if (qAbs(difference.width()) > 1 || qAbs(difference.height()) > 1)
        return QStringLiteral("ink of %1x%2 device pixels, %3x%4 in a plain line edit")
            .arg(shown.width())
            .arg(shown.height())
            .arg(plain.width())
            .arg(plain.height());
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < qMin(shown.height(), plain.height()); ++y)
        for (int x = 0; x < qMin(shown.width(), plain.width()); ++x) {
            inked += plain.pixelIndex(x, y);
            differing += shown.pixelIndex(x, y) != plain.pixelIndex(x, y);
        }
    // An underline drawn a row nearer the text at another fraction of a
    // pixel differs in a row; the glyphs themselves are the same.
    if (differing * 5 > inked)
        return QStringLiteral("%1 of %2 pixels of ink differ").arg(differing).arg(inked);
    return QString();
}

// One step of an input method: a pre-edit in a format with its cursor, or
// a text committed.
struct ImeStep {
    const char* name;
    QString preedit;
    QTextCharFormat format;
    int cursor = 0;
    QString commit;
};

void Send(QWidget* widget, const ImeStep& step) {
    QList<QInputMethodEvent::Attribute> attributes;
    if (!step.preedit.isEmpty())
        attributes = {{QInputMethodEvent::TextFormat, 0, int(step.preedit.size()), step.format},
                      {QInputMethodEvent::Cursor, step.cursor, 1, QVariant()}};
    QInputMethodEvent event(step.preedit, attributes);
    event.setCommitString(step.commit);
    QCoreApplication::sendEvent(widget, &event);
}

// The reasons of the focus-outs a widget had.
class FocusLosses : public QObject {
public:
    QList<Qt::FocusReason> reasons;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            reasons << static_cast<QFocusEvent*>(event)->reason();
        return false;
    }
};

}  // namespace

class TestDisplayField : public QObject {
    Q_OBJECT

private slots:
    // A run with a font configuration of its own names the Japanese font it
    // is for; without that font installed it would test another one.
    void initTestCase() {
        const QString expected = qEnvironmentVariable("PKSM_EXPECTED_FONT");
        const QString found = QFontInfo(FaceFont()).family();
        if (!expected.isEmpty() && found != expected)
            QSKIP(qPrintable(expected + QStringLiteral(" is not the font in use: ") + found));
    }

    // "かおもじ" composed, underlined, the input method's cursor inside it;
    // then converted to "顔文字", which the input method highlights; then
    // committed. At each step the field shows what a plain line edit shows
    // (without the focus, so that neither draws its caret).
    void preeditShows_data() {
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 1.25, 1.5, 2.0})
            QTest::newRow(qPrintable(QStringLiteral("scale %1").arg(ratio))) << ratio;
    }
    void preeditShows() {
        QFETCH(qreal, ratio);
        DisplayField field(nullptr);
        AsDesigned(field);
        QLineEdit plain;
        LikeTheField(plain, field);

        QTextCharFormat underlined;
        underlined.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        QTextCharFormat highlighted;
        const QColor highlight(0x99, 0xcc, 0xff);
        highlighted.setBackground(highlight);
        highlighted.setUnderlineStyle(QTextCharFormat::DashUnderline);
        const QString kana = QStringLiteral("かおもじ");
        const QString kanji = QStringLiteral("顔文字");
        const ImeStep steps[] = {
            {"composing", kana, underlined, 2, QString()},
            {"converting", kanji, highlighted, 3, QString()},
            {"committed", QString(), QTextCharFormat(), 0, kanji},
        };
        // The field's border, up to two device pixels at these scales, is no ink.
        const int edge = qCeil(ratio);
        QStringList unlike;
        for (const ImeStep& step : steps) {
            Send(&plain, step);
            Send(&field, step);
            const QImage shown = Drawn(field, ratio);
            // The plain line edit places its line elsewhere: drawn where its
            // baseline falls on the same fraction of a device pixel, it draws
            // the same glyphs and lines.
            QString fault = QStringLiteral("-");
            for (int down = 0; down < 4 && !fault.isEmpty(); ++down)
                fault = Unlike(Ink(shown, edge), Ink(Drawn(plain, ratio, down), 0));
            if (!step.preedit.isEmpty() && step.format.background() != QBrush() &&
                !Holds(shown, highlight.rgb()))
                fault += QStringLiteral(" the input method's highlight does not show");
            if (!fault.isEmpty()) unlike << QLatin1String(step.name) + QStringLiteral(": ") + fault;
        }
        QVERIFY2(unlike.isEmpty(), qPrintable(unlike.join(QStringLiteral("; "))));
        QCOMPARE(field.text(), kanji);
        QCOMPARE(plain.text(), kanji);
    }

    // With a short flash time the caret is drawn in one look at the field
    // and not in another; with a flash time of 0 it stays.
    void caretBlinks_data() {
        QTest::addColumn<int>("flashTime");
        QTest::addColumn<bool>("blinks");
        QTest::newRow("blinking") << 100 << true;
        QTest::newRow("steady") << 0 << false;
    }
    void caretBlinks() {
        QFETCH(int, flashTime);
        QFETCH(bool, blinks);
        QStyleHints* hints = QGuiApplication::styleHints();
        const int old = hints->cursorFlashTime();
        hints->setCursorFlashTime(flashTime);
        const auto restore = qScopeGuard([&] { hints->setCursorFlashTime(old); });
        QWidget window;
        auto* field = new DisplayField(&window);
        AsDesigned(*field);
        window.resize(field->size());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // In the empty field the only ink inside the border is the caret.
        const qreal ratio = field->devicePixelRatioF();
        const auto caret = [&] { return !Ink(Drawn(*field, ratio), qCeil(ratio)).isNull(); };
        if (blinks) {
            QVERIFY(QTest::qWaitFor(caret, 5000));
            QVERIFY(QTest::qWaitFor([&] { return !caret(); }, 5000));
            QVERIFY(QTest::qWaitFor(caret, 5000));
        } else {
            QVERIFY(caret());
            // Watched for as long as three blinks of the blinking caret.
            QVERIFY(!QTest::qWaitFor([&] { return !caret(); }, 300));
        }
    }

    // The field's context menu takes the focus, and the selection its
    // commands act on stays highlighted meanwhile.
    void selectionShowsUnderContextMenu() {
        QWidget window;
        auto* field = new DisplayField(&window);
        AsDesigned(*field);
        field->setText(QStringLiteral("(^_^)"));
        window.resize(field->size());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        const QRgb highlight = field->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        QVERIFY(highlight != QColor(Qt::yellow).rgb());
        const auto highlighted = [&] {
            const QImage image = Drawn(*field, 1);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) == highlight) return true;
            return false;
        };
        QVERIFY(highlighted());

        FocusLosses losses;
        field->installEventFilter(&losses);
        const QPoint middle = field->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, middle, field->mapToGlobal(middle));
        QCoreApplication::sendEvent(field, &event);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QCOMPARE(losses.reasons, QList<Qt::FocusReason>{Qt::PopupFocusReason});
        QCOMPARE(field->selectedText(), QStringLiteral("(^_^)"));
        QVERIFY(highlighted());
        QApplication::activePopupWidget()->close();
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(highlighted());
    }

    // A text longer than the field, shown from its start and from its end:
    // where a glyph is cut at a side, a clear device pixel stays between it
    // and the border, as below and above the text.
    void cutTextKeepsClearOfTheBorder_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("fromTheEnd");
        for (const qreal ratio : {1.0, 1.25, 1.5, 2.0})
            for (const bool fromTheEnd : {false, true})
                QTest::newRow(qPrintable(
                    QStringLiteral("scale %1, %2").arg(ratio).arg(fromTheEnd ? "end" : "start")))
                    << ratio << fromTheEnd;
    }
    void cutTextKeepsClearOfTheBorder() {
        QFETCH(qreal, ratio);
        QFETCH(bool, fromTheEnd);
        DisplayField field(nullptr);
        AsDesigned(field);
        field.setText(QString(100, QChar(u'\u2501')));  // ━, ink across its whole width
        field.setCursorPosition(fromTheEnd ? int(field.text().size()) : 0);
        const QImage image = Drawn(field, ratio);
        const auto black = [](QRgb pixel) { return qGray(pixel) < 128; };
        // The row across the line, where the ink of the middle half is.
        int across = -1;
        for (int y = 0; y < image.height() && across < 0; ++y)
            if (black(image.pixel(image.width() / 4, y)) &&
                black(image.pixel(image.width() * 3 / 4, y)) && y > 0 &&
                !black(image.pixel(image.width() / 4, y - 1)))
                across = y;
        QVERIFY2(across > 0, "the text shows no line across");
        // The black run from a side, and then the field's own colour.
        const auto run = [&](QPoint from, QPoint step) {
            int line = 0;
            QPoint at = from;
            for (; image.rect().contains(at) && black(image.pixel(at)); at += step) ++line;
            return image.rect().contains(at) ? line : -1;
        };
        const int border = run({image.width() / 2, 0}, {0, 1});
        QVERIFY(border >= 1);
        QCOMPARE(run({0, across}, {1, 0}), border);
        QCOMPARE(run({image.width() - 1, across}, {-1, 0}), border);
    }
};

PKSM_TEST_MAIN(TestDisplayField)
#include "test_displayfield.moc"
