/*
 * Builds the procurement part of an archive record as four stacked cards: stock, running
 * purchases, recent prices and past purchases. The constructor takes over the overview data and
 * fills the cards from it once; nothing here rebuilds them later. One status table supplies the
 * wording, stage, colour and position sentence of a purchase line, and the functions reading it
 * have a fallback for unknown codes. Wording goes through translation while record data is shown
 * as it is. A tap on a running or past purchase ends in open(), which hands the request id to the
 * caller's callback.
 */
#include "widgets/archive_procurement_section.h"

#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/raw_text.h"
#include "l10n/ui/text.h"
#include "widgets/kit_icons.h"
#include "widgets/ops_card.h"
#include "widgets/pickers/picker_icons.h"
#include "widgets/pill_label.h"
#include "widgets/desktop_typography_scope.h"
#include "widgets/theme.h"
#include "widgets/wrapping_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tavik {

namespace {

const QColor Blue(0x24, 0x79, 0xF2);
const QColor Orange(0xE9, 0x9A, 0x2E);
const QColor Muted(0x65, 0x79, 0x8D);
const QColor CardBorder(0xD9, 0xE5, 0xEE);
const QColor BarGrey(0xDC, 0xE2, 0xE0);

// One status with everything the section shows for it. The stage is a zero-based index into
// procurementStageNames(), from 0 to 6, and must stay in that range to match a painted segment.
// Label and position are source wording that is translated on display. They are kept as UTF-16
// literals so that the table can be constexpr.
struct StatusRow {
    const char16_t *code;
    const char16_t *label;
    int stage;
    QRgb colour;
    const char16_t *position;
};

// The status table. "IN_TRANSIT" has a second sentence for lines without a shipping mode.
constexpr StatusRow StatusTable[] = {
    {u"DRAFT", u"草稿", 0, 0xFF2479F2, u"采购申请尚未提交"},
    {u"PENDING_APPROVAL", u"待审批", 1, 0xFF2479F2, u"采购申请正在审批"},
    {u"APPROVED", u"待采购接单", 1, 0xFF2479F2, u"已通过审批，等待采购员接单"},
    {u"PARTIALLY_APPROVED", u"部分通过", 1, 0xFF2479F2, u"已通过审批，等待采购员接单"},
    {u"REJECTED", u"已驳回", 0, 0xFF757575, u"采购申请已驳回"},
    {u"ACCEPTED", u"已接单", 2, 0xFF2479F2, u"采购员已接单，正在询价与采购"},
    {u"PURCHASE_INFO_FILLED", u"采购信息已填写", 3, 0xFFE99A2E, u"采购价格和数量已填写，正在采购"},
    {u"PURCHASE_COMPLETED", u"采购完成", 3, 0xFFE99A2E, u"采购已完成，等待填写物流或发运"},
    {u"IN_TRANSIT", u"运输中", 4, 0xFF1565C0, u"运输中，可在采购单查看物流详情"},
    {u"ARRIVED", u"已到货", 5, 0xFF6A1B9A, u"货物已到，等待确认和转入库"},
    {u"INBOUND_PENDING", u"待转入库", 6, 0xFF6A1B9A, u"入库单已生成，等待仓库验收"},
    {u"PURCHASING", u"采购中", 3, 0xFF2479F2, u"采购价格和数量已填写，正在采购"},
    {u"COMPLETED", u"已入库完成", 6, 0xFF2479F2, u"已验收入库，库存已更新"},
    {u"CANCELLED", u"已撤销", 0, 0xFF757575, u"采购单已撤销"},
};

// Compares the whole code, case included. The pointer refers to the static table, so callers may
// keep it, but they must handle null for a status the table lacks.
const StatusRow *statusRow(const QString &status)
{
    for (const StatusRow &row : StatusTable) {
        if (status == QStringView(row.code)) return &row;
    }
    return nullptr;
}

// The choice between these two decides whether a piece is translated. Names, numbers and codes
// from the record belong in raw(), since ui() would treat them as wording to look up.
MixedText::Piece ui(const QString &source) { return MixedText::ui(source); }
MixedText::Piece raw(const QString &data) { return MixedText::raw(data); }
// A quantity with the record's unit, read in the place's language ("3 pièces" for 3 块).
MixedText::Piece quantityPiece(double value, const QString &unit)
{
    return MixedText::ui(TemplateText::fill(QStringLiteral("%1"), TemplateText::quantity(detail::procurementNumber(value), unit)));
}

// The label of a status: translated when it is one of the table's, the code as it is otherwise.
MixedText::Piece statusLabelPiece(const QString &status)
{
    return statusRow(status) ? ui(procurementLineStatusLabel(status)) : raw(status);
}

QString colourCss(const QColor &colour)
{
    return QStringLiteral("color: %1;").arg(colour.name());
}

// Returns the same pointer with its own type, so a label can be created, styled and assigned in
// one expression and still offer its subclass methods. Without a colour the style sheet is left
// untouched; with one, any style sheet the label had is replaced.
template <typename Label>
Label *styled(Label *label, double size, int weight, const QColor &colour = QColor())
{
    Theme::setTextSize(label, size, weight);
    if (colour.isValid()) label->setStyleSheet(colourCss(colour));
    return label;
}

// Treats an absent text and an empty one alike, so that a prefix such as 单号 is not shown without a
// value behind it.
bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// A list row without side insets: title, subtitle and a chevron; the whole row is a tap target.
class HistoryRow : public QWidget {
public:
    // Reads the line during construction and keeps just the request id and the callback, so the
    // line need not outlive the row. The callback is later called without a check and must not be
    // empty.
    HistoryRow(const ArchiveProcurementLine &line, const QString &unit, std::function<void(qint64)> onTap,
               QWidget *parent)
        : QWidget(parent), m_requestId(line.requestId), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("historyRow"));
        setProperty("requestId", line.requestId);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 8);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *title = styled(new RawText(line.requestNo, this), 15, 800);
        title->setObjectName(QStringLiteral("historyTitle"));
        QList<MixedText::Piece> pieces{statusLabelPiece(line.status), raw(QStringLiteral(" · ")),
                                       quantityPiece(detail::procurementLineQuantity(line), unit)};
        if (line.supplierName) pieces << raw(QStringLiteral(" · ") + *line.supplierName);
        auto *subtitle = styled(new MixedText(pieces, this), 13, 400, Muted);
        subtitle->setObjectName(QStringLiteral("historySubtitle"));
        subtitle->setWordWrap(true);
        column->addWidget(title);
        column->addWidget(subtitle);
        auto *chevron = new QLabel(this);
        chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 20, Muted));
        row->addLayout(column, 1);
        row->addWidget(chevron);
        // Lets clicks on the labels reach the row itself. This has to come after all children are
        // created, because findChildren() sees only those that exist already.
        for (QWidget *child : findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // After an accepted press the release arrives here even when the pointer has left the row,
        // so the position check is what lets the user cancel a tap by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap(m_requestId);
    }
    // The base class would ignore the press and pass it on to the parent; accepting it makes sure
    // that the matching release comes to this row.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            m_onTap(m_requestId);
            return;
        }
        // Keys that do not open the record go to the base class, so that a parent can still react
        // to them.
        QWidget::keyPressEvent(event);
    }

