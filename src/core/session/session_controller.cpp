/*
 * Holds the signed-in user, tokens, permission snapshot and pinned equipment in memory, mirrors
 * them to secure storage, and answers what the user may see or do. The constructor starts
 * restore(), and ready() lets callers wait for it. Later changes to the session update the members
 * first, then store them and emit changed(). Coroutines that need members after a suspension first
 * test a weak_ptr to m_alive. Permission and module checks ask the superadmin flag first, then the
 * snapshot, and fall back to fixed role rules when there is none.
 */
#include "core/session/session_controller.h"

#include "core/session/permission_snapshot_wait.h"
#include "core/time/iso_time.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

namespace tavik {

namespace jr = jsonread;

namespace {

const QString kSessionKey = QStringLiteral("tavik.auth.session.v1");
const QString kPinnedPrefix = QStringLiteral("tavik.equipment.pinned.v1.user.");

std::optional<qint64> truncatedPositive(const Json &value)
{
    if (!value.is_number()) return std::nullopt;
    double t = 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        return u > 0 ? std::optional<qint64>(qint64(u)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto i = value.get<qint64>();
        return i > 0 ? std::optional<qint64>(i) : std::nullopt;
    }
    t = std::trunc(value.get<double>());
    // The bound is 2^63 with >=, because the qint64 maximum has no exact double and rounds up to
    // it; casting a value that large would be undefined.
    if (!std::isfinite(t) || t < 1 || t >= 9223372036854775808.0) return std::nullopt;
    return qint64(t);
}

// The pinned equipment of a user; anything unreadable is deleted and gives an empty set.
QCoro::Task<QSet<qint64>> readPinnedEquipment(std::shared_ptr<SecureStorage> storage, qint64 userId)
{
    const QString key = SessionController::pinnedEquipmentKey(userId);
    QSet<qint64> ids;
    // Carries the failure out of the try block, since co_await is not allowed inside a catch
    // handler and the removal below needs it.
    bool failed = false;
    try {
        const std::optional<QString> stored = co_await storage->read(key);
        if (!stored) co_return ids;
        const Json json = parseJson(stored->toUtf8());
        if (!json.is_array()) {
            failed = true;
        } else {
            // An item that is no positive number is skipped without failing the rest: [3, "x",
            // 3.7, 0] gives {3}.
            for (const Json &item : json)
                if (const std::optional<qint64> id = truncatedPositive(item)) ids.insert(*id);
        }
    } catch (...) {
        failed = true;
    }
    if (!failed) co_return ids;
    try {
        co_await storage->remove(key);
    } catch (...) {
        // The value stays unreadable; the next sign-in reads it as empty again.
    }
    co_return QSet<qint64>();
}

std::optional<QString> optionalText(const Json &json, std::string_view key)
{
    return jr::optional(json, key, jr::text);
}

Json optionalTextJson(const std::optional<QString> &value)
{
    return value ? Json(toStd(*value)) : Json(nullptr);
}

Json optionalTimeJson(const std::optional<QDateTime> &value)
{
    return value ? Json(toStd(formatIso(*value))) : Json(nullptr);
}

// Everything but the issue and expiry times and the hash the backend sent with them, and the
// same answer to "is it still valid".
bool sameRights(const SessionPermissionSnapshot &a, const SessionPermissionSnapshot &b, const QDateTime &now)
{
    // Compared first because expiresAt is erased below: otherwise replacing an expired snapshot by
    // a current one with equal rights would look like no change, and listeners would not be told.
    if (a.isValid(now) != b.isValid(now)) return false;
    Json left = a.toJson();
    Json right = b.toJson();
    for (const char *key : {"issuedAt", "expiresAt", "snapshotHash"}) {
        left.erase(key);
        right.erase(key);
    }
    return left == right;
}

bool isOneOf(const QString &code, std::initializer_list<const char *> codes)
{
    return std::any_of(codes.begin(), codes.end(), [&](const char *c) { return code == QLatin1String(c); });
}

} // namespace

SessionController::SessionController(std::shared_ptr<SecureStorage> storage, std::shared_ptr<Clock> clock,
                                     QObject *parent)
    : QObject(parent), m_storage(std::move(storage)), m_clock(clock ? std::move(clock) : Clock::system())
{
    // The restore catches its own failures; callers wait for it through ready().
    startDetached(restore());
}

SessionController::~SessionController()
{
    // The coroutines hold only weak_ptrs to m_alive, so one that resumes after this finds it
    // expired and returns without touching members.
    m_alive.reset();
}

QString SessionController::sessionStorageKey()
{
    return kSessionKey;
}

QString SessionController::pinnedEquipmentKey(qint64 userId)
{
    return kPinnedPrefix + QString::number(userId);
}

QCoro::Task<> SessionController::ready()
{
    // restore() sets m_restoreDone before it emits finished, so a later call returns at once
    // instead of waiting for a signal already gone.
    if (!m_restoreDone) co_await qCoro(&m_restoreNotifier, &detail::FlightNotifier::finished);
}

// Reads the stored text, parses it into locals, moves them into the members, and deletes the text
// if it could not be parsed. Both a failed read and a failed parse leave the user signed out, but
// only the second removes the stored value.
QCoro::Task<> SessionController::restore()
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<SecureStorage> storage = m_storage;
    // Let the creator connect its listeners before the restore notifies.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (alive.expired()) co_return;

