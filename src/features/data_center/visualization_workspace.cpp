/*
 * Builds the scrollable visual page of the data center: metric cards, linked business panels,
 * warnings and the dialogs they open. Static functions on the workspace widget turn a loaded
 * DataCenterWorkspace into plain card and panel data, and the grid widgets lay that data out by
 * hand. The controller's changed signal leads to a rebuild, which compares the held workspace,
 * error and market series with the controller's and swaps in a whole new content widget when one
 * differs. The grids compute their placement in one function used for both the reported height and
 * the real geometry, so the two agree. Clicks on panels start detached coroutines that show a list
 * or a detail dialog on their own copies of the records.
 */
#include "features/data_center/visualization_workspace.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "core/async/pool_task.h"
#include "core/data_center/period_table_recompute.h"
#include "core/session/session_controller.h"
#include "core/time/iso_time.h"
#include "features/data_center/data_center_messages.h"
#include "features/data_center/layout_dialog.h"
#include "features/data_center/market_trend_card.h"
#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/card_action_keys.h"
#include "widgets/focus_carry.h"
#include "widgets/tap_row.h"
#include "widgets/button_elide_filter.h"
#include "widgets/elide_filter.h"
#include "widgets/modal_barrier.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavik::detail {

namespace {

const QColor kBlue(0x24, 0x79, 0xF2);
const QColor kGrey(0x65, 0x79, 0x8D);
const QColor kBorder(0xD9, 0xE5, 0xEE);
const QColor kRed(0xDE, 0x4B, 0x55);
const QColor kValueBlue(0x0B, 0x4C, 0xCB);
const QColor kTrack(0xDD, 0xE5, 0xE2);
const QColor kAmberIcon(0xE9, 0x9A, 0x2E);

// Gap between cards in both grids. The 36 in fieldCardSize is three of these gaps, so a change
// here has to be made there too.
constexpr int kCardSpacing = 12;
// Least height of a panel row; rowHeights raises it when a card in the row needs more.
constexpr int kPanelHeight = 246;
constexpr int kPanelRowsShown = 4;

// Sets font and colour on the label it is given and hands the same pointer back, so a label can be
// created and styled in one expression. The colour lives in the label's style sheet, so a later
// setStyleSheet on the label would replace it.
QLabel *styled(QLabel *label, double size, int weight, const QColor &colour)
{
    Theme::setTextSize(label, size, weight);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return label;
}

QWidget *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #D9E5EE; border: none;"));
    return line;
}

// The wording is bound as a translated property instead of being set once, so the source string
// stays the key for the text. An empty icon is accepted, as the dialog buttons and the panel's
// button show.
QPushButton *button(const QString &source, ButtonVariant variant, const QIcon &icon, const QString &objectName)
{
    auto *b = new QPushButton;
    b->setObjectName(objectName);
    Theme::setButtonVariant(b, variant);
    b->setIcon(icon);
    b->setCursor(Qt::PointingHandCursor);
    TranslatedProperty::bind(b, "text", source);
    return b;
}

// The 4 px target bar of a metric card.
class ProgressLine : public QWidget {
public:
    // The value is a fraction of the width and is not clamped here: metricCard passes 0 to 1. A
    // value above 1 would paint past the right edge of the track.
    ProgressLine(double value, QColor colour) : m_value(value), m_colour(std::move(colour)) { setFixedHeight(4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kTrack);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        // At zero the grey track stays alone; a rounded rectangle without width has nothing to
        // show.
        if (m_value <= 0) return;
        p.setBrush(m_colour);
        // The filled part starts at the left edge: at 200 px and a value of 0.35 it is 70 px wide.
        p.drawRoundedRect(QRectF(0, 0, width() * m_value, height()), 2, 2);
    }

private:
    double m_value;
    QColor m_colour;
};

// Needs a card whose completionPercent is set, because the optional is read without a test;
// metricCard calls it inside that check. A LIMIT card at 85 with target 100 reads 已用 85% · 上限 100,
// and a mode other than LIMIT or RANGE falls to the plain 完成 wording.
QString targetCaption(const FieldCardData &card)
{
    const QString percent = QString::number(*card.completionPercent);
    if (card.targetMode == QLatin1String("LIMIT"))
        return TemplateText::fill(QStringLiteral("已用 %1% · 上限 %2"), percent, card.targetValue);
    if (card.targetMode == QLatin1String("RANGE"))
        return TemplateText::fill(QStringLiteral("接近度 %1% · 标准 %2"), percent, card.targetValue);
    return TemplateText::fill(QStringLiteral("完成 %1% · 目标 %2"), percent, card.targetValue);
}

// Stacks name, value, unit and target bar in one column and wraps it in an OpsCard. Unit and bar
// are left out when the data has none. The caller sets parent and geometry; the card's size class
// is merely stored as a property here.
QWidget *metricCard(const FieldCardData &card)
{
    auto *column = new QWidget;
    auto *lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *icon = new QLabel;
    icon->setPixmap(dashboardIcon(DashboardIcon::analytics, 17, kBlue));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto *name = styled(new RawText(card.name), 13, 700, QColor(0x13, 0x26, 0x3A));
    name->setObjectName(QStringLiteral("fieldCardName"));
    ElideFilter::install(name, 2);
    top->addWidget(name, 1);
    lines->addLayout(top);
    // The stretch takes the spare height, so the name stays at the top and the figures sit at the
    // bottom whatever the card's size.
    lines->addStretch(1);
    auto *value = styled(new RawText(card.value), 25, 900, kValueBlue);
    value->setObjectName(QStringLiteral("fieldCardValue"));
    ElideFilter::install(value);
    lines->addWidget(value);
    if (!card.unit.isEmpty()) {
        auto *unit = styled(new RawText(card.unit), 10, 400, kGrey);
        unit->setObjectName(QStringLiteral("fieldCardUnit"));
        lines->addWidget(unit);
    }
    if (card.completionPercent) {
        const qint64 percent = *card.completionPercent;
        // Red is kept for a LIMIT that is passed: 100 is still blue, 101 is red. For the other
        // modes going over 100 is no breach and the bar stays blue.
        const bool over = card.targetMode == QLatin1String("LIMIT") && percent > 100;
        lines->addSpacing(6);
        // The bar is clamped while the caption keeps the true figure: 130 percent draws a full bar
        // above a text that says 130%, and -5 draws an empty one.
        auto *bar = new ProgressLine(std::clamp<qint64>(percent, 0, 100) / 100.0, over ? kRed : kBlue);
        bar->setObjectName(QStringLiteral("fieldCardProgress"));
        // The fraction and colour given to the bar are repeated as properties, since ProgressLine
        // keeps them private. Both places must use the same expressions to stay in step.
        bar->setProperty("fill", std::clamp<qint64>(percent, 0, 100) / 100.0);
        bar->setProperty("fillColour", over ? kRed : kBlue);
        lines->addWidget(bar);
        lines->addSpacing(2);
        auto *caption = styled(new Text(targetCaption(card)), 9, 400, kGrey);
        caption->setObjectName(QStringLiteral("fieldCardCaption"));
        ElideFilter::install(caption);
        lines->addWidget(caption);
    }
    auto *box = new OpsCard(column);
    box->setObjectName(QStringLiteral("fieldCard"));
    box->setPadding(13);
    box->setBackgroundColour(Qt::white);
    box->setBorderColour(kBorder);
    box->setProperty("cardSize", card.size);
    return box;
}

