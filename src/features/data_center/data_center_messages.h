#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

class QPushButton;

namespace tavik {

class ApiClient;
class Text;

namespace detail {

// The line icons of the data-center panes, drawn in a 24 by 24 box.
enum class DataCenterIcon { dashboard, tableChart, tableView, info, warning };
QPixmap dataCenterIcon(DataCenterIcon icon, int size, const QColor &colour);
// The colours of the message components' icons.
inline constexpr QRgb kCenteredMessageIconColour = 0xFF65798D;
inline constexpr QRgb kInlineNoticeIconColour = 0xFFE99A2E;

// The sync state that the workspace's header pill and the navigation pane's badge both show,
// each in its own words: offline, else the queued writes not yet sent (none: synced).
struct DataCenterSyncState {
    bool offline = false;
    qint64 pending = 0;
    qint64 failed = 0;

    static DataCenterSyncState of(const ApiClient *api);
};

// A 520 px card centred in its space: icon, title, text, and a "重新加载" button when an action
// is given.
class CenteredMessage : public QWidget {
    Q_OBJECT
public:
    CenteredMessage(DataCenterIcon icon, const QString &title, const QString &text,
                    std::function<void()> action = {}, QWidget *parent = nullptr);
    // With an icon of another set, drawn 44 px in grey.
    CenteredMessage(const QPixmap &icon, const QString &title, const QString &text,
                    std::function<void()> action = {}, QWidget *parent = nullptr);
    QPushButton *actionButton() const { return m_action; }

private:
    QPushButton *m_action = nullptr;
};

// A full-width amber notice: an icon and a wrapping text.
class InlineNotice : public QWidget {
    Q_OBJECT
public:
    InlineNotice(DataCenterIcon icon, const QString &text, QWidget *parent = nullptr);
    // With an icon of another set, drawn 18 px in amber.
    InlineNotice(const QPixmap &icon, const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace detail
} // namespace tavik
