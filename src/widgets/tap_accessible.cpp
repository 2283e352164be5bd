#include "widgets/tap_accessible.h"

#include "widgets/archive_procurement_section.h"
#include "widgets/network_image_view.h"
#include "widgets/ops_search_box.h"
#include "widgets/ops_card.h"
#include "widgets/tap_row.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace tavik {

namespace {

// A push or tool button without a text (and without a menu, whose reader is Qt's own).
bool isTextlessButton(const QObject *object)
{
    if (const auto *push = qobject_cast<const QPushButton *>(object)) return push->text().isEmpty() && !push->menu();
    if (const auto *tool = qobject_cast<const QToolButton *>(object))
        return tool->text().isEmpty() && !tool->menu() && !tool->defaultAction();
    return false;
}

bool isTapControl(const QObject *object)
{
    if (qobject_cast<const TapRow *>(object) || isTextlessButton(object)) return true;
    // A card of a record's purchase lines opens the line: named by what it shows.
    if (qobject_cast<const detail::ProcurementLineCard *>(object)) return true;
    const auto *card = qobject_cast<const OpsCard *>(object);
    return card && card->isTappable();
}

// A picture: a button while someone listens to its taps (asked each time, as listeners come
// later than the interface), a graphic otherwise; named like the other tap controls.
class PictureAccessible : public TapAccessible {
public:
    using TapAccessible::TapAccessible;
    QAccessible::Role role() const override { return tappable() ? QAccessible::Button : QAccessible::Graphic; }
    QStringList actionNames() const override { return tappable() ? TapAccessible::actionNames() : QStringList(); }
    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        return tappable() ? TapAccessible::keyBindingsForAction(actionName) : QStringList();
    }
    void doAction(const QString &actionName) override
    {
        if (tappable()) TapAccessible::doAction(actionName);
    }

private:
    bool tappable() const
    {
        const auto *image = qobject_cast<const NetworkImageView *>(widget());
        return image && image->isTappable();
    }
};

// A search box: read-only, an entry that opens the search (a button); editable, the frame of its
// field. Asked each time, as the box may turn read-only after its interface was made.
class SearchEntryAccessible : public TapAccessible {
public:
    using TapAccessible::TapAccessible;
    QAccessible::Role role() const override { return entry() ? QAccessible::Button : QAccessible::Client; }
    QStringList actionNames() const override { return entry() ? TapAccessible::actionNames() : QStringList(); }
    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        return entry() ? TapAccessible::keyBindingsForAction(actionName) : QStringList();
    }
    void doAction(const QString &actionName) override
    {
        if (entry() && actionName == pressAction() && widget()->isEnabled())
            Q_EMIT static_cast<OpsSearchBox *>(widget())->tapped();
    }

private:
    bool entry() const { return static_cast<const OpsSearchBox *>(widget())->isReadOnly(); }
};

QAccessibleInterface *tapFactory(const QString &, QObject *object)
{
    // The factory is asked for every object; a card that is not tappable keeps the default.
    if (!object || !object->isWidgetType()) return nullptr;
    if (qobject_cast<const NetworkImageView *>(object)) return new PictureAccessible(static_cast<QWidget *>(object));
    if (qobject_cast<const OpsSearchBox *>(object)) return new SearchEntryAccessible(static_cast<QWidget *>(object));
    if (!isTapControl(object)) return nullptr;
    return new TapAccessible(static_cast<QWidget *>(object));
}

} // namespace

TapAccessible::TapAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Button) {}

void TapAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(tapFactory);
        return true;
    }();
    (void)installed;
}

QString TapAccessible::shownText(const QWidget *widget)
{
    QStringList parts;
    for (const QLabel *label : widget->findChildren<const QLabel *>()) {
        if (label->isHidden() || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
        parts << label->text().simplified();
    }
    return parts.join(QStringLiteral(" · "));
}

QString TapAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        if (const QString name = widget()->accessibleName(); !name.isEmpty()) return name;
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget()); button && !button->text().isEmpty())
            return QString(button->text())
                .replace(QStringLiteral("&&"), QStringLiteral("\x01"))
                .remove(QLatin1Char('&'))
                .replace(QStringLiteral("\x01"), QStringLiteral("&"));
        if (const QString shown = shownText(widget()); !shown.isEmpty()) return shown;
        return widget()->toolTip();
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State TapAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.focusable = widget()->focusPolicy() != Qt::NoFocus;
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget()); button && button->isCheckable()) {
        s.checkable = true;
        s.checked = button->isChecked();
    }
    return s;
}

QStringList TapAccessible::actionNames() const
{
    return {pressAction()};
}

void TapAccessible::doAction(const QString &actionName)
{
    if (actionName != pressAction() || !widget()->isEnabled()) return;
    if (auto *button = qobject_cast<QAbstractButton *>(widget())) button->click();
    else if (auto *row = qobject_cast<TapRow *>(widget())) row->click();
    else if (auto *card = qobject_cast<OpsCard *>(widget())) Q_EMIT card->tapped();
    else if (auto *image = qobject_cast<NetworkImageView *>(widget())) Q_EMIT image->clicked();
}

QStringList TapAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName != pressAction()) return {};
    return {QStringLiteral("Enter"), QStringLiteral("Space")};
}

} // namespace tavik
