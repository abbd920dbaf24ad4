// ぽけっとスマイル: pick a text emoticon and put it on the clipboard.

#include "app/application.h"
#include "ui/mainunit.h"

#include <QIcon>

#include <memory>

// The window is declared after the application so that it is destroyed first, and outside the try
// so that it lives on after exec returns.
int main(int argc, char** argv) {
    pksm::Application application(argc, argv);
    std::unique_ptr<pksm::TForm1> mainWindow;
    try {
        application.setTitle(QStringLiteral("ぽけっとスマイル"));
        application.setWindowIcon(QIcon(QStringLiteral(":/pksm.xpm")));
        mainWindow = std::make_unique<pksm::TForm1>();
        mainWindow->show();
        application.exec();
    } catch (const pksm::Exception& error) {
        // Only a pksm::Exception from building or running the window lands here; it is shown in
        // the error box, and the exit code stays 0 either way.
        application.showException(error);
    }
    return 0;
}
