#pragma once

// The output file of a run. A regular file is written as a temporary file in the target's folder
// that has no name (Linux's O_TMPFILE) until the run has finished; only then does it get a short
// hidden name and is renamed over the target. So a run that fails, is stopped or is killed leaves
// an earlier file of that name as it was, and nothing beside it. Where the file system cannot make
// a file without a name, the temporary file gets its short hidden name at once and is removed on
// every way out the program controls. A target that is no regular file (a named pipe, a device,
// or a descriptor such as /dev/stdout that is a pipe, a socket or a device) is written directly.
// Every write, the sync and the close are checked, so a full disk is noticed.
//
// Names go to the file system as the bytes the user gave (common/localfile.h).

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/localfile.h"

// The catalogue a run reads, which its output must never replace.
struct CatalogueFile {
    QString path;                                 // empty for a database server
    std::optional<localfile::Identity> identity;  // the file opened, whatever its name is now
};

class OutputFile {
  public:
    enum class Problem {
        None,
        Catalogue,          // the target is the catalogue or one of its companions
        Folder,             // the target is a folder (the file's name is missing)
        FolderNotWritable,  // the target's folder takes no new file
        DiskFull,           // no space left on the device (or the user's quota used up)
        Other,              // anything else; the cause says what
    };
    struct Failure {
        Problem problem = Problem::None;
        QString cause;  // the name and why it failed
    };

    OutputFile() = default;
    ~OutputFile();  // drops what was not put in place
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether the target can be written, checked before anything is read: it is not the
    // catalogue or its -wal, -journal and -shm companions (by name, after following links, and
    // by the file they are), its name fits the file system, it is no folder, an existing one is
    // a file the user may write, and its folder takes the temporary file.
    static Failure check(const QString& target, const CatalogueFile& catalogue);

    // Opens the file the units go to. `keepWaiting` is asked while a named pipe has no reader
    // yet; false gives up. False when the file cannot be opened; failure() says why.
    bool create(const QString& target, const CatalogueFile& catalogue,
                const std::function<bool()>& keepWaiting);
    // Appends the bytes; false once any write has failed.
    bool write(std::string_view bytes);
    // Writes what is buffered, syncs the file, puts it in place of the target (unless the target
    // has become the catalogue meanwhile) and syncs the folder. False when that or any earlier
    // write failed: the target is then left as it was.
    bool commit();
    // Drops what was written: the temporary file goes, the target is left as it was. A pipe or
    // a device gets the whole units written so far.
    void discard();

    // Whether the units go straight to the target (a pipe, a socket or a device).
    bool direct() const { return fd_ >= 0 && direct_; }

    const Failure& failure() const { return failure_; }

  private:
    bool openDirect(const std::function<bool()>& keepWaiting);
    bool openTemporary();
    bool putInPlace();
    bool flush();
    bool fail(Failure failure);
    bool failWith(int error);

    int fd_ = -1;
    bool direct_ = false;
    QByteArray target_;  // the resolved target
    QByteArray named_;   // the temporary file's hidden name, while it has one
    CatalogueFile catalogue_;
    std::string buffer_;
    Failure failure_;
};
