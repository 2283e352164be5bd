/*
 * Lays out a page's top bar and keeps its back button in step with the navigator around it. The
 * constructor builds a hidden leading slot, the title column and the action row. Whether the slot
 * appears is settled in updateBackButton, which runs on show, on a change of parent and on each
 * stackChanged of the navigator it has found. goBack looks the navigator up again at the click
 * instead of relying on that earlier result.
 */
#include "widgets/ops_app_bar.h"
#include "l10n/ui/translated_property.h"

#include "widgets/elide_filter.h"
#include "widgets/kit_icons.h"
#include "l10n/ui/text.h"
#include "widgets/navigator.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

constexpr int LeadingWidth = 56;
constexpr int TitleSpacing = 2;
constexpr int BackIconSize = 20;

void setColour(QLabel *label, QRgb colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(pal);
}

} // namespace

OpsAppBar::OpsAppBar(const QString &title, const QString &subtitle, const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("opsAppBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(Height);
    setAutoFillBackground(false);

    auto *row = new QHBoxLayout(this);
    // The bottom pixel is kept free for the line that paintEvent draws there.
    row->setContentsMargins(0, 0, 4, 1);
    row->setSpacing(0);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("opsAppBarBack"));
    m_back->setAutoRaise(true);
    m_back->setIcon(KitIcons::icon(KitIcons::Shape::BackArrow, BackIconSize, QColor(Theme::Ink)));
    m_back->setIconSize(QSize(BackIconSize, BackIconSize));
    m_back->setFixedSize(40, 40);
    m_back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                                         "QToolButton:hover { background: #EEF3F8; }"
                                         "QToolButton:focus { background: #E8F3FF; }"));
    TranslatedProperty::bind(m_back, "toolTip", QStringLiteral("返回"));
    TranslatedProperty::bind(m_back, "accessibleName", QStringLiteral("返回"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, &OpsAppBar::goBack);
    // The back button sits centred in the leading slot.
    m_leading = new QWidget(this);
    m_leading->setFixedWidth(LeadingWidth);
    auto *slot = new QHBoxLayout(m_leading);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->addWidget(m_back, 0, Qt::AlignCenter);
    // The button and its slot are both hidden explicitly, so showing the bar does not bring them
    // up; updateBackButton has to show both. A hidden slot takes no width, and the title moves
    // left.
    m_leading->hide();
    row->addWidget(m_leading);
    row->addSpacing(TitleSpacing);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title = new Text(title, this);
    m_title->setObjectName(QStringLiteral("opsAppBarTitle"));
    Theme::setTextSize(m_title, 18, 800);
    setColour(m_title, Theme::Ink);
    ElideFilter::install(m_title);
    m_subtitle = new Text(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("opsAppBarSubtitle"));
    Theme::setTextSize(m_subtitle, 11, 400);
    setColour(m_subtitle, Theme::Muted);
    ElideFilter::install(m_subtitle);
    // A hidden label takes no room, so the stretches above and below centre the title alone.
    m_subtitle->setVisible(!subtitle.isEmpty());
    column->addStretch(1);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addStretch(1);
    // The stretch of 1 gives the titles all spare width, which pushes the actions to the right
    // end.
    row->addLayout(column, 1);

    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(4);
    row->addLayout(m_actions);
    for (QWidget *action : actions) addAction(action);
}

void OpsAppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

void OpsAppBar::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void OpsAppBar::addAction(QWidget *action)
{
    m_actions->addWidget(action, 0, Qt::AlignVCenter);
}

QSize OpsAppBar::sizeHint() const
{
    return {QWidget::sizeHint().width(), Height};
}

void OpsAppBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(Theme::Surface));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(Theme::Line));
}

void OpsAppBar::showEvent(QShowEvent *event)
{
    // By now the bar normally sits in its page, which it need not have done when it was
    // constructed.
    updateBackButton();
    QWidget::showEvent(event);
}

bool OpsAppBar::event(QEvent *event)
{
    // Qt sends this only to the widget whose own parent changes. A move of some ancestor goes
    // unnoticed here, and the check in showEvent covers the next show.
    if (event->type() == QEvent::ParentChange) updateBackButton();
    return QWidget::event(event);
}

void OpsAppBar::updateBackButton()
{
    Navigator *nav = Navigator::of(this);
    // Rewired only when the navigator differs. Connecting on each call would pile up connections,
    // and one stackChanged would then run this several times. m_navigator turns null by itself if
    // the old navigator is destroyed.
    if (nav != m_navigator) {
        if (m_navigator) disconnect(m_navigator, nullptr, this, nullptr);
        m_navigator = nav;
        if (nav) connect(nav, &Navigator::stackChanged, this, &OpsAppBar::updateBackButton);
    }
    // Back only from a page above the first one of its navigator.
    const bool canGoBack = nav && nav->indexOf(nav->pageOf(this)) > 0;
    // isVisible() would be false for as long as the bar itself is hidden; isVisibleTo(this) tells
    // whether the slot would show along with the bar.
    if (m_leading->isVisibleTo(this) == canGoBack) return;
    m_back->setVisible(canGoBack);
    m_leading->setVisible(canGoBack);
    // Place the slot now: a child shown during the bar's own show keeps its default geometry
    // until the next layout pass otherwise.
    if (layout()) layout()->activate();
}

void OpsAppBar::goBack()
{
    // Pops only while the bar's own page is on top, so a click on the bar of a covered page does
    // not close the page above it.
    if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == nav->pageOf(this)) nav->maybePop();
}

} // namespace tavik
