/*
 * Shows a bottom sheet with a search field over a list of candidates and returns the chosen one
 * from a coroutine. What travels between the parts is an index into the full candidate list: the
 * filter turns a query into indexes, the model holds them as its rows, the delegate paints from
 * them, and the sheet finishes with one, which the coroutine turns back into a record. The filter
 * and the coroutine each hold the list, so the filter's candidates must keep the order passed in.
 */
#include "widgets/relation_candidate_sheet.h"

#include "widgets/app_icons.h"
#include "widgets/archive_token_match.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/index_list_model.h"
#include "widgets/kit_icons.h"
#include "widgets/list_row_width.h"
#include "widgets/theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <memory>

namespace tavik {

namespace {

constexpr int RowHeight = 56;
constexpr int SideInset = 6;
constexpr int GlyphSize = 18;
constexpr int GlyphGap = 10;

// The rows of the shown candidates: each holds a candidate's index; the material id and what a
// screen reader says come from the candidate.
class CandidateModel : public IndexListModel {
public:
    CandidateModel(std::shared_ptr<const ArchiveCandidateFilter> filter, RelationRowLook look, QObject *parent)
        : IndexListModel(parent), m_filter(std::move(filter)), m_look(std::move(look))
    {
        setRowText([this](int i) {
            const MaterialSummary &m = candidate(i);
            return m.name + QStringLiteral(", ") + detail(m);
        });
    }

