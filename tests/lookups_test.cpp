// The code tables a run reads whole give the answers the statements per question give, on real
// SQLite catalogues: the same values, first rows and errors, and the same export files byte for
// byte; once read they answer without the database.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "form/exportform.h"
#include "marc/codetables.h"
#include "marc/lookups.h"
#include "run/exportrun.h"
#include "support/catalogue.h"
#include "support/generator.h"
#include "support/qtapp.h"
#include "support/querylookups.h"
#include "support/referenceexport.h"
#include "support/sameexport.h"

namespace {

// One answer as text, so values, missing rows and errors compare alike.
std::string answerOf(const std::function<std::string()>& ask) {
    try {
        return ask();
    } catch (const DbError& e) {
        return std::string("error: ") + e.what();
    }
}

std::string shown(const std::optional<long long>& value) {
    return value ? std::to_string(*value) : "none";
}
std::string shown(const std::optional<std::string>& value) {
    return value ? "[" + *value + "]" : "none";
}

struct Question {
    const char* what;
    std::function<std::string(Lookups&)> ask;
};

Question order(const char* tag, const char* code) {
    return {"order", [=](Lookups& l) { return shown(l.fieldOrder(tag, code)); }};
}
Question binding(const char* id) {
    return {"binding", [=](Lookups& l) { return shown(l.bindingName(id)); }};
}
Question currency(const char* id) {
    return {"currency", [=](Lookups& l) { return shown(l.currency(id)); }};
}

// Code tables whose rows make the first-row, text and number comparisons matter.
void addAwkwardCodeTables(Catalogue& cat) {
    cat.exec(
        "insert into lib_marc_field_rule values ('200', 'a', 3), ('200', 'a', 7), "
        "('200', 'A', 5), ('701', '4', 12), ('606', 'a', 123), ('801', 'c', -2), "
        "('210 ', 'a', 4), ('215', 'd', 'x'), ('225', 'f', NULL);"
        "insert into lib_zhuangdinglx values (1, '精装'), (1, '线装'), (2, ''), (3, NULL);"
        "insert into lib_bibie values (1, ' USD '), (1, 'EUR'), (3, 'HK$');");
}

const std::vector<Question>& awkwardQuestions() {
    static const std::vector<Question> questions = {
        order("200", "a"), order("200", "A"),  order("200", "b"),
        order("701", "4"), order("606", "a"),  order("801", "c"),
        order("210", "a"), order("210 ", "a"), order("215", "d"),
        order("225", "f"), order("20'", "a"),  order("200", "'"),
        binding("1"),      binding("01"),      binding("2"),
        binding("3"),      binding("9"),       binding("99999999999999999999"),
        currency("1"),     currency("001"),    currency("3"),
        currency("4"),
    };
    return questions;
}

class WholeTables : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
    }

    std::unique_ptr<Database> open(const SchemaOptions& schema = {}) {
        Catalogue cat(dir_.filePath(QStringLiteral("lib.db")).toStdString(), schema);
        addAwkwardCodeTables(cat);
        return Database::open(QStringLiteral("sqlite:") + QString::fromStdString(cat.path()), {},
                              {});
    }

    QTemporaryDir dir_;
};

TEST_F(WholeTables, AnswerAsTheStatementsAndAreReadOnce) {
    std::unique_ptr<Database> db = open();
    const std::unique_ptr<Lookups> perCall = makeQueryLookups(*db);
    const long before = db->statementsExecuted();
    // One statement per table, all before the first question.
    const std::shared_ptr<const CodeTables> read = readCodeTables(*db);
    EXPECT_EQ(db->statementsExecuted() - before, 3L);
    TableLookups tables(read);

    std::vector<std::string> expected;
    for (const Question& q : awkwardQuestions())
        expected.push_back(answerOf([&] { return q.ask(*perCall); }));
    // Spot checks that the table above exercises what it means to.
    EXPECT_EQ(expected[0], "3");     // the first of two rows for 200 $a
    EXPECT_EQ(expected[1], "5");     // the engine compares codes case by case
    EXPECT_EQ(expected[6], "none");  // "210 " is no "210" to SQLite
    EXPECT_EQ(expected[7], "4");
    EXPECT_EQ(expected[8], "none");                 // mf_order 'x' counts as no rule
    EXPECT_EQ(expected[12], "[\xBE\xAB\xD7\xB0]");  // 精装, the first row for zd_id 1
    EXPECT_EQ(expected[13], expected[12]);          // "01" is the number 1

    // Asked again, and with the database gone: the tables hold every answer themselves.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "asked first" : "asked after the database is gone");
        for (std::size_t i = 0; i < awkwardQuestions().size(); ++i) {
            const Question& q = awkwardQuestions()[i];
            SCOPED_TRACE(std::string(q.what) + " question " + std::to_string(i));
            EXPECT_EQ(answerOf([&] { return q.ask(tables); }), expected[i]);
        }
        EXPECT_TRUE(tables.sawNonNumericOrder());
        db.reset();
    }
}

