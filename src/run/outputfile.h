#pragma once

// The output file of a run. A regular file is written as a hidden temporary file beside the
// target and renamed over it only when the run has finished, so a run that fails or is stopped
// leaves an earlier file of that name as it was. A target that is no regular file (a
// pipe, a device) is written directly. Every write and the final close are checked, so a full
// disk is noticed.

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();  // removes a temporary file that was not put in place
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    enum class Refusal { None, Catalogue, Folder, NotWritable };
    // Whether the target must not be written, checked before anything is read: it is one of
    // `catalogueFiles` or their -wal, -journal and -shm companions (by path and by device and
    // inode, after following symlinks), a folder, or it exists and cannot be written.
    static Refusal refusal(const QString& target, const QStringList& catalogueFiles);

    // Opens the file the units go to. `keepWaiting` is asked while a pipe has no reader yet;
    // false gives up. False when the file cannot be opened; error() says why.
    bool create(const QString& target, const QStringList& catalogueFiles,
                const std::function<bool()>& keepWaiting);
    // Appends the bytes; false once any write has failed.
    bool write(std::string_view bytes);
    // Writes what is buffered, closes, and puts the file in place of the target. False when that
    // or any earlier write failed: the target is then left as it was.
    bool commit();
    // Drops what was written: the temporary file is removed, the target left as it was. A pipe
    // or a device gets the whole units written so far.
    void discard();

    // Whether the units go straight to the target (a pipe or a device).
    bool direct() const { return file_ && temporary_.isEmpty(); }

    // The system's text for the last failure.
    const QString& error() const { return error_; }

  private:
    bool flush();
    bool fail(const QString& error);

    std::unique_ptr<QFile> file_;
    QString target_;     // the resolved target
    QString temporary_;  // empty when the target is written directly
    QStringList catalogueFiles_;
    std::string buffer_;
    bool failed_ = false;
    QString error_;
};
