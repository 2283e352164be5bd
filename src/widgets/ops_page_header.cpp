/*
 * Lays out a title over a muted subtitle on the left and a row of action widgets on the right,
 * then paints a surface with a line along its bottom edge. The constructor makes the actions
 * layout before it sends its list through addAction, the same method callers use later, so widgets
 * added afterwards follow the earlier ones.
 */
#include "widgets/ops_page_header.h"

#include "widgets/elide_filter.h"
#include "l10n/ui/text.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tavik {

namespace {

void setColour(QLabel *label, QRgb colour)
{
    // The palette is copied, changed in one role and set back, so the label's other colours stay
    // as they are.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(pal);
}

} // namespace

OpsPageHeader::OpsPageHeader(const QString &title, const QString &subtitle, const QList<QWidget *> &actions,
                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("opsPageHeader"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(15, 13, 8, 11 + 1); // one more for the bottom border
    row->setSpacing(0);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    m_title = new Text(title, this);
    m_title->setObjectName(QStringLiteral("opsPageHeaderTitle"));
    Theme::setTextSize(m_title, 19, 800);
    setColour(m_title, Theme::Ink);
    m_subtitle = new Text(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("opsPageHeaderSubtitle"));
    Theme::setTextSize(m_subtitle, 11, 400);
    setColour(m_subtitle, Theme::Muted);
    ElideFilter::install(m_subtitle);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    // Stretch 1 gives spare width to the texts, which keeps the actions at the end of the row.
    row->addLayout(column, 1);

    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(4);
    row->addLayout(m_actions);
    for (QWidget *action : actions) addAction(action);
}

void OpsPageHeader::addAction(QWidget *action)
{
    m_actions->addWidget(action, 0, Qt::AlignVCenter);
}

void OpsPageHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(Theme::Surface));
    // Drawn second, over the surface: at height 60 this is row 59, within the 12 pixels the margin
    // keeps free.
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(Theme::Line));
}

} // namespace tavik
