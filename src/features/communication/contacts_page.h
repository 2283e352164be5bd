#pragma once

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/session/session_controller.h"
#include "widgets/latest_load_guard.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QStackedWidget;
class QLabel;

namespace tavik {

class AreaChipRow;
class IndexListModel;
class LazyCardListView;

// The work directory "工作通讯录": the user's contacts, filtered by site when the user sees
// more than one, each with a card that shows the telephone number and opens a conversation.
// Read through the cache, so the directory stays readable offline.
class ContactsPage : public QWidget {
    Q_OBJECT
public:
    static const QString ContactsPath; // "/api/v1/communication/contacts"

    ContactsPage(ApiClient *api, SessionController *session, QWidget *parent = nullptr);
    ~ContactsPage() override;

    const std::optional<QList<Json>> &contacts() const { return m_contacts; }
    const std::optional<QString> &error() const { return m_error; }
    std::optional<qint64> selectedSite() const { return m_site; }
    int loadCount() const { return m_loads; }
    QList<Json> visibleContacts() const;
    LazyCardListView *listView() const { return m_list; }

    QCoro::Task<> reload();
    // The contact card sheet; "发消息" there opens the conversation.
    QCoro::Task<> openContact(Json contact);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    void rebuild();
    QWidget *makeCard(int row);

    QPointer<ApiClient> m_api;
    QPointer<SessionController> m_session;
    std::optional<QList<Json>> m_contacts;
    std::optional<QString> m_error;
    std::optional<qint64> m_site;
    int m_loads = 0;
    LatestLoadGuard m_latestLoad;

    AreaChipRow *m_areas = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_errorLabel = nullptr;
    IndexListModel *m_model = nullptr;
    LazyCardListView *m_list = nullptr;
};

namespace detail {
// A round avatar with the first character of the contact's name, or a person icon when the
// contact has no name.
QWidget *contactAvatar(const Json &contact, int size);
// The name shown for a contact: its display name or "未命名人员" (an interface text).
QLabel *contactNameLabel(const Json &contact, double textSize, int weight, const QString &objectName);
} // namespace detail

} // namespace tavik
