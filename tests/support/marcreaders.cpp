/*
 * Runs the machine's MARC tools on bytes written into temporary folders and turns their output
 * into reports. run pipes one shell command with standard error merged in and keeps its exit code.
 * readExportFile gives yaz-marcdump the records with their CR LF removed and gives a Perl
 * MARC::File::USMARC script the file as it is, then adds the strict ISO 2709 problems, all into
 * one FileReading. readWithMarc4j compiles a small Java reader once per process and keeps only its
 * unexpected errors. readMarcXmlFile pairs yaz-marcdump with xmllint and marcXmlProblems. Paths
 * reach the shell inside single quotes.
 */
#include "marcreaders.h"

#include <sys/wait.h>
#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "iso2709check.h"
#include "marcxmlcheck.h"

namespace {

ReaderReport run(const std::string& command) {
    ReaderReport report;
    // When popen fails the report keeps exitCode -1 and empty output, the same as a command killed
    // by a signal.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return report;
    std::array<char, 4096> buffer;
    std::size_t read = 0;
    // Reads until end of file, so the whole output is collected before pclose waits for the
    // command.
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        report.output.append(buffer.data(), read);
    const int status = pclose(pipe);
    // Only a normal exit gives its status; a signal gives -1.
    report.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return report;
}

std::string writeFile(const QTemporaryDir& dir, const char* name, std::string_view bytes) {
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Writes the records to a file in a fresh folder and runs `command` with the file's path added.
ReaderReport runOnFile(const std::string& records, const std::string& command) {
    // The folder and the file in it are removed when dir goes out of scope, after run has
    // returned.
    QTemporaryDir dir;
    return run(command + " '" + writeFile(dir, "records.iso", records) + "'");
}

// Reads a file with MARC::File::USMARC: warnings of the records, of the file and of Perl itself
// become "warning:" lines; the wanted values are decoded from the given encoding.
const char* const kPerlReader = R"perl(
use strict;
use warnings;
use Encode qw(decode);
use MARC::File::USMARC;
binmode STDOUT, ':encoding(UTF-8)';
$SIG{__WARN__} = sub { my $w = shift; $w =~ s/\s+$//; print "warning: perl: $w\n"; };
my ($path, $encoding, @wanted) = @ARGV;
my $file = MARC::File::USMARC->in($path) or die "cannot open $path\n";
my $n = 0;
while (my $record = $file->next()) {
    $n++;
    print "warning: $n: $_\n" for $record->warnings();
    for my $want (@wanted) {
        my ($tag, $code) = $want =~ /^(\d{3})(.?)$/ or die "bad field name $want\n";
        for my $field ($record->field($tag)) {
            my @values = $field->is_control_field() ? ($field->data())
                       : $code ne '' ? ($field->subfield($code)) : ($field->as_string());
            print "$n $want: ", decode($encoding, $_), "\n" for @values;
        }
    }
}
print "warning: file: $_\n" for $file->warnings();
print "records: $n\n";
)perl";

// `options` say how yaz-marcdump reads the file.
void readYaz(const std::string& file, const std::string& options, FileReading& reading) {
    // Any non-zero exit is a problem, and the output is still classified below.
    const ReaderReport yaz = run("yaz-marcdump -p " + options + " '" + file + "'");
    if (yaz.exitCode != 0)
        reading.problems.push_back("yaz-marcdump exit code " + std::to_string(yaz.exitCode));
    std::istringstream lines(yaz.output);
    for (std::string line; std::getline(lines, line);) {
        // Lines starting "<!-- Record " are counted as records. Other lines starting "<!--" or "("
        // count as remarks, and everything else is kept as dump text.
        if (line.rfind("<!-- Record ", 0) == 0) {
            ++reading.yazRecords;
            continue;
        }
        if (line.rfind("(", 0) == 0 || line.rfind("<!--", 0) == 0)
            reading.problems.push_back("yaz-marcdump: " + line);
        else
            reading.yazText += line + '\n';
    }
}

void readPerl(const QTemporaryDir& dir, const std::string& file,
              const std::vector<std::string>& wanted, MarcEncoding encoding, FileReading& reading) {
    // The script is written into the caller's folder, next to the file. Its arguments are the file
    // path, the name Encode decodes with, and each wanted field.
    std::string command = "perl '" + writeFile(dir, "reader.pl", kPerlReader) + "' '" + file +
                          (encoding == MarcEncoding::Gbk ? "' gbk" : "' UTF-8");
    for (const std::string& want : wanted)
        command += " '" + want + "'";
    const ReaderReport perl = run(command);
    if (perl.exitCode != 0)
        reading.problems.push_back("MARC::Record exit code " + std::to_string(perl.exitCode));
    std::istringstream lines(perl.output);
    bool counted = false;
    // The script prints "records: N" only after its loop ends, lines prefixed "warning: " for
    // warnings, and values starting with the record number. Any other line, such as a die message,
    // is a problem.
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("records: ", 0) == 0) {
            reading.perlRecords = std::stol(line.substr(9));
            counted = true;
        } else if (line.rfind("warning: ", 0) == 0) {
            reading.problems.push_back("MARC::Record: " + line.substr(9));
        } else if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            reading.values.push_back(line);
        } else {
            reading.problems.push_back("MARC::Record: " + line);
        }
    }
    // A missing count means the script stopped before the end of the file.
    if (!counted)
        reading.problems.push_back("MARC::Record did not finish the file");
}

