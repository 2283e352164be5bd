#include "widgets/relation_candidate_sheet.h"

#include "widgets/archive_token_match.h"
#include "widgets/tap_row.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/kit_icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tavik {

QCoro::Task<std::optional<MaterialSummary>>
pickRelationCandidate(QWidget *anchor, QWidget *heading, QList<MaterialSummary> candidates,
                      std::function<QWidget *(const MaterialSummary &)> rowContent)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("relationSheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 4, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(heading);
    auto *search = new QLineEdit;
    search->setObjectName(QStringLiteral("relationSearch"));
    search->addAction(KitIcons::icon(KitIcons::Shape::Search, 18, QColor(Theme::Muted)), QLineEdit::LeadingPosition);
    TranslatedProperty::bind(search, "placeholderText", QStringLiteral("搜索名称、编号、规格、类别或模糊名称"));
    layout->addWidget(search);
    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    auto filter = std::make_shared<ArchiveCandidateFilter>(candidates);
    QList<TapRow *> lines;
    for (int i = 0; i < candidates.size(); ++i) {
        const MaterialSummary &m = candidates.at(i);
        auto *line = new TapRow(QStringLiteral("relationCandidate"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(6, 7, 6, 7);
        QWidget *inside = rowContent(m);
        inside->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(inside, 1);
        line->setProperty("materialId", m.id);
        QObject::connect(line, &TapRow::clicked, content, [content, i] {
            if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(i);
        });
        listLayout->addWidget(line);
        lines.append(line);
    }
    listLayout->addStretch(1);
    QObject::connect(search, &QLineEdit::textChanged, content, [filter, lines](const QString &query) {
        const QList<int> matching = filter->matching(query);
        for (int i = 0; i < lines.size(); ++i) lines.at(i)->setVisible(matching.contains(i));
    });
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    BottomSheet::Options options;
    options.maxHeightFactor = 0.76;
    content->setMinimumHeight(420);
    QCoro::Task<QVariant> opened = BottomSheet::open(anchor, content, options);
    search->setFocus();
    const QVariant chosen = co_await std::move(opened);
    if (!chosen.isValid()) co_return std::nullopt;
    co_return candidates.value(chosen.toInt());
}

} // namespace tavik
