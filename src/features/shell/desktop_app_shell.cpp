/*
 * Draws the wide-window frame of the application: a rail of module tiles, a pane with the selected
 * module's page, and a detail pane with its own navigator. The constructor builds the fixed frame;
 * configure then takes the module list, the selection and a callback, and refreshes module pane,
 * detail pane and rail in that order. A click on a rail tile does not change the selection here:
 * it calls the callback, and AppShell answers with another configure. Pages, navigator keys and
 * data-center controllers are keyed by user, so a change of user replaces the pages even when the
 * module stays the same.
 */
#include "features/shell/desktop_app_shell.h"
#include "l10n/template_text.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/session/session_controller.h"
#include "core/text/avatar_character.h"
#include "features/auth/account_menu.h"
#include "core/data_center/data_center_controller.h"
#include "features/data_center/desktop_data_center_navigation.h"
#include "features/data_center/desktop_data_center_workspace.h"
#include "features/equipment/equipment_list_page.h"
#include "features/home/home_page.h"
#include "features/fleet/logistics_terminal_page.h"
#include "features/procurement/procurement_page.h"
#include "widgets/session_names.h"
#include "widgets/desktop_detail_scope.h"
#include "features/sync/sync_centre.h"
#include "features/shell/shell_modules.h"
#include "features/warehouse/warehouse_page.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/app_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_card.h"
#include "widgets/ops_count_badge.h"
#include "widgets/repainting_button.h"
#include "widgets/kit_icons.h"
#include "widgets/logo_tile.h"
#include "widgets/sync_status_bar.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavik {

namespace {

constexpr QRgb RailBackground = 0xFFE9EFF5;
constexpr QRgb TileGrey = 0xFFF4F7FA;
constexpr QRgb TileIcon = 0xFF536A80;
constexpr QRgb OfflineOrange = 0xFFFFB36B;
constexpr QRgb OnlineGreen = 0xFF36C98F;
constexpr QRgb AvatarFill = 0xFFD4DEE9;
constexpr int TileSize = 48;
constexpr int TileInset = 4; // room for the badge above and right of a tile
constexpr int IconSize = 25;

// The gradient runs between the corners of the given box, so the brand blue falls in the middle
// whatever the size: the 48-pixel rail tile and the 72-pixel empty-state tile look alike.
QLinearGradient brandGradient(const QRectF &box)
{
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0.0, QColor(0xFF6FB1FF));
    g.setColorAt(0.5, QColor(Theme::BrandBlue));
    g.setColorAt(1.0, QColor(0xFF1450B8));
    return g;
}

// The tile within its widget: from 4 to 52 on both axes of a 56-pixel widget, which leaves the
// margin of 4 all round for the badge, the glow and the focus ring.
QRectF tileRect()
{
    return QRectF(TileInset, TileInset, TileSize, TileSize);
}

// Places a count badge at the upper right of a tile widget.
OpsCountBadge *addBadge(QWidget *owner, const QString &name)
{
    auto *badge = new OpsCountBadge(0, owner);
    badge->setObjectName(name);
    // The badge lies over the corner of the tile; letting mouse events through keeps that corner
    // clickable and keeps the owner's tooltip working there.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    return badge;
}

// Call this after each change of the count: the badge's width follows its text. It is sized first
// and then aligned to the right edge, so a badge 20 wide on a 56-pixel tile lands at x = 36.
void placeBadge(QWidget *owner, OpsCountBadge *badge)
{
    badge->adjustSize();
    badge->move(owner->width() - badge->width(), 0);
    badge->raise();
}

// The keyboard focus of a rail tile: a brand-blue ring just outside the tile.
void drawFocusRing(QPainter &p, const QRectF &tile)
{
    p.save();
    p.setPen(QPen(QColor(Theme::BrandBlue), 2));
    p.setBrush(Qt::NoBrush);
    // Grown by 2, the tile's 4 to 52 becomes 2 to 54; the pen of width 2 then covers 1 to 55 and
    // stays inside the 56-pixel widget. The radius of 16 is the tile's 14 plus the same 2, which
    // keeps the corners parallel.
    p.drawRoundedRect(tile.adjusted(-2, -2, 2, 2), 16, 16);
    p.restore();
}

