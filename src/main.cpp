// ぽけっとスマイル: pick a text emoticon and put it on the clipboard.

#include "app/application.h"
#include "app/programicon.h"
#include "desktop/clipboardkeeper.h"
#include "desktop/displayplatform.h"
#include "desktop/fonts.h"
#include "lists/emoticonlists.h"
#include "lists/listprefetch.h"
#include "text/collation.h"
#include "text/cp932.h"
#include "ui/mainunit.h"
#include "ui/revunit.h"

#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>

#include <cstdio>
#include <memory>
#include <thread>

namespace {

// The program from start to end, while its application object exists.
void Run(int argc, char** argv) {
    // While the application connects to the display, other cores read the
    // catalogues, the font configuration, the design's faces the windows are
    // drawn in, and the code-page table and the user's collation that the
    // first window's lists need. The program itself runs on one thread; long
    // lists are sorted, and the faces' font chosen, on other cores once the
    // main window is on the screen.
    QStringList catalogues;
    for (const auto& catalogue : pksm::EmoticonLists::Catalogues())
        catalogues.append(pksm::EmoticonLists::CataloguePath(catalogue.fileName));
    pksm::PrefetchListFiles(catalogues);
    std::thread warmUp([] {
        try {
            pksm::LoadFontConfiguration();
            pksm::ChooseFonts();
            pksm::Cp932ToUnicode("");
            pksm::EntryCollator::forUserLocale();
        } catch (...) {
            // done again by the window that needs it
        }
    });

    pksm::Application application(argc, argv);
    // Qt's list of installed fonts, and the image plugins that the menu
    // bar's icons look through, are read on another core while the windows
    // are made.
    std::jthread lookUps([] {
        try {
            QFontDatabase::families();
            QImageReader::supportedImageFormats();
        } catch (...) {
            // read by the window that needs them
        }
    });
    std::unique_ptr<pksm::TForm1> mainWindow;
    std::unique_ptr<pksm::TForm2> versionDialog;
    try {
        application.setTitle(pksm::ProgramTitle);
        application.setWindowIcon(QIcon(pksm::ProgramPixmap()));
        warmUp.join();
        mainWindow = std::make_unique<pksm::TForm1>();
        versionDialog = std::make_unique<pksm::TForm2>();
        mainWindow->show();
        application.exec();
    } catch (const std::exception& error) {
        // Also memory running out while the windows were made: shown, never
        // an abort.
        application.showException(pksm::ProgramError(error));
    }
    if (warmUp.joinable()) warmUp.join();
    versionDialog.reset();
    mainWindow.reset();
    // A run that opened the help tells the help system it is no longer needed.
    if (!application.helpFile().isEmpty()) application.helpCommand(pksm::HelpCommand::Quit);
    // What was copied stays on the clipboard after the program has ended.
    pksm::HandOverClipboard();
}

}  // namespace

int main(int argc, char** argv) {
    // A copy of this program started to keep the clipboard does nothing else.
    if (pksm::IsClipboardKeeper()) return pksm::ServeClipboard(argc, argv);

    // Decided before the application connects to a display: in a Wayland
    // session the window is placed and kept on top through XWayland.
    pksm::ChooseDisplayPlatform(argc, argv);
    // Without a desktop Qt would abort the program, with a hint in English
    // that reinstalling might help.
    if (const QString why = pksm::UnreachableDesktop(argc, argv); !why.isEmpty()) {
        std::fprintf(stderr, "pksm: %s\n", why.toLocal8Bit().constData());
        return 2;
    }

    try {
        Run(argc, argv);
    } catch (const std::exception& error) {
        // Before there is an application to show it, or after it is gone.
        std::fprintf(stderr, "pksm: %s\n", pksm::ProgramError(error).what());
    }
    return 0;
}
