/*
 * Converts work feed posts, with their likes and comments, from JSON to records and back without
 * losing microseconds. Reading and writing both nest: an item hands its social block to
 * WorkFeedSocial, which hands each comment to WorkFeedComment. A time is stored as a QDateTime in
 * whole milliseconds plus a separate remainder, and the two must be set and read as a pair; the
 * micros accessors do that.
 */
#include "core/api/records/work_feed_records.h"

#include "core/api/records/record_reading.h"
#include "core/time/clock.h"

namespace tavik {

using namespace recordread;

namespace {

// Floor division keeps the remainder in 0..999 before 1970 as well. 1234567 gives 1234 ms and 567;
// -1 gives -1 ms and 999, where truncating division would give 0 ms and -1.
void splitMicros(qint64 micros, QDateTime &time, int &extraMicros)
{
    const qint64 ms = Clock::floorDiv(micros, 1000);
    time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    extraMicros = int(micros - ms * 1000);
}

// The instant keeps its zone handling (local without a designator); only the split is ours.
void readTime(const Json &o, std::string_view key, QDateTime &time, int &extraMicros)
{
    const IsoInstant instant = reqInstant(o, key);
    time = instant.toDateTime();
    // The remainder comes from the instant itself, since QDateTime holds nothing finer than a
    // millisecond.
    const qint64 ms = Clock::floorDiv(instant.micros, 1000);
    extraMicros = int(instant.micros - ms * 1000);
}

// Inverse of splitMicros: -1 ms and 999 give -1 again. The zone of the time plays no part, as the
// milliseconds count from the UTC epoch.
qint64 joinMicros(const QDateTime &time, int extraMicros)
{
    return time.toMSecsSinceEpoch() * 1000 + extraMicros;
}

Json textJson(const QString &value)
{
    return toStd(value);
}

// Only a missing value becomes null; a present but empty text is written as "".
Json optionalTextJson(const std::optional<QString> &value)
{
    return value ? Json(toStd(*value)) : Json(nullptr);
}

Json optionalIntegerJson(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json textListJson(const QStringList &values)
{
    // Starting from an array makes an empty list come out as [] and not as null.
    Json out = Json::array();
    for (const QString &value : values) out.push_back(toStd(value));
    return out;
}

} // namespace

WorkFeedComment WorkFeedComment::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "WorkFeedComment");
    WorkFeedComment r;
    r.id = wholeOr(o, "id", 0);
    r.authorId = wholeOr(o, "authorId", 0);
    r.authorName = textFormOr(o, "authorName", kDefaultCommentAuthorName);
    r.content = textFormOr(o, "content", QString());
    // Sets both halves of the time. Unlike the members above, it has no fallback value here.
    readTime(o, "createdAt", r.createdAt, r.createdAtExtraMicros);
    return r;
}

Json WorkFeedComment::toJson() const
{
    Json o = Json::object();
    o["id"] = id;
    o["authorId"] = authorId;
    o["authorName"] = textJson(authorName);
    o["content"] = textJson(content);
    // Written from the joined value; formatting createdAt alone would drop the last three digits.
    o["createdAt"] = toStd(formatIsoMicros(createdAtMicros(), true));
    return o;
}

qint64 WorkFeedComment::createdAtMicros() const { return joinMicros(createdAt, createdAtExtraMicros); }
// Leaves createdAt in UTC, whatever zone it had before.
void WorkFeedComment::setCreatedAtMicros(qint64 micros) { splitMicros(micros, createdAt, createdAtExtraMicros); }

// Must keep working on an empty object: WorkFeedItem::fromJson reads one to get the defaults when
// a post has no social block.
WorkFeedSocial WorkFeedSocial::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "WorkFeedSocial");
    WorkFeedSocial r;
    r.likeCount = wholeOr(o, "likeCount", 0);
    r.likedByCurrentUser = trueTest(o, "likedByCurrentUser");
    r.likedByNames = textFormsOr(o, "likedByNames");
    if (const Json *comments = jsonread::member(o, "comments")) {
        for (const Json &item : jsonread::list(*comments, "comments")) {
            // Entries that are not objects are skipped, so the list can end up shorter than the
            // JSON array. likeCount and likedByNames are likewise read apart and not matched to
            // each other.
            if (item.is_object()) r.comments.push_back(WorkFeedComment::fromJson(item));
        }
    }
    return r;
}

Json WorkFeedSocial::toJson() const
{
    Json o = Json::object();
    o["likeCount"] = likeCount;
    o["likedByCurrentUser"] = likedByCurrentUser;
    o["likedByNames"] = textListJson(likedByNames);
    Json list = Json::array();
    for (const WorkFeedComment &comment : comments) list.push_back(comment.toJson());
    o["comments"] = std::move(list);
    return o;
}

