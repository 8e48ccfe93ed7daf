#include <QCoreApplication>

#include "cli/clirun.h"
#include "common/localfile.h"

int main(int argc, char* argv[]) {
    // The Qt SQL drivers are plugins, which need an application object.
    QCoreApplication app(argc, argv);
    // File names as the bytes given, also those that are no UTF-8.
    return runCli(localfile::arguments(argc, argv));
}
