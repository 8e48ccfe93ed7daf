#pragma once

// Qt's SQL drivers are plugins, which load only under a QCoreApplication. Tests that open a
// Database call this first (in SetUp or SetUpTestSuite); a test that needs a QApplication
// creates its own before any call to this.
void ensureCoreApplication();
