#include <QCoreApplication>

#include "cli/clirun.h"

int main(int argc, char* argv[]) {
    // Qt gives the arguments as text and the settings file through the application object.
    QCoreApplication app(argc, argv);
    return runCli(QCoreApplication::arguments());
}
