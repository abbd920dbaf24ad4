#include "app/application.h"

#include "desktop/fonts.h"

#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QSessionManager>
#include <QTranslator>

namespace pksm {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    InstallFontSubstitutes();
    loadQtTranslations();
    // The session manager asks for the data first, both when it only saves
    // the session and when it is about to end it; only the quit that follows
    // ends the session.
    connect(
        this, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager&) { m_sessionAsked = true; }, Qt::DirectConnection);
}

// The program speaks Japanese whatever the locale: the texts Qt draws itself
// (context menus, dialog buttons, the help viewer's) come from Qt's own
// Japanese translations on the system (Debian: qt6-translations-l10n).
void Application::loadQtTranslations() {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase", "qt_help"}) {
        auto* translator = new QTranslator(this);
        if (translator->load(japanese, QLatin1String(catalogue), QStringLiteral("_"), folder))
            installTranslator(translator);
        else
            delete translator;  // without the package Qt's texts stay English
    }
}

bool Application::event(QEvent* event) {
    // A quit after the session manager's request is the session ending: the
    // windows it closes meanwhile leave the settings as they were. Every
    // other close, later ones included, saves as usual.
    if (event->type() == QEvent::Quit && m_sessionAsked) {
        m_sessionEnding = true;
        const bool handled = QApplication::event(event);
        m_sessionEnding = false;
        return handled;
    }
    return QApplication::event(event);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(ProgramError(error));
        return false;
    }
}

QString ErrorDisplayText(const QString& message) {
    // Judged as in code page 932: every non-ASCII character there starts with
    // a byte above 0x2E, and so does the '?' that stands for one it lacks.
    if (message.isEmpty() || message.back().unicode() <= 0x2E) return message;
    return message + QLatin1Char('.');
}

void Application::helpCommand(HelpCommand command) { HelpSystem::request(m_helpFile, command); }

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
