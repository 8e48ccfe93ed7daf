#include <QCoreApplication>

#include "cli/clirun.h"

int main(int argc, char* argv[]) {
    // The Qt SQL drivers are plugins, which need an application object.
    QCoreApplication app(argc, argv);
    return runCli(QCoreApplication::arguments());
}