TEST_F(WholeTables, AMissingTableFailsEveryCallWithTheDatabasesText) {
    SchemaOptions schema;
    schema.fieldRules = false;
    // The rule rows cannot be inserted without their table; the other tables still get theirs.
    Catalogue cat(dir_.filePath(QStringLiteral("lib.db")).toStdString(), schema);
    const std::unique_ptr<Database> db =
        Database::open(QStringLiteral("sqlite:") + QString::fromStdString(cat.path()), {}, {});
    const std::unique_ptr<Lookups> perCall = makeQueryLookups(*db);
    TableLookups tables(readCodeTables(*db));

    const std::string expected = answerOf([&] { return shown(perCall->fieldOrder("200", "a")); });
    ASSERT_NE(expected.find("lib_marc_field_rule"), std::string::npos) << expected;
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(answerOf([&] { return shown(tables.fieldOrder("200", "a")); }), expected);
    // The other tables are there and answer.
    EXPECT_EQ(answerOf([&] { return shown(tables.bindingName("1")); }),
              answerOf([&] { return shown(perCall->bindingName("1")); }));
}

struct ExportCase {
    const char* name;
    bool marcEdit;
    std::function<void(ExportForm&)> options;
};

class BothWays : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
    }

    // Exports through the run and by the reference, and expects the same export.
    Export expectSameExport(const QString& catalogue,
                            const std::function<void(ExportForm&)>& options) {
        const Export reference = referenceExport(catalogue, options);
        // A run that fails leaves no file where there was none.
        const QString output = dir_.filePath("tables.out");
        QFile::remove(output);
        Export tables = exportCatalogue(catalogue, output, options, {});
        ::expectSameExport(tables, reference);
        return tables;
    }

    QTemporaryDir dir_;
};

TEST_F(BothWays, GeneratedCataloguesGiveTheSameFiles) {
    const std::vector<ExportCase> cases = {
        {"window defaults", false, [](ExportForm&) {}},
        {"per copy, 905e, usage counts", false,
         [](ExportForm& f) {
             f.toggleBarcodeLengthGroup(96);
             f.cb905.ticked = true;
             f.cb905e.ticked = true;
             f.cbGuan.ticked = true;
         }},
        {"group mode, usage counts, MARC editing", true,
         [](ExportForm& f) { f.cbGuan.ticked = true; }},
        {"shared catalogue, MARC editing", true, [](ExportForm& f) { f.selectCatalogue(false); }},
        {"spreadsheet", false, [](ExportForm& f) { f.switchExportMode(); }},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorOptions generated;
        generated.titles = 300;
        generated.sharedTitles = 300;
        generated.marcEdit = c.marcEdit;
        const QString path = dir_.filePath(QStringLiteral("gen.db"));
        generateCatalogue(path.toStdString(), generated);
        const Export tables = expectSameExport(path, c.options);
        EXPECT_GT(tables.result.written, 200);
    }
}

TEST_F(BothWays, WithTheWindowDefaultsARunSendsAHandfulOfStatements) {
    GeneratorOptions generated;
    generated.titles = 300;
    const QString path = dir_.filePath(QStringLiteral("gen.db"));
    generateCatalogue(path.toStdString(), generated);
    const Export tables = expectSameExport(path, [](ExportForm&) {});
    ASSERT_GT(tables.result.titles, 200);
    // The selection; the catalogue rows and the copies of the one batch; the three code tables.
    EXPECT_EQ(tables.statements, 6);
}

TEST_F(BothWays, AwkwardCodeTablesGiveTheSameFilesAndTheSameTitlesLeftOut) {
    for (const bool withRules : {true, false}) {
        SCOPED_TRACE(withRules ? "awkward rules" : "no rule table");
        SchemaOptions schema;
        schema.fieldRules = withRules;
        const std::string path = dir_.filePath(QStringLiteral("lib.db")).toStdString();
        {
            Catalogue cat(path, schema);
            if (withRules) {
                addAwkwardCodeTables(cat);
            } else {
                cat.exec(
                    "insert into lib_zhuangdinglx values (1, '精装');"
                    "insert into lib_bibie values (1, 'USD');");
            }
            // 215 $d meets the rule whose order is not a number: it counts as no rule.
            cat.exec(
                "insert into lib_bianma (bm_code, bm_bookno, bm_date, bm_zhd, bm_bibie, bm_price,"
                " bm_name, bm_author, bm_kaiben) values"
                " (1, 'I247/12/3', '2024-01-15 00:00:00', '1', '1', 25, '书一', '张三著', ''),"
                " (2, 'K20', '2023-05-01 00:00:00', '01', ' 3 ', 9.5, '书二', '李四主编', '26cm'),"
                " (3, 'TU/1', NULL, '', 'x', 0, '书三', '', ''),"
                " (4, 'A1', '2020-02-02 00:00:00', '2', '4', 1, 'Book', 'Smith', '');"
                "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate)"
                " values (1, 'A001', '1', '0', '2024-02-01 00:00:00'),"
                " (2, 'A002', '1', '0', '2024-02-01 00:00:00'),"
                " (3, 'A003', '2', '0', NULL), (4, 'A004', '2', '0', NULL);");
        }
        for (const bool perCopy : {false, true}) {
            SCOPED_TRACE(perCopy ? "per copy" : "group mode");
            const Export tables =
                expectSameExport(QString::fromStdString(path), [perCopy](ExportForm& f) {
                    if (perCopy) {
                        f.toggleBarcodeLengthGroup(96);
                        f.cb905.ticked = true;
                    }
                });
            if (withRules) {
                EXPECT_EQ(tables.result.titles, 4);
                EXPECT_TRUE(tables.result.notWritten.empty());
                EXPECT_EQ(tables.result.notes.size(), 1);
            } else {
                // Without the table the database cannot answer: the run stops.
                EXPECT_EQ(tables.result.outcome, ExportResult::Outcome::DatabaseFailed);
            }
        }
    }
}

}  // namespace
