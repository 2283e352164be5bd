#pragma once

#include "core/api/records/option_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace tavik {

class ApiClient;
class Text;

// The form field of a formal business location: it loads the location tree through the
// backend client's cached read and offers the locations of one site that are active,
// accessible and support one kind of business. It keeps no choice of its own: it shows
// selectedLocationId and reports changes through onChanged, also its own (the only location
// chosen by itself, a stale choice dropped).
class BusinessLocationPicker : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::optional<BusinessLocationOption> &)>;

    static QString treePath();            // "/api/v1/organization/locations/tree"
    static QString retryText();           // "地点加载失败，点此重试"
    static QString helperText();          // "设备、工单、打卡和数据报表统一使用此地点"
    static QString noLocationText();      // "当前账号在该区域没有可用地点，请申请地点授权"
    static QString requiredText();        // "请选择正式地点 / 区域"
    static QString malformedReplyText();  // failures other than the backend's own messages

    BusinessLocationPicker(ApiClient *api, std::optional<qint64> siteId, QString capability,
                           std::optional<qint64> selectedLocationId, OnChanged onChanged, QString label,
                           QWidget *parent = nullptr);

    // The form rebuilds the picker through these: a new site or capability loads again; a new
    // selection only changes the shown value.
    void setSiteId(std::optional<qint64> siteId);
    void setCapability(const QString &capability);
    void setSelectedLocationId(std::optional<qint64> selectedLocationId);
    void setLabel(const QString &label);
    void setOnChanged(OnChanged onChanged) { m_onChanged = std::move(onChanged); }

    std::optional<qint64> siteId() const { return m_siteId; }
    QString capability() const { return m_capability; }
    std::optional<qint64> selectedLocationId() const { return m_selectedLocationId; }

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const QList<BusinessLocationOption> &options() const { return m_options; }
    // The id shown by the drop-down: the selection when it is among the options.
    std::optional<qint64> shownValue() const;

    // Form validation: the message when no location is shown (and shows it under the field),
    // none when one is.
    std::optional<QString> validate();

    // Loads the locations again (the error text's tap does this).
    void reload();

Q_SIGNALS:
    // Loading, error or options changed.
    void stateChanged();

private:
    QCoro::Task<> load();
    void refresh();
    void onActivated(int index);

    QPointer<ApiClient> m_api;
    std::optional<qint64> m_siteId;
    QString m_capability;
    std::optional<qint64> m_selectedLocationId;
    OnChanged m_onChanged;
    QString m_label;

    QList<BusinessLocationOption> m_options;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_showValidation = false;

    QStackedWidget *m_pages;
    QProgressBar *m_progress;
    Text *m_errorLabel;
    Text *m_errorLine;
    QPushButton *m_errorText;
    Text *m_fieldLabel;
    QComboBox *m_combo;
    Text *m_helper;
    Text *m_validation;
};

} // namespace tavik
