/*
 * One table of flag groups feeds both the option parser and the --help text, so each flag's name,
 * value name and help are written once. defineFlags walks every group and registers each flag, as
 * an option with a value when it has a value name and as a switch otherwise. helpText walks the
 * same table in the same order, after the usage and the wrapped description paragraphs, and prints
 * each group's title and then its flags. Each flag's help is aligned at a fixed column and wrapped
 * to the line width. Adding a flag to kGroups therefore adds it to the parser and the help
 * together.
 */
#include "cli/cliflags.h"

#include <QCommandLineParser>
#include <QStringList>

#include "cli/terminal.h"

namespace {

// One option. `name` and `valueName` are read as Latin-1 both for the parser and for the help
// head, so they must stay ASCII; `help` is read as UTF-8 and may hold Chinese labels.
struct Flag {
    const char* name;
    const char* valueName;  // nullptr for a switch
    const char* help;       // what it does, with the window's label for it
};

// The title is only a heading in the help; the parser sees one flat list of flags.
struct FlagGroup {
    const char* title;
    std::initializer_list<Flag> flags;
};

// The order here is the order of the help. Each name must be unique across all groups:
// QCommandLineParser::addOption refuses a name it already has, while the help would still list it
// twice.
const FlagGroup kGroups[] = {
    {"Connection",
     {
         {"source", "NAME",
          "The catalogue to read: an ODBC data source (as defined in /etc/odbc.ini), an ODBC "
          "connection string, or sqlite:PATH for a catalogue kept in an SQLite file. Default: "
          "the stored connection parameters, which the window program uses too."},
         {"user", "USER", "The database user for this run. Default: the stored one."},
         {"password", "PASSWORD", "The database password for this run. Default: the stored one."},
         {"login-timeout", "SECONDS",
          "How long to wait for the database server when connecting (default 15). A server "
          "that does not answer within that time stops the command with 连接数据库超时."},
         {"timeout", "SECONDS",
          "How long the database server may send no data while the titles are read (default "
          "300). A longer silence stops the run with 连接数据库超时; no file is written."},
     }},
    {"Output file",
     {
         {"output", "FILE",
          "The file to write (文件名 in the window). An existing file of that name is replaced "
          "when the export has finished; a run that fails or is stopped leaves it as it was. "
          "Needed unless --dry-run or --preview is given."},
         {"format", "marc|marcxml|csv",
          "marc: CNMARC records in ISO 2709 (导出MARC数据, the default); marcxml: the same "
          "records as MARCXML in UTF-8; csv: one line of 26 columns per title for a spreadsheet "
          "(导出Excel数据, what F10 switches to in the window; main catalogue only). The form "
          "comes from this flag and --encoding alone: a file name whose extension says "
          "otherwise gets a warning, not another form."},
         {"encoding", "gbk|utf-8",
          "The encoding of the ISO 2709 records: gbk (the default; each record followed by CR "
          "LF) or utf-8 (records back to back)."},
     }},
    {"Which titles",
     {
         {"catalogue", "main|shared",
          "main: 编目主库, the main catalogue (the default); shared: 共享编目库, the shared "
          "catalogue."},
         {"from", "DATE",
          "The first day of the 时间段 to export, as yyyy-mm-dd (全部时间段 unticked). Needs "
          "--to."},
         {"to", "DATE", "The last day of the 时间段, as yyyy-mm-dd; that day is included."},
         {"date-basis", "copies|catalogue",
          "What the 时间段 applies to: copies, the date each copy was registered (条码登记日期, "
          "the default); catalogue, the date the title was catalogued (书目编目日期)."},
         {"classes", "LETTERS",
          "Only the titles whose call number begins with one of these classification letters "
          "(类别, with 全部类别的图书 unticked), for example ABI. L, M, W and Y cannot be "
          "chosen, as in the window."},
         {"stores", "ID,ID",
          "Only titles with copies in these book stores (图书书库, with 全部书库 unticked), by "
          "the numbers the window shows before the stores' names."},
         {"barcodes", "FROM:TO",
          "Only titles with copies whose barcode lies in this 条码段 (全部 unticked). Both "
          "barcodes must have the same length, and so must the copies' barcodes, unless "
          "--any-length-range is given."},
         {"any-length-range", nullptr,
          "The ends of --barcodes may differ in length, and so may the copies' barcodes (等长 "
          "unticked)."},
         {"barcode-length", "N",
          "Only copies whose barcode has N characters, 1 to 12 (条码长度 N, in the group the "
          "window shows after F11)."},
         {"isbn-only", nullptr, "Only titles that have an ISBN (只导出非空ISBN)."},
         {"all-copies", nullptr,
          "Copies in every state, not only the normal ones (仅正常图书 unticked)."},
     }},
    {"What the records hold",
     {
         {"no-holdings", nullptr,
          "The titles without their copies: no 905 and 906 fields (并导出馆藏信息 unticked)."},
         {"per-copy", nullptr,
          "One 905 field for each copy, and a 906 field (重复905，增加906, in the group the "
          "window shows after F11)."},
         {"905e", nullptr,
          "905 $e holds the class number and the book number (905e含分类号/种次号), a layout "
          "some older library systems read; not the standard one. Implies --per-copy."},
         {"purchase-price", nullptr,
          "The price each copy was bought at instead of the book's list price (导出采购价; "
          "only for a catalogue that keeps purchase prices)."},
         {"usage-counts", nullptr,
          "Each title's loans, reservations and recommendations in 905 $z (图书推荐数据)."},
         {"barcode-prefix", "TEXT", "Text put before every barcode (条码左补字符)."},
         {"agency", "default|institution|NAME",
          "The cataloguing agency in field 801 (801字段): default, Tarnvik (默认); institution, "
          "the library's name as the catalogue keeps it (单位); any other text is taken as the "
          "agency's name (指定)."},
     }},
    {"The run",
     {
         {"dry-run", nullptr,
          "Print the selection statement and the number of titles it selects; write nothing."},
         {"preview", "N",
          "Print the first N titles as the window's 预览 shows them, in the chosen form (the "
          "records field by field, or the spreadsheet lines, and why a title would not be "
          "written); write nothing."},
         {"check", nullptr,
          "Check the records of the selected titles instead of exporting them, as 检查 in the "
          "window does; nothing is written but the findings. One line for each finding on "
          "standard output, or in the --output file (UTF-8): the title code, the field (- for "
          "the whole record), 错误 or 提示, the problem and the value found, separated by tabs; "
          "then the number of findings of each kind on standard error. Exit status 0 when no "
          "finding is an 错误, 3 when one is."},
         {"stats", nullptr,
          "After the run, one line for scripts on standard error: titles, copies, written, not "
          "written, statements executed, seconds."},
         {"quiet", nullptr, "No progress line on standard error."},
         {"version", nullptr, "Print the version and exit."},
         {"help", nullptr, "Print this text and exit."},
     }},
};

// Printed as it stands, not wrapped; the trailing blank line separates it from the description.
const char* const kUsage =
    "Usage: cnmarc-export-cli --output FILE [OPTION]...\n"
    "   or: cnmarc-export-cli --dry-run [OPTION]...\n"
    "   or: cnmarc-export-cli --preview N [OPTION]...\n"
    "   or: cnmarc-export-cli --check [--output FILE] [OPTION]...\n\n";

// Each element becomes one paragraph of the help, wrapped to kWidth and followed by a blank line.
const char* const kDescription[] = {
    "Exports the library catalogue as the export window of cnmarc-export does, without a "
    "window: for scheduled exports and scripts. Every option below stands for a choice in the "
    "window; what is not given keeps the window's default. On a terminal a progress line "
    "shows the titles done, the share, the speed and the time left. Messages are in Chinese, "
    "as in the window.",
    "Exit status: 0 every selected title was written (or previewed), also when none was "
    "selected; 3 the run finished but some titles were not written (listed on standard error "
    "with the reason); 1 the run stopped with a message, no selected title could be written "
    "(listed on standard error), or it could not connect; 2 an option is wrong; 130, 143 or 129 "
    "stopped by Ctrl-C, SIGTERM or SIGHUP. Only an export that finishes replaces the file: "
    "after 1, 2 or a stop, an earlier file of that name is as it was.",
};

// Help lines are wrapped to this many columns.
constexpr int kWidth = 80;
// The column where every flag's help text starts. A head of at most 28 characters leaves the two
// blanks it needs before that column. For example, "  --format marc|marcxml|csv" is 27 characters,
// so it is padded to 30 and its text follows on the same line.
constexpr int kTextColumn = 30;

// The head of a flag in the help. "  --quiet" is a switch; a flag with a value has its value name
// after a blank, as in "  --preview N".
QString flagHead(const Flag& flag) {
    QString head = QStringLiteral("  --") + QString::fromLatin1(flag.name);
    if (flag.valueName)
        head += QLatin1Char(' ') + QString::fromLatin1(flag.valueName);
    return head;
}

}  // namespace

