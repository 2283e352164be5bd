#include "widgets/focus_carry.h"

#include <QApplication>

namespace tavik {

namespace {

// The widgets of `root` of one class and name, in the order they were made; hidden ones (content
// on its way out, kept for reuse) aside.
QList<QWidget *> namesakes(const QWidget *root, const QString &cls, const QString &name)
{
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (QLatin1String(w->metaObject()->className()) == cls && w->isVisibleTo(root)) out << w;
    return out;
}

} // namespace

FocusCarry::FocusCarry(const QWidget *from)
{
    QWidget *focus = QApplication::focusWidget();
    if (!from || !focus || !from->isAncestorOf(focus)) return;
    m_class = QString::fromLatin1(focus->metaObject()->className());
    m_name = focus->objectName();
    m_ordinal = int(namesakes(from, m_class, m_name).indexOf(focus));
}

void FocusCarry::restore(QWidget *to) const
{
    if (!to || m_ordinal < 0) return;
    const QList<QWidget *> candidates = namesakes(to, m_class, m_name);
    if (m_ordinal >= candidates.size()) return;
    QWidget *target = candidates.at(m_ordinal);
    if (target->isEnabled() && (target->focusPolicy() & Qt::ClickFocus)) target->setFocus(Qt::OtherFocusReason);
}

} // namespace tavik
