#pragma once

#include "lists/emoticonlists.h"
#include "settings/windowsettings.h"

#include <QMainWindow>

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace pksm {

// The main window: three radio buttons each paired with a drop-down list, the
// copy and favourites buttons, the yellow display field and the menu bar.
class TForm1 : public QMainWindow, private PlacedWindow {
    Q_OBJECT

public:
    TForm1();
    ~TForm1() override;

    // Designer-placed controls, each with its name as objectName.
    QComboBox* ComboBox1;
    QPushButton* BtnCopy;
    QPushButton* BtnExit;
    QLineEdit* Edit1;
    QMenuBar* MainMenu1;
    QMenu* MenuH;
    QAction* MenuMokuji;
    QAction* N1;
    QAction* MenuVersion;
    QComboBox* ComboBox2;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QMenu* MenuF;
    QAction* MenuAlwaysTop;
    QRadioButton* RadioButton3;
    QComboBox* ComboBox3;
    QPushButton* BtnAdd;
    QPushButton* BtnDel;

    // Event handlers.
    void FormCreate();
    void BtnCopyClick();
    void BtnExitClick();
    void MenuMokujiClick();
    void MenuVersionClick();
    void FormClose();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();
    void MenuAlwaysTopClick();
    void FormShow();
    void BtnAddClick();
    void BtnDelClick();

    // Each radio button with its drop-down, the handler that a choice in the
    // drop-down runs, and the category both stand for; the list and its file
    // follow from the category.
    struct ListControls {
        QRadioButton* TForm1::*radioButton;
        QComboBox* TForm1::*comboBox;
        void (TForm1::*change)();
        Category category;
    };
    static std::span<const ListControls> AllListControls();

    // The three lists this window shows.
    EmoticonLists& lists() { return m_lists; }
    // The checked radio button as a category.
    Category category() const;

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The window as the settings and the placement rule see it, in desktop pixels.
    bool canBePlaced() const override;
    QPoint outerPosition() const override;
    bool hasBeenShown() const override;
    void setOuterLeft(int left) override;
    void setOuterTop(int top) override;
    bool alwaysOnTop() const override;
    void setAlwaysOnTop(bool on) override;
    QRect primaryScreenGeometry() const override;

    void buildLayout();
    void bindList(QComboBox* combo, FaceList& list, void (TForm1::*change)());
    void copyFrom(FaceList& list);
    // Chooses the faces' font on another core and then gives it to the
    // drop-downs and the field (useFacesFont), once.
    void prepareFacesFont();
    void useFacesFont();
    // Runs `command` now when none of `lists` waits for its sort, else as
    // soon as they are all sorted, with a busy cursor meanwhile; the window
    // goes on meanwhile. Commands that use the same list run in the order
    // they were given.
    void whenSorted(std::vector<FaceList*> lists, std::function<void()> command);
    // Runs each waiting command whose lists are sorted, in order.
    void runSortedCommands();
    // Runs every waiting command now, each waiting for its lists.
    void runWaitingCommands();
    void checkRadioButtonOf(const QComboBox* combo);
    void setAlwaysOnTopMode(bool on);
    bool saveOrLetGoUnsavedFavourites();
    void LoadSettings();
    void SaveSettings();

    // PositionApplied, SavedLeft and SavedTop of the placement rule.
    WindowPlacement Placement;
    // Where the placement under way puts the outer corner, in desktop pixels.
    // The show handler moves the window once, when the placement is done: a
    // window not shown yet may need its native window made for the move.
    std::optional<QPoint> m_cornerToShow;
    EmoticonLists m_lists;
    // Commands given while a list they use was being sorted, in order.
    struct WaitingCommand {
        std::vector<FaceList*> lists;
        std::function<void()> run;
    };
    std::deque<WaitingCommand> m_waitingCommands;
    bool m_runningCommands = false;
    bool m_faceFontSet = false;
    // Chooses the faces' font and measures its ink once the window is painted.
    std::jthread m_faceInk;
};

// The main window, set as its construction begins.
extern TForm1* Form1;

}  // namespace pksm