// Reads a file with marc4j's permissive reader (the one receiving systems run): every error it
// notes on a record becomes an "error: N: message [field subfield]" line.
const char* const kMarc4jReader = R"java(
import java.io.FileInputStream;
import org.marc4j.MarcError;
import org.marc4j.MarcPermissiveStreamReader;
import org.marc4j.marc.Record;

public class Marc4jReader {
    public static void main(String[] args) throws Exception {
        MarcPermissiveStreamReader reader =
            new MarcPermissiveStreamReader(new FileInputStream(args[0]), true, true, args[1]);
        int n = 0;
        while (reader.hasNext()) {
            Record record = reader.next();
            n++;
            if (record.hasErrors())
                for (MarcError e : record.getErrors())
                    System.out.println("error: " + n + ": " + e.message + " [" + e.curField + " "
                                       + e.curSubfield + "]");
        }
        System.out.println("records: " + n);
    }
}
)java";

// The class path of marc4j and the reader, compiled once per process; empty when either is
// missing (then `problem` says why).
std::string marc4jClassPath(std::string& problem) {
    // The statics keep the compiled class folder alive for the whole process. call_once compiles
    // at most once even when tests run in parallel, and a failure is remembered and repeated for
    // every later call.
    static QTemporaryDir classes;
    static std::string classPath;
    static std::string failure;
    static std::once_flag compiled;
    std::call_once(compiled, [] {
        const QStringList jars =
            QDir(QStringLiteral("/usr/share/java")).entryList({QStringLiteral("marc4j*.jar")});
        if (jars.isEmpty()) {
            failure = "marc4j is not installed (libmarc4j-java)";
            return;
        }
        // Only the first marc4j jar found is used.
        const std::string jar = "/usr/share/java/" + jars.front().toStdString();
        const std::string source = writeFile(classes, "Marc4jReader.java", kMarc4jReader);
        const std::string folder = classes.path().toStdString();
        const ReaderReport javac =
            run("javac -cp '" + jar + "' -d '" + folder + "' '" + source + "'");
        if (javac.exitCode != 0)
            failure = "javac: " + javac.output;
        else
            classPath = jar + ":" + folder;
    });
    // problem is always assigned, and it is empty when compiling succeeded.
    problem = failure;
    return classPath;
}

// Remarks marc4j makes on every CNMARC record, by design: it expects MARC 21's "4500" where
// ISO 2709 records say "450 ", and a MARC 21 character coding mark in leader position 9, which
// CNMARC leaves blank.
bool isMarc21Habit(const std::string& message, MarcEncoding encoding) {
    // Compared only by message prefix. The second remark is forgiven only for UTF-8 reads.
    return message.starts_with("Erroneous character found at end of leader [ 450  ]") ||
           (encoding == MarcEncoding::Utf8 &&
            message.starts_with("Record claims not to be UTF-8, but it seems to be."));
}

}  // namespace