// One module of the rail: a 48 by 48 tile, gradient-filled while selected.
class RailButton : public RepaintingButton {
public:
    RailButton(const QString &code, QWidget *parent) : RepaintingButton(parent), m_code(code)
    {
        setObjectName(QStringLiteral("railButton_") + code);
        setFixedSize(TileSize + 2 * TileInset, TileSize + 2 * TileInset);
        setCursor(Qt::PointingHandCursor);
        // The button holds no checked state of its own. The shell sets the selection through
        // setSelected, so a click that leads to no switch leaves the rail as it was.
        setCheckable(false);
        Tooltip::set(this, ShellModules::desktopLabel(code));
        TranslatedProperty::bind(this, "accessibleName", ShellModules::desktopLabel(code));
        m_badge = addBadge(this, QStringLiteral("railBadge_") + code);
    }

    void setSelected(bool selected)
    {
        // The property is set before the early return, so a button that was never selected still
        // carries an explicit false.
        setProperty("selected", selected);
        if (selected == m_selected) return;
        m_selected = selected;
        update();
    }
    bool selected() const { return m_selected; }
    // A count of zero hides the badge. The count goes in before the placing, which measures the
    // badge.
    void setBadgeCount(int count)
    {
        m_badge->setCount(count);
        m_badge->setVisible(count > 0);
        placeBadge(this, m_badge);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = tileRect();
        if (m_selected) {
            // Painted from the outermost ring inwards with alpha factors 0.07, 0.14 and 0.21, so
            // the overlapping layers grow stronger towards the tile. The extra 2 in the vertical
            // offsets shifts the glow down like a shadow.
            for (int i = 3; i >= 1; --i) { // glow
                p.setPen(Qt::NoPen);
                p.setBrush(Theme::withAlpha(QColor(Theme::BrandBlue), 0.07 * (4 - i)));
                p.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 14 + i, 14 + i);
            }
            // The pen is still the NoPen set in the glow loop, so the selected tile is drawn
            // without the grey outline of the others.
            p.setBrush(brandGradient(box));
        } else {
            p.setPen(QPen(QColor(0xFFDCE5EE), 1));
            p.setBrush(underMouse() ? QColor(0xFFFFFFFF) : QColor(TileGrey));
        }
        p.drawRoundedRect(box, 14, 14);
        const QColor iconColour = m_selected ? QColor(Qt::white) : QColor(TileIcon);
        // Centres the icon: the tile's centre is 28, less half of 25 gives 15.5 on both axes.
        const QPointF at(box.center().x() - IconSize / 2.0, box.center().y() - IconSize / 2.0);
        p.drawPixmap(at, AppIcons::pixmap(ShellModules::desktopIcon(m_code), IconSize, iconColour, devicePixelRatioF()));
        if (hasFocus()) drawFocusRing(p, box);
    }

private:
    QString m_code;
    bool m_selected = false;
    OpsCountBadge *m_badge;
};

// The sync state of the rail: not clickable, with the queue count as a badge.
class SyncTile : public QWidget {
public:
    explicit SyncTile(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("railSyncTile"));
        setFixedSize(TileSize + 2 * TileInset, TileSize + 2 * TileInset);
        m_badge = addBadge(this, QStringLiteral("railSyncBadge"));
    }

    // The tooltip follows a fixed priority: failed entries, then offline, then pending entries,
    // then synchronised. With 3 pending and 1 failed while offline it shows the counts, while the
    // icon still shows the crossed-out cloud; with 3 pending and none failed it shows the offline
    // text and the badge still says 3.
    void setState(bool offline, qint64 pending, qint64 failed)
    {
        const bool changed = offline != m_offline;
        m_offline = offline;
        if (failed > 0) Tooltip::set(this, SyncStatusBar::countLabelFor(pending, failed));
        else if (offline) Tooltip::set(this, QStringLiteral("当前离线，数据保存在本机"));
        else if (pending > 0) Tooltip::set(this, SyncStatusBar::countLabelFor(pending, 0));
        else Tooltip::set(this, QStringLiteral("数据已同步"));
        // Capped before the narrowing to int: a 64-bit count of five billion becomes 1,000,000
        // instead of wrapping to an unrelated number.
        m_badge->setCount(int(qMin<qint64>(pending, 1'000'000)));
        // The badge counts pending entries alone. With 0 pending and 2 failed there is no badge,
        // and the failures appear in the tooltip.
        m_badge->setVisible(pending > 0);
        placeBadge(this, m_badge);
        setProperty("offline", offline);
        // The painting depends on the offline flag only; the badge is a widget of its own and the
        // tooltip is not painted here, so a new count needs no repaint of the tile.
        if (changed) update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = tileRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(TileGrey));
        p.drawRoundedRect(box, 14, 14);
        const QColor colour = m_offline ? QColor(OfflineOrange) : QColor(TileIcon);
        const auto shape = m_offline ? AppIcons::Shape::CloudOff : AppIcons::Shape::CloudDone;
        const QPointF at(box.center().x() - IconSize / 2.0, box.center().y() - IconSize / 2.0);
        p.drawPixmap(at, AppIcons::pixmap(shape, IconSize, colour, devicePixelRatioF()));
    }

