#include "app/application.h"

#include "platform/fonts.h"

#include <QMessageBox>
#include <QSessionManager>

namespace pksm {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    InstallFontSubstitutes();
    connect(this, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { setSessionEnding(true); });
}

QString ErrorDisplayText(const QString& message) {
    // Judged as in code page 932: every non-ASCII character there starts with
    // a byte above 0x2E, and so does the '?' that stands for one it lacks.
    if (message.isEmpty() || message.back().unicode() <= 0x2E) return message;
    return message + QLatin1Char('.');
}

void Application::helpCommand(HelpCommand command, quint32 data) {
    // The requests go out on behalf of the main window while there is one.
    HelpSystem::request(activeWindow(), m_helpFile, command, data);
}

void Application::showException(const Exception& error) {
    // Parented to the active window so that it opens above a window that
    // stays on top, yet modal for the whole application.
    QMessageBox box(QMessageBox::Critical, m_title, ErrorDisplayText(error.message()),
                    QMessageBox::Ok, activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace pksm
