/*
 * Builds the search sheet shared by the two equipment pickers and runs each picker as a coroutine
 * around it. The constructor fills the model from the options; after that, typed text goes to the
 * model through onQueryChanged, and refreshCounts puts the new counts on the screen. Clicks and
 * keys in the list meet in activateRow, which toggles a row in multiple choice and ends the sheet
 * in single choice. A choice or a clearing leaves through finish, once, as a QVariant; the waiting
 * coroutine unpacks it by type and takes any other content as a dismissal.
 */
#include "widgets/pickers/equipment_picker.h"

#include "l10n/template_text.h"
#include "l10n/translation_runtime.h"
#include "l10n/ui/locale_scope.h"
#include "l10n/ui/text.h"
#include "l10n/ui/tooltip.h"
#include "l10n/ui/translated_property.h"
#include "widgets/bottom_sheet.h"
#include "widgets/elide_filter.h"
#include "widgets/kit_icons.h"
#include "widgets/list_row_width.h"
#include "widgets/ops_search_box.h"
#include "widgets/pickers/equipment_list_model.h"
#include "widgets/pickers/equipment_row_delegate.h"
#include "widgets/pickers/picker_icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace detail {

namespace {

const QColor CounterGrey(0x76, 0x83, 0x95);

QPixmap avatar(int size)
{
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2.0);
    // A new pixmap has undefined content; without this fill the corners outside the circle could
    // show anything.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Theme::Indicator));
    p.drawEllipse(QRectF(0, 0, size, size));
    const qreal icon = size * 0.55;
    PickerIcons::paint(p, PickerIcons::Shape::LinkOff, QRectF((size - icon) / 2, (size - icon) / 2, icon, icon),
                       QColor(Theme::Primary));
    return pm;
}

} // namespace

QString EquipmentSearchSheet::singleTitle() { return QStringLiteral("搜索并选择设备"); }
QString EquipmentSearchSheet::singleSubtitle() { return QStringLiteral("支持设备名称、档案编号、型号、车间、使用位置和模糊名称"); }
QString EquipmentSearchSheet::multiTitle() { return QStringLiteral("选择巡检 / 保养路线设备"); }
QString EquipmentSearchSheet::multiSubtitle() { return QStringLiteral("可搜索并勾选多个设备；保存后按设备生成独立规则和工单"); }
QString EquipmentSearchSheet::multiClearCaption() { return QStringLiteral("改为非固定任务"); }