    std::optional<QString> stored;
    try {
        stored = co_await storage->read(kSessionKey);
    } catch (...) {
        // The storage did not answer: start signed out, but keep what it holds.
        stored.reset();
    }
    if (alive.expired()) co_return;

    bool unreadable = false;
    if (stored) {
        try {
            const Json json = parseJson(stored->toUtf8());
            jr::object(json, "session");
            SessionUser user = SessionUser::fromJson(jr::required(json, "user", jr::object));
            std::optional<QString> accessToken = optionalText(json, "accessToken");
            std::optional<QString> refreshToken = optionalText(json, "refreshToken");
            std::optional<QDateTime> accessExpiresAt = jr::optional(json, "accessExpiresAt", jr::dateTime);
            std::optional<QDateTime> refreshExpiresAt = jr::optional(json, "refreshExpiresAt", jr::dateTime);
            std::optional<SessionPermissionSnapshot> snapshot;
            // A missing or non-object snapshot counts as none, and one of another user is dropped;
            // the user and tokens are kept either way, and the role rules then answer.
            if (const Json *s = jr::member(json, "permissionSnapshot"); s && s->is_object()) {
                snapshot = SessionPermissionSnapshot::fromJson(*s);
                if (snapshot->userId != user.id) snapshot.reset();
            }
            const qint64 userId = user.id;
            m_user = std::move(user);
            m_accessToken = std::move(accessToken);
            m_refreshToken = std::move(refreshToken);
            m_accessExpiresAt = std::move(accessExpiresAt);
            m_refreshExpiresAt = std::move(refreshExpiresAt);
            m_permissionSnapshot = std::move(snapshot);
            QSet<qint64> pins = co_await readPinnedEquipment(storage, userId);
            if (alive.expired()) co_return;
            // clear() or another sign-in may have run during the wait, so the pins are taken only
            // if the same user is still there.
            if (m_user && m_user->id == userId) m_pinnedEquipmentIds = std::move(pins);
        } catch (...) {
            unreadable = true;
        }
    }
    if (unreadable) {
        try {
            co_await storage->remove(kSessionKey);
        } catch (...) {
            // Could not delete it; the restore still ends so that everyone waiting goes on.
        }
        if (alive.expired()) co_return;
    }

    m_isRestoring = false;
    m_restoreDone = true;
    Q_EMIT changed();
    Q_EMIT m_restoreNotifier.finished();
}

// The storage stays alive for the whole write, whatever happens to the controller meanwhile.
static QCoro::Task<> writeStored(std::shared_ptr<SecureStorage> storage, QString key, QString value)
{
    co_await storage->write(std::move(key), std::move(value));
}

static QCoro::Task<> removeStored(std::shared_ptr<SecureStorage> storage, QString key)
{
    co_await storage->remove(std::move(key));
}

