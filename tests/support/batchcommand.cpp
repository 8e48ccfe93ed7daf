#include "batchcommand.h"

#include <QDir>
#include <QFileInfo>
#include <fstream>
#include <regex>

BatchCommand::BatchCommand(const QString& program) : program_(program) {
    // No stored connection parameters of the machine: every run names its source.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/nonexistent"));
    process_.setProcessEnvironment(env);
}

void BatchCommand::start(const QStringList& arguments) {
    if (wrapper_.isEmpty()) {
        process_.setProgram(program_);
        process_.setArguments(arguments);
    } else {
        process_.setProgram(wrapper_.front());
        process_.setArguments(wrapper_.mid(1) + QStringList{program_} + arguments);
    }
    process_.start();
    process_.waitForStarted();
}

BatchOutcome BatchCommand::finish() {
    BatchOutcome outcome;
    // Generous: the sanitizer build runs the same tests several times slower.
    if (process_.waitForFinished(600000) && process_.exitStatus() == QProcess::NormalExit)
        outcome.exitCode = process_.exitCode();
    outcome.out = process_.readAllStandardOutput().toStdString();
    outcome.err = process_.readAllStandardError().toStdString();
    return outcome;
}

BatchOutcome BatchCommand::run(const QStringList& arguments) {
    start(arguments);
    return finish();
}

bool BatchCommand::writes(const QString& path) const {
    const QString proc = QStringLiteral("/proc/%1/").arg(process_.processId());
    const QFileInfo file(path);
    const QString target = file.absoluteFilePath();
    const QString temporary = file.absolutePath() + "/." + file.fileName() + ".";
    // Until it is closed, the temporary file may have no name yet (Linux's O_TMPFILE).
    const QString unnamed = file.absolutePath() + "/#";
    const QFileInfoList fds =
        QDir(proc + QStringLiteral("fd")).entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo& fd : fds) {
        const QString open = fd.symLinkTarget();
        const bool unnamedTemporary =
            open.startsWith(unnamed) && open.endsWith(QStringLiteral(" (deleted)"));
        if (open != target && !open.startsWith(temporary) && !unnamedTemporary)
            continue;
        std::ifstream info((proc + QStringLiteral("fdinfo/") + fd.fileName()).toStdString());
        std::string key;
        std::string value;
        while (info >> key >> value) {
            // O_WRONLY or O_RDWR in the octal open flags.
            if (key == "flags:" && (std::stoul(value, nullptr, 8) & 3) != 0)
                return true;
        }
    }
    return false;
}

std::vector<long long> notWrittenCodes(const std::string& err) {
    std::vector<long long> codes;
    const std::regex line(R"(^(\d+): )", std::regex::multiline);
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
         ++it)
        codes.push_back(std::stoll((*it)[1]));
    return codes;
}

bool BatchCommand::waitUntilWriting(const QString& path, int ms) {
    for (int waited = 0; waited < ms && running(); ++waited) {
        if (writes(path))
            return true;
        waitForEnd(1);
    }
    return writes(path);
}
