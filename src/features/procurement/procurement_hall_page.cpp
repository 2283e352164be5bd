/*
 * Shows procurement requests as painted cards and lets an approver decide them, online or through
 * the sync queue. load() reads the requests and the queue rows, then rebuild() filters them into
 * HallModel, whose rows HallDelegate draws. One layout function paints a card, measures it and
 * yields its button rectangles, so drawing, clicks and keyboard agree. A pressed button arrives in
 * runAction() as a request id and a key; approve() and reject() build the body with its replay
 * check and operate() posts it. Page state reaches the screen through rebuild(), and coroutines
 * must test that the page still exists after waiting.
 */
#include "features/procurement/procurement_hall_page.h"
#include "l10n/count_text.h"
#include "l10n/list_text.h"
#include "l10n/template_text.h"

#include "core/procurement/procurement_stages.h"
#include "core/api/api_exception.h"
#include "core/api/failure_text.h"
#include "core/api/queue_bookkeeping.h"
#include "core/api/record_check.h"
#include "core/async/async.h"
#include "core/text/user_amount.h"
#include "core/time/clock.h"
#include "widgets/page_kit.h"
#include "features/procurement/procurement_dialog.h"
#include "features/procurement/procurement_labels.h"
#include "features/procurement/procurement_number_text.h"
#include "features/procurement/procurement_order_detail_page.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/input_decoration.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/app_icons.h"
#include "widgets/card_action_keys.h"
#include "widgets/modal_barrier.h"
#include "widgets/navigator.h"
#include "widgets/number_field.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_search_box.h"
#include "widgets/queued_action_notice.h"
#include "widgets/refresh_shortcut.h"
#include "widgets/segmented_button.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavik {

namespace {

// Besides being the address of the list, this is the path by which load() picks the queue rows
// that belong to procurement requests.
const QString kRequestsPath = QStringLiteral("/api/v1/procurement/requests");
constexpr QRgb kGrey = 0xFF65798D;
constexpr int kPad = 14;
constexpr int kGap = 12;   // below every card
constexpr int kInset = 16; // left and right of every card

QString recordPath(qint64 requestId)
{
    return kRequestsPath + QLatin1Char('/') + QString::number(requestId);
}

// The line of a request whose decision waits in the sync queue.
QString hallQueuedText(const QString &action)
{
    // `action` is the last segment of the posted path, as operate() stores it, so these words must
    // match the ends of the paths built in approve() and reject().
    if (action == QLatin1String("approve")) return QStringLiteral("审批已保存，等待同步");
    if (action == QLatin1String("reject")) return QStringLiteral("驳回已保存，等待同步");
    return QStringLiteral("操作已保存，等待同步");
}

QString words(const QString &source)
{
    // Painted text has no widget property that a translation could be bound to, so it is
    // translated anew each time a card is measured or drawn.
    return TranslationRuntime::translateActive(source);
}

// QFont takes whole pixels only, hence the rounding. Pixel sizes rather than points keep the text
// in proportion to the fixed pixel distances of the card.
QFont sized(QFont font, double px, int weight)
{
    font.setPixelSize(int(std::lround(px)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Draws wrapped text at the top of `area` (when painting) and answers its height.
int textBlock(QPainter *p, const QRect &area, const QString &text, const QFont &font, QRgb colour,
              int flags = Qt::AlignLeft | Qt::TextWordWrap)
{
    // Callers pass a rectangle of height 0: only its left, top and width count. The bound of
    // 100000 leaves the wrapped text free to grow downwards, and the same metrics serve measuring
    // and painting, so the answer does not depend on whether there is a painter.
    const QFontMetrics fm(font);
    const QRect bound = fm.boundingRect(QRect(area.left(), area.top(), area.width(), 100000), flags, text);
    if (p) {
        p->setFont(font);
        p->setPen(QColor(colour));
        p->drawText(QRect(area.left(), area.top(), area.width(), bound.height()), flags, text);
    }
    return bound.height();
}

// No channel means that nobody has chosen one yet, which is said in words. A code other than the
// two known ones is shown as it came rather than hidden.
QString channelLabel(const std::optional<QString> &channel)
{
    if (!channel) return words(QStringLiteral("接单时选择"));
    if (*channel == QLatin1String("OVERSEAS")) return words(QStringLiteral("国外采购"));
    if (*channel == QLatin1String("DOMESTIC")) return words(QStringLiteral("国内采购"));
    return *channel;
}

// A dialog with a title, its body and the buttons "取消" and `confirmLabel`.
QDialog *promptDialog(const QString &title, QWidget *body, const QString &confirmLabel, const QString &confirmName,
                      QPushButton **confirmOut)
{
    // The empty second name leaves the title unnamed. A caller that needs another dialog name sets
    // it afterwards, as approve() does.
    return procurementDialog(title, body, confirmLabel,
                             {QStringLiteral("hallDialog"), QString(), QStringLiteral("hallDialogCancel"), confirmName}, confirmOut);
}

} // namespace

namespace detail {

// The order here is the order of the filter menu, below the entry "ALL" that the constructor puts
// first. Each code also becomes part of its menu action's object name.
QStringList hallFilterStatuses()
{
    return {QStringLiteral("PENDING_APPROVAL"),   QStringLiteral("APPROVED"),   QStringLiteral("PARTIALLY_APPROVED"),
            QStringLiteral("ACCEPTED"),           QStringLiteral("PURCHASE_INFO_FILLED"),
            QStringLiteral("PURCHASE_COMPLETED"), QStringLiteral("IN_TRANSIT"), QStringLiteral("ARRIVED"),
            QStringLiteral("INBOUND_PENDING"),    QStringLiteral("COMPLETED"),  QStringLiteral("CANCELLED")};
}

// Two codes are worded here for the menu; the others take the label that the cards show for the
// status.
QString hallFilterLabel(const QString &status)
{
    if (status == QLatin1String("INBOUND_PENDING")) return QStringLiteral("待入库");
    if (status == QLatin1String("CANCELLED")) return QStringLiteral("已撤销");
    return procurementStatusLabel(status);
}

// Statuses of one phase share a colour. CANCELLED and codes not named here end in the grey of the
// last line, so a new status is still drawn.
QRgb hallStatusColour(const QString &s)
{
    if (s == QLatin1String("PENDING_APPROVAL") || s == QLatin1String("INBOUND_PENDING")) return 0xFFF57C00;
    if (s == QLatin1String("APPROVED") || s == QLatin1String("PARTIALLY_APPROVED")) return 0xFF1976D2;
    if (s == QLatin1String("REJECTED")) return 0xFFD32F2F;
    if (s == QLatin1String("ACCEPTED") || s == QLatin1String("PURCHASE_INFO_FILLED") ||
        s == QLatin1String("PURCHASE_COMPLETED"))
        return 0xFF7B1FA2;
    if (s == QLatin1String("IN_TRANSIT") || s == QLatin1String("ARRIVED")) return 0xFF00796B;
    if (s == QLatin1String("COMPLETED")) return 0xFF07865F;
    return 0xFF9E9E9E;
}

// The order of the cases matters. PURCHASE_COMPLETED is answered first, even if a shipping mode is
// already set; the next two cases deal with a missing mode, so the dereference below them is
// reached only with a mode present. For example, ARRIVED without a mode gives the plain status
// label, and a mode with tracking number 123 gives the mode's label followed by " · 123".
QString hallLogisticsSummary(const ProcurementRequestSummary &r)
{
    // A request without a channel gets the overseas wording too, because an empty optional does
    // not equal "DOMESTIC".
    if (r.status == QLatin1String("PURCHASE_COMPLETED"))
        return r.procurementChannel == QStringLiteral("DOMESTIC") ? QStringLiteral("待填写（国内采购必填）")
                                                                  : QStringLiteral("待填写（国外采购可暂不填写）");
    if (r.status == QLatin1String("IN_TRANSIT") && !r.shippingMode) return QStringLiteral("运输中，物流信息待补充");
    if (!r.shippingMode) {
        if (r.status == QLatin1String("ARRIVED") || r.status == QLatin1String("INBOUND_PENDING") ||
            r.status == QLatin1String("COMPLETED"))
            return procurementStatusLabel(r.status);
        return QStringLiteral("尚未进入物流流程");
    }
    // The tracking number takes precedence over the bill of lading number. With neither, the mode
    // stands alone without a separator.
    const std::optional<QString> number = r.trackingNo ? r.trackingNo : r.billOfLadingNo;
    QString text = shippingModeLabel(*r.shippingMode);
    if (number && !number->isEmpty()) text += QStringLiteral(" · ") + *number;
    return text;
}

// The painter opacity of an item's row: any archive status but APPROVED fades it, a rejected one
// as well as a pending one.
double hallItemOpacity(const ProcurementRequestItemSummary &item)
{
    return item.archiveApprovalStatus == QLatin1String("APPROVED") ? 1.0 : 0.55;
}

// OPEN joins two kinds of waiting work: approved requests that need a purchaser, and purchased or
// travelling ones that nobody has taken for logistics. So IN_TRANSIT is open without an assignee
// and leaves the view once somebody takes it. MINE covers both roles of the user and drops
// requests that are completed, rejected or cancelled. Any other view name keeps the request.
bool hallInView(const ProcurementRequestSummary &r, const QString &view, qint64 userId)
{
    if (view == QLatin1String("OPEN"))
        return r.status == QLatin1String("APPROVED") || r.status == QLatin1String("PARTIALLY_APPROVED") ||
               ((r.status == QLatin1String("PURCHASE_COMPLETED") || r.status == QLatin1String("IN_TRANSIT")) &&
                !r.logisticsAssigneeId);
    if (view == QLatin1String("MINE"))
        return (r.purchaserId == userId || r.logisticsAssigneeId == userId) && r.status != QLatin1String("COMPLETED") &&
               r.status != QLatin1String("REJECTED") && r.status != QLatin1String("CANCELLED");
    return true;
}

// The query is one piece of text, not a set of words, and is looked for in all parts joined by
// blanks. For an item "Pump" with code "P-1", "pump p-1" matches across the two fields, while "p-1
// pump" does not match that item. A blank query matches everything.
bool hallMatches(const ProcurementRequestSummary &r, const QString &search)
{
    const QString query = search.trimmed().toLower();
    if (query.isEmpty()) return true;
    QStringList parts = {r.requestNo, r.requesterName, r.reason.value_or(QString())};
    for (const ProcurementRequestItemSummary &item : r.items)
        parts.append(item.materialName + QLatin1Char(' ') + item.materialCode + QLatin1Char(' ') +
                     item.equipmentName.value_or(QString()));
    return parts.join(QLatin1Char(' ')).toLower().contains(query);
}

// The bounds come from the item's own requested quantity, so each line of a partial approval is
// checked against its own rule.
AmountRule hallApprovedQuantityRule(const ProcurementRequestItemSummary &item)
{
    return numberfield::approvedQuantityRule(item.requestedQuantity);
}

// The delegate does not paint from these roles; it takes the whole request through at(). UserRole
// carries the id that clicks and keys read back, and the accessible roles describe to a screen
// reader what is otherwise only painted.
QVariant HallModel::data(const QModelIndex &index, int role) const
{
    const ProcurementRequestSummary *r = at(index.row());
    if (!r) return {};
    if (role == Qt::DisplayRole) return r->requestNo;
    if (role == Qt::UserRole) return QVariant(qlonglong(r->id));
    if (role == Qt::AccessibleTextRole)
        return r->requestNo + QStringLiteral(" · ") + r->requesterName + QStringLiteral(" · ") +
               words(procurementStatusLabel(r->status));
    if (role == Qt::AccessibleDescriptionRole) {
        // The buttons of the card as the delegate draws them, and the keys that reach them.
        QStringList names;
        // These cases must follow those at the end of HallDelegate::layout(): a queued decision
        // first, then a running one, then the approval buttons. If only one place is changed, the
        // description names buttons that the card does not have.
        if (queued.contains(r->id)) {
            if (failed.contains(r->id)) {
                names << words(QStringLiteral("重试")) << words(QStringLiteral("删除失败项"));
                if (RecordCheck::isUnconfirmedError(failed.value(r->id).error)) names << words(QueuedActionNotice::doneText());
            }
        } else if (operating != r->id && canApprove && r->status == QLatin1String("PENDING_APPROVAL") &&
                   !r->archiveApprovalBlocked) {
            // Named from left to right as they are drawn, which is the order in which the arrow
            // keys walk through them.
            names << words(QStringLiteral("驳回")) << words(QStringLiteral("部分通过")) << words(QStringLiteral("全部通过"));
        }
        QString text = words(QStringLiteral("按 Enter 打开"));
        if (!names.isEmpty())
            text += QStringLiteral("; ") + words(QStringLiteral("左右方向键选择操作")) + QStringLiteral(": ") +
                    names.join(QStringLiteral(", "));
        return text;
    }
    return {};
}

// A full reset, with no comparison of old and new rows. It makes the view measure and paint the
// cards again, and it ends the life of model indexes and of pointers obtained from at().
void HallModel::setRows(QList<ProcurementRequestSummary> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Null for a row outside the list, including the -1 of an invalid index. The pointer leads into
// m_rows and must not be kept across setRows().
const ProcurementRequestSummary *HallModel::at(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

// Searches the rows now in the model, so -1 can also mean that the current view or search leaves
// the request out.
int HallModel::rowOf(qint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id) return i;
    return -1;
}

// Walks down the card with `y` and answers the height of the whole row, the gap below included.
// With a painter it also draws, with `buttons` it also records the rectangles by key, with neither
// it only measures. Each block must advance `y` by the same amount in all three uses, or rows are
// cut off and clicks miss their buttons. The height of `outer` is not used, so sizeHint() can pass
// 0.
int HallDelegate::layout(QPainter *p, const QRect &outer, const QModelIndex &index, QHash<QString, QRect> *buttons) const
{
    // The delegate needs HallModel itself: behind a proxy model the cast gives null and the row
    // gets height 0.
    const auto *model = qobject_cast<const HallModel *>(index.model());
    const ProcurementRequestSummary *r = model ? model->at(index.row()) : nullptr;
    if (!r) return 0;
    const QRect card = outer.adjusted(kInset, 0, -kInset, -kGap);
    const int left = card.left() + kPad;
    const int width = card.width() - 2 * kPad;
    const QFont base = QFont();
    const QFont bold15 = sized(base, 15, 800);
    const QFont small = sized(base, 12, 400);
    const QFont body = sized(base, 13, 400);
    const QFont bodyBold = sized(base, 13, 700);
    int y = card.top() + kPad;

    // Request number, urgency mark and status pill.
    const QRgb statusColour = hallStatusColour(r->status);
    const QString pill = words(procurementStatusLabel(r->status));
    const QFont pillFont = sized(base, 11, 600);
    const int pillWidth = QFontMetrics(pillFont).horizontalAdvance(pill) + 16;
    const int headHeight = QFontMetrics(bold15).height();
    const QRect pillRect(card.right() - kPad - pillWidth, y + (headHeight - 20) / 2, pillWidth, 20);
    // The request number gives way to what stands right of it. The 34 px are 6 of distance, 20 for
    // the urgency mark and 8 before the pill: with 300 px of content and a pill of 60, the number
    // gets at most 206 and is elided beyond that.
    const int noWidth = qMin(QFontMetrics(bold15).horizontalAdvance(r->requestNo) + 4, width - pillWidth - 34);
    if (p) {
        p->setFont(bold15);
        p->setPen(QColor(Theme::Ink));
        p->drawText(QRect(left, y, noWidth, headHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold15).elidedText(r->requestNo, Qt::ElideRight, noWidth));
        // A stroke and a point with round caps form an exclamation mark, so no icon is needed.
        // EMERGENCY is red; any other urgency that is not NORMAL is orange.
        if (r->urgency != QLatin1String("NORMAL")) {
            const QColor mark(r->urgency == QLatin1String("EMERGENCY") ? 0xFFD32F2F : 0xFFF57C00);
            const QRect icon(left + noWidth + 6, y + (headHeight - 20) / 2, 20, 20);
            p->setPen(QPen(mark, 2.4, Qt::SolidLine, Qt::RoundCap));
            p->drawLine(icon.center().x(), icon.top() + 3, icon.center().x(), icon.bottom() - 7);
            p->drawPoint(icon.center().x(), icon.bottom() - 3);
        }
        // The pill is filled with a tenth of the status colour's strength, and its text takes the
        // full colour.
        QColor fill(statusColour);
        fill.setAlphaF(0.10);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(pillRect, 10, 10);
        p->setFont(pillFont);
        p->setPen(QColor(statusColour));
        p->drawText(pillRect, Qt::AlignCenter, pill);
    }
    y += headHeight + 6;

    QString meta;
    if (r->siteName) meta += *r->siteName + QStringLiteral(" · ");
    meta += r->requesterName + QStringLiteral(" · ") +
            TranslationRuntime::translateActive(TemplateText::fill(QStringLiteral("%1 项采购内容"), r->items.size()));
    y += textBlock(p, QRect(left, y, width, 0), meta, small, kGrey) + 4;
    if (r->reason && !r->reason->isEmpty()) y += textBlock(p, QRect(left, y, width, 0), *r->reason, body, Theme::Ink) + 4;
    // Names of people are joined as they came; only the labels and the placeholders for a missing
    // name are translated.
    const QString lines[] = {
        words(QStringLiteral("采购负责人：")) + (r->purchaserName ? *r->purchaserName : words(QStringLiteral("等待采购人员接单"))),
        words(QStringLiteral("物流负责人：")) +
            (r->logisticsAssigneeName ? *r->logisticsAssigneeName : words(QStringLiteral("等待物流员接单"))),
        words(QStringLiteral("采购路线：")) + channelLabel(r->procurementChannel),
        words(QStringLiteral("物流进度：")) + words(hallLogisticsSummary(*r)),
    };
    for (const QString &line : lines) y += textBlock(p, QRect(left, y, width, 0), line, small, Theme::Ink) + 3;

    if (r->archiveApprovalBlocked) {
        y += 4;
        const QString notice = words(QStringLiteral("提前计划 · 档案审核中：")) + ListText::joinActive(r->pendingArchiveNames) +
                               QLatin1Char('\n') + words(QStringLiteral("档案通过后采购单才可审批"));
        // Measured before anything is drawn: the grey box lies under the text, so it has to be
        // painted first and must already know the height. The 16 px added to it are 8 above and 8
        // below the text.
        const int h = textBlock(nullptr, QRect(left + 10, y + 8, width - 20, 0), notice, small, kGrey);
        if (p) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xFFF1F3F5));
            p->drawRoundedRect(QRect(left, y, width, h + 16), 8, 8);
        }
        textBlock(p, QRect(left + 10, y + 8, width - 20, 0), notice, small, kGrey);
        y += h + 16 + 4;
    }

    y += 6;
    if (p) {
        p->setPen(QColor(0xFFD9E5EE));
        p->drawLine(left, y, left + width, y);
    }
    y += 8;
    for (const ProcurementRequestItemSummary &item : r->items) {
        // Once a quantity is approved, both are shown, approved first: 3 approved of 5 requested
        // reads "3 / 5" with the unit on the requested one.
        const QString quantity =
            item.approvedQuantity
                ? procurementNumberText(*item.approvedQuantity) + QStringLiteral(" / ") +
                      CountText::quantityActive(procurementNumberText(item.requestedQuantity), item.unit)
                : CountText::quantityActive(procurementNumberText(item.requestedQuantity), item.unit);
        // The quantity is measured first because it never wraps; the name gets what is left. With
        // 300 px of content and a quantity of 60, the name wraps at 232.
        const int qWidth = QFontMetrics(bodyBold).horizontalAdvance(quantity) + 4;
        const QString name = item.archiveApprovalStatus == QLatin1String("PENDING")
                                 ? item.materialName + words(QStringLiteral(" · 档案审核中"))
                                 : item.materialName;
        // The equipment's name goes in as data and the placeholder as interface text, so that only
        // the latter is a phrase to translate. The price shown as the latest is the first of the
        // history, which relies on the list starting with the newest.
        const TemplateText::Arg equipment =
            item.equipmentName ? TemplateText::data(*item.equipmentName) : TemplateText::ui(QStringLiteral("无关联设备"));
        const QString second =
            words(item.priceHistory.isEmpty()
                      ? TemplateText::fill(QStringLiteral("%1 · 暂无最近价"), {equipment})
                      : TemplateText::fill(QStringLiteral("%1 · 最近价 %2"),
                                           {equipment, TemplateText::data(QStringLiteral("¥") +
                                                                          procurementNumberText(item.priceHistory.first().unitPrice))}));
        // Set for this item alone and put back to 1.0 after it; otherwise the buttons below a
        // faded item would be faded too.
        if (p) p->setOpacity(hallItemOpacity(item));
        const int textWidth = width - qWidth - 8;
        int h = textBlock(p, QRect(left, y, textWidth, 0), name, bodyBold, Theme::Ink);
        // The second line starts 2 px under the name. With text heights of 18 and 15, `h` becomes
        // 35 and the next item starts 43 px lower. The quantity is drawn after this because it is
        // centred on the full height.
        h += 2 + textBlock(p, QRect(left, y + h + 2, textWidth, 0), second, small, kGrey);
        if (p) {
            p->setFont(bodyBold);
            p->setPen(QColor(Theme::Ink));
            p->drawText(QRect(left + width - qWidth, y, qWidth, h), Qt::AlignRight | Qt::AlignVCenter, quantity);
            p->setOpacity(1.0);
        }
        y += h + 8;
    }

    // The failed map is consulted only for a request that is in the queued map as well, which is
    // why load() fills both from the same queue rows. While a decision is queued, the approval
    // buttons further down are not reached.
    if (const QString queued = model->queued.value(r->id); !queued.isEmpty()) {
        // A queued decision stands until it is sent or discarded: nothing else is offered. Once
        // it failed, the card says so and where it is retried or discarded.
        if (const auto failed = model->failed.constFind(r->id); failed != model->failed.constEnd()) {
            // A failure without a text of its own still needs a line here, hence the general
            // wording.
            y += textBlock(p, QRect(left, y, width, 0), failed->error.isEmpty() ? words(QStringLiteral("同步失败")) : words(failed->error),
                           sized(base, 13, 700), Theme::AlarmRed) + 4;
            y += textBlock(p, QRect(left, y, width, 0), words(QueuedActionNotice::hintText()), small, kGrey) + 8;
            // The failed row's retry and discard, as the other pages offer them.
            const QFont buttonFont = sized(base, 13, 600);
            const QFontMetrics fm(buttonFont);
            const int h = 34;
            const QString retryText = words(QStringLiteral("重试"));
            const QString discardText = words(QStringLiteral("删除失败项"));
            const QRect retry(left, y, fm.horizontalAdvance(retryText) + 28, h);
            // QRect::right() is the last pixel inside the rectangle, so adding 9 leaves a gap of
            // 8: a retry button from 30 with width 60 ends at 89, and the next one starts at 98.
            const QRect discard(retry.right() + 9, y, fm.horizontalAdvance(discardText) + 20, h);
            // Where no one could tell whether the decision took effect, the user ends it once the
            // request shows it.
            const bool untold = RecordCheck::isUnconfirmedError(failed->error);
            const QString doneText = words(QueuedActionNotice::doneText());
            const QRect done = untold ? QRect(discard.right() + 9, y, fm.horizontalAdvance(doneText) + 20, h) : QRect();
            // The keys are the ones runAction() tests for. "done" is recorded only when it is also
            // drawn, so an invisible button cannot be pressed.
            if (buttons) {
                buttons->insert(QStringLiteral("retry"), retry);
                buttons->insert(QStringLiteral("discard"), discard);
                if (untold) buttons->insert(QStringLiteral("done"), done);
            }
            if (p) {
                p->setFont(buttonFont);
                p->setBrush(Qt::NoBrush);
                p->setPen(QColor(Theme::BrandBlue));
                p->drawRoundedRect(retry.adjusted(0, 0, -1, -1), 8, 8);
                p->drawText(retry, Qt::AlignCenter, retryText);
                p->drawText(discard, Qt::AlignCenter, discardText);
                if (untold) p->drawText(done, Qt::AlignCenter, doneText);
            }
            y += h + 4;
        } else {
            y += textBlock(p, QRect(left, y, width, 0), words(hallQueuedText(queued)), sized(base, 13, 700),
                           Theme::CautionAmber) + 8;
        }
    } else if (model->operating == r->id) {
        // A fixed picture, not a progress measure: the blue third does not move. The strip takes
        // 10 px where the buttons took 38, so the row shrinks during the call, and the model reset
        // in rebuild() makes the list ask for the new height.
        if (p) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xFFD9E5EE));
            p->drawRect(QRect(left, y + 2, width, 3));
            p->setBrush(QColor(Theme::BrandBlue));
            p->drawRect(QRect(left, y + 2, width / 3, 3));
        }
        y += 10;
    } else if (model->canApprove && r->status == QLatin1String("PENDING_APPROVAL") && !r->archiveApprovalBlocked) {
        const QFont buttonFont = sized(base, 13, 600);
        const QFontMetrics fm(buttonFont);
        const int h = 34;
        const QString allText = words(QStringLiteral("全部通过"));
        const QString partText = words(QStringLiteral("部分通过"));
        const QString rejectText = words(QStringLiteral("驳回"));
        // The approving buttons are placed from the right edge inwards, the rejecting one from the
        // left, which keeps them apart. With the content ending at 300 and both texts 52 wide, the
        // full approval starts at 220 and the partial one at 132, with 8 px between them.
        const QRect all(left + width - fm.horizontalAdvance(allText) - 28, y, fm.horizontalAdvance(allText) + 28, h);
        const QRect part(all.left() - 8 - fm.horizontalAdvance(partText) - 28, y, fm.horizontalAdvance(partText) + 28, h);
        const QRect reject(left, y, fm.horizontalAdvance(rejectText) + 20, h);
        // Recorded whether or not there is a painter: clicks and keys ask for the rectangles
        // without drawing.
        if (buttons) {
            buttons->insert(QStringLiteral("all"), all);
            buttons->insert(QStringLiteral("partial"), part);
            buttons->insert(QStringLiteral("reject"), reject);
        }
        if (p) {
            p->setFont(buttonFont);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(Theme::BrandBlue));
            p->drawRoundedRect(all, 8, 8);
            p->setPen(Qt::white);
            p->drawText(all, Qt::AlignCenter, allText);
            p->setBrush(Qt::NoBrush);
            p->setPen(QColor(Theme::BrandBlue));
            p->drawRoundedRect(part.adjusted(0, 0, -1, -1), 8, 8);
            p->drawText(part, Qt::AlignCenter, partText);
            p->setPen(QColor(0xFFD32F2F));
            p->drawText(reject, Qt::AlignCenter, rejectText);
        }
        y += h + 4;
    }
    // The last block has already added its own spacing, so 6 px of the bottom padding are taken
    // back. Content that ends 200 px below the top gives a row of 220, of which the card takes 208
    // and the gap below it 12.
    return y - card.top() + kPad - 6 + kGap;
}

void HallDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(kInset, 0, -kInset, -kGap);
    painter->setPen(QColor(0xFFD9E5EE));
    painter->setBrush(Qt::white);
    // Half a pixel inwards puts the 1 px outline on pixel centres; on whole coordinates
    // antialiasing would spread it over two pixels.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    layout(painter, option.rect, index, nullptr);
    painter->restore();
    // Drawn after the content so that the focus mark lies on top, and after restore() so that it
    // starts from the painter as the view supplied it. It gets the same rectangle and corner
    // radius as the card.
    CardActionKeys::paintFocus(painter, option, index, card, 14);
}

QSize HallDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // As wide as the list, so that the text wraps at its width.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The floor of 320 keeps the columns from collapsing in a narrow or not yet laid out list: it
    // leaves 320 - 32 - 28 = 260 px for the content.
    const int width = qMax(view ? view->viewport()->width() : option.rect.width(), 320);
    return QSize(width, layout(nullptr, QRect(0, 0, width, 0), index, nullptr));
}

// Gives a null rectangle when the card does not offer that button in its present state.
QRect HallDelegate::actionRect(const QRect &rect, const QModelIndex &index, const QString &key) const
{
    QHash<QString, QRect> buttons;
    layout(nullptr, rect, index, &buttons);
    return buttons.value(key);
}