// Waits for a write, emits changed() even if it failed, because the members have already changed,
// and then rethrows the failure to the caller. QCoro tasks start at once, so the write passed in
// is already under way. If the controller is gone by then, the error is dropped.
QCoro::Task<> SessionController::notifyAfter(QCoro::Task<> write)
{
    const std::weak_ptr<bool> alive = m_alive;
    std::exception_ptr error;
    try {
        co_await std::move(write);
    } catch (...) {
        error = std::current_exception();
    }
    if (alive.expired()) co_return;
    Q_EMIT changed();
    if (error) std::rethrow_exception(error);
}

// Builds the JSON from the members before its only suspension and passes the storage by value, so
// it needs no m_alive check. When there is no user it writes nothing; a missing token or time is
// written as null. Pins and the draft count are not part of this value.
QCoro::Task<> SessionController::persist()
{
    if (!m_user) co_return;
    Json json = Json::object();
    json["user"] = m_user->toJson();
    json["accessToken"] = optionalTextJson(m_accessToken);
    json["refreshToken"] = optionalTextJson(m_refreshToken);
    json["accessExpiresAt"] = optionalTimeJson(m_accessExpiresAt);
    json["refreshExpiresAt"] = optionalTimeJson(m_refreshExpiresAt);
    json["permissionSnapshot"] = m_permissionSnapshot ? m_permissionSnapshot->toJson() : Json(nullptr);
    co_await writeStored(m_storage, kSessionKey, toQString(dumpJson(json)));
}

bool SessionController::isSignedIn() const
{
    // The access token and the expiry times play no part: a user with only a refresh token counts
    // as signed in.
    return m_user.has_value() && m_refreshToken.has_value();
}

QCoro::Task<> SessionController::establishFromJson(Json reply)
{
    const std::weak_ptr<bool> alive = m_alive;
    // Everything is read before anything changes: a malformed reply leaves the session as it was.
    jr::object(reply, "session");
    SessionUser user = SessionUser::fromJson(jr::required(reply, "user", jr::object));
    QString accessToken = jr::required(reply, "accessToken", jr::text);
    QString refreshToken = jr::required(reply, "refreshToken", jr::text);
    QDateTime accessExpiresAt = jr::required(reply, "accessExpiresAt", jr::dateTime);
    QDateTime refreshExpiresAt = jr::required(reply, "refreshExpiresAt", jr::dateTime);

    // Read before the first member changes, so no suspension falls between the assignments below
    // and no reader sees a new user with the old user's pins.
    QSet<qint64> pins = co_await readPinnedEquipment(m_storage, user.id);
    if (alive.expired()) co_return;

    // Must run while m_user is still the old one. For the same user the snapshot and the wait stay
    // as they are; for a first or different user the snapshot is dropped and the wait begins.
    if (!m_user || m_user->id != user.id) {
        m_permissionSnapshot.reset();
        setAwaitingPermissionSnapshot(*this, true);
    }
    m_user = std::move(user);
    m_accessToken = std::move(accessToken);
    m_refreshToken = std::move(refreshToken);
    m_accessExpiresAt = std::move(accessExpiresAt);
    m_refreshExpiresAt = std::move(refreshExpiresAt);
    m_pinnedEquipmentIds = std::move(pins);

    co_await notifyAfter(persist());
}

QCoro::Task<> SessionController::updatePermissionSnapshot(Json json)
{
    SessionPermissionSnapshot snapshot = SessionPermissionSnapshot::fromJson(json);
    if (!m_user || snapshot.userId != m_user->id)
        throw SessionStateError(QStringLiteral("权限快照与当前工号不一致"));
    // A renewal of the same rights is stored (its times and hash are newer) but is no change
    // to anyone who reads the session.
    const bool same = !isAwaitingPermissionSnapshot(*this) && m_permissionSnapshot &&
                      sameRights(*m_permissionSnapshot, snapshot, m_clock->nowUtc());
    m_permissionSnapshot = std::move(snapshot);
    // Cleared only after `same` was computed, so the first snapshot after a sign-in counts as a
    // change and listeners are told.
    setAwaitingPermissionSnapshot(*this, false);

    if (same) co_await persist();
    else co_await notifyAfter(persist());
}

