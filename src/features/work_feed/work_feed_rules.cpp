/*
 * Turns work-feed records into what a list can show: which posts pass the filters, which labels
 * and colours they carry, how images are tiled, and how likes and comments look after a change.
 * The functions keep no state between calls; they take records as arguments and give back new
 * values, so the caller's old copy stays intact. Filtering runs in two stages, the choice tests
 * first and the text search after them. Codes are compared as exact, case-sensitive strings, and
 * "ALL" switches the category or the status test off.
 */
#include "features/work_feed/work_feed_rules.h"

#include "core/api/api_path.h"
#include "core/text/avatar_character.h"

#include <algorithm>
#include <cmath>

namespace tavik::workfeed {

namespace {

const QString kAll = QStringLiteral("ALL");
const QString kWarehouse = QStringLiteral("WAREHOUSE");

// Falls back to the code itself when no entry matches, so a code that the tables do not know still
// appears as text instead of a blank.
QString lookup(const QList<Choice> &choices, const QString &code)
{
    for (const Choice &c : choices)
        if (c.first == code) return c.second;
    return code;
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for callers that hold it. An entry added here also gives categoryLabel() its text.
const QList<Choice> &categories()
{
    static const QList<Choice> list{{kAll, QStringLiteral("全部")},
                                    {QStringLiteral("MAINTENANCE"), QStringLiteral("维修工单")},
                                    {QStringLiteral("PROCUREMENT"), QStringLiteral("采购单")},
                                    {kWarehouse, QStringLiteral("仓库单")},
                                    {QStringLiteral("LOGISTICS"), QStringLiteral("物流运输")}};
    return list;
}

const QList<Choice> &statusGroups()
{
    static const QList<Choice> list{{kAll, QStringLiteral("全部状态")},
                                    {QStringLiteral("IN_PROGRESS"), QStringLiteral("进行中")},
                                    {QStringLiteral("COMPLETED"), QStringLiteral("已完结")},
                                    {QStringLiteral("CANCELLED"), QStringLiteral("已撤销")}};
    return list;
}

const QList<Choice> &warehouseTypes()
{
    static const QList<Choice> list{{kAll, QStringLiteral("全部仓库单")},
                                    {QStringLiteral("PURCHASE_INBOUND"), QStringLiteral("采购转入库")},
                                    {QStringLiteral("MANUAL_INBOUND"), QStringLiteral("手工入库")},
                                    {QStringLiteral("OUTBOUND"), QStringLiteral("出库")},
                                    {QStringLiteral("TRANSFER"), QStringLiteral("转库")},
                                    {QStringLiteral("STOCKTAKE"), QStringLiteral("盘点")},
                                    {QStringLiteral("MAINTENANCE_ISSUE"), QStringLiteral("维修领料")},
                                    {QStringLiteral("RETURN_INBOUND"), QStringLiteral("退料入库")},
                                    {QStringLiteral("DIESEL_INBOUND"), QStringLiteral("柴油入库")},
                                    {QStringLiteral("DIESEL_ISSUE"), QStringLiteral("柴油领用")}};
    return list;
}

QString categoryLabel(const QString &code)
{
    return lookup(categories(), code);
}

// Two codes are settled before the lookup: SUPPLIER_RETURN has a label but no entry in the type
// menu, and ALL comes back as the bare code, because the lookup would give the wording of the
// menu's first entry.
QString warehouseTypeLabel(const QString &code)
{
    if (code == QLatin1String("SUPPLIER_RETURN")) return QStringLiteral("供应商退货");
    if (code == kAll) return code;
    return lookup(warehouseTypes(), code);
}

// An absent role and an empty one both get the general label. An unknown role passes through
// lookup() and is shown as its code.
QString roleLabel(const std::optional<QString> &role)
{
    if (!role || role->isEmpty()) return QStringLiteral("业务人员");
    static const QList<Choice> labels{{QStringLiteral("MAINTENANCE_WORKER"), QStringLiteral("维修工")},
                                      {QStringLiteral("WAREHOUSE_KEEPER"), QStringLiteral("仓库人员")},
                                      {QStringLiteral("PURCHASER"), QStringLiteral("采购人员")},
                                      {QStringLiteral("LOGISTICS_WORKER"), QStringLiteral("物流员")},
                                      {QStringLiteral("MANAGER"), QStringLiteral("管理人员")},
                                      {QStringLiteral("ADMIN"), QStringLiteral("管理员")}};
    return lookup(labels, *role);
}

// Source types other than the two tested here are labelled by their business type, as warehouse
// documents. A procurement post that is also filed under LOGISTICS gets the combined label.
QString typeLabel(const WorkFeedItem &post)
{
    if (post.sourceType == QLatin1String("MAINTENANCE")) return QStringLiteral("维修");
    if (post.sourceType == QLatin1String("PROCUREMENT"))
        return post.categories.contains(QStringLiteral("LOGISTICS")) ? QStringLiteral("采购物流") : QStringLiteral("采购");
    return warehouseTypeLabel(post.businessType);
}

QColor sourceColour(const QString &sourceType)
{
    if (sourceType == QLatin1String("MAINTENANCE")) return QColor(0xE9, 0x9A, 0x2E);
    if (sourceType == QLatin1String("PROCUREMENT")) return QColor(0x8A, 0x5B, 0x91);
    return QColor(0x2D, 0x7F, 0xF0);
}

// Only the two finished groups are tested, so an unknown group gets the same amber as one in
// progress.
QColor statusColour(const QString &statusGroup)
{
    if (statusGroup == QLatin1String("CANCELLED")) return QColor(0x61, 0x61, 0x61);
    if (statusGroup == QLatin1String("COMPLETED")) return QColor(0x24, 0x79, 0xF2);
    return QColor(0xE9, 0x9A, 0x2E);
}

QString initial(const std::optional<QString> &name)
{
    return avatarCharacter(name.value_or(QString()), QStringLiteral("系"));
}

QString timeText(const QDateTime &time)
{
    if (!time.isValid()) return QString();
    return time.toLocalTime().toString(QStringLiteral("MM-dd HH:mm"));
}

// The space between the fields keeps the end of one from running into the start of the next:
// "WO-12" and "Pump" give "wo-12 pump", so "12pump" does not match while "12 p" does.
QString searchText(const WorkFeedItem &post)
{
    QStringList parts{post.referenceNo,
                      post.title,
                      post.summary.value_or(QString()),
                      post.subjectName.value_or(QString()),
                      post.subjectCode.value_or(QString()),
                      post.siteName.value_or(QString()),
                      post.actorName.value_or(QString())};
    parts += post.keyFacts;
    return parts.join(QLatin1Char(' ')).toLower();
}

bool passesChoices(const WorkFeedItem &post, const Filter &filter)
{
    if (filter.category != kAll && !post.categories.contains(filter.category)) return false;
    if (filter.statusGroup != kAll && post.statusGroup != filter.statusGroup) return false;
    // The warehouse type counts only while the warehouse category is chosen; a leftover type under
    // another category has no effect. No type filter means an empty optional, since the string
    // "ALL" gets no special treatment on this line.
    if (filter.category == kWarehouse && filter.warehouseType && post.businessType != *filter.warehouseType) return false;
    return true;
}

bool passes(const WorkFeedItem &post, const Filter &filter)
{
    if (!passesChoices(post, filter)) return false;
    // The search is lower-cased because searchText() is, and trimmed so that a search of spaces
    // alone filters nothing.
    const QString needle = filter.search.trimmed().toLower();
    return needle.isEmpty() || searchText(post).contains(needle);
}

QList<int> visibleIndexes(const QList<WorkFeedItem> &posts, const Filter &filter)
{
    // Without a search the texts are never read, so an empty list is passed instead of building
    // one text per post.
    const bool searching = !filter.search.trimmed().isEmpty();
    return visibleIndexes(posts, searching ? searchTexts(posts) : QStringList(), filter);
}

QList<int> visibleIndexes(const QList<WorkFeedItem> &posts, const QStringList &searchTexts, const Filter &filter)
{
    QList<int> out;
    const QString needle = filter.search.trimmed().toLower();
    for (int i = 0; i < posts.size(); ++i) {
        if (!passesChoices(posts.at(i), filter)) continue;
        // value() gives an empty string past the end of the list, so a text list shorter than the
        // posts makes the remaining posts fail a search instead of reading out of bounds.
        if (!needle.isEmpty() && !searchTexts.value(i).contains(needle)) continue;
        out.append(i);
    }
    return out;
}

QStringList searchTexts(const QList<WorkFeedItem> &posts)
{
    QStringList out;
    out.reserve(posts.size());
    for (const WorkFeedItem &p : posts) out.append(searchText(p));
    return out;
}

int categoryCount(const QList<WorkFeedItem> &posts, const QString &category)
{
    // A post may be filed under several categories and is then counted for each of them, so the
    // chip counts can add up to more than the count for "ALL".
    if (category == kAll) return int(posts.size());
    return int(std::count_if(posts.begin(), posts.end(),
                             [&](const WorkFeedItem &p) { return p.categories.contains(category); }));
}

std::optional<Progress> progress(const WorkFeedItem &post)
{
    // A post without steps has nothing to divide by, and a cancelled one shows no progress, so
    // both give no line at all.
    if (post.progressSteps.isEmpty() || post.statusGroup == QLatin1String("CANCELLED")) return std::nullopt;
    const qint64 count = post.progressSteps.size();
    // The index from the record is forced into the list before at() uses it. With 4 steps, an
    // index of 7 becomes 3 and shows 4/4 with a fraction of 1.0, while -1 becomes 0 and shows 1/4
    // with 0.25.
    const int index = int(std::clamp<qint64>(post.currentProgressIndex, 0, count - 1));
    Progress p;
    p.index = index;
    p.text = QStringLiteral("%1 · %2/%3").arg(post.progressSteps.at(index)).arg(index + 1).arg(count);
    p.fraction = double(index + 1) / double(count);
    return p;
}

ImageLayout imageLayout(int imageCount, int availableWidth)
{
    ImageLayout layout;
    if (imageCount <= 0) return layout;
    // For 12 images this gives 9 tiles and an overflow of 3; for 9 or fewer the overflow is 0.
    layout.shown = std::min(imageCount, kMaxGridImages);
    layout.overflow = std::max(0, imageCount - kMaxGridImages);
    // A single picture has a fixed width and ignores the available width, so it returns before the
    // grid sums.
    if (imageCount == 1) {
        layout.single = true;
        layout.columns = 1;
        layout.width = kSingleImageWidth;
        layout.tile = kSingleImageWidth;
        return layout;
    }
    layout.columns = imageCount == 2 ? 2 : 3;
    layout.width = std::max(0, std::min(kMaxGridWidth, availableWidth));
    // The gaps lie between the columns only, so there is one fewer than columns. Four images in
    // 500 pixels: the width is capped at 430, two gaps take 10, and each of the 3 tiles is 140
    // wide. Two images give (430 - 5) / 2 = 212.5, which is why the tile is a double.
    layout.tile = double(layout.width - kGridGap * (layout.columns - 1)) / layout.columns;
    return layout;
}

std::optional<QUrl> imageAddress(const QString &address, const QString &backendOrigin)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl parsed(trimmed);
    if (!parsed.scheme().isEmpty()) {
        const QString scheme = parsed.scheme().toLower();
        // Other schemes, such as file or data, are refused here, and so is an http address that
        // names no host.
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty())
            return std::nullopt;
        return parsed;
    }
    // A path of the backend origin: "uploads/a.jpg" must not become part of the host name, and
    // "//host/x" must not leave the origin.
    QString path = trimmed;
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    QUrl url(backendOrigin);
    // The single slash put in front makes QUrl read the text as a path and a query, so that
    // "uploads/a.jpg?v=2" is split at the question mark. Only these two parts are copied to the
    // origin: they replace its own path and query, and a fragment is dropped.
    const QUrl relative(QLatin1Char('/') + path);
    url.setPath(relative.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt; // no origin to resolve against
    return url;
}

int hiddenCommentCount(const WorkFeedSocial &social)
{
    return std::max(0, int(social.comments.size()) - kShownComments);
}

QList<WorkFeedComment> shownComments(const WorkFeedSocial &social)
{
    // The hidden count doubles as the start position: 7 comments hide 2 and show those from index
    // 2 on, while 5 or fewer start at 0 and show the whole list.
    return social.comments.mid(hiddenCommentCount(social));
}

WorkFeedSocial toggledLike(const WorkFeedSocial &social, const QString &userName)
{
    WorkFeedSocial next = social;
    next.likedByCurrentUser = !social.likedByCurrentUser;
    if (next.likedByCurrentUser) {
        // The check keeps a name from appearing twice when the list already holds it although the
        // flag said not liked.
        if (!next.likedByNames.contains(userName)) next.likedByNames.append(userName);
    } else {
        next.likedByNames.removeOne(userName);
    }
    // The count is moved by one from its old value and not taken from the length of the name list.
    // The limits hold at both ends: an unlike at 0 stays 0, and a like at 999999 stays 999999.
    next.likeCount = std::clamp<qint64>(social.likeCount + (next.likedByCurrentUser ? 1 : -1), 0, kMaxLikeCount);
    return next;
}

WorkFeedSocial withComment(const WorkFeedSocial &social, const WorkFeedComment &comment)
{
    WorkFeedSocial next = social;
    next.comments.append(comment);
    return next;
}

QString postPath(const WorkFeedItem &post, const QString &action)
{
    // The three values go into one arg() call, which replaces the placeholders in a single pass.
    // With chained calls, a "%2F" inside an encoded segment could be taken for a placeholder. The
    // action is inserted as it is, so it must already fit a path.
    return QStringLiteral("/api/v1/work-feed/%1/%2/%3")
        .arg(apipath::segment(post.sourceType), apipath::segment(post.sourceId), action);
}

QString postKey(const WorkFeedItem &post)
{
    // The number holds no line break, so the last one in the key marks where the type ends, and
    // two different posts cannot share a key.
    return post.sourceType + QLatin1Char('\n') + QString::number(post.sourceId);
}

} // namespace tavik::workfeed
