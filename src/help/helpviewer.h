#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

namespace pksm {

// The two requests the program makes of the help system.
enum class HelpCommand : quint32 {
    Quit = 2,     // the help is no longer needed
    Finder = 11,  // show the help file's contents and index
};

// Our stand-in for the Windows help system: a window of its own, not modal,
// that shows a help file's contents and keyword index beside the page. The
// file is named by a path that is resolved against the current directory;
// a missing or broken file is reported in the viewer's own window.
class HelpSystem {
public:
    // Serves one request for the help file.
    static void request(const QString& helpFile, HelpCommand command);

    // The viewer window while one is open (for tests), else nullptr.
    static QWidget* viewer();
};

}  // namespace pksm
