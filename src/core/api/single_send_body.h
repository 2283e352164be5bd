#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>

#include <memory>
#include <variant>

namespace tavik {

// A request body that can be read once only. Qt's HTTP layer sends a request again by itself
// when a connection closes before the answer; it must rewind the body to do so, and this
// device refuses that, so the reply fails (ContentReSendError) instead of the backend receiving
// the same write twice. Built from bytes and files, which are streamed from disk.
// Sequential: give the request its Content-Length (size()) and DoNotBufferUploadDataAttribute.
class SingleSendBody final : public QIODevice {
    Q_OBJECT
public:
    explicit SingleSendBody(QObject *parent = nullptr);

    void appendBytes(QByteArray bytes);
    // False when the file cannot be opened (`errorString()` tells why).
    bool appendFile(const QString &path);
    // Opens the device for reading; call after the last append.
    bool openForSending();

    bool isSequential() const override { return true; }
    qint64 size() const override { return m_total; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    // Nothing to rewind before the first read; afterwards rewinding is refused.
    bool reset() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    using Part = std::variant<QByteArray, std::shared_ptr<QFile>>;
    QList<Part> m_parts;
    qsizetype m_part = 0;
    qint64 m_offset = 0; // within the current bytes part
    qint64 m_total = 0;
    qint64 m_read = 0;
    bool m_started = false;
};

} // namespace tavik
