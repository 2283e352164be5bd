/*
 * Shows one form field as a stack of three pages: loading, error and ready. A load fetches the
 * location tree, keeps the nodes that fit the site and capability, and stores either the options
 * or a failure text; refresh then turns that state into widgets. The selected id belongs to the
 * owner: a user's choice goes out through the callback and shows as selected here only once the
 * owner passes it back with setSelectedLocationId. Loads run as detached coroutines, so the picker
 * may be destroyed while one waits.
 */
#include "widgets/pickers/business_location_picker.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/async/async.h"
#include "l10n/ui/combo_items.h"
#include "l10n/ui/text.h"
#include "l10n/ui/translated_property.h"
#include "widgets/pickers/picker_icons.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavik {

namespace {

constexpr int LoadingBarHeight = 2;

// The values are indexes into m_pages, so the constructor must add the pages in this same order.
enum Page { LoadingPage, ErrorPage, ReadyPage };

// The selector names one object because QLabel is a QFrame too: a plain QFrame rule would also
// draw the border around labels inside the box.
QString boxStyle(const QString &objectName, const QColor &border)
{
    return QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 12px; background: white; }")
        .arg(objectName, border.name());
}

} // namespace

QString BusinessLocationPicker::treePath() { return QStringLiteral("/api/v1/organization/locations/tree"); }
QString BusinessLocationPicker::retryText() { return QStringLiteral("地点加载失败，点此重试"); }
QString BusinessLocationPicker::helperText() { return QStringLiteral("设备、工单、打卡和数据报表统一使用此地点"); }
QString BusinessLocationPicker::noLocationText() { return QStringLiteral("当前账号在该区域没有可用地点，请申请地点授权"); }
QString BusinessLocationPicker::requiredText() { return QStringLiteral("请选择正式地点 / 区域"); }
QString BusinessLocationPicker::malformedReplyText() { return QStringLiteral("地点数据格式有误"); }

BusinessLocationPicker::BusinessLocationPicker(ApiClient *api, std::optional<qint64> siteId, QString capability,
                                               std::optional<qint64> selectedLocationId, OnChanged onChanged,
                                               QString label, QWidget *parent)
    : QWidget(parent), m_api(api), m_siteId(siteId), m_capability(std::move(capability)),
      m_selectedLocationId(selectedLocationId), m_onChanged(std::move(onChanged)), m_label(std::move(label))
{
    setObjectName(QStringLiteral("businessLocationPicker"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    // Loading: a thin bar in place of the field.
    auto *loadingPage = new QWidget(m_pages);
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(loadingPage);
    m_progress->setObjectName(QStringLiteral("locationLoading"));
    // An equal minimum and maximum makes Qt show a busy indicator instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(LoadingBarHeight);
    loadingColumn->addWidget(m_progress);
    loadingColumn->addStretch(1);
    m_pages->addWidget(loadingPage);

    // Error: an input box with the failure's text; a tap on it loads again.
    auto *errorPage = new QWidget(m_pages);
    auto *errorColumn = new QVBoxLayout(errorPage);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(4);
    auto *errorBox = new QFrame(errorPage);
    errorBox->setObjectName(QStringLiteral("locationErrorBox"));
    errorBox->setStyleSheet(boxStyle(errorBox->objectName(), QColor(Theme::Error)));
    auto *errorInner = new QVBoxLayout(errorBox);
    errorInner->setContentsMargins(12, 6, 12, 8);
    errorInner->setSpacing(2);
    m_errorLabel = new Text(m_label, errorBox);
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Error).name()));
    Theme::setTextSize(m_errorLabel, 12);
    m_errorText = new QPushButton(errorBox);
    m_errorText->setObjectName(QStringLiteral("locationErrorText"));
    m_errorText->setFlat(true);
    m_errorText->setCursor(Qt::PointingHandCursor);
    m_errorText->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; }"));
    connect(m_errorText, &QPushButton::clicked, this, &BusinessLocationPicker::reload);
    errorInner->addWidget(m_errorLabel);
    errorInner->addWidget(m_errorText);
    m_errorLine = new Text(retryText(), errorPage);
    m_errorLine->setObjectName(QStringLiteral("locationErrorLine"));
    m_errorLine->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Error).name()));
    Theme::setTextSize(m_errorLine, 12);
    errorColumn->addWidget(errorBox);
    errorColumn->addWidget(m_errorLine);
    m_pages->addWidget(errorPage);

    // Ready: the drop-down.
    auto *readyPage = new QWidget(m_pages);
    auto *readyColumn = new QVBoxLayout(readyPage);
    readyColumn->setContentsMargins(0, 0, 0, 0);
    readyColumn->setSpacing(4);
    auto *fieldBox = new QFrame(readyPage);
    fieldBox->setObjectName(QStringLiteral("locationFieldBox"));
    fieldBox->setStyleSheet(boxStyle(fieldBox->objectName(), QColor(Theme::Line)));
    auto *fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(12, 4, 8, 4);
    fieldRow->setSpacing(10);
    auto *icon = new QLabel(fieldBox);
    icon->setPixmap(PickerIcons::pixmap(PickerIcons::Shape::Hierarchy, 20, QColor(Theme::Muted)));
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(0);
    m_fieldLabel = new Text(m_label, fieldBox);
    m_fieldLabel->setObjectName(QStringLiteral("locationFieldLabel"));
    m_fieldLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Muted).name()));
    Theme::setTextSize(m_fieldLabel, 12);
    m_combo = new QComboBox(fieldBox);
    m_combo->setObjectName(QStringLiteral("locationCombo"));
    // The width hint comes from the minimum length of 8 characters, not from the longest path, so
    // a deep location does not stretch the form.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(8);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_combo->setStyleSheet(QStringLiteral("QComboBox { border: none; background: transparent; padding: 2px 0; }"));
    // The activated signal comes only from the user's choice. With currentIndexChanged, the
    // clearing and refilling in refresh would be reported as choices as well.
    connect(m_combo, &QComboBox::activated, this, &BusinessLocationPicker::onActivated);
    fieldColumn->addWidget(m_fieldLabel);
    fieldColumn->addWidget(m_combo);
    fieldRow->addWidget(icon);
    fieldRow->addLayout(fieldColumn, 1);
    m_validation = new Text(requiredText(), readyPage);
    m_validation->setObjectName(QStringLiteral("locationValidationError"));
    m_validation->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Error).name()));
    Theme::setTextSize(m_validation, 12);
    m_helper = new Text(readyPage);
    m_helper->setObjectName(QStringLiteral("locationHelper"));
    m_helper->setWordWrap(true);
    m_helper->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::Muted).name()));
    Theme::setTextSize(m_helper, 12);
    readyColumn->addWidget(fieldBox);
    readyColumn->addWidget(m_validation);
    readyColumn->addWidget(m_helper);
    m_pages->addWidget(readyPage);

    // Both calls use the widgets built above, so they come last. m_loading starts as true, so this
    // first refresh selects the loading page.
    refresh();
    reload();
}

