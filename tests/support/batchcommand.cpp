/*
 * Runs the batch export program as a child process for tests in one of two ways. The first is
 * QProcess: start, finish or run, optionally behind a wrapper command. The second is posix_spawn
 * with byte-exact arguments, where stdout can go to a given descriptor. The constructor points
 * XDG_CONFIG_DIRS at a path that does not exist, and setEnvironment adds variables that both ways
 * pass on. While a run started by start() is going, writes and waitUntilWriting inspect its /proc
 * entries. notWrittenCodes reads title codes from the error output.
 */
#include "batchcommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <regex>

#include "support/files.h"

BatchCommand::BatchCommand(const QString& program) : program_(program) {
    // No stored connection parameters of the machine: every run names its source.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/nonexistent"));
    process_.setProcessEnvironment(env);
}

void BatchCommand::setEnvironment(const QString& name, const QString& value) {
    QProcessEnvironment env = process_.processEnvironment();
    env.insert(name, value);
    process_.setProcessEnvironment(env);
}

// With a wrapper {w, a}, this runs w with the arguments a, the program and then the program's own
// arguments.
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

// The arguments reach the child byte for byte, without QString conversion. When `output` is a
// descriptor it becomes the child's stdout; otherwise stdout goes to a file in the temporary
// folder, which is read back before the folder is removed on return. stderr always goes to a file.
BatchOutcome BatchCommand::runBytes(const std::vector<std::string>& arguments, int output) {
    QTemporaryDir streams;
    const QByteArray outPath = QFile::encodeName(streams.filePath(QStringLiteral("out")));
    const QByteArray errPath = QFile::encodeName(streams.filePath(QStringLiteral("err")));
    const QByteArray program = QFile::encodeName(program_);
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // envp points into these arrays, so they must live until posix_spawn has run.
    std::vector<QByteArray> variables;
    for (const QString& variable : process_.processEnvironment().toStringList())
        variables.push_back(variable.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    BatchOutcome outcome;
    pid_t pid = 0;
    int status = 0;
    // argv[0] is used as a path, since posix_spawn does not search PATH. The exit code is set only
    // for a normal exit, not for a signal.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0 &&
        waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    posix_spawn_file_actions_destroy(&actions);
    if (output < 0)
        outcome.out = readAll(QFile::decodeName(outPath));
    outcome.err = readAll(QFile::decodeName(errPath));
    return outcome;
}

// Matches each open descriptor's link against the output path, a ".cnmarc-" file in the same
// folder, or an unnamed temporary file there. For each match it reads the fdinfo flags, which are
// in octal, and the low two bits give the access mode.
bool BatchCommand::writes(const QString& path) const {
    const QString proc = QStringLiteral("/proc/%1/").arg(process_.processId());
    const QFileInfo file(path);
    const QString target = file.absoluteFilePath();
    const QString temporary = file.absolutePath() + "/.cnmarc-";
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

// Each line of `err` that starts with digits and ": " gives its number, in order: "12: a\n34: b"
// gives {12, 34}. multiline makes ^ match at every line start.
std::vector<long long> notWrittenCodes(const std::string& err) {
    std::vector<long long> codes;
    const std::regex line(R"(^(\d+): )", std::regex::multiline);
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
         ++it)
        codes.push_back(std::stoll((*it)[1]));
    return codes;
}

bool BatchCommand::waitUntilWriting(const QString& path, int ms) {
    // Each try is followed by waitForEnd(1), so `ms` bounds the number of tries. The check after
    // the loop covers the process ending or the limit being reached.
    for (int waited = 0; waited < ms && running(); ++waited) {
        if (writes(path))
            return true;
        waitForEnd(1);
    }
    return writes(path);
}
