/*
 * Turns a typed or scanned text into an equipment record and gives way to its detail page. Enter
 * and the search button both start resolve(), which locks the form, awaits findEquipment() and
 * then either replaces the page or unlocks the form with a message. findEquipment() fetches the
 * record directly when equipmentIdFromScan() finds an id, and otherwise runs a keyword search. Its
 * exceptions are meant to reach resolve(), where they become the text shown.
 */
#include "features/equipment/equipment_scan_page.h"

#include "core/api/failure_text.h"
#include "core/async/async.h"
#include "widgets/page_kit.h"
#include "widgets/archive_glyphs.h"
#include "features/equipment/archive_list_rows.h"
#include "features/equipment/equipment_detail_page.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/kit_icons.h"
#include "widgets/navigator.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tavik {

namespace {

const QString kIdleMessage = QStringLiteral("对准设备二维码，识别后自动进入设备详情");

} // namespace

// "TAVIK:EQUIPMENT:42:ZXB-001" gives 42, "/equipment/17/edit" gives 17 and "?equipmentId=8&tab=1"
// gives 8. In a path any non-digit may follow the number, but the query value must end at "&" or
// the end of the text, so "?equipmentId=8a" gives none.
std::optional<qint64> equipmentIdFromScan(const QString &input)
{
    const QString text = input.trimmed();
    // "$" of the usual dialect is the very end of the text; "." matches no line break.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^TAVIK:EQUIPMENT:(\\d+)(?::.*)?\\z"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("/equipment/(\\d+)(?:\\D|\\z)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("[?&]equipmentId=(\\d+)(?:&|\\z)"), QRegularExpression::CaseInsensitiveOption),
    };
    // The patterns are tried in order and the first match decides, even if its number turns out to
    // be unusable.
    for (const QRegularExpression &pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch()) continue;
        // Only ASCII digits: \d would take other scripts' digits too.
        const QString digits = match.captured(1);
        bool ascii = true;
        for (const QChar c : digits) ascii = ascii && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // toLongLong() clears this flag on overflow: 9223372036854775808, one above the largest
        // qint64, gives no id. findEquipment() then treats the text as a keyword.
        bool ok = false;
        const qint64 id = digits.toLongLong(&ok);
        if (ascii && ok) return id;
        return std::nullopt;
    }
    return std::nullopt;
}