// Looks up the Chinese word for a status or type code, whatever its letter case. An unknown code
// gives an empty string, and callers rely on that: formatBusinessValue then keeps the raw text,
// and isBusinessWord takes the value for plain data. The lookup knows nothing of the field, so a
// code reads the same under every key.
QString upperWord(const QString &code)
{
    static const QHash<QString, QString> words = {
        {QStringLiteral("SUBMITTED"), QStringLiteral("已提交")},
        {QStringLiteral("DRAFT"), QStringLiteral("草稿")},
        {QStringLiteral("PENDING"), QStringLiteral("待处理")},
        {QStringLiteral("PENDING_CONFIRMATION"), QStringLiteral("待确认")},
        {QStringLiteral("IN_PROGRESS"), QStringLiteral("进行中")},
        {QStringLiteral("COMPLETED"), QStringLiteral("已完成")},
        {QStringLiteral("CANCELLED"), QStringLiteral("已撤销")},
        {QStringLiteral("APPROVED"), QStringLiteral("已通过")},
        {QStringLiteral("REJECTED"), QStringLiteral("已退回")},
        {QStringLiteral("VERIFIED"), QStringLiteral("已核验")},
        {QStringLiteral("UNVERIFIED"), QStringLiteral("待核验")},
        {QStringLiteral("DAILY"), QStringLiteral("日报")},
        {QStringLiteral("WEEKLY"), QStringLiteral("周报")},
        {QStringLiteral("MONTHLY"), QStringLiteral("月报")},
        {QStringLiteral("YEARLY"), QStringLiteral("年报")},
        {QStringLiteral("CHINESE"), QStringLiteral("中方")},
        {QStringLiteral("LOCAL"), QStringLiteral("属地")},
        {QStringLiteral("DAY"), QStringLiteral("白班")},
        {QStringLiteral("NIGHT"), QStringLiteral("夜班")},
        {QStringLiteral("NUMBER"), QStringLiteral("数字")},
        {QStringLiteral("FORMULA"), QStringLiteral("公式")},
        {QStringLiteral("SHIFT"), QStringLiteral("班报")},
        {QStringLiteral("TEXT"), QStringLiteral("文本")},
        {QStringLiteral("SUM"), QStringLiteral("求和")},
        {QStringLiteral("AVERAGE"), QStringLiteral("平均值")},
        {QStringLiteral("AVG"), QStringLiteral("平均值")},
        {QStringLiteral("MIN"), QStringLiteral("最小值")},
        {QStringLiteral("MAX"), QStringLiteral("最大值")},
        {QStringLiteral("COUNT"), QStringLiteral("记录数")},
        {QStringLiteral("DISTINCT_COUNT"), QStringLiteral("去重计数")},
        {QStringLiteral("LATEST"), QStringLiteral("最新值")},
        {QStringLiteral("LAST"), QStringLiteral("最新值")},
        {QStringLiteral("NONE"), QStringLiteral("不汇总")},
        // Equipment and vehicle states of the business panels.
        {QStringLiteral("RUNNING"), QStringLiteral("运行中")},
        {QStringLiteral("STANDBY"), QStringLiteral("待机")},
        {QStringLiteral("STOPPED"), QStringLiteral("已停机")},
        {QStringLiteral("MAINTENANCE"), QStringLiteral("维修中")},
        {QStringLiteral("AVAILABLE"), QStringLiteral("可用")},
    };
    return words.value(code.toUpper());
}

} // namespace

// ---- records and texts ------------------------------------------------------------------------

QList<Json> mapList(const Json &object, const char *key)
{
    QList<Json> out;
    const Json *list = jsonread::member(object, key);
    // A value that is no list holds no records.
    if (!list || !list->is_array()) return out;
    for (const Json &item : *list) {
        if (item.is_object()) out.push_back(item);
    }
    return out;
}

// Unlike mapList this drops no items: numbers and other values are turned into their text form. A
// missing member or one that is no list gives an empty result, which is how the page decides to
// leave out the warnings card.
QStringList stringList(const Json &object, const char *key)
{
    QStringList out;
    const Json *list = jsonread::member(object, key);
    if (!list || !list->is_array()) return out;
    for (const Json &item : *list) out.push_back(jsonTextForm(item));
    return out;
}

// Gives the display name of a record's key. A key that is not in the table comes back unchanged,
// so a new backend field appears in the detail dialog under its raw name until it gets an entry
// here.
QString businessLabel(const QString &key)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("userName"), QStringLiteral("人员")},
        {QStringLiteral("workforceOrigin"), QStringLiteral("人员类别")},
        {QStringLiteral("teamName"), QStringLiteral("班组")},
        {QStringLiteral("shift"), QStringLiteral("班次")},
        {QStringLiteral("clockInAt"), QStringLiteral("打卡时间")},
        {QStringLiteral("randomCheckStatus"), QStringLiteral("随机抽查状态")},
        {QStringLiteral("scopeName"), QStringLiteral("车间 / 区域")},
        {QStringLiteral("status"), QStringLiteral("状态")},
        {QStringLiteral("code"), QStringLiteral("编号")},
        {QStringLiteral("name"), QStringLiteral("名称")},
        {QStringLiteral("category"), QStringLiteral("类别")},
        {QStringLiteral("workshop"), QStringLiteral("车间")},
        {QStringLiteral("location"), QStringLiteral("位置")},
        {QStringLiteral("totalHours"), QStringLiteral("累计工时")},
        {QStringLiteral("monthHours"), QStringLiteral("本月工时")},
        {QStringLiteral("openMaintenanceOrders"), QStringLiteral("未完维修工单")},
        {QStringLiteral("latestMaintenanceStatus"), QStringLiteral("最近维修状态")},
        {QStringLiteral("orderNo"), QStringLiteral("工单编号")},
        {QStringLiteral("equipmentCode"), QStringLiteral("设备编号")},
        {QStringLiteral("equipmentName"), QStringLiteral("设备")},
        {QStringLiteral("title"), QStringLiteral("内容")},
        {QStringLiteral("priority"), QStringLiteral("紧急程度")},
        {QStringLiteral("assigneeName"), QStringLiteral("负责人")},
        {QStringLiteral("requestedCompletionAt"), QStringLiteral("要求完成时间")},
        {QStringLiteral("completedAt"), QStringLiteral("完成时间")},
        {QStringLiteral("frequency"), QStringLiteral("填报频率")},
        {QStringLiteral("expected"), QStringLiteral("应填次数")},
        {QStringLiteral("submitted"), QStringLiteral("已填次数")},
        {QStringLiteral("missing"), QStringLiteral("缺失次数")},
        {QStringLiteral("latestSubmitter"), QStringLiteral("最近填报人")},
        {QStringLiteral("latestSubmittedAt"), QStringLiteral("最近填报时间")},
        {QStringLiteral("latestStatus"), QStringLiteral("最近状态")},
        {QStringLiteral("taskNo"), QStringLiteral("任务编号")},
        {QStringLiteral("driverName"), QStringLiteral("司机")},
        {QStringLiteral("vehicleNo"), QStringLiteral("车辆编号")},
        {QStringLiteral("origin"), QStringLiteral("起点")},
        {QStringLiteral("destination"), QStringLiteral("终点")},
        {QStringLiteral("materialName"), QStringLiteral("物料")},
        {QStringLiteral("plannedTrips"), QStringLiteral("计划趟数")},
        {QStringLiteral("completedTrips"), QStringLiteral("完成趟数")},
        {QStringLiteral("totalQuantity"), QStringLiteral("累计数量")},
        {QStringLiteral("updatedAt"), QStringLiteral("更新时间")},
        {QStringLiteral("quantity"), QStringLiteral("数量")},
        {QStringLiteral("verificationStatus"), QStringLiteral("核验状态")},
        {QStringLiteral("formName"), QStringLiteral("收集表")},
        {QStringLiteral("label"), QStringLiteral("指标名称")},
        {QStringLiteral("value"), QStringLiteral("数值")},
        {QStringLiteral("unit"), QStringLiteral("单位")},
        {QStringLiteral("fieldType"), QStringLiteral("字段类型")},
        {QStringLiteral("aggregationType"), QStringLiteral("统计方式")},
        {QStringLiteral("keyMetric"), QStringLiteral("关键指标")},
        {QStringLiteral("anomaly"), QStringLiteral("异常")},
    };
    return labels.value(key, key);
}

