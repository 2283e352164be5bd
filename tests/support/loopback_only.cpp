/*
 * Judges a peer by its host string alone, without a name lookup, and hooks that judgement into the
 * point where Qt picks a proxy; the hook goes in when the application object is created.
 */
#include "support/loopback_only.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <mutex>

namespace tavik::testing {

bool LoopbackOnly::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QList<QNetworkProxy> LoopbackOnly::queryProxy(const QNetworkProxyQuery &query)
{
    const QString host = query.peerHostName();
    // A query without a host passes too, as it has no peer to judge.
    if (query.queryType() != QNetworkProxyQuery::TcpServer && !host.isEmpty() && !isLoopbackHost(host))
        qFatal("a test reached for %s (%s): the tests talk only to servers they start on 127.0.0.1",
               qPrintable(host), qPrintable(query.url().isEmpty() ? QString::number(query.peerPort())
                                                                   : query.url().toDisplayString()));
    return {QNetworkProxy(QNetworkProxy::NoProxy)};
}

void LoopbackOnly::install()
{
    // Once: replacing the factory deletes the one a request may be asking on another thread.
    static std::once_flag once;
    std::call_once(once, [] { QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnly); });
}

} // namespace tavik::testing

namespace {
void installLoopbackOnly()
{
    tavik::testing::LoopbackOnly::install();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installLoopbackOnly)
