#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tavik {

class OpsAppBar;

// The frame of an administration page: its app bar above a body that is replaced on every
// rebuild. F5 (pull-to-refresh on a touch screen) calls refresh().
class AdminPageFrame : public QWidget {
    Q_OBJECT
public:
    explicit AdminPageFrame(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    OpsAppBar *appBar() const { return m_appBar; }
    QWidget *body() const { return m_body; }

protected:
    // Replaces the body; the previous one is deleted. Keeps the scroll position of a list.
    void setBody(QWidget *body);
    virtual void refresh() {}
    // Places an optional widget between the app bar and the body.
    void setHeaderWidget(QWidget *widget);

private:
    OpsAppBar *m_appBar;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_body;
};

} // namespace tavik
