#include "settings/windowsettings.h"

#include "platform/programpath.h"
#include "platform/userfiles.h"
#include "settings/profilefile.h"

namespace pksm {
namespace {

constexpr QByteArrayView SetupSection = "SETUP";
constexpr QByteArrayView LeftKey = "Left";
constexpr QByteArrayView TopKey = "Top";
constexpr QByteArrayView FormStyleKey = "formStyle";

// Where an edge beyond the screen is pulled back to.
constexpr int PulledBackEdge = 100;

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
    const QPoint current = window.outerPosition();
    const std::optional<qint32> left = profile.readInteger(SetupSection, LeftKey);
    const std::optional<qint32> top = profile.readInteger(SetupSection, TopKey);
    placement.SavedLeft = left.value_or(current.x());
    placement.SavedTop = top.value_or(current.y());
    placement.HasSavedPosition = (left && top) || window.hasPosition();

    const qint32 formStyle = profile.readInteger(SetupSection, FormStyleKey).value_or(0);
    window.setAlwaysOnTop(formStyle != 0);
}

void SaveSettings(const PlacedWindow& window, ProfileFile profile) {
    // Each value is asked for just before it is written: a failed write ends
    // the save there.
    profile.writeInteger(SetupSection, LeftKey, window.outerPosition().x());
    profile.writeInteger(SetupSection, TopKey, window.outerPosition().y());
    profile.writeInteger(SetupSection, FormStyleKey, window.alwaysOnTop() ? 1 : 0);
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
    if (placement.PositionApplied == 0) {
        if (placement.HasSavedPosition) {
            window.setOuterLeft(placement.SavedLeft);
            window.setOuterTop(placement.SavedTop);
        }
        placement.PositionApplied = 1;
    }
    // Only the right and bottom edges of the primary screen are guarded;
    // negative edges and windows partly off the screen stay as they are.
    const QSize screen = window.primaryScreenSize();
    if (screen.width() < window.outerPosition().x()) window.setOuterLeft(PulledBackEdge);
    if (screen.height() < window.outerPosition().y()) window.setOuterTop(PulledBackEdge);
}

}  // namespace pksm
