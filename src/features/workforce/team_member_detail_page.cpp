/*
 * Builds a read-only detail page for one team member, wholly inside the constructor, from the
 * TeamMemberView passed in. The sections follow one another in a scrolling column: profile header,
 * work relation, today's attendance, payroll if present, attendance history and work history.
 * Values travel as hr::LineParts, whose flag separates received data (true) from interface wording
 * (false), and detailRow turns them into a captioned row. Rows are then collected in a list and
 * handed to section, which wraps them in a titled card. Nothing here updates the widgets later, so
 * showing changed data takes a new page.
 */
#include "features/workforce/team_member_detail_page.h"
#include "l10n/ui/translated_property.h"
#include "l10n/template_text.h"
#include "widgets/pickers/mixed_text.h"

#include "features/workforce/hr_widgets.h"
#include "l10n/range_text.h"
#include "widgets/app_bar_title.h"
#include "widgets/caption_column.h"
#include "widgets/page_kit.h"
#include "features/workforce/human_resources_formats.h"
#include "widgets/kit_icons.h"
#include "widgets/ops_app_bar.h"
#include "widgets/ops_card.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavik::detail {

namespace {

using hrui::line;
using hrui::raw;
using hrui::text;

// Wide enough for a date as year-month-day.
constexpr int DayWidth = 96;

// A row with the label in the section's caption column and the value beside it, wrapping.
QWidget *detailRow(const QString &label, const hr::LineParts &value, const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(name);

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    // section finds the caption by this object name, so the name here, in countRow and in
    // section's lookup must stay the same, or the row drops out of the caption column.
    QLabel *l = text(label, 13, 400, Theme::Muted, QStringLiteral("memberRowCaption"));
    layout->addWidget(l, 0, Qt::AlignTop);
    QWidget *v = line(value, 14, 500);
    // The row is named after its value text. If line() yields no MixedText child, the row simply
    // keeps no name from here.
    if (auto *shown = v->findChild<MixedText *>()) shown->nameWidget(row);
    layout->addWidget(v, 1);
    return row;
}

// The same for a count with its counter word.
QWidget *countRow(const QString &label, qint64 count, const QString &unit, const QString &name)
{
    auto *row = new QWidget;
    row->setObjectName(name);
    // The unit is joined to the placeholder before filling: with the unit " 天" the template is "%1
    // 天", and a count of 22 gives "22 天". Binding it as a translated property keeps the spoken
    // name tied to the template instead of a fixed string.
    TranslatedProperty::bind(row, "accessibleName", TemplateText::fill(QStringLiteral("%1") + unit, count));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    QLabel *l = text(label, 13, 400, Theme::Muted, QStringLiteral("memberRowCaption"));
    layout->addWidget(l, 0, Qt::AlignTop);
    layout->addWidget(pagekit::pieceLine({MixedText::count(count, unit)}, 14, 500, 0xFF13263A), 1);
    return row;
}

// Wraps a received value as one piece flagged true, so it is treated as data and not as interface
// wording.
hr::LineParts dataParts(const QString &value)
{
    return {{value, true}};
}

// The counterpart for fixed wording: one piece flagged false. Passing a person's or site's name
// through here would treat it as interface text.
hr::LineParts ui(const QString &value)
{
    return {{value, false}};
}

// Decides on presence alone: a missing value gives the fallback as interface wording, while a
// value that is present but empty is still shown as data, without the fallback.
hr::LineParts orElse(const std::optional<QString> &value, const QString &fallback)
{
    return value ? dataParts(*value) : ui(fallback);
}

// Adding the rows to the layout makes them children of the card's content, so callers pass fresh
// widgets and don't delete them.
QWidget *section(const QString &title, KitIcons::Shape icon, const QList<QWidget *> &rows, const QString &name)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *head = new QHBoxLayout;
    auto *iconLabel = new QLabel;
    iconLabel->setPixmap(KitIcons::pixmap(icon, 20, QColor(Theme::BrandBlue)));
    head->addWidget(iconLabel);
    head->addWidget(text(title, 15, 700), 1);
    layout->addLayout(head);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(hrui::hex(Theme::Divider)));
    layout->addWidget(divider);
    // The lookup covers a row's descendants, not the row itself. A plain message label or a
    // history row has no caption inside and is added without joining the caption column, which
    // belongs to this card's content alone.
    for (QWidget *row : rows) {
        layout->addWidget(row);
        if (auto *caption = row->findChild<QLabel *>(QStringLiteral("memberRowCaption")))
            CaptionColumn::of(content)->add(caption);
    }
    auto *card = new OpsCard(content);
    card->setObjectName(name);
    return card;
}

} // namespace

