// What only the ODBC path has: data sources and connection strings that cannot be opened, and
// a server that cannot be reached. The statement contract through ODBC runs with the embedded
// engine's in database_test.

#include "db/database.h"

#include "support/batchcommand.h"
#include "support/catalogue.h"
#include "support/files.h"
#include "support/generator.h"
#include "support/odbcconfig.h"
#include "support/qtapp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir* folder = nullptr;

class Odbc : public testing::Test {
  public:
    static void SetUpTestSuite() {
        ensureCoreApplication();
        folder = new QTemporaryDir;
        Catalogue cat(path("cat.db").toStdString());
        cat.exec("insert into lib_regs values ('图书馆');");
        // Before the first ODBC call of the process: unixODBC reads these files.
        OdbcConfig(folder->path(), {{"LibDB", path("cat.db")}, {"LibGone", path("gone.db")}});
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static QString path(const char* name) { return folder->filePath(name); }
};

std::string openError(const QString& source) {
    try {
        Database::open(source, "user", "secret");
    } catch (const DbError& error) {
        return error.what();
    }
    return "opened";
}

TEST_F(Odbc, ADataSourceReadsWithUserAndPassword) {
    auto db = Database::open("LibDB", "librarian", "secret");
    auto q = db->query();
    q->open("select top 1 re_school from lib_regs");
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->text("re_school").size(), 6u);  // three GBK characters
}

TEST_F(Odbc, SourcesThatCannotBeOpenedAreErrors) {
    // The driver manager's and the drivers' own texts reach the caller.
    EXPECT_NE(openError("NoSuchSource").find("not found"), std::string::npos);
    EXPECT_NE(openError("DRIVER=NoSuchDriver;Database=x").find("not found"), std::string::npos);
    // A data source whose file is missing is not created as a new empty catalogue.
    EXPECT_NE(openError("LibGone"), "opened");
    EXPECT_FALSE(QFile::exists(path("gone.db")));
    EXPECT_NE(openError(OdbcConfig::connectionString(path("gone2.db"))), "opened");
    EXPECT_FALSE(QFile::exists(path("gone2.db")));
}

TEST_F(Odbc, AnUnreachableServerIsAnError) {
    const std::string error =
        openError("DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=9;DATABASE=LibDB;TDS_Version=7.4");
    EXPECT_NE(error, "opened");
    EXPECT_FALSE(error.empty());
}

}  // namespace

// A catalogue in WAL mode whose last changes are still only in its -wal (as a copy taken while
// the library's system writes it leaves it): an export through ODBC leaves both files as they
// were, byte for byte, since the connection is read-only and so never checkpoints.
TEST(OdbcReadOnly, AnExportLeavesAWalCatalogueAndItsWalAsTheyWere) {
    ensureCoreApplication();
    QTemporaryDir dir;
    OdbcConfig(dir.path(), {});  // for the batch command, a process of its own
    const QString writing = dir.filePath("writing.db");
    const QString path = dir.filePath("copy.db");
    {
        Catalogue cat(writing.toStdString());
        cat.exec("pragma journal_mode=wal; pragma wal_autocheckpoint=0;");
        cat.exec("insert into lib_regs values ('图书馆');");
        cat.exec(
            "insert into lib_bianma (bm_code, bm_bookno, bm_date, bm_name) values (1, 'I1/1', "
            "'2024-01-01 00:00:00', '书');"
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate) values "
            "(1, 'B1', '1', '0', '2024-02-01 00:00:00');");
        // The writer is still open: its changes are in the -wal only.
        ASSERT_TRUE(QFile::copy(writing, path));
        ASSERT_TRUE(QFile::copy(writing + "-wal", path + "-wal"));
    }
    const auto bytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    };
    const QByteArray catalogue = bytes(path), wal = bytes(path + "-wal");
    ASSERT_GT(wal.size(), 0);

    const BatchOutcome outcome =
        BatchCommand(QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli"))
            .run({"--source", OdbcConfig::connectionString(path), "--output",
                  dir.filePath("Book.iso"), "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, testing::HasSubstr("1种，1册"));
    EXPECT_EQ(bytes(path), catalogue);
    EXPECT_EQ(bytes(path + "-wal"), wal);
}

// A generated catalogue exported through the SQLite ODBC driver gives the embedded engine's
// files byte for byte, in every mode: the same rows, values and texts reach the records.
TEST(OdbcExport, WritesTheEmbeddedEnginesBytes) {
    ensureCoreApplication();
    QTemporaryDir dir;
    OdbcConfig(dir.path(), {});
    const QString path = dir.filePath("generated.db");
    GeneratorOptions options;
    options.titles = 600;
    options.marcEdit = true;
    generateCatalogue(path.toStdString(), options);
    const QString cli = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");
    const QStringList modes[] = {{},
                                 {"--per-copy", "--usage-counts"},
                                 {"--format", "csv"},
                                 {"--catalogue", "shared"},
                                 {"--format", "marcxml"}};
    for (const QStringList& mode : modes) {
        SCOPED_TRACE(mode.join(' ').toStdString());
        std::string files[2];
        const QString sources[] = {"sqlite:" + path, OdbcConfig::connectionString(path)};
        for (int i = 0; i < 2; ++i) {
            const QString output = dir.filePath(QStringLiteral("out%1").arg(i));
            const BatchOutcome outcome = BatchCommand(cli).run(
                QStringList{"--source", sources[i], "--output", output, "--quiet"} + mode);
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            files[i] = readAll(output);
        }
        EXPECT_GT(files[0].size(), 10000u);
        EXPECT_TRUE(files[0] == files[1]) << "the files differ";
    }
}
