/*
 * Translates the rows of a drop-down in place and keeps what it needs to do so again in extra item
 * roles. of() attaches one child object per drop-down; from then on model signals, locale and
 * parent changes and paint events lead to applyRows() or applyPlaceholder(). applyRow() compares a
 * row's text with the one last shown, to tell a text set by the page from its own output.
 * m_updating is shared by applyRows() and the functions that add rows, and keeps their own model
 * changes from starting another round.
 */
#include "l10n/ui/combo_items.h"

#include "l10n/count_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/polish_hook.h"
#include "l10n/template_text.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace tavik {

namespace {

constexpr const char *kRawProperty = "tavikRawEntries";

// Keeps what the user typed into an editable drop-down while its entries change text.
class TypedTextKeeper {
public:
    // Must be built before the entries change: the text counts as typed when no entry is current
    // or when it differs from the current entry's text at this moment.
    explicit TypedTextKeeper(QComboBox *combo)
    {
        if (!combo->isEditable() || !combo->lineEdit()) return;
        m_edit = combo->lineEdit();
        m_text = m_edit->text();
        m_cursor = m_edit->cursorPosition();
        const int current = combo->currentIndex();
        m_typed = current < 0 || m_text != combo->itemText(current);
    }
    ~TypedTextKeeper()
    {
        // A text that was just the selected entry is not put back, so the field may follow the
        // entry into the new language.
        if (!m_edit || !m_typed || m_edit->text() == m_text) return;
        const QSignalBlocker block(m_edit);
        m_edit->setText(m_text);
        m_edit->setCursorPosition(m_cursor);
    }

private:
    QPointer<QLineEdit> m_edit;
    QString m_text;
    int m_cursor = 0;
    bool m_typed = false;
};

} // namespace

void ComboItems::install()
{
    static QPointer<QObject> owner;
    // The owner is a child of the application object, so the pointer clears with it and a later
    // application can install again. Without an application nothing is recorded, and a later call
    // can still succeed.
    if (owner || !qApp) return;
    owner = new QObject(qApp);
    // Attaches a translator to each drop-down as it is polished (once, before it is first shown).
    PolishHook::add(owner, {QEvent::Polish}, [](QObject *watched, QEvent *) {
        if (auto *combo = qobject_cast<QComboBox *>(watched)) ComboItems::of(combo);
        return false;
    });
}

ComboItems *ComboItems::of(QComboBox *combo)
{
    if (!combo) return nullptr;
    // The translator is a direct child of its drop-down, which both owns it and serves as the
    // record that one is attached.
    if (auto *found = combo->findChild<ComboItems *>(QString(), Qt::FindDirectChildrenOnly)) return found;
    auto *made = new ComboItems(combo);
    made->retranslate();
    return made;
}

ComboItems::ComboItems(QComboBox *combo) : QObject(combo)
{
    setObjectName(QStringLiteral("tavikComboItems"));
    combo->installEventFilter(this);
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &ComboItems::retranslate);
}

QComboBox *ComboItems::combo() const
{
    return static_cast<QComboBox *>(parent());
}

void ComboItems::addRaw(QComboBox *combo, const QString &text, const QVariant &data)
{
    // A filled template (an interface word around data) is translated like any entry; its values
    // stay as given.
    if (TemplateText::holdsTemplate(text)) {
        // Attached before the entry is added, so that the model's rowsInserted signal already
        // reaches applyRows().
        of(combo);
        combo->addItem(text, data);
        return;
    }
    ComboItems *items = of(combo);
    // addItem() emits rowsInserted before RawRole is set; without the flag the new row would be
    // translated as an interface text.
    items->m_updating = true;
    combo->addItem(text, data);
    combo->setItemData(combo->count() - 1, true, RawRole);
    items->m_updating = false;
}

void ComboItems::addCount(QComboBox *combo, qint64 count, const QString &unit, const QVariant &data)
{
    ComboItems *items = of(combo);
    const QLocale locale = LocaleScope::localeAt(combo);
    items->m_updating = true;
    combo->addItem(CountText::format(count, unit, locale), data);
    const int row = combo->count() - 1;
    // For a count, SourceRole holds the counter word alone and CountRole the number. ShownRole
    // stays unset, so the next applyRow() formats the count again instead of taking the shown text
    // as a new source.
    combo->setItemData(row, unit, SourceRole);
    combo->setItemData(row, count, CountRole);
    items->m_updating = false;
}

void ComboItems::setRaw(QComboBox *combo, bool raw)
{
    combo->setProperty(kRawProperty, raw);
    of(combo)->retranslate();
}

QString ComboItems::sourceText(const QComboBox *combo, int index)
{
    // The count is checked first because its source is only the counter word: 12 with 件 gives
    // "12件". A row without a stored source, such as one from addRaw(), gives its own text.
    const QVariant source = combo->itemData(index, SourceRole);
    const QVariant count = combo->itemData(index, CountRole);
    if (count.isValid()) return QString::number(count.toLongLong()) + source.toString();
    return source.isValid() ? source.toString() : combo->itemText(index);
}

bool ComboItems::rawCombo() const
{
    return combo()->property(kRawProperty).toBool();
}