// The member is only read while the constructor runs and no reference to it is kept, so it need
// not outlive the call.
TeamMemberDetailPage::TeamMemberDetailPage(const TeamMemberView &m, QWidget *parent) : QWidget(parent)
{
    pagekit::pageBackground(this, QStringLiteral("teamMemberDetailPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new OpsAppBar(QString(), QStringLiteral("人员账号、考勤与历史岗位"));
    // The name is set through the raw title call because it is personal data, unlike the fixed
    // wording passed to the bar's constructor.
    setRawAppBarTitle(bar, m.displayName());
    outer->addWidget(bar);
    auto *area = new QScrollArea;
    // Lets the content follow the viewport's width, so long values can wrap, and fill its height
    // when the sections are short.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    outer->addWidget(area, 1);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 14, 16, 24);
    layout->setSpacing(12);
    // The layout is already installed on the content at this point, as QScrollArea requires; the
    // scroll area then owns the content.
    area->setWidget(content);

    // Profile header.
    const bool local = hr::isLocal(m.workforceOrigin());
    // The same local flag picks the header tint, the avatar and the origin pill, so the three
    // agree. Whoever hr::isLocal does not accept gets the "中方员工" pill.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("memberProfileHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    // The id selector must match the object name set above. It also confines the tint to the
    // header; a bare background rule would cascade to the labels inside.
    header->setStyleSheet(QStringLiteral("#memberProfileHeader { background: %1; border-radius: 14px; }")
                              .arg(local ? QStringLiteral("#FFF1E3") : QStringLiteral("#E6F0FF")));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(14);
    headerLayout->addWidget(hrui::avatar(m.displayName(), 64, local, QStringLiteral("memberAvatar")), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(raw(m.displayName(), 18, 700, Theme::Ink, QStringLiteral("memberName")));
    nameRow->addWidget(hrui::pill(local ? QStringLiteral("属地员工") : QStringLiteral("中方员工"), local ? 0xFFF57C00 : 0xFF1976D2,
                                  QStringLiteral("memberOriginPill")));
    nameRow->addStretch(1);
    lines->addLayout(nameRow);
    // The line is assembled piece by piece so that each keeps its own flag. Without an employee
    // number it begins "工号：待补充 · 账号：", followed by the account state.
    hr::LineParts account{{QStringLiteral("工号："), false}};
    account += orElse(m.employeeNo(), QStringLiteral("待补充"));
    account.append({QStringLiteral(" · "), true});
    account.append({QStringLiteral("账号："), false});
    // Only the wording for ACTIVE counts as interface text; the result for any other status is
    // flagged as data.
    account.append({hr::accountState(m.accountStatus()), m.accountStatus() != QLatin1String("ACTIVE")});
    lines->addWidget(line(account, 13, 400, Theme::Muted, QStringLiteral("memberAccountLine")));
    hr::LineParts phone{{QStringLiteral("手机号："), false}};
    // An absent number carries no reason, so the fallback names both possibilities: no permission
    // to see it, or not yet filled in.
    phone += orElse(m.phoneNumber(), QStringLiteral("无查看权限或待补充"));
    lines->addWidget(line(phone, 13, 400, Theme::Muted, QStringLiteral("memberPhoneLine")));
    headerLayout->addLayout(lines, 1);
    layout->addWidget(header);

    // Current work relation.
    layout->addWidget(section(
        QStringLiteral("当前工作关系"), KitIcons::Shape::Policy,
        {detailRow(QStringLiteral("所属区域"), dataParts(m.siteName()), QStringLiteral("memberSite")),
         detailRow(QStringLiteral("组织位置"), orElse(m.organizationUnitName(), QStringLiteral("未分配")), QStringLiteral("memberUnit")),
         detailRow(QStringLiteral("班组"), orElse(m.teamName(), QStringLiteral("未分配")), QStringLiteral("memberTeam")),
         detailRow(QStringLiteral("班次"), ui(hr::shiftName(m.shiftCode())), QStringLiteral("memberShift")),
         detailRow(QStringLiteral("属地主管"), orElse(m.localSupervisorName(), QStringLiteral("待配置")), QStringLiteral("memberSupervisor")),
         detailRow(QStringLiteral("当前岗位"),
                   m.roleNames().isEmpty() ? ui(QStringLiteral("未配置")) : dataParts(m.roleNames().join(QStringLiteral(" / "))),
                   QStringLiteral("memberRoles"))},
        QStringLiteral("memberRelationSection")));

    // Today's attendance.
    QList<QWidget *> today;
    // Without a record for today the section holds a single message instead of four rows with
    // placeholders.
    if (!m.todayAttendance()) {
        today.append(text(QStringLiteral("今天尚无有效打卡记录"), 14, 400, Theme::Muted, QStringLiteral("memberNoToday")));
    } else {
        const AttendanceView &a = *m.todayAttendance();
        // Each clock time is judged separately, so someone still at work shows an arrival time
        // beside "未打卡" for the departure.
        auto time = [](const std::optional<QDateTime> &t) { return t ? dataParts(hr::clock(*t)) : ui(QStringLiteral("未打卡")); };
        hr::LineParts place = dataParts(a.clockInLocation().value_or(QStringLiteral("--")));
        // The arrow appears only with a clock-out place. In at A gives "A", in at A and out at B
        // gives "A → B", and a missing first place with out at B gives "-- → B".
        if (a.clockOutLocation()) place.append({QStringLiteral(" → ") + *a.clockOutLocation(), true});
        today = {detailRow(QStringLiteral("上班"), time(a.clockInAt()), QStringLiteral("memberClockIn")),
                 detailRow(QStringLiteral("下班"), time(a.clockOutAt()), QStringLiteral("memberClockOut")),
                 detailRow(QStringLiteral("打卡地点"), place, QStringLiteral("memberPlaces")),
                 detailRow(QStringLiteral("随机核验"), ui(hr::randomCheckLabel(a.randomCheckStatus())), QStringLiteral("memberRandomCheck"))};
    }
    layout->addWidget(section(QStringLiteral("今日考勤"), KitIcons::Shape::FactCheck, today, QStringLiteral("memberTodaySection")));

    // Payroll, only when the package carries it.
    if (m.payroll()) {
        const PayrollView &p = *m.payroll();
        // In the piecework row only the numbers are data and the units are interface text: 3 trips
        // and 5 loads read "3 趟 · 5 车".
        layout->addWidget(section(
            QStringLiteral("本月工资摘要（单独授权）"), KitIcons::Shape::RateReview,
            {detailRow(QStringLiteral("工资模式"), ui(hr::wageMode(p.wageMode())), QStringLiteral("memberWageMode")),
             countRow(QStringLiteral("出勤"), p.workedDays(), QStringLiteral(" 天"), QStringLiteral("memberWorkedDays")),
             detailRow(QStringLiteral("计件记录"),
                       {{QString::number(p.completedTrips()), true}, {QStringLiteral(" 趟 · "), false},
                        {QString::number(p.completedLoads()), true}, {QStringLiteral(" 车"), false}},
                       QStringLiteral("memberPieces")),
             detailRow(QStringLiteral("实时估算"), dataParts(hr::money(p.estimatedAmount(), 2)), QStringLiteral("memberEstimate"))},
            QStringLiteral("memberPayrollSection")));
    }

    // The last 90 days as received.
    QList<QWidget *> history;
    // Records are neither sorted nor cut to 90 days here, so both the order and the range named in
    // the title depend on the list received.
    for (const AttendanceView &a : m.attendanceHistory()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("memberHistoryRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        QLabel *day = raw(hr::date(a.date()), 13, 600);
        // These rows have no caption for section to align, so the fixed width is what lines up the
        // times from row to row.
        day->setFixedWidth(DayWidth);
        rowLayout->addWidget(day);
        // Each side falls back on its own: a record with only a clock-in shows its time, then " —
        // --".
        const QString in = a.clockInAt() ? hr::clock(*a.clockInAt()) : QStringLiteral("--");
        const QString out = a.clockOutAt() ? hr::clock(*a.clockOutAt()) : QStringLiteral("--");
        rowLayout->addWidget(raw(in + QStringLiteral(" — ") + out, 13, 400, Theme::Muted), 1);
        const hr::Pill p = hr::historyPill(a);
        rowLayout->addWidget(hrui::pill(p.label, p.colour, QStringLiteral("memberHistoryPill")));
        history.append(row);
    }
    if (history.isEmpty())
        history.append(text(QStringLiteral("暂无历史考勤记录"), 14, 400, Theme::Muted, QStringLiteral("memberNoHistory")));
    layout->addWidget(section(QStringLiteral("最近 90 天考勤"), KitIcons::Shape::Sync, history, QStringLiteral("memberHistorySection")));

    // Work history as received.
    QList<QWidget *> work;
    for (const PersonnelHistoryView &h : m.workHistory()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("memberWorkRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        rowLayout->setSpacing(10);
        auto *dot = new QLabel;
        dot->setFixedSize(10, 10);
        // The 5px radius is half of the 10px square, which makes the dot a circle. Blue marks an
        // active entry and grey one that is not.
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(h.active() ? hrui::hex(Theme::BrandBlue) : QStringLiteral("#9AA8B6")));
        rowLayout->addWidget(dot, 0, Qt::AlignTop);
        auto *col = new QVBoxLayout;
        col->setSpacing(2);
        auto *titleRow = new QHBoxLayout;
        titleRow->addWidget(raw(h.title(), 14, 700), 1);
        titleRow->addWidget(text(hr::historyType(h.type()), 12, 400, Theme::Muted, QStringLiteral("memberWorkType")));
        col->addLayout(titleRow);
        // An empty detail adds no label, so the entry has no blank line between title and period.
        if (!h.detail().isEmpty()) col->addWidget(raw(h.detail(), 13, 400, Theme::Muted));
        // The two ends are chosen independently, and active is tested before the end date: an
        // active entry reads "至今" even if it carries an end date. An inactive one without either
        // date shows "开始时间未记录", the separator and "未记录".
        hr::LineParts period = h.startsAt() ? dataParts(hr::date(*h.startsAt())) : ui(QStringLiteral("开始时间未记录"));
        period.append({RangeText::separator(), false});
        if (h.active()) period.append({QStringLiteral("至今"), false});
        else if (h.endsAt()) period.append({hr::date(*h.endsAt()), true});
        else period.append({QStringLiteral("未记录"), false});
        col->addWidget(line(period, 12, 400, Theme::Muted, QStringLiteral("memberWorkPeriod")));
        rowLayout->addLayout(col, 1);
        work.append(row);
    }
    if (work.isEmpty())
        work.append(text(QStringLiteral("暂无历史工作关系记录"), 14, 400, Theme::Muted, QStringLiteral("memberNoWork")));
    layout->addWidget(section(QStringLiteral("历史岗位与班组记录"), KitIcons::Shape::Undo, work, QStringLiteral("memberWorkSection")));
    // The stretch has to come last: it takes up spare height so that the cards stay together at
    // the top.
    layout->addStretch(1);
}

} // namespace tavik::detail
