/*
 * Streams a request body made of byte arrays and files, in the order they were appended. Append
 * all parts first, since each adds to the total that size() reports, then open the device; reads
 * then move m_part and m_offset forward only.
 */
#include "core/api/single_send_body.h"

#include <cstring>

namespace tavik {

SingleSendBody::SingleSendBody(QObject *parent) : QIODevice(parent) {}

void SingleSendBody::appendBytes(QByteArray bytes)
{
    // Counted before the move, which may leave bytes empty.
    m_total += bytes.size();
    m_parts.append(std::move(bytes));
}

bool SingleSendBody::appendFile(const QString &path)
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        // A failed open adds no part and leaves the total unchanged.
        setErrorString(file->errorString());
        return false;
    }
    m_total += file->size();
    m_parts.append(std::move(file));
    return true;
}

bool SingleSendBody::openForSending()
{
    // Unbuffered keeps QIODevice from reading ahead into a buffer of its own.
    return open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 SingleSendBody::bytesAvailable() const
{
    return m_total - m_read + QIODevice::bytesAvailable();
}

bool SingleSendBody::atEnd() const
{
    return m_read >= m_total && QIODevice::bytesAvailable() == 0;
}

bool SingleSendBody::reset()
{
    // An empty body counts as sent from the start: there is nothing to tell its sends apart.
    return !m_started && m_total > 0;
}

qint64 SingleSendBody::readData(char *data, qint64 maxSize)
{
    // Set before copying, so even a first read that yields nothing makes reset() refuse.
    m_started = true;
    qint64 copied = 0;
    while (copied < maxSize && m_part < m_parts.size()) {
        Part &part = m_parts[m_part];
        if (const auto *bytes = std::get_if<QByteArray>(&part)) {
            // With room for 8 and 5 bytes left, this copies 5 and the loop fills the other 3 from
            // the next part. An empty part copies 0 and is passed over.
            const qint64 n = std::min(maxSize - copied, qint64(bytes->size()) - m_offset);
            std::memcpy(data + copied, bytes->constData() + m_offset, size_t(n));
            copied += n;
            m_offset += n;
            if (m_offset >= bytes->size()) {
                ++m_part;
                m_offset = 0;
            }
            continue;
        }
        QFile &file = *std::get<std::shared_ptr<QFile>>(part);
        const qint64 n = file.read(data + copied, maxSize - copied);
        if (n < 0) {
            setErrorString(file.errorString());
            return copied > 0 ? copied : -1;
        }
        // End of this file: it is closed and the same call goes on with the next part.
        if (n == 0) {
            file.close();
            ++m_part;
            continue;
        }
        copied += n;
    }
    m_read += copied;
    return copied;
}

qint64 SingleSendBody::writeData(const char *, qint64)
{
    return -1;
}

} // namespace tavik
