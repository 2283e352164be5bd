#pragma once

#include <QNetworkProxyFactory>

namespace tavik::testing {

// The tests talk only to servers they start on this machine. Installed as the application's
// proxy factory at start (by the support library), it answers "no proxy" for a loopback peer
// (and for a listening socket) and stops the program, saying where, for any other: a test that
// would reach a real server (an origin from the environment, the built-in one) fails loudly.
class LoopbackOnly : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

    static bool isLoopbackHost(const QString &host);
    // Installs the factory once: at the start of every program that links the support library,
    // and again (to no effect) by each test backend, which keeps it linked into static builds.
    static void install();
};

} // namespace tavik::testing