// The options are moved into m_options, so the body must read m_options and not the parameter. The
// order of construction matters too: the search box has to exist before an event filter is
// installed, and the labels, pages and confirm button before refreshCounts runs.
EquipmentSearchSheet::EquipmentSearchSheet(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("equipmentSearchSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 4, 18, 12);
    column->setSpacing(10);

    // Heading.
    auto *title = new Text(m_options.title, this);
    title->setObjectName(QStringLiteral("equipmentSearchTitle"));
    Theme::setTextSize(title, 18, 900);
    auto *subtitle = new Text(m_options.subtitle, this);
    subtitle->setObjectName(QStringLiteral("equipmentSearchSubtitle"));
    // One line: a wrapping label would make the sheet's height follow its content, and the
    // sheet takes its full share of the window.
    ElideFilter::install(subtitle);
    Theme::setTextSize(subtitle, 13);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(title);
    heading->addWidget(subtitle);
    column->addLayout(heading);

    // Query box with its clear button.
    m_searchBox = new OpsSearchBox(QStringLiteral("输入任意关键词，可用空格组合搜索"), this);
    m_searchBox->setObjectName(QStringLiteral("equipmentSearchBox"));
    m_clearQuery = new QToolButton;
    m_clearQuery->setObjectName(QStringLiteral("equipmentSearchClearQuery"));
    m_clearQuery->setAutoRaise(true);
    m_clearQuery->setCursor(Qt::PointingHandCursor);
    m_clearQuery->setIcon(PickerIcons::icon(PickerIcons::Shape::Close, 18, QColor(Theme::Muted)));
    // Hidden because the query starts empty; onQueryChanged shows it as soon as there is text.
    m_clearQuery->setVisible(false);
    Tooltip::set(m_clearQuery, QStringLiteral("清除搜索内容"));
    m_searchBox->setSuffix(m_clearQuery);
    column->addWidget(m_searchBox);

    // Counter line.
    auto *counterRow = new QHBoxLayout;
    m_counter = new Text(this);
    m_counter->setObjectName(QStringLiteral("equipmentSearchCounter"));
    m_counter->setStyleSheet(QStringLiteral("color: %1;").arg(CounterGrey.name()));
    Theme::setTextSize(m_counter, 12);
    counterRow->addWidget(m_counter, 1);
    // Single choice leaves m_selectedCount and m_confirm null, so code that uses them must check
    // m_options.multiple first, as refreshCounts does.
    if (m_options.multiple) {
        m_selectedCount = new Text(this);
        m_selectedCount->setObjectName(QStringLiteral("equipmentSearchSelectedCount"));
        Theme::setTextSize(m_selectedCount, 12, 700);
        counterRow->addWidget(m_selectedCount);
    }
    column->addLayout(counterRow);

    // Clear row of the single choice.
    if (!m_options.multiple) {
        auto *clearRow = new QPushButton(this);
        clearRow->setObjectName(QStringLiteral("equipmentSearchClearRow"));
        clearRow->setFlat(true);
        clearRow->setCursor(Qt::PointingHandCursor);
        clearRow->setMinimumHeight(52);
        clearRow->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 10px; }"
                                               "QPushButton:hover { background: rgba(0,0,0,0.04); }"));
        auto *row = new QHBoxLayout(clearRow);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(14);
        auto *icon = new QLabel(clearRow);
        icon->setPixmap(avatar(36));
        // The icon and the caption lie on top of the button; they let mouse events through so that
        // a click on them presses the row.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *caption = new Text(m_options.clearCaption, clearRow);
        caption->setObjectName(QStringLiteral("equipmentSearchClearCaption"));
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        Theme::setTextSize(caption, 15);
        row->addWidget(icon);
        row->addWidget(caption, 1);
        // A result without equipment is still a result: the picker returns it as "link cleared",
        // which its caller can tell from a dismissed sheet.
        connect(clearRow, &QPushButton::clicked, this,
                [this] { finish(QVariant::fromValue(SingleEquipmentResult{})); });
        column->addWidget(clearRow);
    }

    // Results.
    m_model = new EquipmentListModel(this);
    // The model is filled before selectionChanged is connected, so nothing here can reach
    // refreshCounts while the widgets it writes to are still missing.
    m_model->setCheckable(m_options.multiple);
    m_model->setEquipment(m_options.equipment);
    m_model->setSelectedIds(m_options.selectedIds);
    m_delegate = new EquipmentRowDelegate(m_options.multiple, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("equipmentSearchList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The view measures one row and uses that size for the rest. This holds because the delegate
    // gives every row the same height; rows of varying height would be laid out wrongly.
    m_list->setUniformItemSizes(true);
    fitRowsToWidth(m_list);
    // The view's own selection is off: what is chosen is kept as ids in the model. The current
    // index still moves with the keys, and eventFilter uses it to know which row Enter means.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // From here on eventFilter sees the list's events before the list does, and it reads
    // m_searchBox for each of them.
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, &EquipmentSearchSheet::activateRow);
    auto *empty = new Text(QStringLiteral("没有匹配设备，请换一个关键词"), this);
    empty->setObjectName(QStringLiteral("equipmentSearchEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Muted).name()));
    m_results = new QStackedWidget(this);
    // The order of the pages counts: refreshCounts shows the list as page 0 and the "no match"
    // text as page 1.
    m_results->addWidget(m_list);
    m_results->addWidget(empty);
    column->addWidget(m_results, 1);

    // Bottom bar of the multiple choice.
    if (m_options.multiple) {
        auto *bar = new QHBoxLayout;
        auto *clear = new QPushButton(this);
        clear->setObjectName(QStringLiteral("equipmentSearchClearChoice"));
        Theme::setButtonVariant(clear, ButtonVariant::Text);
        clear->setCursor(Qt::PointingHandCursor);
        TranslatedProperty::bind(clear, "text", m_options.clearCaption);
        // Ends the sheet with an empty list instead of unticking the rows, so the picker returns
        // an empty list and not nothing.
        connect(clear, &QPushButton::clicked, this, [this] { finish(QVariant::fromValue(QList<qint64>{})); });
        m_confirm = new QPushButton(this);
        m_confirm->setObjectName(QStringLiteral("equipmentSearchConfirm"));
        m_confirm->setDefault(true);
        m_confirm->setCursor(Qt::PointingHandCursor);
        m_confirm->setIcon(KitIcons::icon(KitIcons::Shape::CheckCircle, 18, Qt::white));
        m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                                " border-radius: 12px; padding: 10px 18px; font-weight: 700; }")
                                     .arg(QColor(Theme::Primary).name()));
        // The ids are read at the moment of the click. With nothing ticked this gives an empty
        // list, the same result as the clear button.
        connect(m_confirm, &QPushButton::clicked, this,
                [this] { finish(QVariant::fromValue(m_model->selectedIds())); });
        bar->addWidget(clear);
        bar->addStretch(1);
        bar->addWidget(m_confirm);
        column->addLayout(bar);
    }

    connect(m_searchBox->lineEdit(), &QLineEdit::textChanged, this, &EquipmentSearchSheet::onQueryChanged);
    // Clearing the field emits textChanged, so onQueryChanged resets the filter and hides this
    // button without further work here.
    connect(m_clearQuery, &QToolButton::clicked, this, [this] { m_searchBox->lineEdit()->clear(); });
    // activateRow does not refresh the counts after a toggle; it relies on this signal.
    connect(m_model, &EquipmentListModel::selectionChanged, this, &EquipmentSearchSheet::refreshCounts);
    connect(m_searchBox, &OpsSearchBox::submitted, this, [this] {
        // The keyboard's search action moves into the results.
        enterResults();
    });
    m_searchBox->lineEdit()->installEventFilter(this);
    // The rows are painted, not made of widgets, so a new locale must be handed to the model and
    // the delegate by hand, and the viewport repainted; otherwise the old texts could stay until
    // the next repaint.
    const auto followLocale = [this] {
        const QLocale locale = LocaleScope::localeAt(this);
        m_model->setDisplayLocale(locale);
        m_delegate->setDisplayLocale(locale);
        m_list->viewport()->update();
    };
    connect(LocaleScope::instance(), &LocaleScope::changed, this, followLocale);
    followLocale();
    refreshCounts();
}