Marc4jReading readWithMarc4j(const std::string& file, MarcEncoding encoding) {
    Marc4jReading reading;
    std::string problem;
    const std::string classPath = marc4jClassPath(problem);
    if (classPath.empty()) {
        reading.problems.push_back(problem);
        return reading;
    }
    QTemporaryDir dir;
    // marc4j reads the records back to back, so the CR LF after each record terminator is removed
    // first.
    const std::string records = writeFile(dir, "records.iso", withoutRecordLineEnds(file));
    const ReaderReport marc4j = run("java -cp '" + classPath + "' Marc4jReader '" + records + "' " +
                                    (encoding == MarcEncoding::Gbk ? "GBK" : "UTF-8"));
    if (marc4j.exitCode != 0)
        reading.problems.push_back("marc4j exit code " + std::to_string(marc4j.exitCode));
    std::istringstream lines(marc4j.output);
    for (std::string line; std::getline(lines, line);) {
        // The search starts after "error: " (seven characters), so for "error: 3: text" it finds
        // the colon after the record number and the message starts at "text".
        const std::size_t message = line.find(": ", 7);
        // Any line that is neither the count nor a forgivable error becomes a problem, including
        // output that is not marc4j's own.
        if (line.starts_with("records: "))
            reading.records = std::stol(line.substr(9));
        else if (!line.starts_with("error: ") || message == std::string::npos ||
                 !isMarc21Habit(line.substr(message + 2), encoding))
            reading.problems.push_back("marc4j: " + line);
    }
    return reading;
}

ReaderReport yazMarcDump(const std::string& records) {
    return runOnFile(records, "yaz-marcdump -f GBK -t UTF-8");
}

ReaderReport perlMarcRecord(const std::string& records) {
    return runOnFile(records,
                     "perl -MMARC::File::USMARC -e '"
                     "my $f = MARC::File::USMARC->in($ARGV[0]) or die qq(cannot open\\n);"
                     "my $n = 0;"
                     "while (my $r = $f->next()) {"
                     "  $n++; print qq(warning: $_\\n) for $r->warnings();"
                     "}"
                     "print qq(records: $n\\n);'");
}

// Drops CR LF only where it directly follows 0x1D, after copying the terminator. For example,
// "A\x1D\r\nB" becomes "A\x1DB", and CR LF anywhere else is kept.
std::string withoutRecordLineEnds(std::string_view file) {
    std::string records;
    records.reserve(file.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        records += file[i];
        if (file[i] == '\x1D' && file.substr(i + 1, 2) == "\r\n")
            i += 2;
    }
    return records;
}

FileReading readExportFile(const std::string& file, const std::vector<std::string>& wanted,
                           MarcEncoding encoding) {
    FileReading reading;
    QTemporaryDir dir;
    // yaz-marcdump and Perl read separate files in one folder: records.iso without line ends and
    // export.iso as it is. UTF-8 gets no conversion options.
    readYaz(writeFile(dir, "records.iso", withoutRecordLineEnds(file)),
            encoding == MarcEncoding::Gbk ? "-f GBK -t UTF-8" : "", reading);
    readPerl(dir, writeFile(dir, "export.iso", file), wanted, encoding, reading);
    for (const std::string& problem : iso2709FileProblems(file, encoding))
        reading.problems.push_back("ISO 2709: " + problem);
    return reading;
}

FileReading readMarcXmlFile(const std::string& file) {
    FileReading reading;
    QTemporaryDir dir;
    const std::string path = writeFile(dir, "records.xml", file);
    readYaz(path, "-i marcxml", reading);
    // Read from XML, yaz-marcdump marks no record starts; an empty line ends every record.
    std::istringstream lines(reading.yazText);
    for (std::string line; std::getline(lines, line);)
        reading.yazRecords += line.empty() ? 1 : 0;
    // xmllint counts against the file if it prints anything at all, even with exit code 0.
    const ReaderReport lint = run("xmllint --noout '" + path + "'");
    if (lint.exitCode != 0 || !lint.output.empty())
        reading.problems.push_back("xmllint: " + lint.output);
    for (const std::string& problem : marcXmlProblems(file))
        reading.problems.push_back("MARCXML: " + problem);
    return reading;
}
