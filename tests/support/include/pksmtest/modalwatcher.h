#pragma once

// Closes the program's modal boxes as they open and keeps their texts, so
// that a test can drive code that shows errors, or asks.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>

class ModalWatcher : public QObject {
public:
    ModalWatcher() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_texts.append(box->text());
                m_titles.append(box->windowTitle());
                m_icons.append(box->icon());
                const QMessageBox::StandardButton answer =
                    m_answers.isEmpty() ? QMessageBox::Ok : m_answers.takeFirst();
                if (m_beforeAnswer) m_beforeAnswer();
                if (QAbstractButton* button = box->button(answer))
                    button->click();
                else
                    box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(5);
    }
    // The buttons pressed in the boxes to come, one each in turn; OK after
    // them. `beforeAnswer` runs as each box is answered.
    void answerWith(const QList<QMessageBox::StandardButton>& answers,
                    std::function<void()> beforeAnswer = {}) {
        m_answers = answers;
        m_beforeAnswer = std::move(beforeAnswer);
    }
    const QStringList& texts() const { return m_texts; }
    const QStringList& titles() const { return m_titles; }
    const QList<QMessageBox::Icon>& icons() const { return m_icons; }

private:
    QTimer m_timer;
    QStringList m_texts;
    QStringList m_titles;
    QList<QMessageBox::Icon> m_icons;
    QList<QMessageBox::StandardButton> m_answers;
    std::function<void()> m_beforeAnswer;
};
