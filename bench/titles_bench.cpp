// The work on titles read from a real (generated) catalogue: one title's record built from
// memory, with an author statement of many names (linearithmic: the lines of the names land
// in the middle of the field-line list), and the order keys answered from the rule table read
// whole.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "marc/codetables.h"
#include "marc/copyfilter.h"
#include "marc/recordbuilder.h"
#include "marc/titlereader.h"
#include "support/catalogue.h"
#include "support/generator.h"

namespace {

// A catalogue kept for the whole benchmark program; the tables come from the generator.
class BenchCatalogue {
  public:
    BenchCatalogue() {
        GeneratorOptions options;
        options.titles = 10;
        generateCatalogue(path(), options);
    }
    std::string path() const { return dir_.filePath("bench.db").toStdString(); }

  private:
    QTemporaryDir dir_;
};

BenchCatalogue& catalogue() {
    static BenchCatalogue made;
    return made;
}

// A title whose author statement names `names` people (张三0 张三1 ... 主编).
void BM_AuthorStatement(benchmark::State& state) {
    const long names = long(state.range(0));
    std::string author;
    for (long i = 0; i < names; ++i)
        author += "张三" + std::to_string(i) + (i % 2 ? "，" : " ");
    author += "主编";
    const long long code = 900000 + names;
    {
        Catalogue cat(catalogue().path() + ".names");
        cat.execBound("insert into lib_bianma (bm_code, bm_name, bm_author) values (" +
                          std::to_string(code) + ", ?1, ?2)",
                      {"书", author});
    }
    const std::unique_ptr<Database> db =
        Database::open(QString::fromStdString("sqlite:" + catalogue().path() + ".names"), {}, {});
    ExportOptions options;
    const std::unique_ptr<Lookups> lookups = std::make_unique<TableLookups>(readCodeTables(*db));
    RecordBuilder builder(options, *lookups);
    TitleReader reader(*db, titleSources(options), {code});
    const TitleData title = *reader.next()->data;
    for (auto _ : state) {
        builder.CopyFindBianMaData(1, code, title);
        benchmark::DoNotOptimize(builder.parts().data.size());
    }
    state.SetComplexityN(names);
}
BENCHMARK(BM_AuthorStatement)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// The order keys of one typical title, answered from the rule table read whole.
void BM_OrderKeysFromTables(benchmark::State& state) {
    const std::unique_ptr<Database> db =
        Database::open(QString::fromStdString("sqlite:" + catalogue().path()), {}, {});
    const std::unique_ptr<Lookups> lookups = std::make_unique<TableLookups>(readCodeTables(*db));
    const std::vector<std::pair<std::string, std::string>> questions = {
        {"010", "a"}, {"010", "b"}, {"010", "d"}, {"100", "a"}, {"101", "a"}, {"200", "a"},
        {"200", "e"}, {"200", "f"}, {"701", "a"}, {"701", "4"}, {"210", "a"}, {"210", "c"},
        {"210", "d"}, {"215", "a"}, {"215", "d"}, {"330", "a"}, {"606", "a"}, {"690", "a"},
        {"801", "a"}, {"801", "b"}, {"801", "c"}, {"905", "a"}, {"905", "f"}, {"905", "d"},
        {"905", "e"}, {"905", "w"}, {"905", "z"}, {"701", "c"}, {"200", "g"}};
    for (auto _ : state) {
        for (const auto& [tag, code] : questions)
            benchmark::DoNotOptimize(lookups->fieldOrder(tag, code));
    }
}
BENCHMARK(BM_OrderKeysFromTables);

}  // namespace
