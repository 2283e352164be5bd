// One backend exchange through the client (signed, with its timers, origin checks and strict
// decoding) beside a bare QNetworkAccessManager GET of the same reply, both against the
// in-process test backend on the loopback interface.
#include "support/api_test_fixture.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <string>

using namespace tavik;
using namespace tavik::testing;

namespace {

// Times a signed list request and an unsigned health request through the client, and a bare GET of
// the same list. The benchmarks share one fixture, fetched ahead of each timed loop, so building
// the reply and signing in stay out of the figures. Both list paths end in a JSON value, so
// parsing counts on either side of the comparison.
const QString kList = QStringLiteral("/api/v1/bench/list");

Json listOfAbout100KB()
{
    Json list = Json::array();
    for (int i = 0; i < 100; ++i) {
        Json row = Json::object();
        row["id"] = i;
        row["code"] = "EQ-" + std::to_string(100000 + i);
        row["name"] = "破碎机 " + std::to_string(i);
        // The notes alone make 100 x 950 = 95,000 bytes; keys and short fields bring the reply to
        // about 100 KB.
        row["notes"] = std::string(950, 'x');
        list.push_back(row);
    }
    return list;
}

ApiTestFixture &fixture()
{
    // Built at the first call and never deleted, so no destructor runs during static destruction,
    // after main has returned.
    static ApiTestFixture *f = [] {
        auto *made = new ApiTestFixture;
        const Json list = listOfAbout100KB();
        made->backend.route("GET", kList, [list](const TestRequest &) { return TestResponse::json(200, list); });
        made->signIn();
        return made;
    }();
    return *f;
}

void clientSignedGet(benchmark::State &state)
{
    ApiTestFixture &f = fixture();
    for (auto _ : state) {
        const RequestOutcome o = outcomeOf(f.client->getOnlineJson(kList));
        if (o.kind != RequestOutcome::Kind::Value) state.SkipWithError("request failed");
        benchmark::DoNotOptimize(o.value);
    }
}

void clientHealthProbe(benchmark::State &state)
{
    ApiTestFixture &f = fixture();
    for (auto _ : state) {
        const RequestOutcome o = outcomeOf(f.client->getPublicJson(QStringLiteral("/actuator/health")));
        benchmark::DoNotOptimize(o.value);
    }
}

QCoro::Task<Json> bareGet(QNetworkAccessManager *manager, QUrl url)
{
    QNetworkReply *reply = manager->get(QNetworkRequest(url));
    co_await reply;
    const QByteArray bytes = reply->readAll();
    // The manager keeps its replies as children, so without this they would pile up for as long as
    // the benchmark runs.
    reply->deleteLater();
    co_return parseJson(bytes);
}

void bareQnamGet(benchmark::State &state)
{
    ApiTestFixture &f = fixture();
    QNetworkAccessManager manager;
    const QUrl url(f.backend.origin() + kList);
    for (auto _ : state) {
        const Json value = QCoro::waitFor(bareGet(&manager, url));
        benchmark::DoNotOptimize(value);
    }
}

} // namespace

// Wall time, because an exchange also waits for the socket, which CPU time would leave out.
BENCHMARK(clientSignedGet)->Name("get_100KB/client_signed")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bareQnamGet)->Name("get_100KB/bare_qnam")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(clientHealthProbe)->Name("get_small/client_unsigned")->Unit(benchmark::kMicrosecond)->UseRealTime();
