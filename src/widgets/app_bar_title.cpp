/*
 * Lets an app bar show raw text or mixed pieces where its own label would stand. Each kind has a
 * twin label, made beside the original on first use and found again by its object name. The title
 * setters fill one label and hide its rivals, so the title in force is read back from whichever is
 * not hidden.
 */
#include "widgets/app_bar_title.h"

#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/elide_filter.h"
#include "widgets/ops_app_bar.h"
#include "widgets/pickers/mixed_text.h"
#include "widgets/theme.h"

#include <QBoxLayout>

namespace tavik {

namespace {

const QString kRawTitle = QStringLiteral("opsAppBarRawTitle");
const QString kRawSubtitle = QStringLiteral("opsAppBarRawSubtitle");
const QString kMixedTitle = QStringLiteral("opsAppBarMixedTitle");
const QString kMixedSubtitle = QStringLiteral("opsAppBarMixedSubtitle");

// The box layout that holds `widget`, searched from `layout` down.
QBoxLayout *holder(QLayout *layout, QWidget *widget)
{
    if (!layout) return nullptr;
    auto *box = qobject_cast<QBoxLayout *>(layout);
    // indexOf() gives -1 unless the widget sits directly in this box, so the search goes on into
    // nested layouts.
    if (box && box->indexOf(widget) >= 0) return box;
    for (int i = 0; i < layout->count(); ++i) {
        // Widget and spacer items have no layout; the null check at the top ends the search there.
        if (QBoxLayout *found = holder(layout->itemAt(i)->layout(), widget)) return found;
    }
    return nullptr;
}

// The label of type T that stands in for `label`, made beside it with its look on first use.
template <typename T>
T *twin(OpsAppBar *bar, QLabel *label, const QString &name)
{
    // An existing twin comes back as it is: the label's look is copied once, when the twin is
    // made.
    if (auto *existing = bar->findChild<T *>(name, Qt::FindDirectChildrenOnly)) return existing;
    auto *raw = new T(bar);
    raw->setObjectName(name);
    Theme::setTextSize(raw, Theme::requestedTextSize(label), int(label->font().weight()));
    raw->setFont(label->font());
    raw->setPalette(label->palette());
    ElideFilter::install(raw);
    // The place right after the label lets the twin take over its position once the label is
    // hidden.
    if (QBoxLayout *box = holder(bar->layout(), label)) box->insertWidget(box->indexOf(label) + 1, raw);
    // A layout shows widgets added to it unless they were hidden explicitly, so this keeps the
    // twin out of sight until a setter shows it.
    raw->hide();
    return raw;
}

} // namespace

void setRawAppBarTitle(OpsAppBar *bar, const QString &title)
{
    RawText *raw = twin<RawText>(bar, bar->titleLabel(), kRawTitle);
    raw->setText(title);
    bar->titleLabel()->hide();
    if (auto *mixed = bar->findChild<MixedText *>(kMixedTitle, Qt::FindDirectChildrenOnly)) mixed->hide();
    raw->show();
}

void setMixedAppBarTitle(OpsAppBar *bar, const QList<MixedText::Piece> &pieces)
{
    MixedText *mixed = twin<MixedText>(bar, bar->titleLabel(), kMixedTitle);
    mixed->setPieces(pieces);
    bar->titleLabel()->hide();
    if (auto *raw = bar->findChild<RawText *>(kRawTitle, Qt::FindDirectChildrenOnly)) raw->hide();
    mixed->show();
}

void setTranslatedAppBarTitle(OpsAppBar *bar, const QString &source)
{
    bar->setTitle(source);
    if (auto *raw = bar->findChild<RawText *>(kRawTitle, Qt::FindDirectChildrenOnly)) raw->hide();
    if (auto *mixed = bar->findChild<MixedText *>(kMixedTitle, Qt::FindDirectChildrenOnly)) mixed->hide();
    bar->titleLabel()->show();
}

void setRawAppBarSubtitle(OpsAppBar *bar, const QString &subtitle)
{
    RawText *raw = twin<RawText>(bar, bar->subtitleLabel(), kRawSubtitle);
    raw->setText(subtitle);
    bar->subtitleLabel()->hide();
    // With an empty subtitle, both this twin and the bar's own label stay hidden.
    raw->setVisible(!subtitle.isEmpty());
}

void setMixedAppBarSubtitle(OpsAppBar *bar, const QList<MixedText::Piece> &pieces)
{
    MixedText *mixed = twin<MixedText>(bar, bar->subtitleLabel(), kMixedSubtitle);
    mixed->setPieces(pieces);
    bar->subtitleLabel()->hide();
    mixed->setVisible(!pieces.isEmpty());
}

QString shownAppBarTitle(const OpsAppBar *bar)
{
    const auto *raw = bar->findChild<RawText *>(kRawTitle, Qt::FindDirectChildrenOnly);
    // isHidden() tells what the setters chose even while the bar itself is not on screen, when
    // isVisible() would be false for every label.
    if (raw && !raw->isHidden()) return raw->text();
    const auto *mixed = bar->findChild<MixedText *>(kMixedTitle, Qt::FindDirectChildrenOnly);
    return mixed && !mixed->isHidden() ? mixed->text() : bar->titleLabel()->text();
}

} // namespace tavik
