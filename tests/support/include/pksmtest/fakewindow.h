#pragma once

// A main window without a window, for the settings and the placement rule:
// it keeps its position (in desktop pixels), mode and primary screen, and
// notes every call that asks for or changes them.

#include "settings/windowsettings.h"

#include <QPoint>
#include <QRect>
#include <QStringList>

namespace pksmtest {

class FakeWindow : public pksm::PlacedWindow {
public:
    QPoint position{300, 200};
    bool placeable = true;
    bool positionKnown = true;
    bool onTop = true;  // the main window's design mode
    QRect screen{0, 0, 1024, 768};
    mutable QStringList calls;

    bool canBePlaced() const override { return placeable; }
    QPoint outerPosition() const override {
        calls << "outerPosition";
        return position;
    }
    bool hasBeenShown() const override { return positionKnown; }
    void setOuterLeft(int left) override {
        calls << QStringLiteral("left %1").arg(left);
        position.setX(left);
    }
    void setOuterTop(int top) override {
        calls << QStringLiteral("top %1").arg(top);
        position.setY(top);
    }
    bool alwaysOnTop() const override {
        calls << "alwaysOnTop";
        return onTop;
    }
    void setAlwaysOnTop(bool on) override {
        calls << QStringLiteral("setAlwaysOnTop %1").arg(on);
        onTop = on;
    }
    QRect primaryScreenGeometry() const override {
        calls << "primaryScreenGeometry";
        return screen;
    }

    // The calls that moved the window, in order.
    QStringList moves() const {
        QStringList found;
        for (const QString& call : calls)
            if (call.startsWith("left ") || call.startsWith("top ")) found << call;
        return found;
    }
};

}  // namespace pksmtest