// The order of reads matters in two places: sourceType must be set before categories, and status
// before statusLabel and statusGroup, because the earlier member supplies the later one's
// fallback.
WorkFeedItem WorkFeedItem::fromJson(const Json &json)
{
    const Json &o = recordObject(json, "WorkFeedItem");
    WorkFeedItem r;
    r.sourceType = reqText(o, "sourceType");
    r.sourceId = reqWhole(o, "sourceId");
    r.categories = textFormsOr(o, "categories", QStringList{r.sourceType});
    r.siteId = optWhole(o, "siteId");
    r.siteName = optText(o, "siteName");
    r.referenceNo = reqText(o, "referenceNo");
    r.businessType = reqText(o, "businessType");
    r.title = reqText(o, "title");
    r.summary = optText(o, "summary");
    r.status = reqText(o, "status");
    r.statusLabel = textFormOr(o, "statusLabel", r.status);
    // The status decides only when no group is given: a "CANCELLED" status with a given group of
    // "COMPLETED" stays "COMPLETED".
    r.statusGroup = textFormOr(o, "statusGroup",
                               r.status == QLatin1String("CANCELLED") ? QStringLiteral("CANCELLED")
                                                                      : QStringLiteral("COMPLETED"));
    r.urgencyLabel = optText(o, "urgencyLabel");
    r.actorName = optText(o, "actorName");
    r.actorRole = optText(o, "actorRole");
    readTime(o, "occurredAt", r.occurredAt, r.occurredAtExtraMicros);
    r.itemCount = reqWhole(o, "itemCount");
    r.imageUrls = textFormsOr(o, "imageUrls");
    r.subjectId = optWhole(o, "subjectId");
    r.subjectName = optText(o, "subjectName");
    r.subjectCode = optText(o, "subjectCode");
    r.keyFacts = textFormsOr(o, "keyFacts");
    r.progressSteps = textFormsOr(o, "progressSteps");
    r.currentProgressIndex = wholeOr(o, "currentProgressIndex", 0);
    r.latestUpdate = optText(o, "latestUpdate");
    // The argument of value_or is evaluated even when the post has a social block, so reading the
    // empty object must not fail.
    r.social = optRecord<WorkFeedSocial>(o, "social").value_or(WorkFeedSocial::fromJson(Json::object()));
    return r;
}

// Assigns each key unconditionally, so an absent optional still leaves its key in the output.
Json WorkFeedItem::toJson() const
{
    Json o = Json::object();
    o["sourceType"] = textJson(sourceType);
    o["sourceId"] = sourceId;
    o["categories"] = textListJson(categories);
    o["siteId"] = optionalIntegerJson(siteId);
    o["siteName"] = optionalTextJson(siteName);
    o["referenceNo"] = textJson(referenceNo);
    o["businessType"] = textJson(businessType);
    o["title"] = textJson(title);
    o["summary"] = optionalTextJson(summary);
    o["status"] = textJson(status);
    o["statusLabel"] = textJson(statusLabel);
    o["statusGroup"] = textJson(statusGroup);
    o["urgencyLabel"] = optionalTextJson(urgencyLabel);
    o["actorName"] = optionalTextJson(actorName);
    o["actorRole"] = optionalTextJson(actorRole);
    // A local time read earlier is written in UTC. The record read back still compares equal,
    // because QDateTime compares instants.
    o["occurredAt"] = toStd(formatIsoMicros(occurredAtMicros(), true));
    o["itemCount"] = itemCount;
    o["imageUrls"] = textListJson(imageUrls);
    o["subjectId"] = optionalIntegerJson(subjectId);
    o["subjectName"] = optionalTextJson(subjectName);
    o["subjectCode"] = optionalTextJson(subjectCode);
    o["keyFacts"] = textListJson(keyFacts);
    o["progressSteps"] = textListJson(progressSteps);
    o["currentProgressIndex"] = currentProgressIndex;
    o["latestUpdate"] = optionalTextJson(latestUpdate);
    o["social"] = social.toJson();
    return o;
}

// Changes only the copy. The Qt strings and lists in it are implicitly shared, so their contents
// are not duplicated until one side modifies them.
WorkFeedItem WorkFeedItem::copyWith(const WorkFeedSocial &newSocial) const
{
    WorkFeedItem copy = *this;
    copy.social = newSocial;
    return copy;
}

qint64 WorkFeedItem::occurredAtMicros() const { return joinMicros(occurredAt, occurredAtExtraMicros); }
void WorkFeedItem::setOccurredAtMicros(qint64 micros) { splitMicros(micros, occurredAt, occurredAtExtraMicros); }

} // namespace tavik