QList<std::pair<QString, QRect>> HallDelegate::actions(const QRect &rect, const QModelIndex &index) const
{
    QHash<QString, QRect> buttons;
    layout(nullptr, rect, index, &buttons);
    QList<std::pair<QString, QRect>> out;
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) out.append({it.key(), it.value()});
    // A QHash has no useful order, so the buttons are sorted by row and then from left to right,
    // which is what moving between them with Left and Right needs.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return std::pair(a.second.top(), a.second.left()) < std::pair(b.second.top(), b.second.left());
    });
    return out;
}

// Acts on the release of the left button. The rectangles are worked out again from the current row
// rather than remembered from the last paint, so they fit the state the request is in now.
bool HallDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                               const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const qint64 id = index.data(Qt::UserRole).toLongLong();
    QHash<QString, QRect> buttons;
    layout(nullptr, option.rect, index, &buttons);
    // Buttons are tested before the card because they lie inside it; the other way round, a press
    // on a button would open the request.
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
        if (it.value().contains(mouse->position().toPoint())) {
            Q_EMIT actionClicked(id, it.key());
            return true;
        }
    }
    // The row also includes the side margins and the gap below the card. A click there is consumed
    // without opening anything.
    if (option.rect.adjusted(kInset, 0, -kInset, -kGap).contains(mouse->position().toPoint())) Q_EMIT cardClicked(id);
    return true;
}

} // namespace detail

