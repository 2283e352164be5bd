#include "widgets/accessible_names.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/polish_hook.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/modal_barrier.h"
#include "widgets/ops_app_bar.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/switch_button.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <algorithm>
#include <functional>

namespace tavik {

namespace {

// Captions longer than this are paragraphs, not names.
constexpr int kMaxCaption = 80;

// A button that shows a symbol and no word ("+", "⋮"): named by its tooltip.
bool isSymbolButton(const QWidget *w)
{
    const auto *button = qobject_cast<const QAbstractButton *>(w);
    if (!button || button->text().isEmpty()) return false;
    return std::none_of(button->text().cbegin(), button->text().cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

QString tooltipOf(const QWidget *w)
{
    if (const Tooltip *tip = Tooltip::of(w); tip && !tip->message().isEmpty())
        return TranslationRuntime::translate(tip->message(), LocaleScope::localeAt(w));
    if (auto *bound = TranslatedProperty::find(w, "toolTip"); bound && !bound->source().isEmpty())
        return TranslationRuntime::translate(bound->source(), LocaleScope::localeAt(w));
    return w->toolTip();
}

bool isField(const QWidget *w)
{
    // The editor inside a drop-down or spin box is named with its control.
    if (qobject_cast<const QLineEdit *>(w))
        return !qobject_cast<const QComboBox *>(w->parentWidget()) &&
               !qobject_cast<const QAbstractSpinBox *>(w->parentWidget());
    return qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const SwitchButton *>(w) || (qobject_cast<const QCheckBox *>(w) && static_cast<const QCheckBox *>(w)->text().isEmpty());
}

// A part of a screen that takes the focus to move in it: a scrolling pane, a list, a calendar.
bool isPlace(const QWidget *w)
{
    if (isField(w) || w->objectName().startsWith(QLatin1String("qt_"))) return false;
    if (!qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QCalendarWidget *>(w)) return false;
    // A drop-down's list is read with its drop-down.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p)) return false;
    return true;
}

// A caption read as a name: no required-field star, no closing colon.
QString asName(QString text)
{
    text = text.simplified();
    while (!text.isEmpty() && (text.endsWith(QLatin1Char('*')) || text.endsWith(QLatin1Char(':')) ||
                               text.endsWith(QChar(0xFF1A)) || text.endsWith(QLatin1Char(' '))))
        text.chop(1);
    return text;
}

// The layouts from `layout` down to the one that holds `w`, each with the place of what holds
// `w` in it (outermost first).
bool locate(QLayout *layout, const QWidget *w, QList<std::pair<QLayout *, int>> *chain)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        chain->append({layout, i});
        if (item->widget() == w) return true;
        if (QLayout *nested = item->layout(); nested && locate(nested, w, chain)) return true;
        chain->removeLast();
    }
    return false;
}

// A label that names something: shown text, not a picture, not rich text.
bool isCaption(const QLabel *label)
{
    return label && !label->isHidden() && !label->text().trimmed().isEmpty() && label->textFormat() != Qt::RichText &&
           !Qt::mightBeRichText(label->text()) && label->text().size() <= kMaxCaption;
}

// The caption a widget just before a field stands for: a label, or a row of texts and icons that
// holds nothing to press (an icon beside a caption).
const QLabel *captionIn(const QWidget *before)
{
    if (auto *label = qobject_cast<const QLabel *>(before)) return isCaption(label) ? label : nullptr;
    for (const QWidget *w : before->findChildren<const QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus) return nullptr;
    for (const QLabel *label : before->findChildren<const QLabel *>())
        if (qobject_cast<const Text *>(label) && isCaption(label)) return label;
    return nullptr;
}

// The same for a layout before or beside a field (a column of a title and a subtitle).
const QLabel *captionIn(QLayout *layout)
{
    QList<QWidget *> widgets;
    const std::function<void(QLayout *)> collect = [&](QLayout *l) {
        for (int i = 0; i < l->count(); ++i) {
            if (QWidget *w = l->itemAt(i)->widget()) widgets << w;
            else if (QLayout *nested = l->itemAt(i)->layout()) collect(nested);
        }
    };
    collect(layout);
    for (const QWidget *w : widgets)
        if ((w->focusPolicy() & Qt::TabFocus) || w->findChild<QAbstractButton *>()) return nullptr;
    for (const QWidget *w : widgets) {
        if (auto *label = qobject_cast<const QLabel *>(w); label && isCaption(label)) return label;
        for (const QLabel *label : w->findChildren<const QLabel *>())
            if (isCaption(label)) return label;
    }
    return nullptr;
}

const QLabel *captionOfItem(QLayoutItem *item)
{
    if (item->widget()) return captionIn(item->widget());
    if (item->layout()) return captionIn(item->layout());
    return nullptr;
}

// The text just above or before `field` in its layout: a caption. A field that comes first in its
// own row or box takes the caption of the row or box; a check box or switch that comes first in
// its row, the text beside it.
const QLabel *captionOf(const QWidget *field)
{
    const QWidget *w = field;
    for (int depth = 0; depth < 3 && w && w->parentWidget() && w->parentWidget()->layout(); ++depth) {
        QList<std::pair<QLayout *, int>> chain;
        if (!locate(w->parentWidget()->layout(), w, &chain)) return nullptr;
        for (auto level = chain.crbegin(); level != chain.crend(); ++level) {
            QLayout *owner = level->first;
            const int index = level->second;
            if (auto *form = qobject_cast<QFormLayout *>(owner)) {
                auto *label = qobject_cast<const QLabel *>(form->labelForField(owner->itemAt(index)->widget()));
                return isCaption(label) ? label : nullptr;
            }
            for (int i = index - 1; i >= 0; --i) {
                QLayoutItem *item = owner->itemAt(i);
                if (item->spacerItem() || (item->widget() && item->widget()->isHidden())) continue;
                return captionOfItem(item);
            }
            if (depth == 0 && level == chain.crbegin() && qobject_cast<const QAbstractButton *>(field))
                for (int i = index + 1; i < owner->count(); ++i) {
                    QLayoutItem *item = owner->itemAt(i);
                    if (item->spacerItem() || (item->widget() && item->widget()->isHidden())) continue;
                    if (const QLabel *beside = captionOfItem(item)) return beside;
                    break;
                }
        }
        w = w->parentWidget();
    }
    return nullptr;
}

const QLabel *buddyOf(const QWidget *field)
{
    // A buddy sits beside its field, in the field's box or the one around it.
    const QWidget *near = field->parentWidget();
    if (!near) return nullptr;
    if (near->parentWidget()) near = near->parentWidget();
    for (const QLabel *label : near->findChildren<const QLabel *>())
        if (label->buddy() == field && isCaption(label)) return label;
    return nullptr;
}

QString placeholderOf(const QWidget *field)
{
    if (auto *bound = TranslatedProperty::find(field, "placeholderText"); bound && !bound->source().isEmpty())
        return TranslationRuntime::translate(bound->source(), LocaleScope::localeAt(field));
    if (auto *edit = qobject_cast<const QLineEdit *>(field)) return edit->placeholderText();
    if (auto *text = qobject_cast<const QTextEdit *>(field)) return text->placeholderText();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(field)) return plain->placeholderText();
    if (auto *combo = qobject_cast<const QComboBox *>(field)) return combo->placeholderText();
    return {};
}

} // namespace

