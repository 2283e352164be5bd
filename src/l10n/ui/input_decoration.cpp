#include "l10n/ui/input_decoration.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"

#include <QComboBox>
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
    if (auto *existing = field->findChild<InputDecoration *>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new InputDecoration(field);
}

QString InputDecoration::localized(const QString &text)
{
    return text.isNull() ? QString() : TranslationRuntime::translateActive(text);
}

QString InputDecoration::text(Part part) const
{
    return part == Part::Error ? errorText() : m_texts.value(part);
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
    QLabel *label = m_labels.value(part);
    if (!label) return;
    const QString shown = text(part);
    label->setText(shown);
    label->setVisible(!shown.isEmpty());
}

} // namespace tavik
