#pragma once

#include "widgets/labels/qr_code.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// A payload drawn as a QR code on a white field of a fixed size in logical pixels (the haul
// code uses 285, the attendance code 260). A payload too long for any version leaves the field
// white.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int QuietMargin = 12;

    explicit QrCodeView(const QString &payload = {}, int size = 285, QWidget *parent = nullptr);

    QString payload() const { return m_payload; }
    void setPayload(const QString &payload);
    // The payload was encoded (false for an empty or oversized payload).
    bool hasCode() const { return m_code.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_payload;
    std::optional<QrCode> m_code;
};

} // namespace tavik
