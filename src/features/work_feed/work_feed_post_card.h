#pragma once

#include "core/api/records/work_feed_records.h"
#include "widgets/ops_card.h"

#include <QPointer>

class QPushButton;

namespace tavik {

class ApiClient;

namespace detail {

// One post of the work feed as a card: actor, status, type and title, progress, key facts,
// the image grid, the buttons to open the record and the equipment, likes and comments.
// A tap on the card opens the record.
class WorkFeedPostCard : public OpsCard {
    Q_OBJECT
public:
    // `contentWidth`: the room the image grid may take.
    WorkFeedPostCard(const WorkFeedItem &post, ApiClient *api, int contentWidth, QWidget *parent = nullptr);

    static QString objectNameFor(const WorkFeedItem &post);

Q_SIGNALS:
    void openRecord();
    void openSubject();
    void likeTapped();
    void commentTapped();
    void allCommentsTapped();
    void imageTapped(int index);

private:
    QWidget *header(const WorkFeedItem &post);
    QWidget *imageGrid(const WorkFeedItem &post, int contentWidth);
    QWidget *socialArea(const WorkFeedItem &post);

    QPointer<ApiClient> m_api;
};

// A round avatar with one letter in `colour`, its background the colour at 13 %.
QWidget *workFeedAvatar(const QString &letter, const QColor &colour, int size);
// The heart of the like button, filled or outlined.
QIcon workFeedHeartIcon(bool filled, const QColor &colour, int size);

} // namespace detail
} // namespace tavik
