#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "tavik_ops: the client window is not built yet; the core library and the "
                           "development backend are available.\n";
    return 0;
}
