/*
 * Fills a page without margins with a single hall, so that the hall can be opened on a preset view
 * and status.
 */
#include "features/procurement/procurement_task_hall_page.h"

#include "features/procurement/procurement_hall_page.h"

#include <QVBoxLayout>

namespace tavik {

ProcurementTaskHallPage::ProcurementTaskHallPage(ApiClient *api, SessionController *session, QString view,
                                                 std::optional<QString> status, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session), m_view(std::move(view)), m_status(std::move(status))
{
    setObjectName(QStringLiteral("procurementTaskHallPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Passes the members on, because the parameters were already moved from in the initialiser
    // list.
    m_hall = new ProcurementHallPage(api, session, m_view, m_status, this);
    layout->addWidget(m_hall);
}

} // namespace tavik