    // `recordIndex` counts in the filter's full list, not in the rows shown, and must lie within
    // it. The reference holds while the model lives, as the model shares ownership of the filter.
    const MaterialSummary &candidate(int recordIndex) const { return m_filter->candidates().at(recordIndex); }
    QString detail(const MaterialSummary &m) const { return m_look.detail ? m_look.detail(m) : m.code; }
    bool routeGlyph() const { return m_look.routeGlyph; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // A row number past the present rows falls through to the base model, as do the other
        // roles.
        if (role == RelationCandidateIdRole && index.isValid() && index.row() < rows().size())
            return candidate(rows().at(index.row())).id;
        return IndexListModel::data(index, role);
    }

private:
    std::shared_ptr<const ArchiveCandidateFilter> m_filter;
    RelationRowLook m_look;
};

// Paints a candidate: the glyph, the name and the detail line beneath it.
class CandidateDelegate : public QStyledItemDelegate {
public:
    explicit CandidateDelegate(const CandidateModel *model, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(listRowWidth(option, 320), RowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const MaterialSummary &m = m_model->candidate(index.data(IndexListModel::RecordIndexRole).toInt());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect;
        const QColor primary(Theme::Primary);
        if (option.state & QStyle::State_MouseOver) painter->fillRect(rect, QColor(0, 0, 0, 10));
        if (option.state & QStyle::State_HasFocus) {
            painter->fillRect(rect, Theme::withAlpha(primary, 0.06));
            painter->setPen(QPen(Theme::withAlpha(primary, 0.5), 1));
            painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        qreal left = rect.left() + SideInset;
        const qreal right = rect.right() - SideInset;
        if (m_model->routeGlyph()) {
            const QRect glyph(int(left), rect.center().y() - GlyphSize / 2, GlyphSize, GlyphSize);
            painter->drawPixmap(glyph, AppIcons::pixmap(AppIcons::Shape::Route, GlyphSize, QColor(Theme::BrandBlue),
                                                        painter->device()->devicePixelRatioF()));
            left += GlyphSize + GlyphGap;
        }
        // In a row 320 px wide at x = 0, `right` is 319 - 6 = 313. The text starts at 6, or at 6 +
        // 18 + 10 = 34 behind the glyph, which leaves 307 or 279 px. The floor of 0 keeps a very
        // narrow row from giving a negative width.
        const qreal width = std::max<qreal>(0, right - left);
        const QFont nameFont = Theme::font(14, 600);
        const QFont detailFont = Theme::font(12, 400);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF detailMetrics(detailFont);
        // Centres the two lines and their 2 px gap as one block: with line heights of 20 and 17 in
        // a 56 px row, y starts 8.5 px down. y marks the top of a line, while drawText wants the
        // baseline, hence the added ascent.
        qreal y = rect.top() + (rect.height() - nameMetrics.height() - 2 - detailMetrics.height()) / 2;
        painter->setFont(nameFont);
        painter->setPen(QColor(Theme::Ink));
        painter->drawText(QPointF(left, y + nameMetrics.ascent()), nameMetrics.elidedText(m.name, Qt::ElideRight, width));
        y += nameMetrics.height() + 2;
        painter->setFont(detailFont);
        painter->setPen(QColor(Theme::Muted));
        painter->drawText(QPointF(left, y + detailMetrics.ascent()),
                          detailMetrics.elidedText(m_model->detail(m), Qt::ElideRight, width));
        painter->restore();
    }

private:
    const CandidateModel *m_model;
};

// The candidate list: Enter and Space choose the current row as a tap does.
class CandidateList : public QListView {
public:
    using QListView::QListView;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        // With a modifier held, or with no current row, the key goes to the view's usual handling
        // instead.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && event->modifiers() == Qt::NoModifier
            && currentIndex().isValid()) {
            event->accept();
            Q_EMIT activated(currentIndex());
            return;
        }
        QListView::keyPressEvent(event);
    }
};

} // namespace

QCoro::Task<std::optional<MaterialSummary>>
pickRelationCandidate(QWidget *anchor, QWidget *heading, QList<MaterialSummary> candidates, RelationRowLook look)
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
    // `candidates` is passed without a move because the coroutine still needs its own list to look
    // up the result.
    auto filter = std::make_shared<const ArchiveCandidateFilter>(candidates);
    auto *model = new CandidateModel(filter, std::move(look), content);
    // The first rows need this call, since textChanged fires only once the text changes.
    model->setRows(filter->matching(QString()));
    auto *list = new CandidateList;
    list->setObjectName(QStringLiteral("relationCandidates"));
    list->setModel(model);
    list->setItemDelegate(new CandidateDelegate(model, list));
    // Holds because sizeHint gives each row the same height; rows of differing heights would be
    // laid out wrongly.
    list->setUniformItemSizes(true);
    fitRowsToWidth(list);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setMouseTracking(true);
    list->setFrameShape(QFrame::NoFrame);
    list->viewport()->setCursor(Qt::PointingHandCursor);
    TranslatedProperty::bind(list, "accessibleName", QStringLiteral("快速添加关联档案"));
    layout->addWidget(list, 1);
    QObject::connect(search, &QLineEdit::textChanged, model,
                     [filter, model](const QString &query) { model->setRows(filter->matching(query)); });
    const auto choose = [content](const QModelIndex &index) {
        if (!index.isValid()) return;
        // The sheet is looked up at the time of the choice, as `content` is not in one yet when
        // this lambda is made. It receives the record index, not the row: if a search leaves
        // candidate 7 in row 0, choosing that row sends 7.
        if (BottomSheet *sheet = BottomSheet::of(content)) sheet->finish(index.data(IndexListModel::RecordIndexRole));
    };
    QObject::connect(list, &QAbstractItemView::activated, content, choose);
    QObject::connect(list, &QAbstractItemView::clicked, content, choose);
    BottomSheet::Options options;
    options.maxHeightFactor = 0.76;
    content->setMinimumHeight(420);
    // A QCoro task starts running when called, so the sheet is already being opened when the
    // search field takes the focus; only the result is awaited below.
    QCoro::Task<QVariant> opened = BottomSheet::open(anchor, content, options);
    search->setFocus();
    const QVariant chosen = co_await std::move(opened);
    // Without this test toInt() would turn an invalid result into 0 and choose the first
    // candidate.
    if (!chosen.isValid()) co_return std::nullopt;
    const int index = chosen.toInt();
    if (index < 0 || index >= candidates.size()) co_return std::nullopt;
    // Copied from the list in the coroutine's own frame, so the result does not depend on the
    // model, which `content` owns.
    co_return MaterialSummary(candidates.at(index));
}

} // namespace tavik
