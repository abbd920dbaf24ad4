#pragma once

// Closes the program's modal boxes as they open and keeps their texts, so
// that a test can drive code that shows errors.

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class ModalWatcher : public QObject {
public:
    ModalWatcher() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_texts.append(box->text());
                m_titles.append(box->windowTitle());
                m_icons.append(box->icon());
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(5);
    }
    const QStringList& texts() const { return m_texts; }
    const QStringList& titles() const { return m_titles; }
    const QList<QMessageBox::Icon>& icons() const { return m_icons; }

private:
    QTimer m_timer;
    QStringList m_texts;
    QStringList m_titles;
    QList<QMessageBox::Icon> m_icons;
};
