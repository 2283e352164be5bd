/*
 * Gives the tabs of a QTabBar translated labels. The source text travels in the tab's own data as
 * a TabSource, and a Tab object parented to the bar rewrites the labels from it when the language,
 * the bar's locale or its parent changes. Tabs whose data holds another type are passed over, so
 * translated and ordinary tabs can share a bar.
 */
#include "l10n/ui/tab.h"

#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/translated_property.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

namespace tavik::detail {

// Tab data of a translated tab.
struct TabSource {
    // The distinct type is what marks a tab as translated: a plain QString in the tab data isn't
    // taken for a source.
    QString text;
};

} // namespace tavik::detail

Q_DECLARE_METATYPE(tavik::detail::TabSource)

namespace tavik {

using detail::TabSource;

Tab::Tab(QTabBar *bar) : QObject(bar)
{
    setObjectName(QStringLiteral("tavikTab"));
    bar->installEventFilter(this);
    bar->setExpanding(true);
    bar->setMinimumHeight(kPreferredHeight);
    connect(LocaleScope::instance(), &LocaleScope::changed, this, &Tab::retranslate);
}

Tab *Tab::attach(QTabBar *bar)
{
    if (Tab *tab = bar->findChild<Tab *>(QString(), Qt::FindDirectChildrenOnly)) return tab;
    return new Tab(bar);
}

QTabBar *Tab::bar() const
{
    return static_cast<QTabBar *>(parent());
}

int Tab::add(QTabWidget *tabs, QWidget *page, const QString &text)
{
    // Added with an empty label because the tab's data needs an index to be stored under;
    // setText() then fills in both.
    const int index = tabs->addTab(page, QString());
    setText(tabs->tabBar(), index, text);
    return index;
}

int Tab::add(QTabBar *bar, const QString &text)
{
    const int index = bar->addTab(QString());
    setText(bar, index, text);
    return index;
}

void Tab::setText(QTabBar *bar, int index, const QString &text)
{
    attach(bar);
    // Replaces whatever data the tab had, so a page can't keep its own tab data on a translated
    // tab.
    bar->setTabData(index, QVariant::fromValue(TabSource{text}));
    bar->setTabText(index, TranslatedProperty::literalMnemonicText(TranslationRuntime::translate(text, LocaleScope::localeAt(bar))));
}

QString Tab::source(const QTabBar *bar, int index)
{
    const QVariant data = bar->tabData(index);
    return data.metaType() == QMetaType::fromType<TabSource>() ? data.value<TabSource>().text : QString();
}

void Tab::retranslate()
{
    QTabBar *b = bar();
    const QLocale locale = LocaleScope::localeAt(b);
    for (int i = 0; i < b->count(); ++i) {
        const QVariant data = b->tabData(i);
        if (data.metaType() != QMetaType::fromType<TabSource>()) continue;
        b->setTabText(i, TranslatedProperty::literalMnemonicText(TranslationRuntime::translate(data.value<TabSource>().text, locale)));
    }
}

bool Tab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange))
        retranslate();
    return QObject::eventFilter(watched, event);
}

} // namespace tavik