private:
    qint64 m_requestId;
    std::function<void(qint64)> m_onTap;
};

// A box with a coloured background and rounded corners around a layout.
QFrame *roundedBox(const QString &objectName, const QColor &background, int radius, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(objectName);
    // The selector with the object name limits background and radius to the box itself; a plain
    // rule would also reach the widgets inside it. Renaming the box afterwards would lose the
    // style.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; }")
                           .arg(objectName, background.name())
                           .arg(radius));
    return box;
}

} // namespace

QString procurementLineStatusLabel(const QString &status)
{
    const StatusRow *row = statusRow(status);
    // An unknown status is returned as its own code, which callers can show but should not treat
    // as translatable wording.
    return row ? QString::fromUtf16(row->label) : status;
}

QString procurementCurrentPosition(const ArchiveProcurementLine &line)
{
    // This must come before the table lookup, because the table also has a sentence for IN_TRANSIT
    // that points to logistics details, and without a shipping mode that sentence would be chosen
    // instead.
    if (line.status == QLatin1String("IN_TRANSIT") && !line.shippingMode)
        return QStringLiteral("已发运，物流资料待补充");
    if (const StatusRow *row = statusRow(line.status)) return QString::fromUtf16(row->position);
    // Reached only for a status outside the table: the newest event title stands in for the
    // position, and a general waiting text if there is none.
    return line.latestEventTitle.value_or(QStringLiteral("等待更新"));
}