AccessibleNames::AccessibleNames(QWidget *target) : QObject(target)
{
    setObjectName(QStringLiteral("tavikAccessibleNames"));
    target->installEventFilter(this);
    connect(LocaleScope::instance(), &LocaleScope::changed, this, [this] {
        apply();
        // A text made after this rule re-translates after it: named again once it has.
        QMetaObject::invokeMethod(this, &AccessibleNames::apply, Qt::QueuedConnection);
    });
}

void AccessibleNames::install()
{
    static QPointer<QObject> owner;
    if (owner || !qApp) return;
    owner = new QObject(qApp);
    PolishHook::add(owner, {QEvent::Polish}, [](QObject *watched, QEvent *) {
        if (!watched->isWidgetType()) return false;
        auto *w = static_cast<QWidget *>(watched);
        // The toolkit's own parts (a calendar's year field) are named with their control.
        if ((isField(w) || isSymbolButton(w) || isPlace(w) || qobject_cast<QDialog *>(w)) &&
            !w->objectName().startsWith(QLatin1String("qt_")))
            follow(w);
        return false;
    });
}

void AccessibleNames::follow(QWidget *widget)
{
    if (!widget) return;
    auto *names = widget->findChild<AccessibleNames *>(QString(), Qt::FindDirectChildrenOnly);
    if (!names) names = new AccessibleNames(widget);
    names->apply();
}

QWidget *AccessibleNames::target() const
{
    return static_cast<QWidget *>(parent());
}

