#include "qtapp.h"

#include <QCoreApplication>

void ensureCoreApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "cnmarc-test";
    static char* argv[] = {name, nullptr};
    // Lives until the test program ends, like the application object of the real program.
    static QCoreApplication application(argc, argv);
}