namespace detail {

int procurementStage(const QString &status)
{
    const StatusRow *row = statusRow(status);
    // An unknown status counts as stage 0, like a draft, so the lifecycle bar still marks its
    // first segment.
    return row ? row->stage : 0;
}

QColor procurementStatusColor(const QString &status)
{
    const StatusRow *row = statusRow(status);
    // QColor built from a QRgb ignores the alpha byte, so the colour is opaque; the callers add
    // transparency where they paint.
    return row ? QColor(row->colour) : Blue;
}

QStringList procurementStageNames()
{
    // The order must match the stage numbers of the status table, and
    // ProcurementLifecycle::paintEvent() reads exactly seven entries by index. A change in the
    // number of stages therefore needs the table, this list and the painting changed together.
    return {QStringLiteral("申请"), QStringLiteral("审批"), QStringLiteral("接单"), QStringLiteral("采购"),
            QStringLiteral("运输"), QStringLiteral("到货"), QStringLiteral("入库")};
}

QString shippingModeLabel(const QString &mode)
{
    static const QList<std::pair<QString, QString>> modes = {
        {QStringLiteral("SEA"), QStringLiteral("海运")},     {QStringLiteral("AIR"), QStringLiteral("空运")},
        {QStringLiteral("ROAD"), QStringLiteral("公路")},    {QStringLiteral("RAIL"), QStringLiteral("铁路")},
        {QStringLiteral("COURIER"), QStringLiteral("快递")}, {QStringLiteral("PICKUP"), QStringLiteral("自提")},
    };
    for (const auto &[code, label] : modes) {
        if (code == mode) return label;
    }
    // Returning an unknown mode unchanged is also a signal: transportSummary() compares the result
    // with the code and shows it as raw data when they are equal.
    return mode;
}

std::optional<QList<MixedText::Piece>> transportSummary(const ArchiveProcurementLine &line)
{
    // Each fact is a list of its own, made of an optional prefix and a value, so that separators
    // fall between facts and not inside them. Mode SEA with tracking number T1 gives two parts,
    // joined as 海运, " · ", 单号 and T1.
    QList<QList<MixedText::Piece>> parts;
    if (line.shippingMode) {
        const QString label = shippingModeLabel(*line.shippingMode);
        parts.append({label == *line.shippingMode ? raw(label) : ui(label)});
    }
    if (nonEmpty(line.carrierName)) parts.append({raw(*line.carrierName)});
    if (nonEmpty(line.trackingNo)) parts.append({ui(QStringLiteral("单号 ")), raw(*line.trackingNo)});
    if (nonEmpty(line.billOfLadingNo)) parts.append({ui(QStringLiteral("提单 ")), raw(*line.billOfLadingNo)});
    if (nonEmpty(line.vesselName)) parts.append({raw(*line.vesselName)});
    if (nonEmpty(line.voyageNo)) parts.append({ui(QStringLiteral("航次 ")), raw(*line.voyageNo)});
    if (nonEmpty(line.containerNo)) parts.append({ui(QStringLiteral("柜号 ")), raw(*line.containerNo)});
    if (line.estimatedArrivalDate)
        parts.append({ui(QStringLiteral("预计 ")), raw(procurementDate(*line.estimatedArrivalDate)),
                      ui(QStringLiteral(" 到达"))});
    if (nonEmpty(line.inboundOrderNo)) parts.append({ui(QStringLiteral("入库单 ")), raw(*line.inboundOrderNo)});
    // No result at all, rather than an empty list, tells the line card to leave out the transport
    // row.
    if (parts.isEmpty()) return std::nullopt;
    QList<MixedText::Piece> joined;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) joined << raw(QStringLiteral(" · "));
        joined << parts.at(i);
    }
    return joined;
}

