#include "settings/windowsettings.h"

#include "errors/exception.h"
#include "files/programpath.h"
#include "files/userfiles.h"
#include "settings/profilefile.h"

#include <algorithm>
#include <limits>

namespace pksm {
namespace {

constexpr QByteArrayView SetupSection = "SETUP";
constexpr QByteArrayView LeftKey = "Left";
constexpr QByteArrayView TopKey = "Top";
constexpr QByteArrayView FormStyleKey = "formStyle";

// Where an edge beyond the screen is pulled back to.
constexpr int PulledBackEdge = 100;

// From the desktop to the primary screen's frame and back. A sum beyond 32
// bits stops at the limit; such an edge is off every screen anyway.
qint32 Bounded(qint64 value) {
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
}
qint32 FromDesktop(int desktop, int origin) { return Bounded(qint64(desktop) - origin); }
int ToDesktop(qint32 relative, int origin) { return Bounded(qint64(relative) + origin); }

}  // namespace

QString SettingsFileNameFor(const QString& executablePath) {
    const qsizetype nameStart = executablePath.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = executablePath.lastIndexOf(QLatin1Char('.'));
    if (dot > nameStart) return executablePath.left(dot + 1) + QStringLiteral("INI");
    return executablePath + QStringLiteral(".INI");
}

QString SettingsFileName() { return SettingsFileNameFor(ExecutablePath()); }

namespace {

// The settings file as this user reads and writes it: beside the program, or
// the user's own copy where the program's folder cannot be written.
ProfileFile UsersProfile() {
    const FilePlace place = PlaceOfFile(SettingsFileName(), UserFolderKind::Config);
    return ProfileFile(place.write, place.read);
}

void LoadSettings(PlacedWindow& window, WindowPlacement& placement, const ProfileFile& profile) {
    // A file too long to be read counts as none; its error is raised once
    // the defaults are in place.
    std::optional<Exception> unreadable;
    QByteArray text;
    try {
        text = profile.readText();
    } catch (const Exception& error) {
        unreadable = error;
    }
    const auto readInteger = [&text](QByteArrayView key) {
        return ParseProfileInteger(ReadProfileValue(text, SetupSection, key));
    };

    const QPoint origin = window.primaryScreenGeometry().topLeft();
    const QPoint current = window.outerPosition();
    const std::optional<qint32> left = readInteger(LeftKey);
    const std::optional<qint32> top = readInteger(TopKey);
    placement.SavedLeft = left.value_or(FromDesktop(current.x(), origin.x()));
    placement.SavedTop = top.value_or(FromDesktop(current.y(), origin.y()));
    placement.HasSavedPosition = (left && top) || window.hasBeenShown();

    const qint32 formStyle = readInteger(FormStyleKey).value_or(0);
    window.setAlwaysOnTop(formStyle != 0);
    if (unreadable) throw *unreadable;
}

void SaveSettings(const PlacedWindow& window, ProfileFile profile) {
    // One rewrite for all three values, so that a kill never leaves a place
    // that never was (Left new, Top old). The values are asked for once the
    // file is open: a file that cannot be written ends the save before. A
    // position the window system keeps to itself is not known, so the saved
    // one stays.
    profile.rewrite([&window](QByteArray text) {
        if (window.canBePlaced()) {
            const QPoint origin = window.primaryScreenGeometry().topLeft();
            const QPoint position = window.outerPosition();
            text = SetProfileValue(text, SetupSection, LeftKey,
                                   QByteArray::number(FromDesktop(position.x(), origin.x())));
            text = SetProfileValue(text, SetupSection, TopKey,
                                   QByteArray::number(FromDesktop(position.y(), origin.y())));
        }
        return SetProfileValue(text, SetupSection, FormStyleKey,
                               QByteArray::number(window.alwaysOnTop() ? 1 : 0));
    });
}

}  // namespace

void LoadSettings(PlacedWindow& window, WindowPlacement& placement, const QString& fileName) {
    LoadSettings(window, placement, ProfileFile(fileName));
}

void LoadSettings(PlacedWindow& window, WindowPlacement& placement) {
    LoadSettings(window, placement, UsersProfile());
}

void SaveSettings(const PlacedWindow& window, const QString& fileName) {
    SaveSettings(window, ProfileFile(fileName));
}

void SaveSettings(const PlacedWindow& window) { SaveSettings(window, UsersProfile()); }

void PlaceWindow(PlacedWindow& window, WindowPlacement& placement) {
    const bool firstShow = placement.PositionApplied == 0;
    placement.PositionApplied = 1;
    if (!window.canBePlaced()) return;
    // Read anew at every show: screens come and go while the program runs.
    const QRect primary = window.primaryScreenGeometry();
    if (firstShow && placement.HasSavedPosition) {
        window.setOuterLeft(ToDesktop(placement.SavedLeft, primary.x()));
        window.setOuterTop(ToDesktop(placement.SavedTop, primary.y()));
    }
    // Only the right and bottom edges of the primary screen are guarded;
    // negative edges and windows partly off the screen stay as they are.
    if (primary.width() < FromDesktop(window.outerPosition().x(), primary.x()))
        window.setOuterLeft(ToDesktop(PulledBackEdge, primary.x()));
    if (primary.height() < FromDesktop(window.outerPosition().y(), primary.y()))
        window.setOuterTop(ToDesktop(PulledBackEdge, primary.y()));
}

}  // namespace pksm
