// The least a Qt program does to show a window: the yardstick for start-up.
//
//   bench_minimal_window            an empty window
//   bench_minimal_window japanese   the same window with one line of
//                                   Japanese text in a Japanese Gothic: the
//                                   least a window showing Japanese costs
//   bench_minimal_window layout     the program's main window as designed,
//                                   made of Qt's own widgets with nothing
//                                   behind them (no lists, files or threads):
//                                   what the design itself costs

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <cstring>
#include <type_traits>

namespace {

QFont Gothic(const char* family, int pixelSize) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    return font;
}

template <class Control>
Control* Place(QWidget* parent, int left, int top, int width, int height,
               const char16_t* text = nullptr, const QFont* font = nullptr) {
    auto* control = new Control(parent);
    control->setGeometry(left, top, width, height);
    if constexpr (std::is_base_of_v<QAbstractButton, Control>)
        if (text) control->setText(QString::fromUtf16(text));
    if (font) control->setFont(*font);
    return control;
}

// The controls, captions, fonts and menus of the main window, at the places
// the design gives them, in the stock widgets.
int ShowLayout(QApplication& application) {
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    window.setFont(Gothic("IPAPGothic", 12));
    const QFont buttons = Gothic("IPAGothic", 11);
    auto* client = new QWidget(&window);
    client->setFixedSize(384, 111);
    window.setCentralWidget(client);
    Place<QComboBox>(client, 78, 8, 209, 20);
    Place<QPushButton>(client, 293, 8, 41, 22, u"コピー", &buttons);
    Place<QPushButton>(client, 337, 84, 41, 22, u"終 了");
    Place<QLineEdit>(client, 1, 85, 325, 18);
    Place<QComboBox>(client, 78, 32, 209, 20);
    Place<QRadioButton>(client, 3, 9, 65, 17, u"文字なし", &buttons);
    Place<QRadioButton>(client, 3, 35, 63, 17, u"文字付き", &buttons);
    Place<QRadioButton>(client, 3, 59, 81, 17, u"お気に入り", &buttons);
    Place<QComboBox>(client, 78, 56, 209, 20);
    Place<QPushButton>(client, 293, 56, 41, 22, u"追加", &buttons);
    Place<QPushButton>(client, 337, 56, 41, 22, u"削除", &buttons);
    QMenu* file = window.menuBar()->addMenu(QString::fromUtf16(u"ﾌｧｲﾙ(&F)"));
    file->addAction(QString::fromUtf16(u"常に手前に表示"))->setCheckable(true);
    QMenu* help = window.menuBar()->addMenu(QString::fromUtf16(u"ﾍﾙﾌﾟ(&H)"));
    help->addAction(QString::fromUtf16(u"目次(&C)"));
    help->addSeparator();
    help->addAction(QString::fromUtf16(u"ﾊﾞｰｼﾞｮﾝ情報(&A)"));
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "layout") == 0) return ShowLayout(application);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(384, 129);
    if (argc > 1 && std::strcmp(argv[1], "japanese") == 0) {
        auto* text = new QLabel(QStringLiteral("文字なし ( ´∀｀)"), &window);
        text->setFont(Gothic("IPAPGothic", 12));
        text->move(8, 8);
    }
    window.show();
    return application.exec();
}