ProcurementHallPage::ProcurementHallPage(ApiClient *api, SessionController *session, const QString &initialView,
                                         std::optional<QString> status, QWidget *parent)
    : QWidget(parent), m_api(api), m_session(session)
{
    pagekit::pageBackground(this, QStringLiteral("procurementHallPage"));
    // A status given from outside overrides `initialView`: under OPEN or MINE part of the requests
    // with that status would be hidden.
    if (status) {
        m_view = QStringLiteral("ALL");
        m_status = std::move(status);
    } else {
        m_view = initialView;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *filter = new QToolButton;
    filter->setObjectName(QStringLiteral("hallFilterButton"));
    filter->setText(QStringLiteral("☰"));
    // The symbol says nothing to a screen reader.
    TranslatedProperty::bind(filter, "accessibleName", QStringLiteral("筛选状态"));
    TranslatedProperty::bind(filter, "toolTip", QStringLiteral("筛选状态"));
    filter->setAutoRaise(true);
    filter->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(filter);
    // "ALL" is no status of a request. Its action passes nullopt to chooseStatus(), which removes
    // the filter.
    QStringList entries = {QStringLiteral("ALL")};
    entries.append(detail::hallFilterStatuses());
    for (const QString &code : entries) {
        QAction *action = menu->addAction(QString());
        action->setObjectName(QStringLiteral("filter_") + code);
        TranslatedProperty::bind(action, "text",
                                 code == QLatin1String("ALL") ? QStringLiteral("全部采购") : detail::hallFilterLabel(code));
        connect(action, &QAction::triggered, this, [this, code] {
            chooseStatus(code == QLatin1String("ALL") ? std::nullopt : std::optional<QString>(code));
        });
    }
    filter->setMenu(menu);
    m_appBar = new OpsAppBar(QStringLiteral("采购任务大厅"), QString(), {filter}, this);
    layout->addWidget(m_appBar);

    auto *controls = pagekit::vbox(10, QMargins(16, 12, 16, 8));
    m_views = new SegmentedButton;
    m_views->setObjectName(QStringLiteral("hallViews"));
    m_views->addSegment(QStringLiteral("ALL"), QStringLiteral("全部任务"));
    m_views->addSegment(QStringLiteral("OPEN"), QStringLiteral("待接单"));
    m_views->addSegment(QStringLiteral("MINE"), QStringLiteral("我的任务"));
    connect(m_views, &SegmentedButton::selectionChanged, this, [this](const QString &v) { chooseView(v); });
    controls->layout()->addWidget(m_views);
    m_search = new OpsSearchBox(QStringLiteral("搜索采购单号、申请人、设备或物料"));
    m_search->setObjectName(QStringLiteral("hallSearch"));
    // Typing filters the requests already read; the backend is not asked again.
    connect(m_search, &OpsSearchBox::changed, this, [this] { rebuild(); });
    controls->layout()->addWidget(m_search);
    layout->addWidget(controls);

    // The order in which pages are added to this stack is the index that rebuild() switches to: 0
    // the spinner, 1 the message, 2 the list, 3 the empty state. A new page belongs at the end, or
    // those numbers must change too.
    m_body = new QStackedWidget(this);
    auto *loadingHolder = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loadingHolder);
    loadingLayout->addWidget(new CircularProgressIndicator(36), 0, Qt::AlignCenter);
    m_body->addWidget(loadingHolder);
    m_message = pagekit::text(QString(), 14, 400, Theme::Muted, QStringLiteral("hallMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_message);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("hallList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Text wraps at the list's width, so the rows must be laid out again when that changes, and
    // the heights cannot be assumed equal: they depend on the number of items, the notices and the
    // buttons.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new detail::HallModel(m_list);
    m_delegate = new detail::HallDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // A signal handler cannot wait for a coroutine, so the actions run detached; they report their
    // outcome on the page themselves.
    connect(m_delegate, &detail::HallDelegate::actionClicked, this,
            [this](qint64 id, const QString &key) { startDetached(runAction(id, key)); });
    connect(m_delegate, &detail::HallDelegate::cardClicked, this, [this](qint64 id) { startDetached(openDetail(id)); });
    // From the keyboard: a card is chosen with the arrows, its buttons with Left and Right.
    auto *keys = new CardActionKeys(m_list, [delegate = m_delegate](const QModelIndex &index, const QRect &rect) {
        // The keyboard uses the delegate's own rectangles, so a button that is not drawn cannot be
        // reached by keys either.
        return delegate->actions(rect, index);
    });
    keys->setActionNames([](const QString &key) {
        if (key == QLatin1String("reject")) return words(QStringLiteral("驳回"));
        if (key == QLatin1String("partial")) return words(QStringLiteral("部分通过"));
        if (key == QLatin1String("all")) return words(QStringLiteral("全部通过"));
        if (key == QLatin1String("retry")) return words(QStringLiteral("重试"));
        if (key == QLatin1String("discard")) return words(QStringLiteral("删除失败项"));
        return key;
    });
    connect(keys, &CardActionKeys::triggered, this, [this](const QModelIndex &index, const QString &key) {
        const qint64 id = index.data(Qt::UserRole).toLongLong();
        // An empty key means the card itself and not one of its buttons, which does the same as a
        // click on the card.
        if (key.isEmpty()) startDetached(openDetail(id));
        else startDetached(runAction(id, key));
    });
    m_body->addWidget(m_list);
    auto *empty = pagekit::vbox(8);
    empty->setObjectName(QStringLiteral("hallEmpty"));
    static_cast<QVBoxLayout *>(empty->layout())->addStretch(1);
    auto *inbox = new QLabel;
    inbox->setPixmap(AppIcons::pixmap(AppIcons::Shape::Inventory, 48, QColor(kGrey)));
    inbox->setAlignment(Qt::AlignCenter);
    empty->layout()->addWidget(inbox);
    Text *none = pagekit::text(QStringLiteral("暂无匹配的采购信息"), 14, 400, kGrey, QStringLiteral("hallEmptyText"));
    none->setAlignment(Qt::AlignCenter);
    empty->layout()->addWidget(none);
    static_cast<QVBoxLayout *>(empty->layout())->addStretch(2);
    m_body->addWidget(empty);
    layout->addWidget(m_body, 1);

    addRefreshShortcut(this, [this] { startDetached(load()); });
    // The loading flag is handed over as a function, so it is read at the moment it matters and
    // not as it stands during construction.
    m_queuedRows.reloadWhenLeft(this, m_api, [this] { return m_loading; }, [this] { startDetached(load()); });

    // Must come after all the widgets above: rebuild() touches the bar, the segments, the search
    // box, the model and the stack.
    rebuild();
    startDetached(load());
}

// The requests of m_requests that pass the view, the stage and the search, in the order they were
// read. It reads the model's failed map, so that map must be up to date before the call.
QList<ProcurementRequestSummary> ProcurementHallPage::visibleRequests() const
{
    // Without a signed-in user the id is 0.
    const qint64 userId = m_session && m_session->user() ? m_session->user()->id : 0;
    // A stage (a counter of the procurement page) keeps its own requests of every status read.
    const std::optional<procurement::Stage> stage = m_status ? procurement::stageOfFilter(*m_status) : std::nullopt;
    QList<ProcurementRequestSummary> out;
    // A plain status is not tested here, because load() has asked the backend for that status
    // alone; only a stage needs a local test. A failed decision gets past the view and the stage,
    // but a search can still hide it.
    for (const ProcurementRequestSummary &r : m_requests)
        // A failed decision shows on its request whatever the request's status is now.
        if ((m_model->failed.contains(r.id) ||
             (detail::hallInView(r, m_view, userId) && (!stage || procurement::stageOf(r.status) == *stage))) &&
            detail::hallMatches(r, m_search->text()))
            out.append(r);
    return out;
}

// Carries the page's state to the widgets and reads nothing from the backend. It is called after
// each change of view, search, loading state or running operation.
void ProcurementHallPage::rebuild()
{
    const std::optional<procurement::Stage> stage = m_status ? procurement::stageOfFilter(*m_status) : std::nullopt;
    m_appBar->setSubtitle(stage     ? procurement::stageLabel(*stage)
                          : m_status ? procurementStatusLabel(*m_status)
                                     : QStringLiteral("全部采购信息、接单、物流和入库统一管理"));
    m_views->setSelected(m_view);
    // Plain fields of the model, which tell the view nothing when they change. They are set before
    // setRows(), whose reset makes the cards be drawn with them.
    m_model->canApprove = m_session && m_session->hasPermission(QStringLiteral("procurement.request.approve"));
    m_model->operating = m_operating;
    // Loading takes precedence over an error, and an error over the rows. Both early returns leave
    // the model's old rows in place behind the page that is shown.
    if (m_loading) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (m_error) {
        m_message->setText(*m_error);
        m_body->setCurrentIndex(1);
        return;
    }
    const QList<ProcurementRequestSummary> rows = visibleRequests();
    m_model->setRows(rows);
    m_body->setCurrentIndex(rows.isEmpty() ? 3 : 2);
}

// Reads the requests, then the queue rows, then single requests whose failed decision the list
// does not cover, and shows the outcome in one step at the end.
QCoro::Task<> ProcurementHallPage::load()
{
    QPointer<ProcurementHallPage> self(this);
    // Each load takes the next number and compares it after every wait. If load 4 is still waiting
    // when load 5 starts, its answer finds 4 unequal to 5 and ends without touching the result or
    // the loading flag, which now belong to load 5.
    const quint64 serial = ++m_loadSerial;
    m_loading = true;
    m_error.reset();
    rebuild();
    QString path = kRequestsPath;
    // A stage is the client's own filter: the backend is asked for every request.
    if (m_status && !procurement::stageOfFilter(*m_status)) path += QStringLiteral("?status=") + QString::fromLatin1(QUrl::toPercentEncoding(*m_status));
    // The requests and the queued map are collected in locals first. If a later read fails,
    // m_requests still holds the list of the last good load while the error is shown.
    std::optional<QList<ProcurementRequestSummary>> loaded;
    QHash<qint64, QString> queued;
    std::optional<QString> failure;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->getJson(path);
        if (!self || serial != m_loadSerial) co_return;
        // An answer of the wrong shape is thrown as a parse error, so that it takes the same way
        // as a failed call and ends as the page's message instead of as an empty list.
        if (!answer.is_array())
            throw JsonParseError(JsonParseError::Kind::Type, QStringLiteral("requests"),
                                 QStringLiteral("requests is not a list"));
        QList<ProcurementRequestSummary> list;
        for (const Json &r : answer) list.append(ProcurementRequestSummary::fromJson(r));
        // Tested again because the client may have gone while the first read was waiting.
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const QList<SyncQueueEntry> rows = co_await m_api->queueEntries();
        if (!self || serial != m_loadSerial) co_return;
        queued = lastQueuedRecordActions(rows, kRequestsPath);
        // Cleared first, so that rows followed by an earlier load do not linger next to those just
        // read.
        m_queuedRows.clear();
        m_queuedRows.follow(rows, kRequestsPath);
        // A request whose decision failed is shown whatever its status is now: one the view's
        // read left out (another approver decided it) is read by itself.
        const QHash<qint64, QueuedFailure> failedNow = m_queuedRows.failures(kRequestsPath);
        for (auto it = failedNow.cbegin(); it != failedNow.cend(); ++it) {
            // A request already in the list must not be appended a second time, or it would get
            // two cards.
            bool listed = false;
            for (const ProcurementRequestSummary &r : std::as_const(list)) listed = listed || r.id == it.key();
            if (listed) continue;
            // Has its own try: one request that cannot be read must not turn the whole load into
            // an error.
            try {
                const Json one = co_await m_api->getJson(recordPath(it.key()));
                if (!self || serial != m_loadSerial) co_return;
                if (one.is_object()) list.append(ProcurementRequestSummary::fromJson(one));
            } catch (...) {
                if (!self || serial != m_loadSerial) co_return;
                // Gone or out of reach: the sync centre still shows the row.
            }
        }
        loaded = std::move(list);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // A reply of a load that a newer one overtook is dropped.
    if (!self || serial != m_loadSerial) co_return;
    // The requests and both queue maps are replaced together, without a wait in between, so no
    // card is drawn with the queue state of another load.
    if (loaded) {
        m_requests = std::move(*loaded);
        m_model->queued = std::move(queued);
        m_model->failed = m_queuedRows.failures();
    }
    m_error = failure;
    // Reached only by the newest load, so the spinner stays until that one has ended, in success
    // or failure.
    m_loading = false;
    rebuild();
}

void ProcurementHallPage::chooseView(const QString &view)
{
    m_view = view;
    // Going to ALL needs no reading and keeps a chosen status. OPEN and MINE drop the status and
    // read again, because a list read for one status lacks the other requests that belong in those
    // views.
    if (view == QLatin1String("ALL")) {
        rebuild();
        return;
    }
    m_status.reset();
    startDetached(load());
}

void ProcurementHallPage::chooseStatus(const std::optional<QString> &status)
{
    // The status filter works across all requests, so the view goes back to ALL. nullopt removes
    // the filter and reads the full list.
    m_view = QStringLiteral("ALL");
    m_status = status;
    startDetached(load());
}

// The one entry for card buttons, from mouse and keyboard alike. An unknown key, or an id that is
// no longer listed, does nothing.
QCoro::Task<> ProcurementHallPage::runAction(qint64 requestId, const QString &key)
{
    // A copy, not a pointer into m_requests: approve() and reject() take it by reference and wait
    // for a dialog, during which a reload may replace the list. The copy lives in this coroutine
    // until they are done.
    std::optional<ProcurementRequestSummary> request;
    for (const ProcurementRequestSummary &r : m_requests)
        if (r.id == requestId) request = r;
    // Handled before the tests below, which would turn these keys away: a request with a failed
    // row still has a queued action.
    if (key == QLatin1String("retry") || key == QLatin1String("discard") || key == QLatin1String("done")) {
        // The page reads its requests again once the row has left or changed status.
        if (!m_model->failed.contains(requestId) || !m_api) co_return;
        QCoro::Task<> resolving =
            QueuedActionNotice::resolve(this, m_api, m_model->failed.value(requestId).rowIds, key == QLatin1String("retry"));
        co_await std::move(resolving);
        co_return;
    }
    // A decision already queued stands: a second press queues nothing.
    if (!request || m_operating == requestId || !queuedAction(requestId).isEmpty()) co_return;
    if (key == QLatin1String("all")) co_return co_await approve(*request, true);
    if (key == QLatin1String("partial")) co_return co_await approve(*request, false);
    if (key == QLatin1String("reject")) co_return co_await reject(*request);
}

RecordCheck ProcurementHallPage::decisionCheck(qint64 requestId, const Json &body) const
{
    // A replay whose earlier attempt lost its answer counts as sent when the request shows this
    // decision and the latest decision event in its timeline is this user's (with this reason
    // for a rejection), placed after the events the user saw when deciding: an earlier event of
    // this user (a decision of an earlier round) is not this write's. No clock decides it.
    const qint64 me = m_session ? m_session->userId() : 0;
    // Stays -1 if the request is not in the list. Otherwise it is the number of events shown at
    // the time of deciding: with 3 events seen, only a decision placed after the third can be this
    // one.
    qint64 seen = -1;
    for (const ProcurementRequestSummary &r : m_requests)
        if (r.id == requestId) seen = r.events.size();
    RecordCheck check = RecordCheck::of(recordPath(requestId));
    const Json decisions = Json::array({"APPROVED", "PARTIALLY_APPROVED", "REJECTED"});
    // The kind of decision is recognised by the body: a reason means a rejection. The body must
    // therefore have its reason or its lines before this function is called.
    if (body.contains("reason")) {
        check.where(QStringLiteral("/status"), Json("REJECTED"))
            .withOwnEntry(QStringLiteral("/events"),
                          Json{{"/actorId", me}, {"/eventType", "REJECTED"}, {"/detail", body["reason"]}},
                          Json{{"/eventType", decisions}}, seen);
    } else {
        // Either approved status is accepted here; approvedAs() receives the body with approveAll
        // and the lines to compare what was approved.
        check.where(QStringLiteral("/status"), Json::array({"APPROVED", "PARTIALLY_APPROVED"}))
            .approvedAs(body)
            .withOwnEntry(QStringLiteral("/events"), Json{{"/actorId", me}},
                          Json{{"/eventType", decisions}}, seen);
    }
    return check;
}

// Approving everything is posted at once. A partial approval first asks for a quantity per item,
// then takes the same way through decisionCheck() and operate().
QCoro::Task<> ProcurementHallPage::approve(const ProcurementRequestSummary &request, bool all)
{
    const QString path = kRequestsPath + QLatin1Char('/') + QString::number(request.id) + QStringLiteral("/approve");
    Json body = Json::object();
    body["approveAll"] = all;
    if (all) {
        // With approveAll set, no quantities are listed, but the member is still sent as an empty
        // list.
        body["lines"] = Json::array();
        // The check is made from the finished body, then attached to it, and the request number is
        // added last. Filling the body after this point would leave the check describing something
        // else.
        body = namedForQueue(decisionCheck(request.id, body).attachTo(body), request.requestNo);
        co_return co_await operate(request.id, path, body, QStringLiteral("采购申请已全部通过"));
    }
    QPointer<ProcurementHallPage> self(this);
    // These two lists run parallel to the request's items: index i is the same line in all three,
    // which the confirm handler relies on.
    QList<QLineEdit *> edits;
    QList<Text *> problems;
    auto *fields = pagekit::vbox(10);
    for (int i = 0; i < request.items.size(); ++i) {
        const ProcurementRequestItemSummary &item = request.items[i];
        auto *block = pagekit::vbox(4);
        block->layout()->addWidget(pagekit::mixedLine(
            {{item.materialName, true},
             {TemplateText::fill(
                  QStringLiteral("（申请 %1）"),
                  TemplateText::quantity(procurementNumberText(item.requestedQuantity), item.unit)),
              false}},
            12, 500, Theme::Muted));
        // Starts at the requested quantity, so a line left untouched is approved in full.
        auto *edit = new QLineEdit(procurementNumberText(item.requestedQuantity));
        edit->setObjectName(QStringLiteral("approveQuantity_%1").arg(i));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        TranslatedProperty::bind(edit, "accessibleName", TemplateText::fill(QStringLiteral("批准数量：%1"), item.materialName));
        block->layout()->addWidget(edit);
        problems.append(numberfield::problemLine(edit, QStringLiteral("approveQuantityError_%1").arg(i)));
        block->layout()->addWidget(problems.last());
        edits.append(edit);
        fields->layout()->addWidget(block);
    }
    QPushButton *ok = nullptr;
    QDialog *dialog =
        promptDialog(QStringLiteral("逐项审批采购数量"), fields, QStringLiteral("确认部分通过"), QStringLiteral("approveLinesConfirm"), &ok);
    // Replaces the general name set by promptDialog(), so that this dialog can be told from the
    // rejection.
    dialog->setObjectName(QStringLiteral("approveLinesDialog"));
    dialog->setMinimumWidth(420);
    // A refused quantity keeps the dialog open with what was typed, and says why under it.
    auto lines = std::make_shared<Json>(Json::array());
    connect(ok, &QPushButton::clicked, dialog, [dialog, edits, problems, lines, items = request.items] {
        // Goes through all the lines instead of stopping at the first refused one, so each bad
        // field gets its message in one press. With three items and the second refused, the third
        // is still read, the dialog stays open and `lines` remains empty.
        Json checked = Json::array();
        bool refused = false;
        for (int i = 0; i < items.size(); ++i) {
            const AmountReading q = numberfield::read(edits.at(i), problems.at(i), detail::hallApprovedQuantityRule(items.at(i)));
            if (!q.value) {
                refused = true;
                continue;
            }
            Json line = Json::object();
            line["itemId"] = items.at(i).id;
            line["approvedQuantity"] = *q.value;
            checked.push_back(std::move(line));
        }
        if (refused) return;
        *lines = std::move(checked);
        dialog->accept();
    });
    // The quantities come back through the shared `lines`, which outlives the dialog; the dialog's
    // own result only tells confirm from cancel.
    const QVariant answer =
        co_await ModalBarrier::showDialog(this, dialog, [](int code) { return QVariant(code == QDialog::Accepted); });
    if (!self || !answer.toBool()) co_return;
    body["lines"] = *lines;
    body = namedForQueue(decisionCheck(request.id, body).attachTo(body), request.requestNo);
    co_await operate(request.id, path, body, QStringLiteral("采购申请已部分通过"));
}

// Asks for a reason and posts the rejection. Confirming with a blank reason leaves the dialog
// open.
QCoro::Task<> ProcurementHallPage::reject(const ProcurementRequestSummary &request)
{
    QPointer<ProcurementHallPage> self(this);
    auto *reason = new QLineEdit;
    reason->setObjectName(QStringLiteral("rejectReasonField"));
    InputDecoration::of(reason)->setHintText(QStringLiteral("填写驳回原因"));
    QPushButton *ok = nullptr;
    QDialog *dialog = promptDialog(QStringLiteral("驳回采购申请"), reason, QStringLiteral("确认驳回"),
                                   QStringLiteral("rejectConfirm"), &ok);
    dialog->setMinimumWidth(380);
    connect(ok, &QPushButton::clicked, dialog, [dialog, reason] {
        if (!reason->text().trimmed().isEmpty()) dialog->accept();
    });
    // The text is taken from the field as the dialog closes. Cancelling gives an invalid QVariant,
    // which the test below tells apart from a reason.
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(this, dialog, [reason](int code) {
        return code == QDialog::Accepted ? QVariant(reason->text().trimmed()) : QVariant();
    });
    const QVariant answer = co_await std::move(shown);
    if (!self || !answer.isValid()) co_return;
    Json body = Json::object();
    // The trimmed text is sent and is also what decisionCheck() looks for in the rejection event,
    // so both must come from this one value.
    body["reason"] = toStd(answer.toString());
    const RecordCheck check = decisionCheck(request.id, body);
    body = namedForQueue(check.attachTo(body), request.requestNo);
    const QString path = kRequestsPath + QLatin1Char('/') + QString::number(request.id) + QStringLiteral("/reject");
    co_await operate(request.id, path, body, QStringLiteral("采购申请已驳回"));
}

// Posts a decision and shows its outcome. The path, body and message are taken by value because
// they must survive the waits of this coroutine.
QCoro::Task<> ProcurementHallPage::operate(qint64 requestId, QString path, Json body, QString success)
{
    QPointer<ProcurementHallPage> self(this);
    // From here until the reset at the end the card shows the strip instead of its buttons, and
    // runAction() refuses a further decision on this request.
    m_operating = requestId;
    rebuild();
    bool sent = false;
    QString failure;
    try {
        if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
        const Json answer = co_await m_api->postJson(path, body);
        Q_UNUSED(answer);
        sent = true;
    } catch (const OfflineQueuedException &queued) {
        // Queued offline is neither sent nor lost: the message is shown, nothing is read again,
        // and the card is marked by hand below. This handler has to stand before the general one,
        // which would report it as a failure.
        failure = queued.message();
        if (self) {
            // The last segment of the path names the action: ".../requests/12/approve" gives
            // "approve", which hallQueuedText() turns into the line on the card.
            m_model->queued.insert(requestId, path.section(QLatin1Char('/'), -1));
            m_queuedRows.add(queued.rowId());
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) co_return;
    if (sent) {
        SnackBar::showMessage(this, success);
        // m_operating stays set during the reload, so the old buttons do not come back before the
        // new status has been read.
        co_await load();
        if (!self) co_return;
    } else {
        SnackBar::showMessage(this, failure);
    }
    m_operating.reset();
    rebuild();
}

QCoro::Task<> ProcurementHallPage::openDetail(qint64 requestId)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) co_return;
    QPointer<ProcurementHallPage> self(this);
    auto *page = new ProcurementOrderDetailPage(m_api, m_session, requestId, navigator->pageParent());
    // Waits until the detail page is closed, then reads the list again, since the request may have
    // changed there.
    const QVariant closed = co_await navigator->push(page);
    Q_UNUSED(closed);
    if (!self) co_return;
    co_await load();
}

} // namespace tavik