QString procurementDate(const QDateTime &time)
{
    // Takes the date in the time zone the value already carries, without converting it. Month and
    // day are padded to two digits, so month 3 becomes 03, and the order stays the same in every
    // language.
    const QDate date = time.date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString procurementNumber(double value)
{
    // Negative zero also compares equal to 0 here and so appears without a sign.
    if (value == 0) return QStringLiteral("0");
    // Whole values lose their decimals and others get exactly two: 12.0 becomes "12" and 2.5
    // becomes "2.50". The comparison is exact, so 2.999 is not whole and comes out as "3.00".
    if (value == std::round(value)) return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 2);
}

double procurementLineQuantity(const ArchiveProcurementLine &line)
{
    // The most settled figure wins: actual, then approved, then requested. With 10 requested, 8
    // approved and no actual quantity the result is 8. Presence is tested, not the value, so an
    // actual quantity of 0 is used as 0.
    if (line.actualQuantity) return *line.actualQuantity;
    if (line.approvedQuantity) return *line.approvedQuantity;
    return line.requestedQuantity;
}

// --- Lifecycle -----------------------------------------------------------------------------

namespace {

constexpr int SegmentGap = 3;
constexpr int BarHeight = 4;
constexpr double StageNameSize = 8;

} // namespace

ProcurementLifecycle::ProcurementLifecycle(int stage, QWidget *parent) : QWidget(parent), m_stage(stage)
{
    setObjectName(QStringLiteral("lineLifecycle"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The stage names are translated while painting, so a repaint is enough after a change of
    // language. qOverload picks the update() without arguments among its overloads.
    connect(LocaleScope::instance(), &LocaleScope::changed, this, qOverload<>(&QWidget::update));
}

QFont ProcurementLifecycle::nameFont(bool reached) const
{
    // Painted text gets the desktop floor of the enclosing typography scope like any label.
    const DesktopTypographyScope *scope = DesktopTypographyScope::of(this);
    return Theme::font(scope ? scope->scaler().scale(StageNameSize) : StageNameSize, reached ? 800 : 400);
}

QSize ProcurementLifecycle::sizeHint() const
{
    // Measures with the heavier font of reached stages, so one height serves both weights. The
    // vertical size policy is fixed, which makes this hint the height the layout uses: the bar, a
    // gap of 4 and one line of text.
    const QFontMetrics metrics(nameFont(true));
    return QSize(7 * 40, BarHeight + 4 + metrics.height());
}

QSize ProcurementLifecycle::minimumSizeHint() const
{
    return QSize(7 * 16, sizeHint().height());
}

void ProcurementLifecycle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QStringList names = procurementStageNames();
    const QLocale locale = LocaleScope::localeAt(this);
    // Seven segments share what is left after six gaps. At a width of 298 that is (298 - 18) / 7 =
    // 40, so segments start every 43 pixels and the last one ends at 258 + 40 = 298. Floating
    // point lets the row fill widths that do not divide evenly.
    const double segment = (width() - SegmentGap * 6.0) / 7.0;
    for (int i = 0; i < 7; ++i) {
        // The current stage counts as reached, so stage 2 colours three segments.
        const bool reached = i <= m_stage;
        const double x = i * (segment + SegmentGap);
        p.setPen(Qt::NoPen);
        p.setBrush(reached ? Blue : BarGrey);
        p.drawRoundedRect(QRectF(x, 0, segment, BarHeight), BarHeight / 2.0, BarHeight / 2.0);
        p.setFont(nameFont(reached));
        p.setPen(reached ? Blue : Muted);
        const QRectF nameBox(x, BarHeight + 4, segment, height() - BarHeight - 4);
        const QString name = TranslationRuntime::translate(names.at(i), locale);
        // The text is measured with the painter's font, which must already be set for this segment
        // because reached names are wider. The width is rounded down, so that the elided name
        // stays within its segment.
        p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetrics(p.font()).elidedText(name, Qt::ElideRight, int(segment)));
    }
}

// --- Line card -----------------------------------------------------------------------------

