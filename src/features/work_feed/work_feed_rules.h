#pragma once

#include "core/api/records/work_feed_records.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// What the work feed decides without a screen: filters, counts, labels, the image grid, the
// progress line and the optimistic like and comment blocks.
namespace tavik::workfeed {

// The filters of the feed as the user set them.
struct Filter {
    QString category = QStringLiteral("ALL");
    QString statusGroup = QStringLiteral("ALL");
    std::optional<QString> warehouseType; // only applied under the category "WAREHOUSE"
    QString search;
};

// Code and label of the category chips, the status-group chips and the warehouse type menu.
using Choice = QPair<QString, QString>;
const QList<Choice> &categories();
const QList<Choice> &statusGroups();
const QList<Choice> &warehouseTypes();

QString categoryLabel(const QString &code);
QString warehouseTypeLabel(const QString &code); // an unknown code unchanged
QString roleLabel(const std::optional<QString> &role);
QString typeLabel(const WorkFeedItem &post);
QColor sourceColour(const QString &sourceType);
QColor statusColour(const QString &statusGroup);
// The avatar letter of an actor: first character of the trimmed name, "系" without one.
QString initial(const std::optional<QString> &name);
// Local time as "MM-dd HH:mm".
QString timeText(const QDateTime &time);

// The lower-cased text that the search looks in.
QString searchText(const WorkFeedItem &post);
// Category, status group and warehouse type (not the search).
bool passesChoices(const WorkFeedItem &post, const Filter &filter);
bool passes(const WorkFeedItem &post, const Filter &filter);
// Indexes of the posts that pass, in list order.
QList<int> visibleIndexes(const QList<WorkFeedItem> &posts, const Filter &filter);
// The same with the search texts of the posts made beforehand (searchText of each, same order).
QList<int> visibleIndexes(const QList<WorkFeedItem> &posts, const QStringList &searchTexts, const Filter &filter);
QStringList searchTexts(const QList<WorkFeedItem> &posts);
// The count of a category chip: every post for "ALL", else the posts filed under it.
int categoryCount(const QList<WorkFeedItem> &posts, const QString &category);

// The progress line: the step shown, its number and the bar's fill.
struct Progress {
    int index = 0;
    QString text; // "{step} · {index + 1}/{count}"
    double fraction = 0;
};
std::optional<Progress> progress(const WorkFeedItem &post);

// The image grid of a post.
struct ImageLayout {
    int shown = 0;     // tiles laid out (at most nine)
    bool single = false; // one picture of 280 x 190
    int columns = 0;
    int width = 0;     // of the grid
    double tile = 0;   // side of a square tile
    int overflow = 0;  // images beyond nine, shown as "+n" on the ninth tile
};
constexpr int kMaxGridImages = 9;
constexpr int kSingleImageWidth = 280;
constexpr int kSingleImageHeight = 190;
constexpr int kMaxGridWidth = 430;
constexpr int kGridGap = 5;
ImageLayout imageLayout(int imageCount, int availableWidth);

// The address an image is fetched from: an absolute http or https address unchanged, an address
// without a scheme as a path of the backend origin; none for any other scheme.
std::optional<QUrl> imageAddress(const QString &address, const QString &backendOrigin);

// The comments of the social area: how many are left out and the last five.
constexpr int kShownComments = 5;
int hiddenCommentCount(const WorkFeedSocial &social);
QList<WorkFeedComment> shownComments(const WorkFeedSocial &social);

constexpr qint64 kMaxLikeCount = 999999;
// The block after the user's like or unlike, before the backend answers.
WorkFeedSocial toggledLike(const WorkFeedSocial &social, const QString &userName);
// The block with a comment appended.
WorkFeedSocial withComment(const WorkFeedSocial &social, const WorkFeedComment &comment);

// The two path segments of a post's writes, encoded.
QString postPath(const WorkFeedItem &post, const QString &action);
// The key that tells posts apart: source type and id.
QString postKey(const WorkFeedItem &post);

} // namespace tavik::workfeed