void BusinessLocationPicker::setSiteId(std::optional<qint64> siteId)
{
    if (siteId == m_siteId) return;
    m_siteId = siteId;
    reload();
}

void BusinessLocationPicker::setCapability(const QString &capability)
{
    if (capability == m_capability) return;
    m_capability = capability;
    reload();
}

// Changes only what is shown: it neither loads nor calls the callback, so an owner can call it
// from within that callback without a loop.
void BusinessLocationPicker::setSelectedLocationId(std::optional<qint64> selectedLocationId)
{
    m_selectedLocationId = selectedLocationId;
    refresh();
}

void BusinessLocationPicker::setLabel(const QString &label)
{
    m_label = label;
    m_errorLabel->setText(label);
    m_fieldLabel->setText(label);
}

// Gives the selection only if it is among the options. With options 4 and 9, a selection of 9
// gives 9, while 7 gives nothing even though m_selectedLocationId still holds it.
std::optional<qint64> BusinessLocationPicker::shownValue() const
{
    if (!m_selectedLocationId) return std::nullopt;
    for (const BusinessLocationOption &option : m_options) {
        if (option.id == *m_selectedLocationId) return option.id;
    }
    return std::nullopt;
}

std::optional<QString> BusinessLocationPicker::validate()
{
    // Stays set from here on, so later refreshes show or hide the message as the selection
    // changes. Before the first validation an empty field shows no error.
    m_showValidation = true;
    refresh();
    if (shownValue()) return std::nullopt;
    return requiredText();
}

void BusinessLocationPicker::reload()
{
    startDetached(load());
}