private:
    bool m_offline = false;
    OpsCountBadge *m_badge;
};

// The personal centre: the user's initial on a round avatar with the online dot.
class PersonalCentreButton : public FocusRepaintingButton {
public:
    explicit PersonalCentreButton(QWidget *parent) : FocusRepaintingButton(parent)
    {
        setObjectName(QStringLiteral("personalCentreButton"));
        setFixedSize(TileSize + 2 * TileInset, TileSize + 2 * TileInset);
        setCursor(Qt::PointingHandCursor);
        TranslatedProperty::bind(this, "accessibleName", QStringLiteral("个人中心"));
        m_initial = new RawText(this);
        m_initial->setObjectName(QStringLiteral("personalCentreInitial"));
        m_initial->setAlignment(Qt::AlignCenter);
        m_initial->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_initial->setStyleSheet(QStringLiteral("color: #13263A; background: transparent;"));
        Theme::setTextSize(m_initial, 16, 800);
        // A fixed position is enough because the button's size is fixed: the avatar is the tile
        // shrunk by 6, a square from 10 to 46, and the centred initial fills it.
        m_initial->setGeometry(avatarRect().toRect());
    }

    // Name and role also feed the tooltip, which is renewed on every call, whereas a repaint is
    // asked for only when the initial or the offline flag changes. A new role alone therefore
    // changes the tooltip and nothing on the tile.
    void setState(const QString &name, const MixedText::Piece &role, bool offline)
    {
        // The tile shows the initial (or the account icon) and the online dot.
        const bool changed = offline != m_offline || avatarCharacter(name) != m_initial->text();
        // The comparison has to come before these assignments, since it reads the old flag and the
        // old text of the label that they overwrite.
        m_offline = offline;
        m_initial->setText(avatarCharacter(name));
        m_name = name;
        m_role = role;
        setProperty("offline", offline);
        retranslate();
        if (changed) update();
    }

    // Composed on demand for the locale that applies at this widget. The stored name and role are
    // kept as separate pieces, so the text can be built again in another language without a new
    // setState.
    QString toolTipText() const
    {
        // The name and a role the backend names are data, as in the account menu.
        return MixedText::compose({MixedText::ui(QStringLiteral("个人中心")), MixedText::raw(QStringLiteral(" · ") + m_name + QStringLiteral(" · ")), m_role},
                                  LocaleScope::localeAt(this));
    }

protected:
    bool event(QEvent *event) override
    {
        // The text is rebuilt just before the base class shows it, so a language changed since the
        // last setState is picked up.
        if (event->type() == QEvent::ToolTip) retranslate();
        return FocusRepaintingButton::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = tileRect();
        p.setPen(QPen(QColor(0xFFDCE5EE), 1));
        p.setBrush(underMouse() ? QColor(Qt::white) : QColor(TileGrey));
        p.drawRoundedRect(box, 14, 14);
        const QRectF avatar = avatarRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(AvatarFill));
        p.drawEllipse(avatar);
        // Without an initial the account icon takes its place: the 36-pixel avatar shrunk by 8 on
        // each side leaves a glyph of 20 pixels.
        if (m_initial->text().isEmpty()) {
            const QRectF glyph = avatar.adjusted(8, 8, -8, -8);
            p.drawPixmap(glyph.topLeft(), AppIcons::pixmap(AppIcons::Shape::Account, int(glyph.width()),
                                                            QColor(TileIcon), devicePixelRatioF()));
        }
        // The avatar ends at 46, so the dot spans 38 to 47 and overhangs the avatar's box by 1;
        // its white outline sets it off from the avatar.
        const QRectF dot(avatar.right() - 8, avatar.bottom() - 8, 9, 9);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(m_offline ? OfflineOrange : OnlineGreen));
        p.drawEllipse(dot);
        if (hasFocus()) drawFocusRing(p, box);
    }

