/*
 * Drives coroutine requests to their end for tests and builds the session and client they run
 * against. A request's task goes through captured(), which turns an exception into a
 * RequestOutcome, and outcomeOf() then blocks on that wrapper. The constructor starts the backend
 * and leaves the rest to restart(), which tears down the old pair and builds a new one from
 * options(). The client holds a raw pointer to the session, so it is disposed and destroyed first.
 */
#include "support/api_test_fixture.h"

#include <qcoro/qcorotask.h>

namespace tavik::testing {

namespace {

// Rethrows the stored exception so that the handlers can sort it by type. They are tried from top
// to bottom, so a type derived from another listed here must stay above it.
RequestOutcome failureOutcome(std::exception_ptr error)
{
    RequestOutcome o;
    try {
        std::rethrow_exception(error);
    } catch (const UndecodableReplyException &e) {
        o.kind = RequestOutcome::Kind::Undecodable;
        o.status = e.statusCode();
        o.message = e.message();
    } catch (const ApiException &e) {
        o.kind = RequestOutcome::Kind::Api;
        o.status = e.statusCode();
        o.message = e.message();
        o.code = e.code();
    } catch (const NetworkFailure &e) {
        o.kind = RequestOutcome::Kind::Network;
        o.message = e.message();
    } catch (const std::exception &e) {
        o.kind = RequestOutcome::Kind::Other;
        o.message = QString::fromUtf8(e.what());
    } catch (...) {
        // Something thrown that is not a std::exception carries no text, so the message stays
        // empty.
        o.kind = RequestOutcome::Kind::Other;
    }
    return o;
}

} // namespace

// QCoro::waitFor never returns when the task throws, so the failure is caught inside a coroutine.
QCoro::Task<RequestOutcome> captured(QCoro::Task<Json> task)
{
    try {
        RequestOutcome o;
        o.value = co_await std::move(task);
        co_return o;
    } catch (...) {
        co_return failureOutcome(std::current_exception());
    }
}

QCoro::Task<RequestOutcome> captured(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
        co_return RequestOutcome{};
    } catch (...) {
        co_return failureOutcome(std::current_exception());
    }
}

// waitFor spins a nested event loop, so timers and sockets on this thread keep working while the
// caller is blocked.
RequestOutcome outcomeOf(QCoro::Task<Json> task)
{
    return QCoro::waitFor(captured(std::move(task)));
}

RequestOutcome outcomeOf(QCoro::Task<> task)
{
    return QCoro::waitFor(captured(std::move(task)));
}

ApiTestFixture::ApiTestFixture(Adjust adjust) : m_adjust(std::move(adjust))
{
    auth.addSampleAccounts();
    backend.start();
    restart();
}

ApiTestFixture::~ApiTestFixture()
{
    if (client) client->dispose();
    client.reset();
    session.reset();
}

ApiClientOptions ApiTestFixture::options() const
{
    ApiClientOptions o;
    o.backendOrigin = backend.origin();
    o.secureStorage = storage;
    // The path is copied into the callback, which therefore does not refer back to the fixture.
    const QString dir = supportDir.path();
    o.applicationSupportDirectory = [dir] { return dir; };
    o.clock = clock;
    // Generous: a loaded machine must not run into them. Fault tests shorten the one they test.
    o.connectTimeoutMs = 30'000;
    o.openTimeoutMs = 30'000;
    o.headTimeoutMs = 30'000;
    o.bodyTimeoutMs = 30'000;
    o.transferTimeoutMs = 60'000;
    o.tickIntervalMs = 60'000; // tests that need the tick shorten it
    // Runs after the defaults, so it can override each of them, and again at every restart.
    if (m_adjust) m_adjust(o);
    return o;
}

void ApiTestFixture::restart(Adjust adjust)
{
    restart(storage, std::move(adjust));
}

void ApiTestFixture::restart(std::shared_ptr<SecureStorage> secrets, Adjust adjust)
{
    if (client) client->dispose();
    client.reset();
    session.reset();
    session = std::make_unique<SessionController>(secrets, clock);
    ApiClientOptions o = options();
    // Replaces what options() and m_adjust chose, so session and client share the same secrets;
    // only the adjust of this call can still change it.
    o.secureStorage = std::move(secrets);
    if (adjust) adjust(o);
    client = std::make_unique<ApiClient>(session.get(), std::move(o));
}

void ApiTestFixture::waitReady()
{
    outcomeOf(client->ready());
}

bool ApiTestFixture::signIn(const QString &employeeNo, const QString &password)
{
    const RequestOutcome o = outcomeOf(client->login(employeeNo, password, QStringLiteral("zh-CN")));
    if (o.kind != RequestOutcome::Kind::Value || !session->isSignedIn()) return false;
    // Sign-in starts a replay; let it end, so that a test's own replay is not joined to it.
    outcomeOf(client->syncPending(false));
    // The replay's own outcome is ignored: true means signed in, not synced.
    return true;
}

qint64 ApiTestFixture::signedInUserId() const
{
    return session->userId();
}

} // namespace tavik::testing