QCoro::Task<> BusinessLocationPicker::load()
{
    // Guards every use of members after the wait, as the picker may be deleted meanwhile.
    QPointer<BusinessLocationPicker> self(this);
    // Without a site there is nothing to ask for: the options are emptied and the ready page
    // appears with a disabled drop-down and the text for no location.
    if (!m_siteId) {
        m_options.clear();
        m_loading = false;
        m_error.reset();
        refresh();
        co_return;
    }
    m_loading = true;
    m_error.reset();
    refresh();

    // Kept in a local because a request can fail after the picker is gone; the catch blocks must
    // not write to members. It moves to m_error only after the check below them.
    std::optional<QString> failure;
    try {
        // m_api is a QPointer and turns null when the client is destroyed. Throwing here sends
        // that case down the same path as a failed request.
        if (!m_api) throw NetworkFailure(QStringLiteral("客户端已关闭"));
        const Json reply = co_await m_api->getJson(treePath());
        // If the picker is no longer shown, stop.
        if (!self) co_return;
        if (!reply.is_object() || !reply.contains("nodes") || !reply["nodes"].is_array())
            throw JsonParseError(JsonParseError::Kind::Type, QStringLiteral("nodes"),
                                 QStringLiteral("nodes: a list of locations is required"));
        // Collected apart from m_options so that a bad node leaves the earlier options whole: if
        // the third of five nodes is not an object, the throw comes before the assignment.
        QList<BusinessLocationOption> kept;
        for (const Json &node : reply["nodes"]) {
            if (!node.is_object())
                throw JsonParseError(JsonParseError::Kind::Type, QStringLiteral("nodes"),
                                     QStringLiteral("nodes: every location must be an object"));
            BusinessLocationOption option = BusinessLocationOption::fromJson(node);
            // Site and capability are read after the wait, so their present values decide. The
            // site is tested again because setSiteId may have cleared it in the meantime.
            if (m_siteId && option.siteId == *m_siteId && option.active && option.accessible &&
                option.supports(m_capability))
                kept.append(std::move(option));
        }
        m_options = kept;
        // Calling a copy keeps the function alive even if the callback replaces m_onChanged or
        // deletes the picker.
        const OnChanged onChanged = m_onChanged;
        // With no selection and only location 3 kept, 3 is reported. With 7 selected and only 3
        // kept, 7 is dropped and 3 is not chosen in this pass. m_loading is still true here, so a
        // selection set by the callback becomes visible with the refresh at the end.
        if (!m_selectedLocationId && kept.size() == 1) {
            // The only usable place is chosen by itself.
            if (onChanged) onChanged(kept.first());
        } else if (m_selectedLocationId &&
                   std::none_of(kept.cbegin(), kept.cend(), [id = *m_selectedLocationId](const auto &o) {
                       return o.id == id;
                   })) {
            // A choice that is no longer offered is dropped.
            if (onChanged) onChanged(std::nullopt);
        }
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (const NetworkFailure &e) {
        failure = e.message();
    } catch (const OfflineQueuedException &e) {
        failure = e.message();
    } catch (const std::exception &) {
        // The exception's own message is not shown; the field gets one fixed text.
        failure = malformedReplyText();
    }
    // Needed again although it was checked after the reply: a failed request skips that check, and
    // the callback may have deleted the picker.
    if (!self) co_return;
    if (failure) m_error = failure;
    m_loading = false;
    refresh();
}

void BusinessLocationPicker::onActivated(int index)
{
    if (index < 0 || index >= m_options.size()) return;
    // A copy, because the callback may change the site or capability and so cause m_options to be
    // replaced while the option is still in use.
    const BusinessLocationOption option = m_options.at(index);
    if (m_onChanged) m_onChanged(option);
}

// Loading takes precedence over an error, and an error over the options. Ready widgets are filled
// only on the ready page, so changes made during a load appear when it ends. The signal goes out
// on every call, also when only the selection changed.
void BusinessLocationPicker::refresh()
{
    if (m_loading) {
        m_pages->setCurrentIndex(LoadingPage);
    } else if (m_error) {
        m_pages->setCurrentIndex(ErrorPage);
        TranslatedProperty::bind(m_errorText, "text", *m_error);
    } else {
        m_pages->setCurrentIndex(ReadyPage);
        const std::optional<qint64> shown = shownValue();
        // Cleared first so that item i is again option i; the tooltip below and onActivated both
        // rely on equal indexes.
        m_combo->clear();
        int current = -1;
        for (int i = 0; i < m_options.size(); ++i) {
            const BusinessLocationOption &option = m_options.at(i);
            ComboItems::addRaw(m_combo, option.displayPath, option.id);
            m_combo->setItemData(i, option.displayPath, Qt::ToolTipRole);
            if (shown && option.id == *shown) current = i;
        }
        // An index of -1 leaves the field blank when the selection is missing or not offered.
        m_combo->setCurrentIndex(current);
        m_combo->setEnabled(!m_options.isEmpty());
        m_helper->setText(m_options.isEmpty() ? noLocationText() : helperText());
        m_validation->setVisible(m_showValidation && !shown);
    }
    Q_EMIT stateChanged();
}

} // namespace tavik