private:
    static QRectF avatarRect() { return tileRect().adjusted(6, 6, -6, -6); }
    void retranslate() { setToolTip(toolTipText()); }

    RawText *m_initial;
    QString m_name;
    MixedText::Piece m_role;
    bool m_offline = false;
};

// The rail's background with a soft shadow along its right edge.
class Rail : public QWidget {
public:
    explicit Rail(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktopRail"));
        setFixedWidth(DesktopAppShell::RailWidth);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(RailBackground));
        // The shade covers the last 6 pixels and goes from fully transparent to a faint dark blue
        // at the edge. The constructor gives the rail's column a right margin of the same 6, so
        // the tiles stay clear of it.
        QLinearGradient shade(width() - 6, 0, width(), 0);
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(16, 40, 70, 22));
        p.fillRect(QRect(width() - 6, 0, 6, height()), shade);
    }
};

QWidget *separator(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedSize(28, 1);
    // A plain widget fills itself with its palette's window colour only when this is on; without
    // it the line would be invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor(Theme::Line));
    line->setPalette(pal);
    return line;
}

QPixmap logoPixmap(int size)
{
    // Decoded and scaled once, on a worker thread when main has asked for it ahead.
    if (const QImage logo = scaledLogoImage(size * 2); !logo.isNull()) return QPixmap::fromImage(logo);
    // Without the asset: a brand tile with a pick-axe-like mark.
    QPixmap pm(size * 2, size * 2);
    // With a ratio of 2 the painter works in logical units from 0 to size while the pixmap holds
    // twice as many pixels: a size of 40 gives 80 by 80 pixels, sharp on a high-density screen.
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(brandGradient(box));
    p.drawRoundedRect(box, 12, 12);
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath mark;
    // The points are fractions of the size, so the mark keeps its proportions at any size.
    mark.moveTo(size * 0.26, size * 0.68);
    mark.lineTo(size * 0.5, size * 0.3);
    mark.lineTo(size * 0.74, size * 0.68);
    p.drawPath(mark);
    p.drawLine(QPointF(size * 0.36, size * 0.56), QPointF(size * 0.64, size * 0.56));
    return pm;
}

// What the detail pane shows before anything is opened in it.
class DetailEmptyState : public QWidget {
public:
    DetailEmptyState(const QString &label, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktopDetailEmptyState"));
        auto *column = new QVBoxLayout(this);
        column->addStretch(1);
        auto *tile = new QLabel(this);
        tile->setFixedSize(72, 72);
        QPixmap pm(144, 144);
        pm.setDevicePixelRatio(2.0);
        pm.fill(Qt::transparent);
        {
            // The painter lives in a block of its own so that it has finished before the pixmap is
            // handed to the label.
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box(0, 0, 72, 72);
            p.setPen(Qt::NoPen);
            p.setBrush(brandGradient(box));
            p.drawRoundedRect(box, 22, 22);
            // A glyph of 32 in a tile of 72 leaves 20 on each side.
            p.drawPixmap(QPointF(20, 20), AppIcons::pixmap(AppIcons::Shape::Tap, 32, Qt::white, 2.0));
        }
        tile->setPixmap(pm);
        column->addWidget(tile, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        // The module's label enters as a separate user-interface piece, so the sentence stays one
        // template for every module instead of a new string for each label.
        auto *title =
            new Text(TemplateText::fill(QStringLiteral("从%1中选择内容"), TemplateText::ui(label)), this);
        title->setObjectName(QStringLiteral("detailEmptyTitle"));
        title->setAlignment(Qt::AlignCenter);
        // Wrapped, so a long translation never makes the window wider than half a screen.
        title->setWordWrap(true);
        Theme::setTextSize(title, 17, 800);
        title->setStyleSheet(QStringLiteral("color: #13263A;"));
        column->addWidget(title);
        column->addSpacing(6);
        auto *note = new Text(QStringLiteral("点开的详情、工单和审批内容会显示在这里"), this);
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        Theme::setTextSize(note, 12);
        note->setStyleSheet(QStringLiteral("color: #65798D;"));
        column->addWidget(note);
        column->addStretch(1);
    }
};

// The module pane of the logistics module: what the terminal in the detail pane covers.
class LogisticsDesktopNavigation : public QScrollArea {
public:
    explicit LogisticsDesktopNavigation(QWidget *parent = nullptr) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("logisticsDesktopNavigation"));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("logisticsDesktopContent"));
        // The selector names the content widget itself. A rule without a selector would pass down
        // to the child widgets and colour their backgrounds too.
        content->setStyleSheet(QStringLiteral("#logisticsDesktopContent { background: #F2F7FB; }"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 18, 16, 18);
        column->setSpacing(10);
        auto *title = new Text(QStringLiteral("物流中心"), content);
        Theme::setTextSize(title, 21, 900);
        title->setStyleSheet(QStringLiteral("color: #13263A;"));
        column->addWidget(title);
        auto *subtitle = new Text(QStringLiteral("原矿入库、精矿出库及海运全过程"), content);
        Theme::setTextSize(subtitle, 11);
        subtitle->setStyleSheet(QStringLiteral("color: #65798D;"));
        subtitle->setWordWrap(true);
        column->addWidget(subtitle);
        column->addSpacing(4);
        column->addWidget(card(AppIcons::Shape::Route, QStringLiteral("物流任务与在途跟踪"),
                               QStringLiteral("物流数据已从生产数据中心独立管理"), true, content));
        column->addWidget(card(AppIcons::Shape::Inventory, QStringLiteral("原矿入库 / 精矿出库"),
                               QStringLiteral("查看起点、目的地、运输节点和签收状态"), false, content));
        column->addWidget(card(AppIcons::Shape::Boat, QStringLiteral("港口与海运信息"),
                               QStringLiteral("装船日期、航次、提单和到港节点"), false, content));
        // Takes up the height left over, so the cards keep their own height at the top when the
        // pane is taller than they are.
        column->addStretch(1);
        setWidget(content);
    }

