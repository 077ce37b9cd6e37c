// zevra-standin: the stand-in service on loopback, for trying the program out.
#include "standin/StandinWebSite.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    StandinWebSite site;
    if (!site.listen())
        return 1;
    QTextStream(stdout) << "web site: " << site.url().toString() << Qt::endl;
    return app.exec();
}
