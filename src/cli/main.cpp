#include <QCoreApplication>

#include "cli/clirun.h"
#include "common/localfile.h"

int main(int argc, char* argv[]) {
    // Qt gives the arguments as text and the settings file through the application object.
    QCoreApplication app(argc, argv);
    // File names as the bytes given, also those that are no UTF-8.
    return runCli(localfile::arguments(argc, argv));
}