// Internal ids that the detail dialog leaves out. The match is exact and case sensitive, not by an
// Id suffix, so a further id field is shown until it is listed here.
bool isHiddenBusinessKey(const QString &key)
{
    static const QStringList hidden = {QStringLiteral("id"),           QStringLiteral("userId"),
                                       QStringLiteral("equipmentId"),  QStringLiteral("formId"),
                                       QStringLiteral("smartTableId"), QStringLiteral("taskId"),
                                       QStringLiteral("vehicleId"),    QStringLiteral("tripId")};
    return hidden.contains(key);
}

// Tries the forms in a fixed order: boolean as 是 or 否, then a time, then a known code word, then
// the text as it is. isBusinessWord repeats these branches, so a new form added here needs its
// match there.
QString formatBusinessValue(const QString &key, const Json &value)
{
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("是") : QStringLiteral("否");
    const QString text = jsonTextForm(value);
    // Keys are recognised as times by their ending, as in clockInAt. A moment given as 08:30 UTC
    // reads 16:30 on a machine set to UTC+8. Text that does not parse falls through and is treated
    // like any other value.
    if (key.endsWith(QLatin1String("At"))) {
        if (const std::optional<QDateTime> time = parseIsoDateTime(text.trimmed()))
            return time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    const QString word = upperWord(text);
    return word.isEmpty() ? text : word;
}

// Tells whether formatBusinessValue yields an interface word, which has to be translated, or data,
// which has to be shown as it stands. The answer picks Text or RawText in the detail dialog and ui
// or data arguments in summarize.
bool isBusinessWord(const QString &key, const Json &value)
{
    if (value.is_boolean()) return true;
    const QString text = jsonTextForm(value);
    // A parsed time is data and is ruled out before the word lookup, in the same order as in
    // formatBusinessValue.
    if (key.endsWith(QLatin1String("At")) && parseIsoDateTime(text.trimmed())) return false;
    return !upperWord(text).isEmpty();
}

// Joins the values of the given columns into one line for a panel row or list row. The order is
// that of columnKeys, not of the record.
QString summarize(const Json &record, const QStringList &columnKeys)
{
    // A code's word (运行中) is an interface text, the rest is data: a template of " · " joined values.
    QList<TemplateText::Arg> shown;
    for (const QString &key : columnKeys) {
        const Json *value = jsonread::member(record, toStd(key));
        // Missing and blank values are skipped together with their separator, so no doubled dots
        // appear in the line.
        if (!value || jsonTextForm(*value).trimmed().isEmpty()) continue;
        const QString text = formatBusinessValue(key, *value);
        shown.push_back(isBusinessWord(key, *value) ? TemplateText::ui(text) : TemplateText::data(text));
    }
    // With no usable value the row still needs something to click on, so it asks the user to open
    // the details.
    if (shown.isEmpty()) return QStringLiteral("查看详情");
    // The marks built below are kept to %1 to %9, so surplus values are folded into the last one.
    // With 11 values, the 11th joins the 10th, then that pair joins the 9th: nine arguments remain
    // and the ninth reads as three joined values. The folded part is passed on as data.
    while (shown.size() > 9) {
        const TemplateText::Arg last = shown.takeLast();
        shown.last() = TemplateText::data(TemplateText::plain(TemplateText::fill(QStringLiteral("%1 · %2"), {shown.last(), last})));
    }
    QStringList marks;
    // Builds the template to match the number of values: three values give %1 · %2 · %3.
    for (qsizetype i = 0; i < shown.size(); ++i) marks.push_back(QLatin1Char('%') + QString::number(i + 1));
    return TemplateText::fill(marks.join(QStringLiteral(" · ")), shown);
}

// ---- placement --------------------------------------------------------------------------------

QSizeF fieldCardSize(const QString &size, double width)
{
    // The standard card is a quarter of the width after three gaps of 12 px: a grid of 1236 px
    // gives (1236 - 36) / 4 = 300.
    const double unit = (width - 36) / 4;
    const double factor = size == QLatin1String("LARGE") ? 2 : size == QLatin1String("SMALL") ? 0.75 : 1;
    // The gap term keeps mixed sizes on the same grid. At a unit of 300, LARGE is 600 + 12 = 612,
    // two cards and the gap between them. SMALL is 225 - 3 = 222, so four small cards with their
    // gaps take 924 px, just like three standard ones. Cards go no narrower than 180 px unless the
    // grid itself is narrower.
    const double w = std::min(std::max(factor * unit + (factor - 1) * kCardSpacing, 180.0), width);
    const double h = size == QLatin1String("LARGE") ? 168 : size == QLatin1String("SMALL") ? 104 : 128;
    // A width not yet set or below zero must not give a negative size.
    return {std::max(0.0, w), h};
}

// The step is at 1050 px: 1049 still gives two columns. The result is at least two, so divisions
// by it are sound.
int businessPanelColumns(int width)
{
    return width >= 1050 ? 3 : 2;
}

// Places boxes from left to right and starts a new line when the next one does not fit. With a
// width of 612, gaps of 12 and three boxes of 300 x 128, two share the first line, the third
// starts at y = 140 and the height is 268. The result has one rectangle per size, in the same
// order, and callers index it by card.
QList<QRectF> flowPlacement(const QList<QSizeF> &sizes, double width, double hSpacing, double vSpacing,
                            double *height)
{
    QList<QRectF> out;
    // A line break needs x > 0, so a box wider than the line is placed alone at its start instead
    // of leaving an empty line above it.
    double x = 0, y = 0, lineHeight = 0;
    for (const QSizeF &s : sizes) {
        // A small tolerance keeps cards whose widths were computed to fill the line on it.
        if (x > 0 && x + s.width() > width + 0.01) {
            x = 0;
            y += lineHeight + vSpacing;
            lineHeight = 0;
        }
        out.push_back(QRectF(QPointF(x, y), s));
        x += s.width() + hSpacing;
        // The tallest box sets the line's height; shorter ones stay aligned at the top.
        lineHeight = std::max(lineHeight, s.height());
    }
    // The open last line is added here, without a gap below it. The pointer may be null when the
    // caller wants the rectangles alone.
    if (height) *height = sizes.isEmpty() ? 0 : y + lineHeight;
    return out;
}

// ---- metric cards -----------------------------------------------------------------------------

FieldCardGrid::FieldCardGrid(const QList<FieldCardData> &cards, QWidget *parent) : HeightForWidthWidget(parent), m_data(cards)
{
    setObjectName(QStringLiteral("fieldCardGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth, and the wrapped lines of
    // cards would be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const FieldCardData &card : cards) {
        QWidget *w = metricCard(card);
        w->setParent(this);
        m_cards.push_back(w);
    }
}

// Shared by heightForWidth and resizeEvent, so the height promised to the parent layout is the one
// the cards really take at that width.
QList<QRectF> FieldCardGrid::placement(int width, double *height) const
{
    QList<QSizeF> sizes;
    for (const FieldCardData &card : m_data) {
        const QSizeF s = fieldCardSize(card.size, width);
        // Whole widths keep the x positions whole too, so toRect later has nothing to round. At
        // 1235 px a standard card is 299.75 wide and becomes 299; four of them end at 1232 and
        // still share a line.
        sizes.push_back(QSizeF(std::floor(s.width()), s.height()));
    }
    return flowPlacement(sizes, width, kCardSpacing, kCardSpacing, height);
}

int FieldCardGrid::heightForWidth(int width) const
{
    double h = 0;
    placement(width, &h);
    // Rounded up so that a fraction of a pixel does not cut the last line.
    return int(std::ceil(h));
}

void FieldCardGrid::resizeEvent(QResizeEvent *)
{
    const QList<QRectF> rects = placement(width(), nullptr);
    for (int i = 0; i < m_cards.size(); ++i) m_cards[i]->setGeometry(rects[i].toRect());
}

// ---- panels -----------------------------------------------------------------------------------

BusinessPanelCard::BusinessPanelCard(BusinessPanelData panel, QWidget *parent)
    : OpsCard(nullptr, parent), m_panel(std::move(panel))
{
    setObjectName(QStringLiteral("businessPanel"));
    setPadding(12);
    setBackgroundColour(Qt::white);
    setBorderColour(kBorder);
    auto *column = new QWidget;
    auto *lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);

    // The header and the rows take the focus and open with Enter or Space as with a tap.
    auto *header = new TapRow(QStringLiteral("businessPanelHeader"));
    connect(header, &TapRow::clicked, this, [this] { openList(); });
    auto *top = new QHBoxLayout(header);
    top->setContentsMargins(0, 2, 0, 8);
    top->setSpacing(7);
    auto *icon = new QLabel;
    icon->setPixmap(dashboardIcon(m_panel.icon, 19, kBlue));
    top->addWidget(icon);
    auto *title = styled(new Text(m_panel.title), 14, 900, QColor(0x13, 0x26, 0x3A));
    title->setObjectName(QStringLiteral("businessPanelTitle"));
    ElideFilter::install(title);
    top->addWidget(title, 1);
    // The count is that of the records, not of the rows shown, so it can be larger than what the
    // card lists.
    auto *count = styled(new RawText(QString::number(m_panel.records.size())), 12, 400, kGrey);
    count->setObjectName(QStringLiteral("businessPanelCount"));
    top->addWidget(count);
    auto *chevron = new QLabel;
    chevron->setPixmap(dashboardIcon(DashboardIcon::chevronRight, 18, kGrey));
    top->addWidget(chevron);
    lines->addWidget(header);
    lines->addWidget(divider());

    if (m_panel.records.isEmpty()) {
        auto *empty = styled(new Text(QStringLiteral("当前范围暂无记录")), 11, 400, kGrey);
        empty->setObjectName(QStringLiteral("businessPanelEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        // The stretch gives the label the rest of the card, which puts the centred text in its
        // middle.
        lines->addWidget(empty, 1);
    } else {
        const int shown = std::min<int>(kPanelRowsShown, m_panel.records.size());
        for (int i = 0; i < shown; ++i) {
            if (i > 0) lines->addWidget(divider());
            auto *row = new TapRow(QStringLiteral("businessPanelRow"));
            // Captures the row number by value; openRecord uses it on m_panel.records, whose first
            // entries match the rows.
            connect(row, &TapRow::clicked, this, [this, i] { openRecord(i); });
            auto *rowLayout = new QVBoxLayout(row);
            rowLayout->setContentsMargins(0, 6, 0, 6);
            auto *summary = styled(new Text(summarize(m_panel.records[i], m_panel.columnKeys)), 11, 400,
                                   QColor(0x13, 0x26, 0x3A));
            summary->setObjectName(QStringLiteral("businessPanelSummary"));
            ElideFilter::install(summary, 2);
            rowLayout->addWidget(summary);
            lines->addWidget(row);
        }
        lines->addStretch(1);
        // Four records fit and need no button; from the fifth on it appears and carries the full
        // number, such as 查看全部 5 条.
        if (m_panel.records.size() > kPanelRowsShown) {
            auto *all = button(TemplateText::fill(QStringLiteral("查看全部 %1 条"), m_panel.records.size()),
                               ButtonVariant::Text, {}, QStringLiteral("businessPanelAll"));
            connect(all, &QPushButton::clicked, this, [this] { openList(); });
            lines->addWidget(all, 0, Qt::AlignRight);
        }
    }
    setChild(column);
}

// The coroutine takes the panel by value, so the records in the list do not depend on this card,
// which a rebuild may delete while the dialog is open.
void BusinessPanelCard::openList()
{
    startDetached(showBusinessList(this, m_panel));
}

void BusinessPanelCard::openRecord(int index)
{
    // value() returns a default Json for an index out of range instead of failing, and the detail
    // dialog tests for an object before it reads the record.
    startDetached(showBusinessDetail(this, m_panel.title, m_panel.records.value(index)));
}

// Makes one card per panel, in the given order, as direct children without a layout. Rows and
// columns follow from the index alone, in rowHeights and resizeEvent alike.
BusinessPanelGrid::BusinessPanelGrid(const QList<BusinessPanelData> &panels, QWidget *parent) : HeightForWidthWidget(parent)
{
    setObjectName(QStringLiteral("businessPanelGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const BusinessPanelData &panel : panels) {
        auto *card = new BusinessPanelCard(panel, this);
        m_cards.push_back(card);
    }
}

// Gives the height of each grid row, the tallest card deciding for its row. heightForWidth and
// resizeEvent both start from it, so the sum reported and the positions used match.
QList<int> BusinessPanelGrid::rowHeights(int width) const
{
    const int columns = businessPanelColumns(width);
    // Cut to a whole number, this is the narrowest width a card of the row can get after the
    // rounding in resizeEvent, so wrapped text is measured for the tightest case.
    const int cell = int((width - (columns - 1) * kCardSpacing) / double(columns));
    // Division rounded up: seven panels give (7 + 2) / 3 = 3 rows in three columns and (7 + 1) / 2
    // = 4 rows in two.
    QList<int> heights((m_cards.size() + columns - 1) / columns, kPanelHeight);
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards[i]->hasHeightForWidth())
            heights[i / columns] = std::max(heights[i / columns], m_cards[i]->heightForWidth(cell));
    return heights;
}

int BusinessPanelGrid::heightForWidth(int width) const
{
    const QList<int> heights = rowHeights(width);
    // Without rows the gap count below would be -1 and the height -12.
    if (heights.isEmpty()) return 0;
    // Gaps lie between rows only: three rows of 246 give 738 + 24 = 762.
    return std::accumulate(heights.cbegin(), heights.cend(), 0) + int(heights.size() - 1) * kCardSpacing;
}

void BusinessPanelGrid::resizeEvent(QResizeEvent *)
{
    const int columns = businessPanelColumns(width());
    const double cell = (width() - (columns - 1) * kCardSpacing) / double(columns);
    const QList<int> heights = rowHeights(width());
    int top = 0;
    for (int i = 0; i < m_cards.size(); ++i) {
        const int c = i % columns, r = i / columns;
        // The top moves on when a new row begins, by the height of the row above and one gap, so
        // the cards must be visited in index order.
        if (c == 0 && r > 0) top += heights[r - 1] + kCardSpacing;
        // Both edges are rounded from the exact position instead of adding up rounded widths, so
        // no error builds up along the row. At 1100 px the cell is 358.67, the cards become 359,
        // 358 and 359 px wide and the last one ends at 1100.
        const int left = int(std::round(c * (cell + kCardSpacing)));
        const int right = int(std::round(c * (cell + kCardSpacing) + cell));
        m_cards[i]->setGeometry(left, top, right - left, heights[r]);
    }
}

// ---- warnings ---------------------------------------------------------------------------------

WarningsCard::WarningsCard(const QStringList &warnings, QWidget *parent) : HeightForWidthWidget(parent)
{
    setObjectName(QStringLiteral("warningsCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const QString &warning : warnings) {
        auto *item = new QWidget(this);
        auto *row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto *icon = new QLabel;
        icon->setPixmap(dashboardIcon(DashboardIcon::warning, 17, kAmberIcon));
        row->addWidget(icon);
        auto *text = styled(new RawText(warning), 10, 400, QColor(0x13, 0x26, 0x3A));
        text->setObjectName(QStringLiteral("warningText"));
        row->addWidget(text, 1);
        m_items.push_back(item);
    }
}

// Works in coordinates inside the padding of 12 px per side. heightForWidth adds the 24 back and
// resizeEvent shifts the rectangles by 12, so the three numbers belong together.
QList<QRectF> WarningsCard::placement(int width, double *height) const
{
    const double inner = std::max(0, width - 24);
    QList<QSizeF> sizes;
    for (QWidget *item : m_items) {
        // Fonts from style sheets are applied when a widget is polished. Asking for the size hint
        // earlier could measure the wrong font if the card has not been shown yet.
        item->ensurePolished();
        const QSize hint = item->sizeHint();
        // A text wider than the card is held to the inner width, and no item is lower than its 17
        // px icon.
        sizes.push_back(QSizeF(std::min<double>(hint.width(), inner), std::max(17, hint.height())));
    }
    return flowPlacement(sizes, inner, 18, 8, height);
}

int WarningsCard::heightForWidth(int width) const
{
    double h = 0;
    placement(width, &h);
    return int(std::ceil(h)) + 24;
}

void WarningsCard::resizeEvent(QResizeEvent *)
{
    const QList<QRectF> rects = placement(width(), nullptr);
    for (int i = 0; i < m_items.size(); ++i) m_items[i]->setGeometry(rects[i].translated(12, 12).toRect());
}

void WarningsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xF1, 0xC9, 0x86), 1));
    p.setBrush(QColor(0xFF, 0xF6, 0xE7));
    // The half pixel inset puts the 1 px border on whole pixels, so it stays sharp and is not cut
    // at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- dialogs ----------------------------------------------------------------------------------

namespace {

// Draws a list row: the summary, a chevron at the right and a divider below.
class SummaryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A fixed row height lets the list place rows without measuring their texts.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), 52};
    }
    // Paints the row itself and does not call the base class, so selection and focus marks of the
    // style do not appear. The painter is shared between rows, hence the save and restore around
    // the changes.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver) p->fillRect(r, QColor(0x24, 0x79, 0xF2, 14));
        p->setPen(QColor(0x13, 0x26, 0x3A));
        p->setFont(Theme::font(13));
        // Leaves 44 px at the right for the chevron, which starts 32 px from the edge, and one
        // pixel at the bottom for the divider.
        const QRect text = r.adjusted(16, 0, -44, -1);
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        p->drawPixmap(QRect(r.right() - 32, r.center().y() - 9, 18, 18),
                      dashboardIcon(DashboardIcon::chevronRight, 18, kGrey));
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), kBorder);
        p->restore();
    }
};

