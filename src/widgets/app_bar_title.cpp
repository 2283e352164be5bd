#include "widgets/app_bar_title.h"

#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/elide_filter.h"
#include "widgets/ops_app_bar.h"
#include "widgets/theme.h"

#include <QBoxLayout>

namespace tavik {

namespace {

const QString kRawTitle = QStringLiteral("opsAppBarRawTitle");
const QString kRawSubtitle = QStringLiteral("opsAppBarRawSubtitle");

// The box layout that holds `widget`, searched from `layout` down.
QBoxLayout *holder(QLayout *layout, QWidget *widget)
{
    if (!layout) return nullptr;
    auto *box = qobject_cast<QBoxLayout *>(layout);
    if (box && box->indexOf(widget) >= 0) return box;
    for (int i = 0; i < layout->count(); ++i) {
        if (QBoxLayout *found = holder(layout->itemAt(i)->layout(), widget)) return found;
    }
    return nullptr;
}

// The raw label that stands in for `label`, made beside it with its look on first use.
RawText *twin(OpsAppBar *bar, QLabel *label, const QString &name)
{
    if (auto *existing = bar->findChild<RawText *>(name, Qt::FindDirectChildrenOnly)) return existing;
    auto *raw = new RawText(bar);
    raw->setObjectName(name);
    Theme::setTextSize(raw, Theme::requestedTextSize(label), int(label->font().weight()));
    raw->setFont(label->font());
    raw->setPalette(label->palette());
    ElideFilter::install(raw);
    if (QBoxLayout *box = holder(bar->layout(), label)) box->insertWidget(box->indexOf(label) + 1, raw);
    raw->hide();
    return raw;
}

} // namespace

void setRawAppBarTitle(OpsAppBar *bar, const QString &title)
{
    RawText *raw = twin(bar, bar->titleLabel(), kRawTitle);
    raw->setText(title);
    bar->titleLabel()->hide();
    raw->show();
}

void setTranslatedAppBarTitle(OpsAppBar *bar, const QString &source)
{
    bar->setTitle(source);
    if (auto *raw = bar->findChild<RawText *>(kRawTitle, Qt::FindDirectChildrenOnly)) raw->hide();
    bar->titleLabel()->show();
}

void setRawAppBarSubtitle(OpsAppBar *bar, const QString &subtitle)
{
    RawText *raw = twin(bar, bar->subtitleLabel(), kRawSubtitle);
    raw->setText(subtitle);
    bar->subtitleLabel()->hide();
    raw->setVisible(!subtitle.isEmpty());
}

QString shownAppBarTitle(const OpsAppBar *bar)
{
    const auto *raw = bar->findChild<RawText *>(kRawTitle, Qt::FindDirectChildrenOnly);
    return raw && !raw->isHidden() ? raw->text() : bar->titleLabel()->text();
}

} // namespace tavik
