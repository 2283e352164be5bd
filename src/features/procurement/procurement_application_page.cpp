#include "features/procurement/procurement_application_page.h"

#include "core/api/api_client.h"
#include "core/session/session_controller.h"
#include "l10n/ui/raw_text.h"
#include "widgets/ops_app_bar.h"

#include <QVBoxLayout>

namespace tavik {

ProcurementApplicationPage::ProcurementApplicationPage(ApiClient *api, SessionController *session,
                                                       std::optional<SyncQueueEntry> queuedEntry,
                                                       std::optional<ProcurementRequestSummary> editingRequest,
                                                       QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_queuedEntry(std::move(queuedEntry)),
      m_editingRequest(std::move(editingRequest))
{
    setObjectName(QStringLiteral("procurementApplicationPage"));
    if (m_queuedEntry && m_api) m_hold = m_api->holdQueueEntry(m_queuedEntry->id);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("采购申请单"), QStringLiteral("采购申请"), {}, this));
    if (m_queuedEntry && m_queuedEntry->body) {
        auto *fields = new RawText(toQString(m_queuedEntry->body->dump(2, ' ', false, Json::error_handler_t::replace)), this);
        fields->setContentsMargins(16, 12, 16, 12);
        fields->setWordWrap(true);
        layout->addWidget(fields);
    }
    layout->addStretch(1);
}


} // namespace tavik