QString AccessibleNames::labelText(const QLabel *label)
{
    if (!label) return {};
    const QLocale locale = LocaleScope::localeAt(label);
    if (auto *text = qobject_cast<const Text *>(label); text && !text->source().isEmpty())
        return TranslationRuntime::translate(text->source(), locale);
    if (auto *mixed = qobject_cast<const MixedText *>(label)) return MixedText::compose(mixed->pieces(), locale);
    return label->text();
}

QString AccessibleNames::fieldName(const QWidget *field)
{
    if (auto *decoration = field->findChild<InputDecoration *>(QString(), Qt::FindDirectChildrenOnly))
        if (const QString label = decoration->labelText(); !label.isEmpty()) return asName(label);
    if (const QLabel *buddy = buddyOf(field)) return asName(labelText(buddy));
    if (const QLabel *caption = captionOf(field)) return asName(labelText(caption));
    if (const QString hint = placeholderOf(field).simplified(); !hint.isEmpty()) return hint;
    // The one field of a dialog (a time to pick) is named by the dialog.
    if (const ModalBarrier *barrier = ModalBarrier::of(field); barrier && barrier->content()) {
        int fields = 0;
        for (const QWidget *w : barrier->content()->findChildren<const QWidget *>())
            if (isField(w) && !w->isHidden()) ++fields;
        if (fields == 1) return dialogName(barrier->content());
    }
    return {};
}

QString AccessibleNames::placeName(const QWidget *place)
{
    if (const QLabel *caption = captionOf(place)) return asName(labelText(caption));
    // The title of its page (the app bar beside it) or of its dialog.
    const QWidget *content = nullptr;
    if (const ModalBarrier *barrier = ModalBarrier::of(place)) content = barrier->content();
    int depth = 0;
    for (const QWidget *p = place->parentWidget(); p && depth < 6; p = p->parentWidget(), ++depth) {
        if (p == content) return dialogName(content);
        for (const OpsAppBar *bar : p->findChildren<const OpsAppBar *>())
            if (!place->isAncestorOf(bar) && isCaption(bar->titleLabel())) return labelText(bar->titleLabel()).simplified();
    }
    if (content) return dialogName(content);
    // A pane without a title of its own: its first text (the heading of its content), else the
    // heading of the part of the screen around it.
    const QWidget *inside = place;
    if (auto *area = qobject_cast<const QScrollArea *>(place); area && area->widget()) inside = area->widget();
    int levels = 0;
    for (const QWidget *p = inside; p && levels < 6; p = p->parentWidget(), ++levels)
        for (const QLabel *label : p->findChildren<const QLabel *>())
            if (qobject_cast<const Text *>(label) && isCaption(label)) return asName(labelText(label));
    return {};
}

QString AccessibleNames::dialogName(const QWidget *dialog)
{
    if (auto *bound = TranslatedProperty::find(dialog, "windowTitle"); bound && !bound->source().isEmpty())
        return TranslationRuntime::translate(bound->source(), LocaleScope::localeAt(dialog));
    if (!dialog->windowTitle().isEmpty()) return dialog->windowTitle();
    const QList<const QLabel *> labels = dialog->findChildren<const QLabel *>();
    for (const QLabel *label : labels)
        if ((label->objectName().endsWith(QLatin1String("Title")) || label->objectName() == QLatin1String("title")) &&
            isCaption(label))
            return labelText(label).simplified();
    if (auto *bar = dialog->findChild<const OpsAppBar *>(); bar && isCaption(bar->titleLabel()))
        return labelText(bar->titleLabel()).simplified();
    for (const QLabel *label : labels)
        if (isCaption(label)) return labelText(label).simplified();
    return {};
}

void AccessibleNames::apply()
{
    QWidget *w = target();
    // A decoration's texts name the field: a change of them names it anew.
    if (auto *decoration = w->findChild<InputDecoration *>(QString(), Qt::FindDirectChildrenOnly))
        connect(decoration, &InputDecoration::changed, this, &AccessibleNames::apply, Qt::UniqueConnection);
    // Named by its page: that name stays.
    if (TranslatedProperty::find(w, "accessibleName")) return;
    const QString now = w->accessibleName();
    if (!now.isEmpty() && now != m_given) return;
    QString name;
    if (isField(w))
        name = fieldName(w);
    else if (qobject_cast<const QAbstractButton *>(w))
        name = isSymbolButton(w) ? tooltipOf(w) : QString(); // a text in words names the button itself
    else if (isPlace(w))
        name = placeName(w);
    else
        name = dialogName(w);
    m_given = name;
    if (name != now) w->setAccessibleName(name);
}

bool AccessibleNames::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::FocusIn:
        case QEvent::LocaleChange:
        case QEvent::ParentChange:
            apply();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavik
