#include "features/auth/admin/admin_page_frame.h"

#include "widgets/ops_app_bar.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/theme.h"

#include <QKeySequence>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tavik {

AdminPageFrame::AdminPageFrame(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(Theme::PageBackground));
    setPalette(palette);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_appBar = new OpsAppBar(title, subtitle, {}, this);
    m_layout->addWidget(m_appBar);
    addRefreshShortcut(this, [this] { refresh(); }, Qt::WindowShortcut);
}

void AdminPageFrame::setHeaderWidget(QWidget *widget)
{
    m_layout->insertWidget(1, widget);
}

void AdminPageFrame::setBody(QWidget *body)
{
    int scroll = 0;
    int width = 0;
    if (auto *old = qobject_cast<QScrollArea *>(m_body.data())) {
        scroll = old->verticalScrollBar()->value();
        width = old->viewport()->width();
    }
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        // Out of the tree at once (a click handler inside may still be running).
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = body;
    m_layout->addWidget(body, 1);
    if (auto *area = qobject_cast<QScrollArea *>(body); area && width > 0) {
        // Laid out at once in the width of the list it replaces (never its own widest line), so
        // the kept position has its room.
        QWidget *content = area->widget();
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        content->resize(width, height);
        area->verticalScrollBar()->setValue(scroll);
    }
}

} // namespace tavik