private:
    static QWidget *card(AppIcons::Shape icon, const QString &title, const QString &subtitle, bool chevron,
                         QWidget *parent)
    {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto *glyph = new QLabel(row);
        glyph->setPixmap(AppIcons::pixmap(icon, 24, QColor(Theme::BrandBlue)));
        layout->addWidget(glyph);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *head = new Text(title, row);
        Theme::setTextSize(head, 14, 800);
        head->setStyleSheet(QStringLiteral("color: #13263A;"));
        head->setWordWrap(true); // French titles take two lines in the pane
        auto *sub = new Text(subtitle, row);
        Theme::setTextSize(sub, 12);
        sub->setStyleSheet(QStringLiteral("color: #65798D;"));
        sub->setWordWrap(true);
        texts->addWidget(head);
        texts->addWidget(sub);
        // The texts get all the spare width, which pushes the chevron to the right edge and gives
        // the wrapped lines their room.
        layout->addLayout(texts, 1);
        if (chevron) {
            auto *arrow = new QLabel(row);
            arrow->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 20, QColor(Theme::Muted)));
            layout->addWidget(arrow);
        }
        return new OpsCard(row, parent);
    }
};

// Names the pane and limits the background to that name, so the widgets inside do not inherit it.
// The name goes into the style sheet as an id selector and must be a plain identifier. The same
// widget is returned, for use inside an expression.
QWidget *paneBackground(QWidget *pane, const QString &name)
{
    pane->setObjectName(name);
    pane->setAttribute(Qt::WA_StyledBackground);
    pane->setStyleSheet(QStringLiteral("#") + name + QStringLiteral(" { background: #F2F7FB; }"));
    return pane;
}

} // namespace

