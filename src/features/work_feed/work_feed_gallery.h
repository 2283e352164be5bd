#pragma once

#include "widgets/window_overlay.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace tavik {

class ApiClient;
class NetworkImageView;

namespace detail {

// The full-window gallery of a post's images on black: one page per address, each picture
// fitted and centred, zoomed by the wheel and panned by dragging; a horizontal swipe of the
// unzoomed picture, the arrow buttons and the arrow keys turn the pages. The close button at
// the top right and Escape close it.
class WorkFeedGallery : public WindowOverlay {
    Q_OBJECT
public:
    static constexpr double MaxZoom = 5.0;
    static constexpr int SwipeDistance = 60;

    // Opens over the window of `anchor` at `index`; deletes itself when closed.
    static WorkFeedGallery *open(QWidget *anchor, ApiClient *api, const QStringList &addresses, int index);
    static QCoro::Task<> show(QWidget *anchor, ApiClient *api, QStringList addresses, int index);

    int currentIndex() const { return m_index; }
    int count() const { return int(m_addresses.size()); }
    void setCurrentIndex(int index);
    NetworkImageView *currentView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WorkFeedGallery(QWidget *window, ApiClient *api, const QStringList &addresses, int index);
    NetworkImageView *page(int index);

    QPointer<ApiClient> m_api;
    QStringList m_addresses;
    QStackedWidget *m_pages;
    QList<NetworkImageView *> m_views; // made when first shown
    QToolButton *m_close;
    QToolButton *m_previous;
    QToolButton *m_next;
    QLabel *m_counter;
    int m_index = 0;
    QPoint m_pressAt;
};

} // namespace detail
} // namespace tavik