// Empties the members before the first suspension, so the tokens are gone from memory even if the
// removal fails. The stored pins stay under the user's own key, and that user's next sign-in reads
// them back.
QCoro::Task<> SessionController::clear()
{
    m_user.reset();
    m_accessToken.reset();
    m_refreshToken.reset();
    m_accessExpiresAt.reset();
    m_refreshExpiresAt.reset();
    m_permissionSnapshot.reset();
    setAwaitingPermissionSnapshot(*this, false);
    m_draftItemCount = 0;
    m_pinnedEquipmentIds.clear();

    co_await notifyAfter(removeStored(m_storage, kSessionKey));
}

QCoro::Task<> SessionController::togglePinnedEquipment(qint64 equipmentId)
{
    if (!m_user) co_return;
    QSet<qint64> pins = m_pinnedEquipmentIds;
    // remove returns false when the id was not pinned, which is the cue to add it: toggling 5 on
    // {7, 3} stores [3,5,7] after the sort, and toggling it again stores [3,7].
    if (!pins.remove(equipmentId)) pins.insert(equipmentId);
    m_pinnedEquipmentIds = pins;

    QList<qint64> sorted(pins.begin(), pins.end());
    std::sort(sorted.begin(), sorted.end());
    Json list = Json::array();
    for (qint64 id : sorted) list.push_back(id);

    co_await notifyAfter(writeStored(m_storage, pinnedEquipmentKey(m_user->id), toQString(dumpJson(list))));
}

void SessionController::setProcurementCartCount(int count)
{
    // An unchanged count emits nothing, so a listener that sets the same count again does not
    // loop.
    if (count == m_draftItemCount) return;
    m_draftItemCount = count;
    Q_EMIT changed();
}

void SessionController::addProcurementItem()
{
    ++m_draftItemCount;
    Q_EMIT changed();
}

bool SessionController::hasPermission(const QString &code) const
{
    if (!m_user) return false;
    if (m_user->superAdmin) return true;
    // A snapshot, when there is one, decides alone: its refusal is final and the role rules are
    // not consulted.
    if (m_permissionSnapshot) return m_permissionSnapshot->allows(code);
    return legacyHasPermission(code);
}

// Role rules for a user without a snapshot; the caller must have checked m_user, which is
// dereferenced here. Admin gets everything and a data clerk exactly the list below. For the others
// some codes belong to a single role, so even a manager is refused "maintenance.order.claim".
bool SessionController::legacyHasPermission(const QString &code) const
{
    const AppRole r = m_user->role;
    if (r == AppRole::admin) return true;
    if (r == AppRole::dataClerk) {
        return isOneOf(code, {"home.dashboard.view", "home.todo.view", "home.search.use", "plant.data.view",
                              "mine.data.view", "report.center.view", "communication.contact.view",
                              "communication.phone.view", "communication.chat.use", "hr.self.view",
                              "hr.request.create", "hr.payroll.view_self", "support.view", "support.meal.order",
                              "support.complaint.create"});
    }
    if (isOneOf(code, {"maintenance.order.claim", "maintenance.order.execute", "maintenance.social.post"}))
        return r == AppRole::maintenanceWorker;
    if (code == QLatin1String("warehouse.order.execute")) return r == AppRole::warehouseKeeper;
    if (isOneOf(code, {"procurement.task.accept", "procurement.task.execute", "procurement.price.view"}))
        return r == AppRole::purchaser;
    if (isOneOf(code, {"logistics.task.view", "logistics.task.accept", "logistics.transport.edit",
                       "logistics.transport.complete", "logistics.attachment.add"}))
        return r == AppRole::logisticsWorker;
    if (code.endsWith(QLatin1String(".approve")) || code.endsWith(QLatin1String(".manage"))
        || code.endsWith(QLatin1String(".view_all"))
        || isOneOf(code, {"equipment.image.delete", "equipment.manual.delete"}))
        return r == AppRole::manager;
    // A code matched by no rule is allowed to the remaining roles, so a new code that is to be
    // restricted needs a rule above or one of the suffixes.
    return true;
}

bool SessionController::hasModule(const QString &code) const
{
    if (!m_user) return false;
    if (m_user->superAdmin) return true;
    if (m_permissionSnapshot) return m_permissionSnapshot->hasModule(code);
    return legacyHasModule(code);
}