ProcurementLineCard::ProcurementLineCard(const ArchiveProcurementLine &line, const QString &unit, QWidget *parent)
    : QWidget(parent), m_requestId(line.requestId), m_colour(procurementStatusColor(line.status))
{
    // The card copies the request id and the status colour in its initialisers and reads the rest
    // of the line only here, so it does not follow later changes to the line.
    setObjectName(QStringLiteral("procurementLineCard"));
    setProperty("requestId", line.requestId);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(11, 11, 11, 11);
    column->setSpacing(6);

    auto *heading = new QHBoxLayout;
    auto *number = styled(new RawText(line.requestNo, this), 15, 900);
    number->setObjectName(QStringLiteral("lineRequestNo"));
    auto *pill = new PillLabel(procurementLineStatusLabel(line.status), m_colour, PillLabel::Look{10, 900, 8, 4, 0.12, 0.0},
                               this);
    pill->setObjectName(QStringLiteral("lineStatusPill"));
    heading->addWidget(number, 1);
    heading->addWidget(pill);
    column->addLayout(heading);

    QList<MixedText::Piece> quantity{ui(QStringLiteral("采购 ")), quantityPiece(detail::procurementLineQuantity(line), unit)};
    if (line.procurementChannel) {
        // Any channel other than OVERSEAS reads as domestic; a line without a channel shows
        // neither word.
        quantity << raw(QStringLiteral(" · "))
                 << ui(*line.procurementChannel == QLatin1String("OVERSEAS") ? QStringLiteral("国外")
                                                                              : QStringLiteral("国内"));
    }
    if (line.supplierName) quantity << raw(QStringLiteral(" · ") + *line.supplierName);
    auto *quantityText = styled(new MixedText(quantity, this), 12, 400);
    quantityText->setObjectName(QStringLiteral("lineQuantity"));
    quantityText->setWordWrap(true);
    column->addWidget(quantityText);

    column->addWidget(new ProcurementLifecycle(procurementStage(line.status), this));

    // Repeats the condition under which procurementCurrentPosition() returns the event title. That
    // title is record data and must stay untranslated, while the other results are wording, so the
    // two places have to change together.
    const bool positionIsEvent = !statusRow(line.status) && line.latestEventTitle;
    const QString position = procurementCurrentPosition(line);
    auto *positionText = styled(
        new MixedText({ui(QStringLiteral("现在到哪了：")), positionIsEvent ? raw(position) : ui(position)}, this), 13,
        800, m_colour);
    positionText->setObjectName(QStringLiteral("linePosition"));
    positionText->setWordWrap(true);
    column->addWidget(positionText);

    if (const auto summary = transportSummary(line)) {
        auto *transport = styled(new MixedText(*summary, this), 11, 400, Muted);
        transport->setObjectName(QStringLiteral("lineTransport"));
        transport->setWordWrap(true);
        column->addWidget(transport);
    }

    auto *last = new QHBoxLayout;
    // The casts give both branches of the conditional a common type, as neither label class
    // converts to the other. A recorded title is shown raw; the replacement text is translatable.
    QLabel *event = line.latestEventTitle ? static_cast<QLabel *>(new RawText(*line.latestEventTitle, this))
                                          : static_cast<QLabel *>(new Text(QStringLiteral("暂无新进展记录"), this));
    styled(event, 10, 400, Muted);
    event->setObjectName(QStringLiteral("lineLatestEvent"));
    event->setWordWrap(true);
    auto *chevron = new QLabel(this);
    chevron->setPixmap(KitIcons::pixmap(KitIcons::Shape::ChevronRight, 18, Muted));
    last->addWidget(event, 1);
    last->addWidget(chevron);
    column->addLayout(last);

    // Must stay at the end of the constructor so that it covers every child, the lifecycle bar
    // included; otherwise a press on that child would not go straight to the card.
    for (QWidget *child : findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProcurementLineCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::withAlpha(m_colour, 0.28), 1));
    QColor fill = Theme::withAlpha(m_colour, m_pressed ? 0.14 : 0.07);
    p.setBrush(fill);
    // The inset of half a pixel keeps the one-pixel border inside the widget, where it is not
    // clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (hasFocus()) {
        p.setPen(QPen(Theme::withAlpha(m_colour, 0.7), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
}

void ProcurementLineCard::mousePressEvent(QMouseEvent *event)
{
    // Only the left button arms the card; others take the default handling and may reach the
    // parent.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void ProcurementLineCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // The flag is saved before it is cleared, since a tap needs both a press that began on this
    // card and a release inside it. The state and the repaint are settled before the signal goes
    // out, so a listener meets a card that is no longer pressed.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && rect().contains(event->position().toPoint())) Q_EMIT tapped(m_requestId);
}

void ProcurementLineCard::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // Keyboard activation sends the same signal as a click, without the pressed look.
        Q_EMIT tapped(m_requestId);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace detail

// --- Section -------------------------------------------------------------------------------

ArchiveProcurementSection::ArchiveProcurementSection(ArchiveProcurementOverview overview,
                                                     std::function<void(qint64)> onOpenRequest, QWidget *parent)
    : QWidget(parent), m_overview(std::move(overview)), m_onOpenRequest(std::move(onOpenRequest))
{
    setObjectName(QStringLiteral("archiveProcurementSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The cards appear from top to bottom in the order of these calls, and each reads m_overview,
    // which therefore has to be filled before this point.
    column->addWidget(stockCard());
    column->addWidget(activeCard());
    column->addWidget(pricesCard());
    column->addWidget(historyCard());
    // Spare height stays below the cards.
    column->addStretch(1);
}

void ArchiveProcurementSection::open(qint64 requestId)
{
    // An empty callback is allowed; taps then have no effect.
    if (m_onOpenRequest) m_onOpenRequest(requestId);
}

namespace {

// A white card whose content is a left-aligned column; returns the column.
QVBoxLayout *makeCard(const QString &objectName, const QString &title, QWidget **card, QLayout **headingRow = nullptr)
{
    // Content and card are created without a parent. The caller receives the card through the
    // pointer and must put it into a layout or return it, or nothing will own it.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignTop);
    auto *heading = new QHBoxLayout;
    auto *titleText = styled(new Text(title, content), 16, 900);
    titleText->setObjectName(QStringLiteral("cardTitle"));
    // The stretch lets the title take the spare width, so that a widget added to the heading later
    // ends up at the right edge.
    heading->addWidget(titleText, 1);
    column->addLayout(heading);
    // Optional: only a card that adds something beside its title needs the heading row.
    if (headingRow) *headingRow = heading;
    auto *opsCard = new OpsCard(content);
    opsCard->setObjectName(objectName);
    opsCard->setBackgroundColour(Qt::white);
    opsCard->setBorderColour(CardBorder);
    *card = opsCard;
    return column;
}

Text *emptyText(const QString &objectName, const QString &source, double size = 13)
{
    // Has no parent until the caller adds it to a card's column, which then takes it over.
    auto *text = styled(new Text(source), size, 400, Muted);
    text->setObjectName(objectName);
    text->setWordWrap(true);
    return text;
}

} // namespace

QWidget *ArchiveProcurementSection::stockCard()
{
    QWidget *card = nullptr;
    QVBoxLayout *column = makeCard(QStringLiteral("stockCard"), QStringLiteral("库存与收发"), &card);

    auto *metrics = new QHBoxLayout;
    metrics->setSpacing(8);
    // Builds one figure above its caption, as a box without a parent. The boxes go into a layout
    // that is not attached yet; Qt gives them their parent when that layout is added to the
    // column. Equal stretch factors divide the width evenly among them.
    const auto metric = [](const QString &label, double value) {
        QFrame *box = roundedBox(QStringLiteral("metric"), QColor(0xF2, 0xF6, 0xF4), 10, nullptr);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(7, 9, 7, 9);
        inner->setSpacing(2);
        auto *figure = styled(new RawText(detail::procurementNumber(value), box), 15, 900);
        figure->setObjectName(QStringLiteral("metricValue"));
        auto *name = styled(new Text(label, box), 9, 400, Muted);
        name->setObjectName(QStringLiteral("metricLabel"));
        inner->addWidget(figure);
        inner->addWidget(name);
        return box;
    };
    metrics->addWidget(metric(QStringLiteral("库存"), m_overview.totalStock), 1);
    metrics->addWidget(metric(QStringLiteral("可用"), m_overview.availableStock), 1);
    metrics->addWidget(metric(QStringLiteral("累计入库"), m_overview.totalInbound), 1);
    metrics->addWidget(metric(QStringLiteral("累计出库"), m_overview.totalIssued), 1);
    column->addLayout(metrics);

    if (m_overview.stockLocations.isEmpty()) {
        column->addWidget(emptyText(QStringLiteral("stockEmpty"), QStringLiteral("暂无库存存放位置"), 12));
    } else {
        auto *rows = new QVBoxLayout;
        rows->setSpacing(7);
        // std::as_const keeps the loop from detaching the list, which iterating over a non-const
        // Qt container may do.
        for (const ArchiveStockLocation &location : std::as_const(m_overview.stockLocations)) {
            auto *rowWidget = new QWidget;
            rowWidget->setObjectName(QStringLiteral("stockLocationRow"));
            auto *row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(0, 0, 0, 0);
            auto *icon = new QLabel(rowWidget);
            icon->setPixmap(PickerIcons::pixmap(PickerIcons::Shape::Warehouse, 17, Blue));
            auto *name = styled(new WrappingText(location.warehouseName, rowWidget), 13, 400);
            name->setObjectName(QStringLiteral("stockWarehouse"));
            // Shows the available quantity before the total, with the unit on the total only: 3
            // available of 5 reads as "3 / 5" followed by the unit.
            auto *amount = styled(new Text(TemplateText::fill(QStringLiteral("%1 / %2"),
                                                              detail::procurementNumber(location.availableQuantity),
                                                              TemplateText::quantity(detail::procurementNumber(location.quantity),
                                                                                     m_overview.unit)),
                                           rowWidget),
                                  13, 800);
            amount->setObjectName(QStringLiteral("stockAmount"));
            row->addWidget(icon);
            row->addWidget(name, 1);
            row->addWidget(amount);
            rows->addWidget(rowWidget);
        }
        column->addLayout(rows);
    }
    return card;
}

QWidget *ArchiveProcurementSection::activeCard()
{
    QWidget *card = nullptr;
    QLayout *heading = nullptr;
    QVBoxLayout *column = makeCard(QStringLiteral("activeCard"), QStringLiteral("当前采购与物流"), &card, &heading);
    const auto &lines = m_overview.activeProcurements;
    if (lines.isEmpty()) {
        QFrame *box = roundedBox(QStringLiteral("activeEmpty"), QColor(0xE8, 0xF5, 0xF1), 11, nullptr);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 12, 12, 12);
        auto *icon = new QLabel(box);
        icon->setPixmap(KitIcons::pixmap(KitIcons::Shape::CheckCircle, 20, Blue));
        auto *text = styled(new Text(QStringLiteral("当前没有正在采购或运输的数据"), box), 13, 400);
        text->setObjectName(QStringLiteral("activeEmptyText"));
        text->setWordWrap(true);
        row->addWidget(icon);
        row->addWidget(text, 1);
        column->addWidget(box);
        // Returning here leaves the heading without a count, so an empty card does not say that 0
        // purchases are running.
        return card;
    }
    auto *count = styled(new MixedText({raw(QString::number(lines.size())), ui(QStringLiteral(" 笔进行中"))}), 11, 800,
                         Orange);
    count->setObjectName(QStringLiteral("activeCount"));
    heading->addWidget(count);
    auto *cards = new QVBoxLayout;
    cards->setSpacing(10);
    for (const ArchiveProcurementLine &line : lines) {
        auto *lineCard = new detail::ProcurementLineCard(line, m_overview.unit);
        // The signal carries the request id, so one slot serves all cards and none of them needs
        // to know the callback.
        connect(lineCard, &detail::ProcurementLineCard::tapped, this, &ArchiveProcurementSection::open);
        cards->addWidget(lineCard);
    }
    column->addLayout(cards);
    return card;
}

QWidget *ArchiveProcurementSection::pricesCard()
{
    QWidget *card = nullptr;
    QVBoxLayout *column = makeCard(QStringLiteral("pricesCard"), QStringLiteral("最近采购价"), &card);
    const auto &prices = m_overview.recentPrices;
    if (prices.isEmpty()) {
        column->addWidget(emptyText(QStringLiteral("pricesEmpty"), QStringLiteral("暂无历史采购价格")));
        return card;
    }
    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    // Takes the first entries up to MaxPrices in the order given. Nothing is sorted here, so the
    // list must arrive with the prices to be shown at its front.
    for (qsizetype i = 0; i < std::min<qsizetype>(prices.size(), MaxPrices); ++i) {
        const ProcurementPrice &price = prices.at(i);
        // Dividers stand only between prices: three rows get two. As the row layout has no
        // spacing, the divider's fixed height makes up the whole gap.
        if (i > 0) {
            auto *divider = new QFrame;
            divider->setFixedHeight(18);
            divider->setObjectName(QStringLiteral("priceDivider"));
            divider->setStyleSheet(QStringLiteral("QFrame#priceDivider { background: transparent; }"));
            auto *lineLayout = new QVBoxLayout(divider);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            auto *hr = new QFrame(divider);
            hr->setFrameShape(QFrame::HLine);
            hr->setStyleSheet(QStringLiteral("color: %1;").arg(CardBorder.name()));
            lineLayout->addWidget(hr);
            rows->addWidget(divider);
        }
        auto *priceWidget = new QWidget;
        priceWidget->setObjectName(QStringLiteral("priceRow"));
        auto *priceColumn = new QVBoxLayout(priceWidget);
        priceColumn->setContentsMargins(0, 0, 0, 0);
        priceColumn->setSpacing(3);
        auto *first = new QHBoxLayout;
        // A price without a currency counts as CNY. The line is raw text, so the unit stays as
        // recorded, unlike the quantities elsewhere: 12.5 with unit 块 gives "CNY 12.50 / 块".
        auto *amount = styled(new RawText(price.currencyCode.value_or(QStringLiteral("CNY")) + u' ' +
                                              detail::procurementNumber(price.unitPrice) + QStringLiteral(" / ") +
                                              m_overview.unit,
                                          priceWidget),
                              14, 900, Orange);
        amount->setObjectName(QStringLiteral("priceAmount"));
        auto *date = styled(new RawText(detail::procurementDate(price.purchasedAt), priceWidget), 10, 400, Muted);
        date->setObjectName(QStringLiteral("priceDate"));
        first->addWidget(amount, 1);
        first->addWidget(date);
        // A recorded supplier is data and stays raw; the substitute for a missing one is
        // translated.
        QList<MixedText::Piece> second{price.supplierName ? raw(*price.supplierName) : ui(QStringLiteral("供应商未记录"))};
        if (price.purchaseOrderNo) second << raw(QStringLiteral(" · ") + *price.purchaseOrderNo);
        auto *supplier = styled(new MixedText(second, priceWidget), 12, 400);
        supplier->setObjectName(QStringLiteral("priceSupplier"));
        supplier->setWordWrap(true);
        priceColumn->addLayout(first);
        priceColumn->addWidget(supplier);
        rows->addWidget(priceWidget);
    }
    column->addLayout(rows);
    return card;
}

QWidget *ArchiveProcurementSection::historyCard()
{
    QWidget *card = nullptr;
    QVBoxLayout *column = makeCard(QStringLiteral("historyCard"), QStringLiteral("历史采购记录"), &card);
    const auto &history = m_overview.procurementHistory;
    if (history.isEmpty()) {
        column->addWidget(emptyText(QStringLiteral("historyEmpty"), QStringLiteral("暂无已完成的采购记录")));
        return card;
    }
    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    // Limited to the first MaxHistory entries in the given order. The lambda may capture this
    // because the rows become descendants of the section, and going through open() keeps the check
    // for an empty callback in one place.
    for (qsizetype i = 0; i < std::min<qsizetype>(history.size(), MaxHistory); ++i)
        rows->addWidget(new HistoryRow(history.at(i), m_overview.unit, [this](qint64 id) { open(id); }, nullptr));
    column->addLayout(rows);
    return card;
}

} // namespace tavik
