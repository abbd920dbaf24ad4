#pragma once

#include "errors/exception.h"
#include "help/helpviewer.h"

#include <QApplication>
#include <QString>

#include <exception>

namespace pksm {

// The program's name: the application's title and the main window's caption.
inline const QString ProgramTitle = QStringLiteral("ぽけっとスマイル");

// The application object: its title, the quit request and the central
// error display through which every error of the program reaches the user.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    static Application* instance() {
        return static_cast<Application*>(QCoreApplication::instance());
    }

    // The task-bar text of the main window and the caption of every error box.
    void setTitle(const QString& title) { m_title = title; }

    // Shows the error's message in a box captioned with the title, with the
    // stop icon and an OK button; the program's windows take no input meanwhile.
    void showException(const Exception& error);

    // Runs `work` under the error guard: an error it raises is shown and the
    // rest of the work is abandoned. Returns false when that happened. Errors
    // of the language's library are shown too (memory running out in Japanese
    // words), so that no error ends the program.
    template <typename Work>
    static bool guard(Work&& work) {
        try {
            work();
            return true;
        } catch (const std::exception& error) {
            instance()->showException(ProgramError(error));
            return false;
        }
    }

    // Every event runs under the error guard as a last resort: an error that
    // escapes a handler of Qt's own widgets is shown, and the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // The quit request: once asked, closing the main window ends the program
    // even when saving the settings failed. A close the user calls off takes
    // it back.
    void setQuitRequested(bool requested = true) { m_quitRequested = requested; }
    bool quitRequested() const { return m_quitRequested; }

    // The help file that help requests name; empty until help is first asked for.
    void setHelpFile(const QString& fileName) { m_helpFile = fileName; }
    const QString& helpFile() const { return m_helpFile; }
    // Sends a request for the help file to the help system.
    void helpCommand(HelpCommand command);

    // True while the desktop session's quit (log-off, shut-down) closes the
    // windows: those closes save nothing.
    bool sessionEnding() const { return m_sessionEnding; }

protected:
    bool event(QEvent* event) override;

private:
    void loadQtTranslations();

    QString m_title;
    QString m_helpFile;
    bool m_quitRequested = false;
    bool m_sessionAsked = false;
    bool m_sessionEnding = false;
};

// The message as the error display shows it: a "." is appended unless the
// message is empty or ends in a character whose code is 0x2E or below.
QString ErrorDisplayText(const QString& message);

}  // namespace pksm