// Builds the parts that stay for the shell's lifetime. With an empty code list, as AppShell passes
// it, there is no module page, detail navigator or rail button until configure is called.
DesktopAppShell::DesktopAppShell(SessionController *session, ApiClient *api, QStringList codes, QString selected,
                                 SelectModule selectModule, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("desktopAppShell"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The frame is built inside the scope, so that it does not move in with all its widgets.
    m_scope = new DesktopDetailScope(nullptr, nullptr, this);
    outer->addWidget(m_scope);
    auto *frame = new QWidget(m_scope);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Rail.
    m_rail = new Rail(frame);
    auto *railColumn = new QVBoxLayout(m_rail);
    railColumn->setContentsMargins(0, 14, 6, 14);
    railColumn->setSpacing(6);
    auto *logo = new QLabel(m_rail);
    logo->setObjectName(QStringLiteral("railLogo"));
    logo->setFixedSize(RailLogoSize, RailLogoSize);
    // The logo is requested at twice the label's side for sharpness; scaling the contents fits it
    // into the label whatever pixel ratio the image carries.
    logo->setScaledContents(true);
    logo->setPixmap(logoPixmap(RailLogoSize));
    railColumn->addWidget(logo, 0, Qt::AlignHCenter);
    railColumn->addSpacing(4);
    railColumn->addWidget(separator(m_rail), 0, Qt::AlignHCenter);
    railColumn->addSpacing(4);
    // The module buttons have a container of their own, so refreshRail can replace them without
    // disturbing the logo above or the sync tile and avatar below.
    m_railButtons = new QWidget(m_rail);
    auto *buttons = new QVBoxLayout(m_railButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    railColumn->addWidget(m_railButtons, 0, Qt::AlignHCenter);
    railColumn->addStretch(1);
    m_syncTile = new SyncTile(m_rail);
    railColumn->addWidget(m_syncTile, 0, Qt::AlignHCenter);
    railColumn->addWidget(separator(m_rail), 0, Qt::AlignHCenter);
    auto *personal = new PersonalCentreButton(m_rail);
    m_personalCentre = personal;
    railColumn->addWidget(personal, 0, Qt::AlignHCenter);
    connect(personal, &QAbstractButton::clicked, this, [this, personal] {
        // Needs both the client and the session; without either, a click does nothing. The menu is
        // an asynchronous task that runs on detached, so the click handler returns at once.
        if (m_api && m_session) startDetached(showAccountMenu(personal, m_api, m_session));
    });

    // Module pane.
    m_modulePane = paneBackground(new QWidget(frame), QStringLiteral("desktopModulePane"));
    auto *paneColumn = new QVBoxLayout(m_modulePane);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    paneColumn->setSpacing(0);
    m_moduleBar = new SyncStatusBar(api, session, m_modulePane);
    m_moduleBar->setCentreOpener(&SyncCentre::open);
    paneColumn->addWidget(m_moduleBar);

    auto *line = new QWidget(frame);
    line->setObjectName(QStringLiteral("desktopPaneDivider"));
    line->setFixedWidth(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: #D9E5EE;"));

    // Detail pane.
    m_detailPane = paneBackground(new QWidget(frame), QStringLiteral("desktopDetailPane"));
    auto *detailColumn = new QVBoxLayout(m_detailPane);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);

    row->addWidget(m_rail);
    row->addWidget(m_modulePane);
    row->addWidget(line);
    // The only part of the row with a stretch: rail, module pane and divider have fixed widths,
    // and the detail pane takes the rest.
    row->addWidget(m_detailPane, 1);

    m_scope->setChild(frame);
    // Gives the module pane a width before the first resize event arrives.
    updatePaneWidth(width());

    if (session) connect(session, &SessionController::changed, this, &DesktopAppShell::refreshPersonalCentre);
    if (api) {
        connect(api, &ApiClient::changed, this, &DesktopAppShell::refreshSyncTile);
        // The avatar's dot shows the client's offline state, so it follows the client as well as
        // the session.
        connect(api, &ApiClient::changed, this, &DesktopAppShell::refreshPersonalCentre);
    }
    if (!codes.isEmpty()) configure(std::move(codes), std::move(selected), std::move(selectModule));
}

// The map holds plain pointers, so clearing it deletes no controller. Each controller is a child
// of this shell and is destroyed by Qt with the other children.
DesktopAppShell::~DesktopAppShell()
{
    // The pages that use the controllers end with the shell; the controllers go with them.
    m_dataCenterControllers.clear();
}

QString DesktopAppShell::moduleLabel(const QString &code)
{
    return ShellModules::desktopLabel(code);
}

// Can be called on every change of session or client: the panes are rebuilt only when their key
// has changed, so the open detail pages of the same user and module survive.
void DesktopAppShell::configure(QStringList codes, QString selected, SelectModule selectModule)
{
    m_codes = std::move(codes);
    // A selection that is not in the list falls back to the first entry: with Home and Warehouse
    // listed, a selected Report becomes Home. An empty list gives Home. The refreshes below read
    // this settled value, not the argument.
    m_selected = m_codes.contains(selected) ? selected : (m_codes.isEmpty() ? ShellModules::Home : m_codes.first());
    m_selectModule = std::move(selectModule);
    // The scope gets the key before the detail pane is refreshed; refreshDetailPane then attaches
    // the navigator to the same key, since both ask detailKey for the same module.
    m_scope->setNavigatorKey(detailKey(m_selected));
    refreshModulePane();
    refreshDetailPane();
    refreshRail();
}

// One key for each user and module, made on first use and kept, so repeated calls return the same
// object. Without a session the user id counts as 0.
std::shared_ptr<NavigatorKey> DesktopAppShell::detailKey(const QString &code)
{
    const QString key = ShellModules::userKey(m_session ? m_session->userId() : 0, code);
    std::shared_ptr<NavigatorKey> &slot = m_detailKeys[key];
    if (!slot) slot = std::make_shared<NavigatorKey>();
    return slot;
}

// One controller for each user, made on first use and shared by the navigation in the module pane
// and the workspace in the detail pane. Every call brings it in line with the session, also when
// it already exists.
DataCenterController *DesktopAppShell::dataCenterController()
{
    const qint64 userId = m_session ? m_session->userId() : 0;
    DataCenterController *&controller = m_dataCenterControllers[userId];
    if (!controller) controller = new DataCenterController(m_api, m_session, this);
    controller->synchronizeSession();
    return controller;
}

int DesktopAppShell::modulePaneWidth() const
{
    // A fixed width sets the minimum and the maximum alike, so this is the intended width even
    // before the layout has run.
    return m_modulePane->minimumWidth();
}

// Reports no minimum width. Otherwise the fixed rail and module pane, together with the detail
// pane's contents, could keep the window from being narrowed to the point where AppShell changes
// to the compact layout.
QSize DesktopAppShell::minimumSizeHint() const
{
    return QSize(0, QWidget::minimumSizeHint().height());
}

void DesktopAppShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updatePaneWidth(event->size().width());
}

void DesktopAppShell::updatePaneWidth(int width)
{
    // The limit itself already counts as wide.
    m_modulePane->setFixedWidth(width >= WideFromWidth ? WideModulePaneWidth : ModulePaneWidth);
}

// The codes listed here must match those makeModulePage handles. Every other code shares the home
// key; a module added only there would have the same key as Home, and refreshModulePane would keep
// the old page when switching between the two.
QString DesktopAppShell::modulePageKey(const QString &code) const
{
    const qint64 userId = m_session ? m_session->userId() : 0;
    if (code == ShellModules::Equipment || code == ShellModules::Warehouse || code == ShellModules::Procurement ||
        code == ShellModules::Report || code == ShellModules::Logistics)
        return ShellModules::userKey(userId, QStringLiteral("desktop:") + code.toLower());
    return ShellModules::userKey(userId, QStringLiteral("desktop:home"));
}

// Builds a new page on each call; refreshModulePane decides when one is needed. An unlisted code
// gets the home page, in step with modulePageKey.
QWidget *DesktopAppShell::makeModulePage(const QString &code, QWidget *parent)
{
    if (code == ShellModules::Equipment) return new EquipmentListPage(m_session, m_api, parent);
    if (code == ShellModules::Warehouse) return new WarehousePage(m_session, m_api, parent);
    if (code == ShellModules::Procurement) return new ProcurementPage(m_session, m_api, parent);
    if (code == ShellModules::Report)
        return new DesktopDataCenterNavigation(m_api, m_session, dataCenterController(), parent);
    if (code == ShellModules::Logistics) return new LogisticsDesktopNavigation(parent);
    QPointer<DesktopAppShell> self(this);
    // The callback is looked up when the link is used, so the one from the latest configure
    // applies. The guarded pointer turns a call after the shell's end into nothing.
    auto open = [self](const QString &target) {
        if (self && self->m_selectModule) self->m_selectModule(target);
    };
    return new HomePage(
        m_session, m_api, [open] { open(ShellModules::Warehouse); }, [open] { open(ShellModules::Procurement); },
        false, parent);
}

// The bottom page of a new detail navigator. Data center and logistics start with working content,
// the data-center workspace on the same controller as its navigation pane; other modules start
// with the hint to choose something.
QWidget *DesktopAppShell::makeFirstDetailPage(const QString &code, QWidget *parent)
{
    if (code == ShellModules::Report) return new DesktopDataCenterWorkspace(m_api, m_session, dataCenterController(), parent);
    if (code == ShellModules::Logistics) return new LogisticsTerminalPage(m_api, m_session, parent);
    return new DetailEmptyState(moduleLabel(code), parent);
}

void DesktopAppShell::refreshModulePane()
{
    const QString key = modulePageKey(m_selected);
    // The key holds user and module, so the page is kept while both stay the same, and its state
    // with it.
    if (key == m_modulePageKey && m_modulePage) {
        // Every build of the data-center pane brings the controller in line with the session.
        if (m_selected == ShellModules::Report) dataCenterController();
        return;
    }
    if (m_modulePage) {
        m_modulePane->layout()->removeWidget(m_modulePage);
        m_modulePage->hide();
        // Deleted later, not at once: the switch can come from a link on this very page, whose
        // handler is still running. It is hidden first so that it does not show beside its
        // successor in the meantime.
        m_modulePage->deleteLater();
    }
    m_modulePageKey = key;
    m_modulePage = makeModulePage(m_selected, m_modulePane);
    m_modulePage->setProperty("pageKey", key);
    m_modulePane->layout()->addWidget(m_modulePage);
}

// Changing the module or the user discards the navigator with the pages opened in it; coming back
// to a module starts again from its first page.
void DesktopAppShell::refreshDetailPane()
{
    const QString key = ShellModules::userKey(m_session ? m_session->userId() : 0, m_selected);
    if (key == m_detailNavigatorKey && m_detailNavigator) return;
    if (m_detailNavigator) {
        m_detailPane->layout()->removeWidget(m_detailNavigator);
        m_detailNavigator->hide();
        m_detailNavigator->deleteLater();
    }
    m_detailNavigatorKey = key;
    auto *navigator = new Navigator(m_detailPane);
    navigator->setObjectName(QStringLiteral("desktopDetailNavigator"));
    m_detailNavigator = navigator;
    // Attached before the first page is made, so the key already belongs to this navigator while
    // that page is being constructed.
    detailKey(m_selected)->attach(navigator);
    navigator->setFirstPage(makeFirstDetailPage(m_selected, navigator->pageParent()));
    m_detailPane->layout()->addWidget(navigator);
}

void DesktopAppShell::refreshRail()
{
    // New buttons are made only when the module list changes; on other refreshes the existing ones
    // stay, with their keyboard focus, and only their state is updated.
    if (m_railCodes != m_codes) {
        auto *column = m_railButtons->layout();
        for (QWidget *old : std::as_const(m_railButtonList)) {
            column->removeWidget(old);
            old->hide();
            // A click on one of these buttons can lead through the callback to configure and back
            // here, so the button must outlive its own click handler.
            old->deleteLater();
        }
        m_railButtonList.clear();
        m_railCodes = m_codes;
        for (const QString &code : std::as_const(m_codes)) {
            auto *button = new RailButton(code, m_railButtons);
            QPointer<DesktopAppShell> self(this);
            connect(button, &QAbstractButton::clicked, this, [self, code] {
                if (self && self->m_selectModule) self->m_selectModule(code);
            });
            column->addWidget(button);
            m_railButtonList.append(button);
        }
    }
    const int cart = m_session ? m_session->draftItemCount() : 0;
    for (QWidget *widget : std::as_const(m_railButtonList)) {
        auto *button = static_cast<RailButton *>(widget);
        // Buttons were appended in the order of the codes, and the block above keeps both lists in
        // step, so a button's position gives its module.
        const QString code = m_codes.value(int(m_railButtonList.indexOf(widget)));
        button->setSelected(code == m_selected);
        // Only procurement carries a count, the number of items in the session's draft; zero hides
        // the badge on the others.
        button->setBadgeCount(code == ShellModules::Procurement ? cart : 0);
    }
    refreshSyncTile();
    refreshPersonalCentre();
}

// Without a client the tile keeps its last state. The member is a plain widget pointer because the
// tile's class is local to these sources; the constructor puts nothing but a SyncTile there, which
// makes the cast valid.
void DesktopAppShell::refreshSyncTile()
{
    if (!m_api) return;
    static_cast<SyncTile *>(m_syncTile)->setState(m_api->isOffline(), m_api->pendingCount(), m_api->failedCount());
}

// Without a session nothing changes; a session without a user gives an empty name. Without a
// client the offline flag is false, so the dot is green.
void DesktopAppShell::refreshPersonalCentre()
{
    if (!m_session) return;
    const QString name = m_session->user() ? m_session->user()->displayName : QString();
    static_cast<PersonalCentreButton *>(m_personalCentre)
        ->setState(name, sessionnames::role(*m_session), m_api && m_api->isOffline());
}

} // namespace tavik
