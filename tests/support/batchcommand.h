#pragma once

// The batch command as a child process, the way a library's scripts run it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

struct BatchOutcome {
    int exitCode = -1;  // -1 when the process crashed or did not finish
    std::string out;    // UTF-8
    std::string err;
};

class BatchCommand {
  public:
    // `program` is the path of cnmarc-export-cli.
    explicit BatchCommand(const QString& program);

    BatchOutcome run(const QStringList& arguments);
    // The same with the arguments as bytes, for file names that are no UTF-8 (which a QString
    // argument cannot carry); standard output goes to `output` when one is given (a socket,
    // say), and `out` is then empty.
    BatchOutcome runBytes(const std::vector<std::string>& arguments, int output = -1);

    // The same in two steps, for a test that acts on the running command.
    void start(const QStringList& arguments);
    BatchOutcome finish();
    qint64 processId() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    // Waits up to `ms` for the command to end; true when it has ended.
    bool waitForEnd(int ms) { return process_.waitForFinished(ms); }
    // True while the command holds `path`, or the temporary file that is to replace it (not yet
    // named, or hidden), open for writing (read from /proc).
    bool writes(const QString& path) const;
    // Waits up to `ms` for the command to write `path` (as writes() says); false when it ends
    // or the time is up first.
    bool waitUntilWriting(const QString& path, int ms);

    // The command through another program (e.g. to run it as another user).
    void setWrapper(const QStringList& wrapper) { wrapper_ = wrapper; }
    // The folder relative names are taken from.
    void setWorkingDirectory(const QString& folder) { process_.setWorkingDirectory(folder); }
    // A variable of the command's environment (a locale, say).
    void setEnvironment(const QString& name, const QString& value);

  private:
    QString program_;
    QStringList wrapper_;
    QProcess process_;
};

// The title codes the batch command lists as not written ("code: reason" lines on stderr).
std::vector<long long> notWrittenCodes(const std::string& err);
