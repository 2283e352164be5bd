/*
 * Resizes the fonts of the widgets below it from the size each one requested through the theme.
 * Work starts in three ways: a new child, a changed base factor, or a Polish or ParentChange event
 * from the hook. Each starts again from the requested size rather than the current font, so
 * applying it repeatedly does not enlarge text further.
 */
#include "widgets/desktop_typography_scope.h"

#include "l10n/ui/polish_hook.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QVBoxLayout>

#include <cmath>

namespace tavik {

DesktopTypographyScope::DesktopTypographyScope(QWidget *child, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopTypographyScope"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QFont family;
    family.setFamilies(Theme::families());
    // Marks only the families as set, so widgets below inherit the family but keep their own size
    // and weight.
    family.setResolveMask(QFont::FamiliesResolved | QFont::FamilyResolved);
    setFont(family);

    // Widgets are polished once before they are first shown; that event, and a subtree moving
    // in later, pass through the kit's application-wide hook.
    PolishHook::add(this, {QEvent::Polish, QEvent::ParentChange},
                    [this](QObject *watched, QEvent *event) { return filter(watched, event); });
    if (child) setChild(child);
}

DesktopTypographyScope::~DesktopTypographyScope()
{
    // The hook's callback captures this object, so it must be gone before the object is.
    PolishHook::remove(this);
}

void DesktopTypographyScope::setChild(QWidget *child)
{
    if (m_child == child) return;
    delete m_child;
    m_child = child;
    if (child) {
        layout()->addWidget(child);
        applyToTree(child);
    }
}

void DesktopTypographyScope::setBaseFactor(double factor)
{
    if (m_scaler.baseFactor() == factor) return;
    m_scaler = DesktopTextScaler(factor);
    applyToTree(this);
}

DesktopTypographyScope *DesktopTypographyScope::of(const QWidget *widget)
{
    // Starts at the parent, so a scope never finds itself, and under nested scopes the nearest one
    // answers.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<DesktopTypographyScope *>(w)) return scope;
    }
    return nullptr;
}

bool DesktopTypographyScope::contains(const QWidget *widget) const
{
    return of(widget) == this;
}

void DesktopTypographyScope::applyTo(QWidget *widget) const
{
    const double requested = Theme::requestedTextSize(widget);
    if (requested <= 0) return;
    // A requested 12 with base factor 1.5 is raised to 13, then scaled to 19.5 before the
    // conversion to points.
    const double points = m_scaler.scale(requested) * Theme::PointsPerPixel;
    QFont f = widget->font();
    // Setting an equal font again would cause needless font-change events and layout work.
    if (std::abs(f.pointSizeF() - points) < 1e-6) return;
    f.setPointSizeF(points);
    widget->setFont(f);
}

void DesktopTypographyScope::applyToTree(QWidget *root) const
{
    applyTo(root);
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *w : children) applyTo(w);
}

bool DesktopTypographyScope::filter(QObject *watched, QEvent *event) const
{
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::ParentChange:
        break;
    default:
        return false;
    }
    if (!watched->isWidgetType()) return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!contains(widget)) return false;
    // Polish reaches each widget separately, but ParentChange goes only to the root of the moved
    // subtree, so its descendants have to be visited here.
    if (event->type() == QEvent::ParentChange)
        applyToTree(widget); // a subtree moved in after it was polished
    else
        applyTo(widget);
    return false;
}

} // namespace tavik