// The height is meant to exceed what a window can offer, so that HeightFactor decides: in a window
// 1000 high the sheet takes 820.
QSize EquipmentSearchSheet::sizeHint() const
{
    return QSize(640, 4000);
}


void EquipmentSearchSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The focus is set once control is back in the event loop, after the show event has been
    // handled. The line edit is the timer's context object, so nothing runs if it is destroyed
    // before then.
    QTimer::singleShot(0, m_searchBox->lineEdit(), [edit = m_searchBox->lineEdit()] { edit->setFocus(); });
}

// Moves from the query to the first result; without matches the focus stays where it is. Focus
// comes first with a reason other than Tab, so eventFilter does not reset m_rowChosen, and with
// the flag set the next Down goes on to the second row.
void EquipmentSearchSheet::enterResults()
{
    if (m_model->matchCount() == 0) return;
    m_list->setFocus(Qt::OtherFocusReason);
    m_list->setCurrentIndex(m_model->index(0));
    m_rowChosen = true;
}

void EquipmentSearchSheet::onQueryChanged(const QString &text)
{
    // The current row belonged to the old results, so the next Down in the list has to start from
    // the first row again.
    m_rowChosen = false;
    m_clearQuery->setVisible(!text.isEmpty());
    m_model->setQuery(text);
    refreshCounts();
}

// Brings all counts in line with the model; it must run after a change of the query or of the
// selection. With 12 matches among 500 it writes "找到 12 台 / 共 500 台" and shows the list.
void EquipmentSearchSheet::refreshCounts()
{
    m_counter->setText(TemplateText::fill(QStringLiteral("找到 %1 台 / 共 %2 台"), m_model->matchCount(),
                                          m_model->totalCount()));
    m_results->setCurrentIndex(m_model->matchCount() > 0 ? 0 : 1);
    if (m_options.multiple) {
        const auto selected = m_model->selectedIds().size();
        m_selectedCount->setText(TemplateText::fill(QStringLiteral("已选 %1 台"), selected));
        // The caption contains the number, so it is bound anew at each refresh: three chosen give
        // "确定（3）".
        TranslatedProperty::bind(m_confirm, "text",
                                 TemplateText::fill(QStringLiteral("确定（%1）"), selected));
    }
}

void EquipmentSearchSheet::activateRow(const QModelIndex &index)
{
    // The index is invalid when Enter is pressed in a list without a current row. After the result
    // has been given, further clicks must not change the selection either.
    if (!index.isValid() || m_finished) return;
    m_rowChosen = true;
    if (m_options.multiple) {
        m_model->toggleSelected(m_model->equipmentAt(index.row()).id);
    } else {
        finish(QVariant::fromValue(SingleEquipmentResult{m_model->equipmentAt(index.row())}));
    }
}

