#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tavik {

// An error reported by the native side of the archive-label channel, with an optional message.
class LabelChannelError : public std::exception {
public:
    explicit LabelChannelError(std::optional<QString> message = std::nullopt)
        : m_message(std::move(message)), m_what(m_message.value_or(QString()).toStdString())
    {
    }

    const std::optional<QString> &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::optional<QString> m_message;
    std::string m_what;
};

} // namespace tavik