// Converter passed to ModalBarrier::showDialog. Both dialogs here merely wait for the end and drop
// the value.
QVariant closedCode(int code)
{
    return QVariant(code);
}

} // namespace

// Frame of the dialogs: title, content, buttons. The content layout starts empty and takes the
// stretch; callers fill it through contentLayout and add buttons through addButton.
DashboardDialog::DashboardDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 16);
    outer->setSpacing(0);
    m_title = new Text(title);
    auto *heading = styled(m_title, 18, 800, QColor(0x13, 0x26, 0x3A));
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    outer->addWidget(heading);
    outer->addSpacing(16);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    outer->addLayout(m_content, 1);
    outer->addSpacing(16);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    // The stretch comes first, so buttons appended later gather at the right in the order they
    // were added.
    m_buttons->addStretch(1);
    outer->addLayout(m_buttons);
}

QPushButton *DashboardDialog::addButton(const QString &source, ButtonVariant variant, const QString &objectName)
{
    QPushButton *b = button(source, variant, {}, objectName);
    // Push buttons inside a QDialog are auto default unless told otherwise. Without this line,
    // Enter pressed elsewhere in the dialog, for example on a list row, could press the button.
    b->setAutoDefault(false);
    m_buttons->addWidget(b);
    return b;
}

// Coroutine that ends when the dialog is closed. The panel is taken by value and so lives in the
// coroutine's frame, independent of the card that asked for it.
QCoro::Task<> showBusinessList(QWidget *context, BusinessPanelData panel)
{
    auto *dialog = new DashboardDialog(panel.title);
    dialog->setObjectName(QStringLiteral("businessListDialog"));
    // Replaces the plain title by spans, so that title, number and counting word stay separate
    // pieces. Twelve records give the title followed by · 12 条.
    dialog->titleLabel()->setSpan(TextSpan{panel.title, {},
                                           {TextSpan{QStringLiteral(" · ") + QString::number(panel.records.size()), {}, {}},
                                            TextSpan{QStringLiteral(" 条"), {}, {}}}});
    if (panel.records.isEmpty()) {
        auto *empty = styled(new Text(QStringLiteral("当前筛选范围暂无记录")), 13, 400, kGrey);
        empty->setObjectName(QStringLiteral("businessListEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        // The empty text takes the same size as the list, so the dialog is equally large with and
        // without records.
        empty->setFixedSize(760, 580);
        dialog->contentLayout()->addWidget(empty);
    } else {
        auto *list = new QListWidget;
        list->setObjectName(QStringLiteral("businessListView"));
        list->setFixedSize(760, 580);
        list->setFrameShape(QFrame::NoFrame);
        list->setMouseTracking(true);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setItemDelegate(new SummaryDelegate(list));
        // List items hold plain strings, not Text labels, so each summary is translated while the
        // list is filled, in the locale found at the context widget. Rows are added in record
        // order, which makes the row number an index into the records.
        for (const Json &record : panel.records)
            list->addItem(TranslationRuntime::translate(summarize(record, panel.columnKeys), LocaleScope::localeAt(context)));
        QPointer<DashboardDialog> guard(dialog);
        const QString title = panel.title;
        // The handlers below run long after this code has gone past them, so they capture copies
        // of title and records. The Qt containers share their data, which keeps the copies cheap.
        const QList<Json> records = panel.records;
        QObject::connect(list, &QListWidget::itemClicked, dialog, [list, title, records](QListWidgetItem *item) {
            startDetached(showBusinessDetail(list, title, records.value(list->row(item))));
        });
        // The same action for the keyboard: it must open the same record as a click, so both use
        // the row number on the same list. The list is the context, which places the detail dialog
        // over this one.
        CardActionKeys::activateWithKeys(list, [list, title, records](const QModelIndex &index) {
            startDetached(showBusinessDetail(list, title, records.value(index.row())));
        });
        dialog->contentLayout()->addWidget(list);
    }
    QObject::connect(dialog->addButton(QStringLiteral("关闭"), ButtonVariant::Text, QStringLiteral("businessDialogClose")),
                     &QPushButton::clicked, dialog, &QDialog::accept);
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(context, dialog, closedCode);
    co_await std::move(shown);
}

// Shows the fields of one record as label and value. A record that is no object, such as the
// default Json from openRecord, gives an empty body with the close button.
QCoro::Task<> showBusinessDetail(QWidget *context, QString title, Json record)
{
    auto *dialog = new DashboardDialog(title);
    dialog->setObjectName(QStringLiteral("businessDetailDialog"));
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(7);
    if (record.is_object()) {
        for (auto it = record.begin(); it != record.end(); ++it) {
            const QString key = toQString(it.key());
            // Drops ids, nulls and empty texts, so the dialog lists what has a value. Fields
            // outside the panel's columns do appear here, which is why labels for many more keys
            // exist.
            if (isHiddenBusinessKey(key) || it->is_null() || jsonTextForm(*it).isEmpty()) continue;
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *label = styled(new Text(businessLabel(key)), 13, 400, kGrey);
            label->setObjectName(QStringLiteral("businessDetailLabel"));
            label->setFixedWidth(165);
            label->setWordWrap(true);
            row->addWidget(label, 0, Qt::AlignTop);
            // Words are interface texts; everything else is business data.
            QLabel *shown = isBusinessWord(key, *it) ? static_cast<QLabel *>(new Text(formatBusinessValue(key, *it)))
                                                     : new RawText(formatBusinessValue(key, *it));
            // The value may be a Text or a RawText by now; both are styled and wrapped alike, and
            // the user can select either to copy it.
            auto *value = styled(shown, 13, 400, QColor(0x13, 0x26, 0x3A));
            value->setObjectName(QStringLiteral("businessDetailValue"));
            value->setWordWrap(true);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            row->addWidget(value, 1);
            rows->addLayout(row);
        }
    }
    rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("businessDetailScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->setFixedWidth(620);
    // Leaves the room of the vertical scroll bar free, so its appearance does not push the body
    // past the edge and call up a horizontal one.
    body->setFixedWidth(620 - scroll->verticalScrollBar()->sizeHint().width());
    // As high as the body asks for, up to 460 px; a body of 300 gives 300, one of 900 gives 460
    // and scrolls.
    scroll->setFixedHeight(std::min(body->sizeHint().height(), 460));
    dialog->contentLayout()->addWidget(scroll);
    QObject::connect(dialog->addButton(QStringLiteral("关闭"), ButtonVariant::Text, QStringLiteral("businessDialogClose")),
                     &QPushButton::clicked, dialog, &QDialog::accept);
    QCoro::Task<QVariant> shown = ModalBarrier::showDialog(context, dialog, closedCode);
    co_await std::move(shown);
}

// ---- the workspace ----------------------------------------------------------------------------

const DataCenterPeriodRow *VisualizationWorkspace::visualSourceRow(const DataCenterWorkspace &workspace)
{
    const std::optional<DataCenterPeriodTable> &table = workspace.periodTable();
    if (!table || table->rows().isEmpty()) return nullptr;
    const QList<DataCenterPeriodRow> &rows = table->rows();
    // Compares complete keys, made of SHIFT or DAY, the date and, for a shift, its code, joined by
    // colons.
    const auto find = [&rows](const QString &key) -> const DataCenterPeriodRow * {
        for (const DataCenterPeriodRow &row : rows) {
            if (row.key() == key) return &row;
        }
        return nullptr;
    };
    if (const DataCenterPeriodRow *row =
            find(QStringLiteral("SHIFT:") + workspace.businessDate() + QLatin1Char(':') + workspace.shift()))
        return row;
    if (const DataCenterPeriodRow *row = find(QStringLiteral("DAY:") + workspace.businessDate())) return row;
    return &rows.first();
}

// Computes figures by field id for cards whose field has no cell in the source row.
// visibleFieldCards calls it at the first such card and reuses the result for later ones.
QHash<qint64, QString> VisualizationWorkspace::aggregateFields(const DataCenterWorkspace &workspace)
{
    QHash<qint64, QString> out;
    const std::optional<DataCenterSheet> &sheet = workspace.masterSheet();
    if (!sheet) return out;
    QList<DataCenterPeriodCell> cells;
    // With a source row, a copy of the table holding that one row is recomputed against the master
    // sheet, and its first row gives the cells. A recompute without a result leaves the list
    // empty, and the cards fall back to a dash.
    if (const DataCenterPeriodRow *source = visualSourceRow(workspace)) {
        PeriodTableRecompute recompute;
        const std::optional<DataCenterPeriodTable> table =
            recompute.refresh(workspace.periodTable()->copyWith({*source}), *sheet);
        if (table && !table->rows().isEmpty()) cells = table->rows().first().cells();
    } else {
        // Without a source row the figures are summed up from the master sheet itself.
        cells = PeriodTableRecompute::summarize(*sheet);
    }
    for (const DataCenterPeriodCell &cell : cells) {
        const QString value = cell.value().trimmed();
        // A placeholder stands for a figure only the backend can give.
        if (value.isEmpty() || value.startsWith(u'#') || out.contains(cell.fieldId())) continue;
        // The first usable value of a field stays; later cells with the same id have been skipped
        // above, as have blank ones.
        out.insert(cell.fieldId(), value);
    }
    return out;
}

// Joins three sources into cards: preferences say which fields to show, in what order and size,
// the sheet gives name and unit, and the source row gives the figures. Without a master sheet the
// result is empty and the page shows a notice.
QList<FieldCardData> VisualizationWorkspace::visibleFieldCards(const DataCenterWorkspace &workspace)
{
    QList<FieldCardData> out;
    const std::optional<DataCenterSheet> &sheet = workspace.masterSheet();
    if (!sheet) return out;
    const DataCenterPeriodRow *source = visualSourceRow(workspace);
    std::optional<QHash<qint64, QString>> aggregates; // made when a card needs one
    QList<DataCenterVisualPreference> preferences = workspace.visualPreferences();
    // Sorts a copy, so the workspace keeps its own order. Preferences with the same displayOrder
    // stay in the order they came, which keeps cards from changing places between rebuilds.
    std::stable_sort(preferences.begin(), preferences.end(),
                     [](const DataCenterVisualPreference &a, const DataCenterVisualPreference &b) {
                         return a.displayOrder() < b.displayOrder();
                     });
    for (const DataCenterVisualPreference &preference : preferences) {
        if (!preference.visible()) continue;
        const auto field = std::find_if(sheet->fields().begin(), sheet->fields().end(),
                                        [&](const DataCenterField &f) { return f.id() == preference.smartFieldId(); });
        // A preference can name a field the sheet does not have; it then yields no card.
        if (field == sheet->fields().end()) continue;
        const DataCenterPeriodCell *cell = source ? source->cellFor(field->id()) : nullptr;
        FieldCardData card;
        card.name = field->name();
        // A cell that exists wins even if its value is empty; the computed figures step in solely
        // for a missing cell.
        if (cell) {
            card.value = cell->value();
        } else {
            if (!aggregates) aggregates = aggregateFields(workspace);
            card.value = aggregates->value(field->id(), QStringLiteral("—"));
        }
        card.unit = field->unit();
        // The size chosen by the user goes before the default size; an empty personal size means
        // none was chosen.
        card.size = preference.personalVisualizationSize().isEmpty() ? preference.visualizationSize()
                                                                      : preference.personalVisualizationSize();
        card.targetMode = field->targetMode();
        // Targets come from the cell alone. A card with a computed figure has no completion, so
        // metricCard draws no bar for it.
        card.completionPercent = cell ? cell->targetCompletionPercent() : std::nullopt;
        card.targetValue = cell ? cell->targetValue() : QString();
        out.push_back(card);
    }
    return out;
}

// The panels and their order are fixed here, each with the list it reads and the columns of its
// summary line. A missing list still gives a panel, which then shows its empty text, so the grid
// keeps its shape.
QList<BusinessPanelData> VisualizationWorkspace::businessPanels(const DataCenterWorkspace &workspace)
{
    const Json &linked = workspace.linkedBusiness();
    const auto panel = [&linked](const char *title, DashboardIcon icon, const char *key, QStringList columns) {
        return BusinessPanelData{QString::fromUtf8(title), icon, mapList(linked, key), std::move(columns)};
    };
    return {
        panel("到岗人员明细", DashboardIcon::badge, "attendance", {"userName", "teamName", "status"}),
        panel("设备运行与工时", DashboardIcon::machine, "equipment", {"code", "name", "monthHours", "status"}),
        panel("关联维修工单", DashboardIcon::wrench, "maintenance", {"orderNo", "equipmentName", "title", "status"}),
        panel("收集表单完成情况", DashboardIcon::checklist, "forms", {"formName", "submitted", "expected", "latestStatus"}),
        panel("今日工程车辆", DashboardIcon::lorry, "vehicles", {"vehicleNo", "driverName", "completedTrips", "status"}),
        panel("有效运输趟次", DashboardIcon::route, "haulTrips", {"vehicleNo", "materialName", "quantity", "verificationStatus"}),
        panel("现场采集关键指标", DashboardIcon::analytics, "fieldMetrics", {"label", "value", "unit", "aggregationType"}),
    };
}

VisualizationWorkspace::~VisualizationWorkspace()
{
    // Hands the reference to the pool instead of dropping it here, so that freeing a large
    // workspace does not hold up the interface thread.
    releaseOnPool(std::move(m_workspace));
}

VisualizationWorkspace::VisualizationWorkspace(ApiClient *api, DataCenterController *controller, QWidget *parent)
    : QWidget(parent), m_api(api), m_controller(controller)
{
    setObjectName(QStringLiteral("dataCenterVisualizationBody"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("visualizationScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
    // A null controller is accepted: nothing is connected, rebuild returns at once and the page
    // stays empty.
    if (controller) connect(controller, &DataCenterController::changed, this, &VisualizationWorkspace::rebuild);
    // Shows the controller's present state without waiting for its next signal.
    rebuild();
}

// Brings the page in line with the controller by replacing the whole content. The scroll position
// and the focus are carried over, since to the user it is still the same page.
void VisualizationWorkspace::rebuild()
{
    if (!m_controller) return;
    const DataCenterController &c = *m_controller;
    // The signal also comes for changes this page does not show; with the same three values the
    // content stays. m_built lets the first call through, when workspace, error and series may
    // equal the empty members and the page has no content yet.
    if (m_built && m_workspace == c.workspace && m_error == c.error && m_market == c.marketSeries) return;
    m_built = true;
    releaseOnPool(std::exchange(m_workspace, c.workspace)); // the last holder frees it: not here
    m_error = c.error;
    m_market = c.marketSeries;
    // Must be read before the swap, because the bar's range changes with the new content.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    QWidget *content = makeContent();
    // Notes the focus while the old content is still in place; restore then looks for its
    // counterpart in the new one. Taking the widget out first would lose the focus.
    const FocusCarry focus(m_scroll->widget());
    // setWidget would delete the old content at once. Taking it out first hands it over to this
    // code, and deleteLater keeps it alive until control returns to the event loop, which matters
    // when a click on one of its own buttons led here.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(content);
    if (old) old->deleteLater();
    focus.restore(content);
    m_content = content;
    // The same place once the new content is laid out.
    QMetaObject::invokeMethod(
        this, [self = QPointer<VisualizationWorkspace>(this), scrolled] {
            // The bar holds the value within its range, so shorter content ends up at its bottom.
            if (self) self->m_scroll->verticalScrollBar()->setValue(scrolled);
        },
        Qt::QueuedConnection);
}

// Chooses between a message and the full page. A workspace at hand is shown even if the controller
// also has an error; the error message appears only when there is nothing else to show. The caller
// takes over the returned widget.
QWidget *VisualizationWorkspace::makeContent()
{
    const DataCenterController &c = *m_controller;
    if (!c.workspace) {
        QWidget *message = nullptr;
        if (c.error) {
            message = new CenteredMessage(dashboardIcon(DashboardIcon::cloudOff, 44, QColor::fromRgb(kCenteredMessageIconColour)),
                                          QStringLiteral("数据中心暂时无法加载"), *c.error,
                                          [controller = m_controller] {
                                              // The controller keeps its own failures in its state.
                                              if (controller) startDetached(controller->refresh());
                                          });
            message->setObjectName(QStringLiteral("visualizationLoadError"));
        } else {
            // Neither workspace nor error means that no scope has been chosen, so the text tells
            // the user where to choose one.
            message = new CenteredMessage(
                dashboardIcon(DashboardIcon::locationSearch, 44, QColor::fromRgb(kCenteredMessageIconColour)),
                QStringLiteral("请选择车间或区域"),
                QStringLiteral("左侧选定数据域、厂区和具体车间后，这里会显示同一范围内的总表指标和关联业务。"));
            message->setObjectName(QStringLiteral("visualizationNoScope"));
        }
        message->setAutoFillBackground(false);
        return message;
    }
    const DataCenterWorkspace &ws = *c.workspace;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("visualizationContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(22, 18, 22, 36);
    column->setSpacing(0);
    column->addWidget(new LithiumTrendCard(c.marketSeries));
    column->addSpacing(18);
    column->addWidget(metricHeader(ws));
    column->addSpacing(12);
    // An empty list has several causes, such as no sheet or every field hidden, and one notice
    // answers them all.
    const QList<FieldCardData> cards = visibleFieldCards(ws);
    if (cards.isEmpty()) {
        auto *notice = new InlineNotice(
            dashboardIcon(DashboardIcon::visibilityOff, 18, QColor::fromRgb(kInlineNoticeIconColour)),
            QStringLiteral("当前没有可显示的总表字段。可在 Excel 模式添加字段，或在“我的看板设置”中恢复显示。"));
        notice->setObjectName(QStringLiteral("visualizationNoCards"));
        column->addWidget(notice);
    } else {
        column->addWidget(new FieldCardGrid(cards));
    }
    column->addSpacing(22);
    column->addWidget(businessHeader());
    column->addSpacing(10);
    column->addWidget(new BusinessPanelGrid(businessPanels(ws)));
    // The warnings travel inside the linked business data. Without one the card and its gap are
    // left out, so no empty amber box remains.
    const QStringList warnings = stringList(ws.linkedBusiness(), "warnings");
    if (!warnings.isEmpty()) {
        column->addSpacing(14);
        column->addWidget(new WarningsCard(warnings));
    }
    // Keeps the sections at the top when the pane is taller than the content.
    column->addStretch(1);
    return content;
}

// Title and hint at the left, layout buttons at the right. Which buttons exist depends on the
// workspace, and a rebuild with a new workspace makes them anew.
QWidget *VisualizationWorkspace::metricHeader(const DataCenterWorkspace &ws)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("visualizationMetricHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = styled(new Text(QStringLiteral("智能总表指标")), 18, 900, QColor(0x13, 0x26, 0x3A));
    // The texts wrap in the room the buttons leave, down to a least width; they do not ask for
    // one line's width, so the buttons keep their words while both fit.
    title->setWordWrap(true);
    // Ignored lets the label go narrower than its one line width; the minimum of 160 px then keeps
    // the text column from shrinking to nothing.
    title->setSizePolicy(QSizePolicy::Ignored, title->sizePolicy().verticalPolicy());
    title->setMinimumWidth(160);
    texts->addWidget(title);
    // Without a table or master sheet the hint explains why the metric part is bare; otherwise it
    // tells where the figures come from.
    auto *subtitle = styled(new Text(!ws.table() || !ws.masterSheet()
                                         ? QStringLiteral("当前为汇总范围或尚未建立智能总表，先显示已关联业务数据。")
                                         : QStringLiteral("收集表字段与 Excel 使用同一份数据；卡片按管理员默认及当前账号设置显示。")),
                            11, 400, kGrey);
    subtitle->setObjectName(QStringLiteral("visualizationMetricSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setSizePolicy(QSizePolicy::Ignored, subtitle->sizePolicy().verticalPolicy());
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // Without preferences there are no cards to arrange, so the button is left out.
    if (!ws.visualPreferences().isEmpty()) {
        auto *mine = button(QStringLiteral("我的看板设置"), ButtonVariant::Outlined,
                            dashboardButtonIcon(DashboardIcon::dashboardCustomize, 18, kBlue),
                            QStringLiteral("visualizationMyLayout"));
        ButtonElideFilter::install(mine); // the buttons give way before the header outgrows its pane
        connect(mine, &QPushButton::clicked, this, [this] { openLayout(false); });
        row->addWidget(mine, 0, Qt::AlignVCenter);
    }
    // The default layout touches other users, so its button needs a table whose structure this
    // user may manage. It does not depend on the preferences and can stand alone.
    if (ws.table() && ws.table()->structureManageable()) {
        row->addSpacing(8);
        auto *admin = button(QStringLiteral("管理员默认布局"), ButtonVariant::Text,
                             dashboardButtonIcon(DashboardIcon::tune, 18, kBlue),
                             QStringLiteral("visualizationAdministratorLayout"));
        ButtonElideFilter::install(admin);
        connect(admin, &QPushButton::clicked, this, [this] { openLayout(true); });
        row->addWidget(admin, 0, Qt::AlignVCenter);
    }
    return header;
}

QWidget *VisualizationWorkspace::businessHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("visualizationBusinessHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *title = styled(new Text(QStringLiteral("关联业务明细")), 18, 900, QColor(0x13, 0x26, 0x3A));
    row->addWidget(title, 1);
    auto *excel = button(QStringLiteral("查看同源 Excel"), ButtonVariant::Text,
                         dashboardButtonIcon(DashboardIcon::tableView, 18, kBlue), QStringLiteral("visualizationOpenExcel"));
    connect(excel, &QPushButton::clicked, this, [this] {
        // The controller is tested at the time of the click, as it may be gone by then. The mode
        // change goes through the controller; this widget does not switch views itself.
        if (m_controller) m_controller->setMode(DataCenterDisplayMode::excel);
    });
    row->addWidget(excel);
    return header;
}

// Both layout buttons end here; the flag tells the dialog whether the administrator's defaults or
// the user's own settings are meant. The dialog runs detached, so this returns while it is still
// open.
void VisualizationWorkspace::openLayout(bool administrator)
{
    if (!m_controller) return;
    startDetached(showLayoutDialog(this, m_controller, administrator));
}

} // namespace tavik::detail
