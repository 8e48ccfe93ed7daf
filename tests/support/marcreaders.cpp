#include "marcreaders.h"

#include <sys/wait.h>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <fstream>

namespace {

ReaderReport run(const std::string& command) {
    ReaderReport report;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return report;
    std::array<char, 4096> buffer;
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        report.output.append(buffer.data(), read);
    const int status = pclose(pipe);
    report.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return report;
}

// Writes the records to a file in a fresh folder and runs `command` with the file's path added.
ReaderReport runOnFile(const std::string& records, const std::string& command) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("records.iso").toStdString();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(records.data(), static_cast<std::streamsize>(records.size()));
    }
    return run(command + " '" + path + "'");
}

}  // namespace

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
