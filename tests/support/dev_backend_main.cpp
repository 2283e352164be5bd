// The development backend: the test backend started standalone with sample accounts.
#include "support/development_backend.h"
#include "support/test_backend.h"
#include "support/test_backend_auth.h"
#include "support/test_backend_system.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace tavik::testing;

// Exits with 2 for an unusable port and 1 when listening fails; otherwise the event loop's result
// is the exit code.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavik_dev_backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Development backend with sample data (127.0.0.1 only)."));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringList{QStringLiteral("port")}, QStringLiteral("Port to listen on."),
                                  QStringLiteral("N"), QStringLiteral("8787"));
    parser.addOption(portOption);
    // Ends the process itself after --help or on an unknown option.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Text such as "abc" or "-1" clears ok, while 70000 parses and is caught by the range check,
    // so the cast to quint16 below loses nothing.
    if (!ok || port > 65535) {
        err << "invalid port: " << parser.value(portOption) << "\n";
        return 2;
    }

    // Destroyed in reverse order, so the areas go before the accounts and the backend they were
    // given.
    TestBackend backend;
    TestBackendAuth auth(backend);
    auth.addSampleAccounts();
    TestBackendSystem system(backend, auth);
    DevelopmentBackend development(backend, auth);
    // Listening starts after the areas are set up, so the first request already meets the full set
    // of routes.
    if (!backend.start(quint16(port))) {
        err << "cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }

    out << "Development backend listening on " << backend.origin() << "\n";
    out << "Start the client with TAVIK_BACKEND_ORIGIN=" << backend.origin() << "\n";
    out << "Development-only accounts (employee number / password):\n";
    // Read after the areas were built, so accounts they added to auth are listed too.
    for (const TestAccount &a : auth.accounts()) {
        out << "  " << a.employeeNo << " / " << a.password << "  " << a.role;
        if (a.superAdmin) out << ", super administrator";
        if (a.requiresEmailCode) out << ", new devices need the e-mail code " << auth.emailCode();
        out << "\n";
    }
    out << "Registration sends no mail: the e-mail code comes back in the reply as its development code (debugCode).\n";
    // exec() blocks until the program quits, and without the flush the text could sit in the
    // stream's buffer until then.
    out.flush();
    return app.exec();
}
