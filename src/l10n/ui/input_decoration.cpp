/*
 * Keeps the source texts of a field's hint and parts, and pushes their translations into the
 * field's placeholder and the bound labels. Setters store the untranslated text before applying
 * it, so refresh() can translate again from the source when LocaleScope announces a change. A
 * label bound without a parent is handled in two steps: applyLabel() sets its text, and
 * eventFilter() settles its visibility once it has been placed.
 */
#include "l10n/ui/input_decoration.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tavik {

InputDecoration::InputDecoration(QWidget *field) : QObject(field)
{
    setObjectName(QStringLiteral("tavikInputDecoration"));
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &InputDecoration::refresh);
}

InputDecoration *InputDecoration::of(QWidget *field)
{
    // Only direct children count, because a field may contain another field with a decoration of
    // its own, such as the line edit inside an editable combo box.
    if (auto *existing = field->findChild<InputDecoration *>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new InputDecoration(field);
}

QString InputDecoration::localized(const QString &text)
{
    return text.isNull() ? QString() : TranslationRuntime::translateActive(text);
}

QString InputDecoration::text(Part part) const
{
    return localized(m_texts.value(part));
}

InputDecoration *InputDecoration::setHintText(const QString &text)
{
    m_hint = text;
    applyPlaceholder();
    Q_EMIT changed();
    return this;
}

InputDecoration *InputDecoration::setText(Part part, const QString &text)
{
    m_texts.insert(part, text);
    applyLabel(part);
    Q_EMIT changed();
    return this;
}

InputDecoration *InputDecoration::bind(Part part, QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    m_labels.insert(part, label);
    if (!label->parentWidget()) label->installEventFilter(this);
    applyLabel(part);
    return this;
}

void InputDecoration::refresh()
{
    applyPlaceholder();
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it) applyLabel(it.key());
    Q_EMIT changed();
}

void InputDecoration::applyPlaceholder()
{
    const QString hint = hintText();
    QObject *field = parent();
    // A field of another type gets no placeholder, though hintText() still returns its hint.
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->setPlaceholderText(hint);
    else if (auto *text = qobject_cast<QTextEdit *>(field))
        text->setPlaceholderText(hint);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->setPlaceholderText(hint);
    else if (auto *combo = qobject_cast<QComboBox *>(field))
        combo->setPlaceholderText(hint);
}

void InputDecoration::applyLabel(Part part)
{
    // Null both for a part with no label bound and for a label deleted since, so setting the text
    // of such a part merely stores it.
    QLabel *label = m_labels.value(part);
    if (!label) return;
    const QString shown = text(part);
    label->setText(shown);
    // A label not placed yet is shown with the parent it gets (see eventFilter): shown now it
    // would be a window of its own, which takes the focus from the application's window.
    if (label->parentWidget() || shown.isEmpty()) label->setVisible(!shown.isEmpty());
}

bool InputDecoration::eventFilter(QObject *watched, QEvent *event)
{
    // Placed: shown or hidden by its text once the move has ended (not in the middle of it).
    if (event->type() == QEvent::ParentChange) {
        for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it) {
            if (it.value().data() != watched) continue;
            // With `this` as context the queued call is dropped if the decoration dies first. The
            // label is looked up again by part, since by then it may have been deleted, replaced
            // or taken out of its parent.
            QMetaObject::invokeMethod(this, [this, part = it.key()] {
                QLabel *label = m_labels.value(part);
                if (label && label->parentWidget()) label->setVisible(!text(part).isEmpty());
            }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavik
