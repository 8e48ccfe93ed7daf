#pragma once

// Tests of the batch command around one export: a small generated catalogue ("lib.db", 30
// titles) in a folder of the test's own, an output name ("Book.iso") beside it, and the command
// run on them.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/batchcommand.h"
#include "support/generator.h"
#include "support/qtapp.h"

class SmallExport : public ::testing::Test {
  protected:
    static inline const QString kCli =
        QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");

    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
        catalogue_ = dir_.filePath(QStringLiteral("lib.db"));
        GeneratorOptions options;
        options.titles = 30;
        generateCatalogue(catalogue_.toStdString(), options);
        output_ = dir_.filePath(QStringLiteral("Book.iso"));
    }

    BatchOutcome exportTo(const QString& output, const QStringList& more = {}) {
        return BatchCommand(kCli).run(
            QStringList{"--source", "sqlite:" + catalogue_, "--output", output, "--quiet"} + more);
    }

    QTemporaryDir dir_;
    QString catalogue_;
    QString output_;
};