EquipmentScanPage::EquipmentScanPage(SessionController *session, ApiClient *api, QWidget *parent)
    : QWidget(parent), m_session(session), m_api(api)
{
    setObjectName(QStringLiteral("equipmentScanPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#equipmentScanPage { background: #EAF4FF; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new OpsAppBar(QStringLiteral("扫一扫"), QStringLiteral("扫描设备二维码后直达设备详情页")));

    // This stretch and the one after the card share the free height, which centres the card and
    // keeps the input panel at the bottom edge.
    layout->addStretch(1);
    auto *intro = new QWidget;
    auto *introLayout = new QVBoxLayout(intro);
    introLayout->setSpacing(10);
    auto *keyboard = new QLabel;
    keyboard->setPixmap(KitIcons::pixmap(KitIcons::Shape::QrCode, 44, QColor(Theme::BrandBlue)));
    keyboard->setAlignment(Qt::AlignCenter);
    introLayout->addWidget(keyboard);
    auto *heading = new Text(QStringLiteral("电脑端设备查询"));
    heading->setAlignment(Qt::AlignCenter);
    Theme::setTextSize(heading, 20, 800);
    introLayout->addWidget(heading);
    auto *line = new Text(QStringLiteral("输入设备编号、名称或二维码内容即可进入详情；手机端仍使用摄像头扫码。"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: #65798D;"));
    Theme::setTextSize(line, 14);
    introLayout->addWidget(line);
    auto *card = new OpsCard(intro);
    layout->addWidget(pagekit::centred(card, 560));
    layout->addStretch(1);

    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("scanPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#scanPanel { background: #0E2238; border-top-left-radius: 24px; "
                                        "border-top-right-radius: 24px; }"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 20, 24, 24);
    panelLayout->setSpacing(14);
    // Must be a Text although the member is declared as a QLabel: message() and setBusy() cast it
    // back without a check.
    m_message = new Text(kIdleMessage);
    m_message->setObjectName(QStringLiteral("scanMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: white;"));
    Theme::setTextSize(m_message, 14, 600);
    panelLayout->addWidget(m_message);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("scanField"));
    TranslatedProperty::bind(m_field, "placeholderText", QStringLiteral("也可输入设备编号，如 ZXB-001"));
    m_field->addAction(archiveGlyphIcon(ArchiveGlyph::Machine, 18, QColor(Theme::Muted)), QLineEdit::LeadingPosition);
    m_field->setMinimumHeight(Theme::ButtonMinHeight);
    row->addWidget(m_field, 1);
    m_search = new QPushButton;
    m_search->setObjectName(QStringLiteral("scanSearch"));
    TranslatedProperty::bind(m_search, "text", QStringLiteral("查询"));
    Theme::setButtonVariant(m_search, ButtonVariant::Filled);
    m_search->setMinimumHeight(Theme::ButtonMinHeight);
    row->addWidget(m_search);
    panelLayout->addLayout(row);
    layout->addWidget(panel);

    // The field is read at the moment of the key press or click, and both ways lead to the same
    // lookup.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { startDetached(resolve(m_field->text())); });
    connect(m_search, &QPushButton::clicked, this, [this] { startDetached(resolve(m_field->text())); });
}

QString EquipmentScanPage::message() const
{
    return static_cast<Text *>(m_message)->source();
}

// Changes the flag, the message, both controls and the button caption together, so the form cannot
// look ready while a lookup runs. Each way out of resolve() that keeps the page has to call it
// with false.
void EquipmentScanPage::setBusy(bool busy, const QString &message)
{
    m_busy = busy;
    static_cast<Text *>(m_message)->setText(message);
    m_field->setEnabled(!busy);
    m_search->setEnabled(!busy);
    TranslatedProperty::bind(m_search, "text", busy ? QStringLiteral("识别中…") : QStringLiteral("查询"));
}

// Takes the text by value so that it lasts through the awaits. Blank input and calls during a
// running lookup are ignored.
QCoro::Task<> EquipmentScanPage::resolve(QString text)
{
    if (m_busy || text.trimmed().isEmpty()) co_return;
    PageGuard<EquipmentScanPage> guard(this);
    setBusy(true, QStringLiteral("正在识别设备…"));
    try {
        const std::optional<EquipmentSummary> found = co_await findEquipment(text);
        // The page may have been closed during the lookup; its widgets must not be touched then.
        if (!guard) co_return;
        if (!found) {
            setBusy(false, QStringLiteral("未找到对应设备，请对准设备二维码或输入设备编号"));
            co_return;
        }
        Navigator *navigator = Navigator::of(this);
        // Without a navigator, session or client no detail page can be opened, so the form returns
        // to its first state.
        if (!navigator || !m_session || !m_api) {
            setBusy(false, kIdleMessage);
            co_return;
        }
        // Going back from the detail leaves the lookup too.
        navigator->replace(this, new EquipmentDetailPage(found->id, m_session, m_api));
    } catch (...) {
        // The handler also runs after an await, so it needs the same check before it shows the
        // error.
        if (!guard) co_return;
        setBusy(false, failureText(std::current_exception()));
    }
}

// Returns no value when the search has no hits; a missing client or a failed request throws
// instead.
QCoro::Task<std::optional<EquipmentSummary>> EquipmentScanPage::findEquipment(QString input)
{
    if (!m_api) throw ApiException(401, QStringLiteral("请先登录"));
    const QString text = input.trimmed();
    const std::optional<qint64> id = equipmentIdFromScan(text);
    // An id read from the text is final: if this request fails, the error goes to the caller and
    // no keyword search follows.
    if (id) {
        const Json record = co_await m_api->getJson(QStringLiteral("/api/v1/equipment/") + QString::number(*id));
        co_return EquipmentSummary(EquipmentDetail::fromJson(record));
    }
    const Json answer = co_await m_api->getJson(QStringLiteral("/api/v1/equipment?keyword=") + archiveSearchKeyword(text));
    // Also ensures that the list below has an element, which the last return relies on.
    if (!answer.is_array() || answer.empty()) co_return std::nullopt;
    QList<EquipmentSummary> list;
    for (const Json &item : answer) list.append(EquipmentSummary::fromJson(item));
    // An exact code or name, in any letter case, wins over the server's order. For "zxb-001" with
    // the hits ZXB-0010 and ZXB-001, the second is taken.
    const QString wanted = text.toLower();
    for (const EquipmentSummary &e : list)
        if (e.code.toLower() == wanted || e.name.toLower() == wanted) co_return e;
    // With no exact match the server's first hit is opened, so part of a name is enough to reach a
    // record.
    co_return list.first();
}

} // namespace tavik