// Registers every flag from kGroups with the parser, in table order. A flag with a value name
// becomes an option that takes a value, and any other flag becomes a switch.
void defineFlags(QCommandLineParser& parser) {
    // Makes "-output" mean the same as "--output", so single-dash words are never split into
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const FlagGroup& group : kGroups) {
        for (const Flag& flag : group.flags) {
            const QString name = QString::fromLatin1(flag.name);
            // The Qt description is left empty: the help shown to users comes from helpText, not
            // from the parser.
            parser.addOption(
                flag.valueName
                    ? QCommandLineOption(name, QString(), QString::fromLatin1(flag.valueName))
                    : QCommandLineOption(name));
        }
    }
}

// CNMARC_VERSION is joined to the literal by string-literal concatenation, so it must expand to a
// string literal.
QString versionText() {
    return QStringLiteral("cnmarc-export-cli " CNMARC_VERSION);
}

// Builds the help in this order: usage, description paragraphs, "Options:", then each group's
// title and flags.
QString helpText() {
    QString text = QString::fromUtf8(kUsage);
    for (const char* paragraph : kDescription)
        text += wrapped(QString::fromUtf8(paragraph), 0, kWidth, 0) + QStringLiteral("\n\n");
    text += QStringLiteral("Options:\n");
    for (const FlagGroup& group : kGroups) {
        // A blank line before each group's title.
        text += QLatin1Char('\n') + QString::fromUtf8(group.title) + QStringLiteral(":\n");
        for (const Flag& flag : group.flags) {
            // Heads are measured in QChars, which equals columns here because names and value
            // names are Latin-1. For example, "  --agency default|institution|NAME" is 35
            // characters; 35 + 2 > 30, so its text starts on the next line after 30 blanks.
            QString head = flagHead(flag);
            // A long flag has its text on the next line.
            if (head.size() + 2 > kTextColumn)
                head += QLatin1Char('\n') + QString(kTextColumn, QLatin1Char(' '));
            else
                head = head.leftJustified(kTextColumn);
            // The help is wrapped with kTextColumn as its column, so that its lines continue under
            // the column the head was padded to.
            text += head + wrapped(QString::fromUtf8(flag.help), kTextColumn, kWidth, kTextColumn) +
                    QLatin1Char('\n');
        }
    }
    return text;
}
