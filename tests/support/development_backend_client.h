/*
 * Runs the development backend inside a test and talks to it over real HTTP, so that a test sees
 * statuses and bodies as a client would. Requests go through send(), which hands back whatever
 * status arrived; token() uses it to sign in and keeps the result, and read() and firstId() build
 * on both as the administrator. A failed start, sign-in or read ends the test program through
 * qFatal, so callers of those helpers need no error handling.
 */
#pragma once

#include "support/development_backend.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_system.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

#include <functional>
#include <memory>

namespace tavik::testing {

// The development backend with its sample accounts, and a client that speaks plain HTTP to it.
struct DevelopmentBackendClient {
    struct Answer {
        // Stays 0 when the reply carries no HTTP status, as after a connection that closed without
        // an answer.
        int status = 0;
        QByteArray body;
        Json json() const { return parseJson(body); }
    };

    // Declared before auth, whose initialiser uses it, and destroyed after the objects that were
    // given it.
    TestBackend backend;
    TestBackendAuth auth{backend};
    std::unique_ptr<TestBackendSystem> system;
    std::unique_ptr<DevelopmentBackend> development;
    QNetworkAccessManager network;
    // Access tokens by employee number, kept for the life of this object: a test that ends a
    // session still gets the old token from token().
    QHash<QString, QString> tokens;

    DevelopmentBackendClient()
    {
        auth.addSampleAccounts();
        system = std::make_unique<TestBackendSystem>(backend, auth);
        development = std::make_unique<DevelopmentBackend>(backend, auth);
        if (!backend.start()) qFatal("the development backend did not start");
    }

    Answer send(const QByteArray &method, const QString &path, const QString &token = {}, const QByteArray &body = {},
                const QByteArray &contentType = "application/json")
    {
        QNetworkRequest request(QUrl(backend.origin() + path));
        // An empty token sends no Authorization header at all, which is how a test acts as someone
        // not signed in.
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        // Waiting this way keeps the event loop running, which the request needs to make progress;
        // after 60 seconds the test program is stopped.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 60'000)) qFatal("no answer to %s", qPrintable(path));
        Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return a;
    }

    QString token(const QString &employeeNo)
    {
        // One sign-in per account, however often a test asks.
        if (tokens.contains(employeeNo)) return tokens.value(employeeNo);
        for (const TestAccount &a : auth.accounts()) {
            if (a.employeeNo != employeeNo) continue;
            const Json body{{"employeeNo", toStd(a.employeeNo)}, {"password", toStd(a.password)}, {"deviceId", "rights-test"}};
            const Answer answer = send("POST", QStringLiteral("/api/v1/auth/login"), {}, dumpJsonBytes(body));
            if (answer.status != 200) qFatal("sign-in of %s answered %d", qPrintable(employeeNo), answer.status);
            const QString t = toQString(answer.json().value("accessToken", std::string()));
            tokens.insert(employeeNo, t);
            return t;
        }
        qFatal("no sample account %s", qPrintable(employeeNo));
    }

    // What an administrator reads at `path`, at `pointer` inside the reply.
    Json read(const QString &path, const QString &pointer)
    {
        const Answer a = send("GET", path, token(QStringLiteral("admin")));
        if (a.status != 200) qFatal("reading %s answered %d", qPrintable(path), a.status);
        // An empty pointer selects the whole reply; one that leads nowhere makes at() throw.
        return a.json().at(Json::json_pointer(toStd(pointer)));
    }

    // The id of the first element of a list read by the administrator that matches.
    qint64 firstId(const QString &path, const std::function<bool(const Json &)> &matches)
    {
        for (const Json &e : read(path, {}))
            if (matches(e)) return e.value("id", qint64(0));
        // Also the result for a match without an "id", so 0 does not prove that nothing matched.
        return 0;
    }
};

} // namespace tavik::testing
