/*
 * Supplies the line icons, the sync state and the two message widgets of the data center.
 * drawIcon() strokes an icon in a given colour and dataCenterIcon() turns that into a pixmap of
 * the wanted size. CenteredMessage and InlineNotice each have two constructors: the one taking an
 * icon name renders the pixmap in the component's own size and colour, then delegates to the one
 * taking a pixmap, which builds the layout. The sync state is a snapshot of the client, so callers
 * take a new one after each change.
 */
#include "features/data_center/data_center_messages.h"

#include "core/api/api_client.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/theme.h"
#include "widgets/line_icon.h"
#include "widgets/ops_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavik::detail {

DataCenterSyncState DataCenterSyncState::of(const ApiClient *api)
{
    // Without a client the defaults apply: online with nothing pending or failed, which reads as
    // synced.
    return api ? DataCenterSyncState{api->isOffline(), api->pendingCount(), api->failedCount()} : DataCenterSyncState{};
}

namespace {

const QColor kGrey = QColor::fromRgb(kCenteredMessageIconColour);
const QColor kBorder(0xD9, 0xE5, 0xEE);
const QColor kAmber = QColor::fromRgb(kInlineNoticeIconColour);

void drawIcon(QPainter &p, DataCenterIcon icon, const QColor &colour)
{
    // One pen serves all shapes. drawPoint() marks a spot as wide as that pen, which gives the
    // dots in the info and warning icons.
    setLinePen(p, colour, 1.8);
    switch (icon) {
    case DataCenterIcon::dashboard:
        p.drawRoundedRect(QRectF(3.5, 3.5, 7, 9), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13.5, 3.5, 7, 5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13.5, 11.5, 7, 9), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3.5, 15.5, 7, 5), 1.5, 1.5);
        break;
    case DataCenterIcon::tableChart:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
        p.drawLine(QPointF(9.5, 9), QPointF(9.5, 20.5));
        p.drawPath(linePath({{12.5, 18}, {12.5, 14.5}}));
        p.drawPath(linePath({{15.5, 18}, {15.5, 12}}));
        p.drawPath(linePath({{18, 18}, {18, 15.5}}));
        break;
    case DataCenterIcon::tableView:
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
        p.drawLine(QPointF(9.5, 9.5), QPointF(9.5, 19.5));
        break;
    case DataCenterIcon::info:
        p.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawPoint(QPointF(12, 7.8));
        break;
    case DataCenterIcon::warning:
        p.drawPath(linePath({{12, 3.5}, {21, 19.5}, {3, 19.5}}, true));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        p.drawPoint(QPointF(12, 16.8));
        break;
    }
}

} // namespace

QPixmap dataCenterIcon(DataCenterIcon icon, int size, const QColor &colour)
{
    // The lambda holds the icon and colour by value, so it does not depend on the caller's
    // arguments.
    return renderLineIcon([icon, colour](QPainter &p) { drawIcon(p, icon, colour); }, size, 2.0);
}

CenteredMessage::CenteredMessage(DataCenterIcon icon, const QString &title, const QString &text,
                                 std::function<void()> action, QWidget *parent)
    : CenteredMessage(dataCenterIcon(icon, 44, kGrey), title, text, std::move(action), parent)
{
}

CenteredMessage::CenteredMessage(const QPixmap &icon, const QString &title, const QString &text,
                                 std::function<void()> action, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dataCenterCenteredMessage"));
    auto *column = new QWidget;
    auto *inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto *iconLabel = new QLabel;
    iconLabel->setPixmap(icon);
    iconLabel->setAlignment(Qt::AlignHCenter);
    inner->addWidget(iconLabel);
    inner->addSpacing(10);
    auto *titleLabel = new Text(title);
    titleLabel->setObjectName(QStringLiteral("centeredMessageTitle"));
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 900;"));
    inner->addWidget(titleLabel);
    inner->addSpacing(7);
    auto *body = new Text(text);
    body->setObjectName(QStringLiteral("centeredMessageText"));
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: #65798D;"));
    inner->addWidget(body);
    // An empty function means no button: m_action stays null, and so does what actionButton()
    // returns. Callers that did not pass an action must expect that.
    if (action) {
        inner->addSpacing(12);
        m_action = new QPushButton;
        m_action->setObjectName(QStringLiteral("centeredMessageAction"));
        m_action->setIcon(AppIcons::icon(AppIcons::Shape::Sync, 18, Qt::white));
        TranslatedProperty::bind(m_action, "text", QStringLiteral("重新加载"));
        Theme::setButtonVariant(m_action, ButtonVariant::Filled);
        // The slot keeps its own copy of the function, since the parameter ends with the
        // constructor. With this as context, the connection ends with the message.
        connect(m_action, &QPushButton::clicked, this, [action] { action(); });
        inner->addWidget(m_action, 0, Qt::AlignHCenter);
    }

    auto *card = new OpsCard(column);
    card->setPadding(OpsCard::DefaultPadding);
    card->setBorderColour(kBorder);
    card->setFixedWidth(520);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below share the spare height, so the card sits in the middle. With
    // 200 px to spare, each takes 100.
    outer->addStretch(1);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

InlineNotice::InlineNotice(DataCenterIcon icon, const QString &text, QWidget *parent)
    : InlineNotice(dataCenterIcon(icon, 18, kAmber), text, parent)
{
}

InlineNotice::InlineNotice(const QPixmap &icon, const QString &text, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dataCenterInlineNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto *iconLabel = new QLabel;
    iconLabel->setPixmap(icon);
    // Top alignment keeps the icon beside the first line when the text wraps; the label's stretch
    // of 1 gives it the remaining width.
    row->addWidget(iconLabel, 0, Qt::AlignTop);
    auto *label = new Text(text);
    label->setObjectName(QStringLiteral("inlineNoticeText"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
}

void InlineNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xF1, 0xC9, 0x86), 1));
    p.setBrush(QColor(0xFF, 0xF6, 0xE7));
    // A 1 px pen is centred on its path, so the rectangle moves in by half a pixel on each side.
    // For a 100 by 40 widget it runs from 0.5 to 99.5 and 0.5 to 39.5, and the stroke fills the
    // outermost pixels instead of being cut in half.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
}

} // namespace tavik::detail