// Unlike legacyHasPermission, this refuses an unknown code and gives admin no blanket pass: admin
// has "SYSTEM" but not "PLANT_DATA". It also needs m_user to be set.
bool SessionController::legacyHasModule(const QString &code) const
{
    const AppRole r = m_user->role;
    if (isOneOf(code, {"HOME", "EQUIPMENT", "MAINTENANCE", "WAREHOUSE", "PROCUREMENT", "MATERIAL", "WORKFEED",
                       "COMMUNICATION"}))
        return true;
    if (isOneOf(code, {"PLANT_DATA", "MINE_DATA"})) return r == AppRole::dataClerk;
    if (isOneOf(code, {"APPROVAL", "REPORT"}))
        return r == AppRole::dataClerk || r == AppRole::manager || r == AppRole::admin;
    if (code == QLatin1String("SYSTEM")) return r == AppRole::admin;
    return false;
}

bool SessionController::canAccessOwnedRecord(const QString &code, qint64 ownerId) const
{
    if (!m_user) return false;
    if (m_user->superAdmin) return true;
    const bool ownRecord = ownerId == m_user->id;
    const auto &snapshot = m_permissionSnapshot;
    // Scopes are asked only of a current snapshot of this user. Without one, the last line admits
    // just the user's own records, and only with the permission.
    if (snapshot && snapshot->isValid(m_clock->nowUtc()) && snapshot->userId == m_user->id) {
        if (!snapshot->permissions.contains(code)) return false;
        const QStringList scopes = snapshot->scopesOf(code);
        if (ownRecord && scopes.contains(QLatin1String("SELF"))) return true;
        // One wide scope is enough, whoever owns the record. For user 7 with SELF alone, owner 7
        // passes and owner 9 does not; with DEPARTMENT added, 9 passes too.
        for (const char *wide : {"TEAM", "WORKSHOP", "DEPARTMENT", "SITE", "COMPANY", "CUSTOM"})
            if (scopes.contains(QLatin1String(wide))) return true;
        return false;
    }
    return hasPermission(code) && ownRecord;
}

QList<SessionDataArea> SessionController::dataAreas() const
{
    // A snapshot without areas counts as no answer, so the user's own site stands in.
    if (m_permissionSnapshot && !m_permissionSnapshot->dataAreas.isEmpty()) return m_permissionSnapshot->dataAreas;
    if (m_user) return {SessionDataArea{m_user->siteId, SessionDataArea::ownSiteLabel()}};
    return {};
}

QString SessionController::effectiveRoleLabel() const
{
    if (!m_user) return QString();
    if (m_user->superAdmin) return QStringLiteral("超级管理员");
    if (effectiveRoleLabelIsName()) return m_permissionSnapshot->roles.join(QStringLiteral(" / "));
    return appRoleLabel(m_user->role);
}

// True exactly when effectiveRoleLabel() shows role names from the snapshot, which also lets it
// dereference the snapshot unchecked. A superadmin gets a fixed text, so the answer is false even
// with roles present.
bool SessionController::effectiveRoleLabelIsName() const
{
    return m_user && !m_user->superAdmin && m_permissionSnapshot && !m_permissionSnapshot->roles.isEmpty();
}

QString SessionController::companyName() const
{
    return companyNameIsName() ? m_permissionSnapshot->companyName->trimmed() : QStringLiteral("企业");
}

bool SessionController::companyNameIsName() const
{
    // Each test guards the dereference after it. A name of blanks only counts as missing, so
    // companyName() gives its fallback.
    return m_permissionSnapshot && m_permissionSnapshot->companyName && !m_permissionSnapshot->companyName->trimmed().isEmpty();
}

bool SessionController::hasValidPermissionSnapshot() const
{
    return m_permissionSnapshot && m_permissionSnapshot->isValid(m_clock->nowUtc());
}

qint64 SessionController::userId() const
{
    // 0 stands for no user, whereas role() answers employee in that case and cannot be used to
    // tell.
    return m_user ? m_user->id : 0;
}

AppRole SessionController::role() const
{
    return m_user ? m_user->role : AppRole::employee;
}

} // namespace tavik
