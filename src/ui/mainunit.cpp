#include "ui/mainunit.h"

#include "app/application.h"
#include "desktop/fonts.h"
#include "desktop/screen.h"
#include "files/programpath.h"
#include "ui/displayfield.h"
#include "ui/dropdown.h"
#include "ui/faceink.h"
#include "ui/firstpaint.h"
#include "ui/revunit.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

namespace pksm {

TForm1* Form1 = nullptr;

namespace {

// Every handler runs under the application's error guard.
template <typename Method>
auto Guarded(TForm1* form, Method method) {
    return [form, method] { Application::guard([&] { (form->*method)(); }); };
}

template <typename Control>
Control* Place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

}  // namespace

TForm1::TForm1() : QMainWindow(nullptr) {
    Form1 = this;
    buildLayout();
    Application::guard([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::buildLayout() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(ProgramTitle);
    // Fixed size with system menu and minimise, no maximise; stays on top as designed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFont(DesignFont(ProportionalGothic, 12));
    const QFont buttonFont = DesignFont(FixedGothic, 11);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(384, 111);
    setCentralWidget(client);

    // Created bottom to top: later controls lie above earlier ones.
    ComboBox1 = Place<DropDown>(client, "ComboBox1", 78, 8, 209, 20);
    BtnCopy = Place<QPushButton>(client, "BtnCopy", 293, 8, 41, 22);
    BtnExit = Place<QPushButton>(client, "BtnExit", 337, 84, 41, 22);
    Edit1 = Place<DisplayField>(client, "Edit1", 1, 85, 325, 18);
    ComboBox2 = Place<DropDown>(client, "ComboBox2", 78, 32, 209, 20);
    RadioButton1 = Place<QRadioButton>(client, "RadioButton1", 3, 9, 65, 17);
    RadioButton2 = Place<QRadioButton>(client, "RadioButton2", 3, 35, 63, 17);
    RadioButton3 = Place<QRadioButton>(client, "RadioButton3", 3, 59, 81, 17);
    ComboBox3 = Place<DropDown>(client, "ComboBox3", 78, 56, 209, 20);
    BtnAdd = Place<QPushButton>(client, "BtnAdd", 293, 56, 41, 22);
    BtnDel = Place<QPushButton>(client, "BtnDel", 337, 56, 41, 22);

    const struct {
        QRadioButton* radio;
        const char16_t* caption;
    } radios[] = {
        {RadioButton1, u"文字なし"}, {RadioButton2, u"文字付き"}, {RadioButton3, u"お気に入り"}};
    for (const auto& [radio, caption] : radios) {
        radio->setText(QString::fromUtf16(caption));
        radio->setFont(buttonFont);
        // A radio button is a tab stop only while it is checked.
        radio->setFocusPolicy(Qt::ClickFocus);
        connect(radio, &QRadioButton::toggled, radio, [radio](bool checked) {
            radio->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
    }

    const struct {
        QPushButton* button;
        const char16_t* caption;
        const char16_t* tip;
        void (TForm1::*click)();
    } buttons[] = {
        {BtnCopy, u"コピー", u"ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰします。", &TForm1::BtnCopyClick},
        {BtnAdd, u"追加", u"お気に入りに追加します。", &TForm1::BtnAddClick},
        {BtnDel, u"削除", u"お気に入りから削除します。", &TForm1::BtnDelClick},
        {BtnExit, u"終 了", nullptr, &TForm1::BtnExitClick},
    };
    for (const auto& [button, caption, tip, click] : buttons) {
        button->setText(QString::fromUtf16(caption));
        button->setAutoDefault(false);
        if (tip) {
            button->setFont(buttonFont);
            button->setToolTip(QString::fromUtf16(tip));
        }
        connect(button, &QPushButton::clicked, this, Guarded(this, click));
    }

    for (const ListControls& controls : AllListControls())
        bindList(this->*controls.comboBox, *m_lists.listOf(controls.category), controls.change);
    // The faces' font is set after the first paint (useFacesFont).
    Edit1->setFocusPolicy(Qt::ClickFocus);

    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, RadioButton3);
    setTabOrder(RadioButton3, ComboBox1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, ComboBox3);
    setTabOrder(ComboBox3, BtnCopy);
    setTabOrder(BtnCopy, BtnAdd);
    setTabOrder(BtnAdd, BtnDel);
    setTabOrder(BtnDel, BtnExit);
    setTabOrder(BtnExit, Edit1);

    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MenuF = MainMenu1->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    MenuF->setObjectName(QStringLiteral("MenuF"));
    MenuAlwaysTop = MenuF->addAction(QStringLiteral("常に手前に表示"));
    MenuAlwaysTop->setObjectName(QStringLiteral("MenuAlwaysTop"));
    MenuAlwaysTop->setCheckable(true);
    connect(MenuAlwaysTop, &QAction::triggered, this, [this] {
        // The handler sets the check mark itself: undo the action's own toggle.
        MenuAlwaysTop->setChecked(!MenuAlwaysTop->isChecked());
        Application::guard([this] { MenuAlwaysTopClick(); });
    });

    MenuH = MainMenu1->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    MenuH->setObjectName(QStringLiteral("MenuH"));
    MenuMokuji = MenuH->addAction(QStringLiteral("目次(&C)"));
    MenuMokuji->setObjectName(QStringLiteral("MenuMokuji"));
    N1 = MenuH->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    MenuVersion = MenuH->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"));
    MenuVersion->setObjectName(QStringLiteral("MenuVersion"));
    connect(MenuMokuji, &QAction::triggered, this, Guarded(this, &TForm1::MenuMokujiClick));
    connect(MenuVersion, &QAction::triggered, this, Guarded(this, &TForm1::MenuVersionClick));

    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// The drop-down views the list itself (nothing is copied into it) and always
// shows the list's selection; only a choice by the user runs `change`.
void TForm1::bindList(QComboBox* combo, FaceList& list, void (TForm1::*change)()) {
    combo->setModel(&list);
    combo->setMaxVisibleItems(10);
    combo->setFocusPolicy(Qt::ClickFocus);
    // Size from the box's own width, never by measuring every entry.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    const auto show = [this, combo, &list] {
        if (list.selection() >= 0) useFacesFont();
        if (combo->currentIndex() != list.selection()) combo->setCurrentIndex(list.selection());
    };
    connect(&list, &FaceList::selectionChanged, combo, show);
    connect(&list, &QAbstractItemModel::rowsInserted, combo, show);
    connect(&list, &QAbstractItemModel::rowsRemoved, combo, show);
    connect(&list, &QAbstractItemModel::modelReset, combo, show);
    // A list still being sorted shows nothing until it is done: it never
    // shows part of its entries, or them unsorted. A click opens it once it
    // is done, and the window never waits for it meanwhile.
    if (auto* dropDown = qobject_cast<DropDown*>(combo)) {
        connect(dropDown, &DropDown::aboutToOpen, this, &TForm1::useFacesFont);
        dropDown->setWaiting(list.sorting());
        connect(&list, &FaceList::sortingChanged, dropDown, [dropDown, &list](bool sorting) {
            // A sort that failed is shown to whoever wanted the list.
            if (!sorting && dropDown->opensWhenReady() &&
                !Application::guard([&] { list.waitForSort(); }))
                dropDown->stopWaitingToOpen();
            dropDown->setWaiting(sorting);
        });
        connect(dropDown, &DropDown::rowsWanted, &list, &FaceList::startSorting);
    }
    // Commands that waited for this list go on once it is sorted.
    connect(&list, &FaceList::sortingChanged, this, [this](bool sorting) {
        if (!sorting) runSortedCommands();
    });
    connect(combo, &QComboBox::activated, this, [this, &list, change](int index) {
        list.setSelection(index);
        Application::guard([&] { (this->*change)(); });
    });
}

std::span<const TForm1::ListControls> TForm1::AllListControls() {
    static const ListControls controls[] = {
        {&TForm1::RadioButton1, &TForm1::ComboBox1, &TForm1::ComboBox1Change, Category::FacesOnly},
        {&TForm1::RadioButton2, &TForm1::ComboBox2, &TForm1::ComboBox2Change,
         Category::FacesWithText},
        {&TForm1::RadioButton3, &TForm1::ComboBox3, &TForm1::ComboBox3Change, Category::Favourites},
    };
    return controls;
}

Category TForm1::category() const {
    for (const ListControls& controls : AllListControls())
        if ((this->*controls.radioButton)->isChecked()) return controls.category;
    return Category::None;
}

void TForm1::FormCreate() {
    // A settings file that cannot be read is shown, and the lists load all the same.
    Application::guard([this] { LoadSettings(); });
    for (const Exception& error : m_lists.LoadAllLists())
        Application::instance()->showException(error);
    // Long lists are sorted once the window is on the screen: on a machine
    // of few cores their sorts would slow its start. Whatever needs a list
    // before then lets its sort go on at once.
    AfterFirstPaint(this, std::chrono::seconds(1), [this] {
        m_lists.startSorting();
        prepareFacesFont();
    });
}

// The field holds a line edit's usual most (32,767 characters): a longer
// face shows from its start, and goes onto the clipboard whole all the same.
void TForm1::copyFrom(FaceList& list) {
    const QString text = CurrentText(list);
    qsizetype shown = qMin(text.size(), qsizetype(Edit1->maxLength()));
    if (shown < text.size() && text.at(shown).isLowSurrogate()) --shown;
    Edit1->setText(text.left(shown));
    if (shown == text.size()) {
        Edit1->selectAll();
        Edit1->copy();  // an empty selection leaves the clipboard as it was
        return;
    }
    Edit1->setSelection(int(shown), -int(shown));
    QGuiApplication::clipboard()->setText(text);
}

void TForm1::whenSorted(std::vector<FaceList*> lists, std::function<void()> command) {
    m_waitingCommands.push_back({std::move(lists), std::move(command)});
    for (FaceList* list : m_waitingCommands.back().lists) list->startSorting();
    runSortedCommands();
}

void TForm1::runSortedCommands() {
    if (m_runningCommands) return;  // a command showing an error runs the event loop
    m_runningCommands = true;
    for (;;) {
        // The first command whose lists are sorted and not used by a command
        // before it that still waits.
        std::vector<FaceList*> held;
        auto next = m_waitingCommands.begin();
        for (; next != m_waitingCommands.end(); ++next) {
            const bool ready = std::ranges::none_of(next->lists, [&held](FaceList* list) {
                return list->sorting() || std::ranges::find(held, list) != held.end();
            });
            if (ready) break;
            held.insert(held.end(), next->lists.begin(), next->lists.end());
        }
        if (next == m_waitingCommands.end()) break;
        const std::function<void()> command = std::move(next->run);
        m_waitingCommands.erase(next);
        Application::guard(command);
    }
    m_runningCommands = false;
    if (m_waitingCommands.empty())
        unsetCursor();
    else
        setCursor(Qt::BusyCursor);
}

void TForm1::runWaitingCommands() {
    while (!m_waitingCommands.empty()) {
        const std::function<void()> command = std::move(m_waitingCommands.front().run);
        m_waitingCommands.pop_front();
        Application::guard(command);
    }
    unsetCursor();
}

// A command on a list still being sorted acts on the list the user then
// sees, once it is sorted; the entry a command takes from a list that is
// sorted already is the one chosen when it was given.
void TForm1::BtnCopyClick() {
    // At most one radio button is checked; with none, nothing is copied.
    if (FaceList* list = m_lists.listOf(category()))
        whenSorted({list}, [this, list] { copyFrom(*list); });
}

void TForm1::BtnExitClick() {
    Application::instance()->setQuitRequested();
    close();
}

// A choice in a drop-down checks its radio button.
void TForm1::checkRadioButtonOf(const QComboBox* combo) {
    for (const ListControls& controls : AllListControls())
        if (this->*controls.comboBox == combo) (this->*controls.radioButton)->setChecked(true);
}

void TForm1::ComboBox1Change() { checkRadioButtonOf(ComboBox1); }
void TForm1::ComboBox2Change() { checkRadioButtonOf(ComboBox2); }
void TForm1::ComboBox3Change() { checkRadioButtonOf(ComboBox3); }

void TForm1::BtnAddClick() {
    const Category chosen = category();
    FaceList* source = chosen == Category::Favourites ? nullptr : m_lists.listOf(chosen);
    if (source && !source->sorting()) {
        const QByteArray entry = CurrentEntry(*source);
        const ListEncoding encoding = source->encoding();
        whenSorted({&m_lists.Favourites},
                   [this, entry, encoding] { m_lists.AddFavourite(entry, encoding); });
    } else {
        std::vector<FaceList*> used{&m_lists.Favourites};
        if (source) used.push_back(source);
        whenSorted(used, [this, chosen] { m_lists.AddFavourite(chosen); });
    }
}
void TForm1::BtnDelClick() {
    whenSorted({&m_lists.Favourites}, [this] { m_lists.DeleteFavourite(); });
}

void TForm1::MenuAlwaysTopClick() { setAlwaysOnTop(!MenuAlwaysTop->isChecked()); }

// The mode changes in place, so the window keeps its place to the desktop
// pixel; a visible window then counts as shown anew, and the show handler's
// placement runs once more.
void TForm1::setAlwaysOnTopMode(bool on) {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    overrideWindowFlags(windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
    if (QWindow* window = windowHandle()) window->setFlags(windowFlags());
    if (isVisible()) FormShow();
}

// The show handler runs before the window is made visible, and at the first
// showing before its native window exists: a position set then counts the
// frame, so the window manager puts the frame's corner at the saved place.
void TForm1::setVisible(bool visible) {
    if (visible && !isVisible()) {
        // Settle the fixed size first: a resize after the move would make Qt
        // take the position as the inside's instead of the frame's.
        ensurePolished();
        layout()->activate();
        Application::guard([this] { FormShow(); });
    }
    QMainWindow::setVisible(visible);
}

// The faces' font, a large Japanese font to open, shows nothing in the
// window's first paint: the lists start without a selection and the field
// empty. It is chosen on another core once the window has been painted, and
// set when chosen; an open drop-down's rows are as high as it reaches, which
// is measured there next, before the user opens one. A face about to show
// sooner sets it at once (useFacesFont), waiting for the choice if need be.
void TForm1::prepareFacesFont() {
    try {
        m_faceInk = std::jthread([this, ratio = devicePixelRatioF()] {
            try {
                const QFont faces = FaceFont();
                QMetaObject::invokeMethod(this, &TForm1::useFacesFont, Qt::QueuedConnection);
                InkOfFont(faces, ratio);
            } catch (...) {
                // chosen and measured when they are first needed
            }
        });
    } catch (const std::system_error&) {
        useFacesFont();  // no thread to be had
    }
}

// The window's size does not depend on the faces' font.
void TForm1::useFacesFont() {
    if (m_faceFontSet) return;
    m_faceFontSet = true;
    const QFont faces = FaceFont();
    for (QComboBox* combo : {ComboBox1, ComboBox2, ComboBox3}) combo->setFont(faces);
    Edit1->setFont(faces);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (Application::instance()->sessionEnding()) {
        event->accept();  // the session ends: leave the settings as they were
        return;
    }
    // Commands still waiting for a sort are done first: none is lost.
    runWaitingCommands();
    if (!saveOrLetGoUnsavedFavourites()) {
        // The user stays: the window, and the program, go on.
        Application::instance()->setQuitRequested(false);
        event->ignore();
        return;
    }
    const bool saved = Application::guard([this] { FormClose(); });
    // The window stays open until the settings can be saved; the user has
    // seen why.
    if (!saved && !Application::instance()->quitRequested()) {
        event->ignore();
        return;
    }
    // Closing the main window ends the program: it is the only window that
    // keeps the application running (Qt::WA_QuitOnClose).
    event->accept();
}

void TForm1::LoadSettings() { pksm::LoadSettings(*this, Placement); }
void TForm1::SaveSettings() { pksm::SaveSettings(*this); }
void TForm1::FormShow() {
    PlaceWindow(*this, Placement);
    if (m_cornerToShow) PlaceOuterCorner(*this, *std::exchange(m_cornerToShow, std::nullopt));
}
void TForm1::FormClose() { SaveSettings(); }

namespace {

// What the user wants done with favourites that cannot be saved at the close.
QMessageBox::StandardButton AskAboutUnsavedFavourites(QWidget* parent, const Exception& error) {
    QMessageBox box(QMessageBox::Warning, ProgramTitle,
                    QStringLiteral("お気に入りの変更を保存できません:\n%1\n\n"
                                   "このまま終了すると、保存されていない変更は失われます。")
                        .arg(ErrorDisplayText(error.message())),
                    QMessageBox::Retry | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("UnsavedFavouritesBox"));
    box.button(QMessageBox::Retry)->setText(QStringLiteral("再試行(&R)"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("保存しないで終了(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowModality(Qt::ApplicationModal);
    return QMessageBox::StandardButton(box.exec());
}

}  // namespace

// Favourites that an earlier save could not write are written before the
// window closes. While that fails the user learns that they would be lost,
// and chooses: try again, close without them, or stay (false).
bool TForm1::saveOrLetGoUnsavedFavourites() {
    for (;;) {
        try {
            m_lists.SaveUnsavedFavourites();
            return true;
        } catch (const std::exception& error) {
            switch (AskAboutUnsavedFavourites(this, ProgramError(error))) {
            case QMessageBox::Retry: continue;
            case QMessageBox::Discard: return true;
            default: return false;
            }
        }
    }
}

bool TForm1::canBePlaced() const { return WindowsCanBePlaced(); }
QPoint TForm1::outerPosition() const { return m_cornerToShow.value_or(OuterCorner(*this)); }
// On X11 a window's place is known only once it has been shown.
bool TForm1::hasBeenShown() const { return testAttribute(Qt::WA_WState_Visible); }
// The placement runs before the window is shown; the show handler then puts
// the window where the placement left it.
void TForm1::setOuterLeft(int left) { m_cornerToShow = QPoint(left, outerPosition().y()); }
void TForm1::setOuterTop(int top) { m_cornerToShow = QPoint(outerPosition().x(), top); }
bool TForm1::alwaysOnTop() const { return MenuAlwaysTop->isChecked(); }
void TForm1::setAlwaysOnTop(bool on) {
    MenuAlwaysTop->setChecked(on);
    setAlwaysOnTopMode(on);
}
QRect TForm1::primaryScreenGeometry() const { return PrimaryScreenGeometry(); }

// The help opens at its contents. The program's folder becomes the current
// directory for the rest of the run, so list files resolve there from now on.
void TForm1::MenuMokujiClick() {
    QDir::setCurrent(ProgramDirectory(ExecutablePath()));  // a failure leaves it as it was
    Application::instance()->setHelpFile(QStringLiteral("PKSM.HLP"));
    Application::instance()->helpCommand(HelpCommand::Finder);
}

// The version dialog opens modally above every window, also above this one
// when it stays on top; changing that mode makes the dialog's window anew,
// at the place the dialog remembers.
void TForm1::MenuVersionClick() {
    Form2->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Form2->exec();
    Form2->setWindowFlag(Qt::WindowStaysOnTopHint, false);
}

}  // namespace pksm
