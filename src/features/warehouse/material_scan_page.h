#pragma once

#include "core/api/api_client.h"
#include "core/session/session_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavik {

// Collects an outbound request by scanning or typing material labels.
// For now a frame with its app bar that keeps what it was opened with.
class MaterialScanPage : public QWidget {
    Q_OBJECT
public:
    explicit MaterialScanPage(ApiClient *api, QWidget *parent = nullptr);

private:
    QPointer<ApiClient> m_api;
};

} // namespace tavik