bool EquipmentSearchSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Down in the query box enters the results and is consumed; without matches the line edit gets
    // the key as usual.
    if (watched == m_searchBox->lineEdit() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down && m_model->matchCount() > 0) {
        enterResults();
        return true;
    }
    if (watched == m_list && event->type() == QEvent::FocusIn) {
        // The view makes a row current when it gets the focus by Tab; that is no choice yet.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus that comes by a click or from enterResults leaves the flag as it is.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) m_rowChosen = false;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // These keys act like a click on the current row. They are consumed even if no row is
        // current, so the view does not handle them a second time.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            activateRow(m_list->currentIndex());
            return true;
        }
        // After Tab the view may already have row 0 as its current row, and its own Down would
        // skip to row 1. The first Down is therefore caught here and put on row 0; the second one
        // passes through and reaches row 1.
        if (key == Qt::Key_Down && !m_rowChosen && m_model->matchCount() > 0) {
            m_list->setCurrentIndex(m_model->index(0));
            m_list->scrollToTop();
            m_rowChosen = true;
            return true;
        }
        // These keys are only noted, not consumed: the view still gets them below and moves the
        // current row itself.
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
            key == Qt::Key_Home || key == Qt::Key_End)
            m_rowChosen = true;
    }
    return QWidget::eventFilter(watched, event);
}

void EquipmentSearchSheet::finish(const QVariant &result)
{
    if (m_finished) return;
    // Set before the signal, so a slot that leads back here cannot deliver a second result.
    m_finished = true;
    Q_EMIT finished(result);
    // A sheet shown outside a BottomSheet reports through the signal alone.
    if (BottomSheet *sheet = BottomSheet::of(this)) sheet->finish(result);
}

// The list and the caption are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<std::optional<SingleEquipmentResult>> showSingleEquipmentPicker(
    QWidget *context, QList<EquipmentSummary> equipment, QString clearCaption, std::optional<qint64> selectedId)
{
    EquipmentSearchSheet::Options options;
    options.equipment = std::move(equipment);
    if (selectedId) options.selectedIds = {*selectedId};
    options.multiple = false;
    options.clearCaption = std::move(clearCaption);
    options.title = EquipmentSearchSheet::singleTitle();
    options.subtitle = EquipmentSearchSheet::singleSubtitle();
    auto *sheet = new EquipmentSearchSheet(std::move(options));
    const QVariant result =
        co_await BottomSheet::open(context, sheet, {EquipmentSearchSheet::HeightFactor, true, true});
    // Two levels of "nothing" must stay apart: no SingleEquipmentResult in the variant means
    // dismissed, while a result with empty equipment means the link was cleared.
    if (!result.canConvert<SingleEquipmentResult>()) co_return std::nullopt;
    co_return result.value<SingleEquipmentResult>();
}

} // namespace detail

QCoro::Task<std::optional<QList<qint64>>> showSearchableEquipmentMultiPicker(
    QWidget *context, QList<EquipmentSummary> equipment, QList<qint64> selectedIds, std::optional<qint64> siteId)
{
    detail::EquipmentSearchSheet::Options options;
    if (siteId) {
        // as_const keeps the loop from detaching, and so copying, a list that is shared with the
        // caller.
        for (const EquipmentSummary &item : std::as_const(equipment)) {
            if (item.siteId == siteId) options.equipment.append(item);
        }
    } else {
        options.equipment = std::move(equipment);
    }
    // The ids are passed on unfiltered, even if a site has narrowed the list above.
    options.selectedIds = std::move(selectedIds);
    options.multiple = true;
    options.clearCaption = detail::EquipmentSearchSheet::multiClearCaption();
    options.title = detail::EquipmentSearchSheet::multiTitle();
    options.subtitle = detail::EquipmentSearchSheet::multiSubtitle();
    auto *sheet = new detail::EquipmentSearchSheet(std::move(options));
    const QVariant result =
        co_await BottomSheet::open(context, sheet, {detail::EquipmentSearchSheet::HeightFactor, true, true});
    // An empty list converts and is returned as a choice of no equipment; a variant that holds no
    // list becomes nullopt.
    if (!result.canConvert<QList<qint64>>()) co_return std::nullopt;
    co_return result.value<QList<qint64>>();
}

} // namespace tavik