void ComboItems::followModel()
{
    // A model set later is noticed here, at the next retranslate(). The old connections are cut
    // first, since the old model may live on and would report rows that are not in this drop-down.
    QAbstractItemModel *model = combo()->model();
    if (model == m_model) return;
    for (const QMetaObject::Connection &c : std::as_const(m_connections)) disconnect(c);
    m_connections.clear();
    m_model = model;
    // Only the drop-down's own list model holds entries to translate; another model is data.
    if (!qobject_cast<QStandardItemModel *>(model)) return;
    m_connections.append(connect(model, &QAbstractItemModel::rowsInserted, this,
                                 [this](const QModelIndex &parent, int first, int last) {
                                     if (!parent.isValid()) applyRows(first, last);
                                 }));
    m_connections.append(connect(model, &QAbstractItemModel::dataChanged, this,
                                 [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                                     if (!topLeft.parent().isValid()) applyRows(topLeft.row(), bottomRight.row());
                                 }));
}

QString ComboItems::shownFor(const QStandardItem *item, const QLocale &locale) const
{
    const QString source = item->data(SourceRole).toString();
    const QVariant count = item->data(CountRole);
    if (count.isValid()) return CountText::format(count.toLongLong(), source, locale);
    return source.isEmpty() ? source : TranslationRuntime::translate(source, locale);
}

void ComboItems::applyRow(int row, const QLocale &locale)
{
    auto *model = qobject_cast<QStandardItemModel *>(combo()->model());
    QStandardItem *item = model ? model->item(row) : nullptr;
    if (!item || item->data(RawRole).toBool()) return;
    const QVariant lastShown = item->data(ShownRole);
    // Example: a row last shown as "Open" whose text is now 待接收 was changed by the page, so 待接收
    // becomes the source. A row that still reads "Open" keeps its stored source.
    if (!item->data(SourceRole).isValid() || (lastShown.isValid() && item->text() != lastShown.toString())) {
        // New, or set anew by the page: its text is the source.
        item->setData(item->text(), SourceRole);
        // Clears an earlier count, or shownFor() would format the new text as a counter word.
        item->setData(QVariant(), CountRole);
    }
    if (rawCombo()) {
        // Marked as data after it was shown translated: back to its source.
        const QString source = item->data(SourceRole).toString();
        // A count row is left alone here: its source is the bare counter word, and writing that
        // back would lose the number.
        if (!item->data(CountRole).isValid() && item->text() != source) item->setText(source);
        item->setData(QVariant(), ShownRole);
        return;
    }
    const QString shown = shownFor(item, locale);
    if (item->text() != shown) item->setText(shown);
    item->setData(shown, ShownRole);
}

void ComboItems::applyRows(int first, int last)
{
    // The setText() and setData() calls in applyRow() emit dataChanged, which is connected to this
    // function; the flag stops that recursion.
    if (m_updating) return;
    QComboBox *box = combo();
    const QLocale locale = LocaleScope::localeAt(box);
    // Blocks the drop-down's own signals, so listeners do not take a new translation for a new
    // choice; the model still reports its changes. The keeper is declared after the blocker and so
    // is destroyed first, putting typed text back while the signals are still blocked.
    const QSignalBlocker block(box);
    TypedTextKeeper keep(box);
    m_updating = true;
    for (int row = first; row <= last; ++row) applyRow(row, locale);
    m_updating = false;
}

void ComboItems::applyPlaceholder(const QLocale &locale)
{
    QComboBox *box = combo();
    const QString current = box->placeholderText();
    // Same rule as for rows: a placeholder that differs from the one last shown was set by the
    // page and becomes the source.
    if (current != m_placeholderShown) m_placeholderSource = current;
    // The placeholder is an interface text, also over entries of data.
    const QString shown = m_placeholderSource.isEmpty() ? m_placeholderSource
                                                        : TranslationRuntime::translate(m_placeholderSource, locale);
    // Recorded even when nothing changes, so the comparison in the Paint case finds them equal and
    // does not translate at each paint.
    m_placeholderShown = shown;
    if (current != shown) box->setPlaceholderText(shown);
}

void ComboItems::retranslate()
{
    // Comes first, since the signals report only later changes: rows already in a newly found
    // model are translated by the full pass below. An empty drop-down gives the range 0 to -1,
    // which runs no row.
    followModel();
    QComboBox *box = combo();
    if (m_model) applyRows(0, box->count() - 1);
    applyPlaceholder(LocaleScope::localeAt(box));
}

bool ComboItems::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent()) return false;
    switch (event->type()) {
    case QEvent::LocaleChange:
    // The display locale depends on where the drop-down sits, so a move to another parent
    // translates it again.
    case QEvent::ParentChange:
        retranslate();
        break;
    case QEvent::Paint:
        // A placeholder set after the drop-down was shown: no signal tells of it.
        if (combo()->currentIndex() < 0 && combo()->placeholderText() != m_placeholderShown)
            applyPlaceholder(LocaleScope::localeAt(combo()));
        break;
    default:
        break;
    }
    // The event is only observed; the drop-down still handles it.
    return false;
}

} // namespace tavik
