#include "RequestCycle.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "Vantrel " << DefaultServerHost() << Qt::endl;
    return 0;
}
