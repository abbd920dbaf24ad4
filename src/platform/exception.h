#pragma once

#include <QString>

#include <exception>

namespace pksm {

// The program's one error type. Errors are raised, not returned; the
// application's error display shows the message and the program goes on.
class Exception : public std::exception {
public:
    explicit Exception(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

}  // namespace pksm
