// What only the ODBC path has: data sources and connection strings that cannot be opened, and
// a server that cannot be reached. The statement contract through ODBC runs with the embedded
// engine's in database_test.

#include "db/database.h"

#include "support/catalogue.h"
#include "support/odbcconfig.h"
#include "support/qtapp.h"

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
