#pragma once

#include <QString>

#include <exception>
#include <new>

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

// Any error as the program shows it: its own errors as they are, those of the
// language's library (above all memory running out) in Japanese words.
inline Exception ProgramError(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) return *own;
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return Exception(QStringLiteral("メモリが足りません"));
    return Exception(QStringLiteral("予期しないエラーが発生しました (%1)")
                         .arg(QString::fromLocal8Bit(error.what())));
}

}  // namespace pksm
