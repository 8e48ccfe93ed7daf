#include "run/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <climits>
#include <cstdlib>

using localfile::decodeName;
using localfile::encodeName;
using localfile::identityOf;

namespace {

// Large enough that a 100,000-title export makes few system calls.
constexpr std::size_t kBufferSize = 1 << 20;

// A failure about `path`, with its reason.
OutputFile::Failure failureOf(int error, const QByteArray& path) {
    const OutputFile::Problem problem = error == ENOSPC || error == EDQUOT
                                            ? OutputFile::Problem::DiskFull
                                            : OutputFile::Problem::Other;
    return {problem, decodeName(path) + QStringLiteral(": ") + localfile::reason(error)};
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file a name stands for: links followed, also when the file they lead to does not exist
// yet. Empty, with errno set, when the name can be no file: too long for the file system, or a
// folder on its way missing or no folder.
QByteArray resolved(QByteArray name) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat s {};
        if (::lstat(name.constData(), &s) != 0) {
            if (errno != ENOENT)
                return {};
            break;
        }
        if (!S_ISLNK(s.st_mode))
            break;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(name.constData(), link, sizeof link);
        if (length < 0)
            return {};
        const QByteArray target(link, length);
        name = target.startsWith('/') ? target : folderOf(name) + '/' + target;
    }
    if (char* real = ::realpath(name.constData(), nullptr)) {
        const QByteArray path(real);
        std::free(real);
        return path;
    }
    if (errno != ENOENT)
        return {};
    const QByteArray base = nameOf(name);
    if (base.isEmpty() || base == "." || base == "..") {
        errno = EISDIR;
        return {};
    }
    char* folder = ::realpath(folderOf(name).constData(), nullptr);
    if (!folder)
        return {};
    QByteArray path(folder);
    std::free(folder);
    if (!path.endsWith('/'))
        path += '/';
    return path + base;
}

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N stands for; -1
// for any other name.
int descriptorOf(const QByteArray& name) {
    if (name == "/dev/stdout")
        return STDOUT_FILENO;
    if (name == "/dev/stderr")
        return STDERR_FILENO;
    for (const QByteArrayView prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!name.startsWith(prefix))
            continue;
        bool ok = false;
        const int fd = name.mid(prefix.size()).toInt(&ok);
        return ok && fd >= 0 ? fd : -1;
    }
    return -1;
}

// Pipes, sockets and devices are written as they are: there is no earlier file to keep, and a
// device must never be replaced by a regular file.
bool isDirect(const struct stat& s) {
    return !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode);
}

// The descriptor given by name that is written directly, or -1 (the name is no descriptor's,
// or the descriptor is a regular file, which is replaced like any other).
int directDescriptor(const QByteArray& name) {
    const int fd = descriptorOf(name);
    struct stat s {};
    return fd >= 0 && ::fstat(fd, &s) == 0 && isDirect(s) ? fd : -1;
}

bool isDirectName(const QByteArray& name) {
    struct stat s {};
    return ::stat(name.constData(), &s) == 0 && isDirect(s);
}

// Whether `path` (resolved) is the catalogue or one of its companions, by name or by the file it
// is. The catalogue is also recognised when it has been renamed since the connection opened it.
bool isCatalogue(const QByteArray& path, const CatalogueFile& catalogue) {
    if (catalogue.path.isEmpty())
        return false;
    const std::optional<localfile::Identity> target = identityOf(path);
    if (target && target == catalogue.identity)
        return true;
    const QByteArray named = encodeName(catalogue.path);
    QByteArray file = resolved(named);
    if (file.isEmpty())
        file = named;
    for (const char* companion : {"", "-wal", "-journal", "-shm"}) {
        const QByteArray name = file + companion;
        if (path == name || (target && identityOf(name) == target))
            return true;
    }
    return false;
}

// File systems that cannot make a file without a name say so in one of these ways.
bool noUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Opens a file without a name in `folder`; -1 with errno when it cannot. Mode 0666 lets the
// kernel apply the user's file mask.
int openUnnamed(const QByteArray& folder) {
    return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// A short hidden name in `folder`, whatever the length of the target's name, so it always fits.
QByteArray hiddenName(const QByteArray& folder) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = folder + (folder.endsWith('/') ? ".cnmarc-" : "/.cnmarc-");
    for (int i = 0; i < 8; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name;
}

// The folder's entries on the disk, so that a crash after the rename cannot bring the earlier
// file back. Some file systems cannot sync a folder; the file itself is synced already.
void syncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

OutputFile::~OutputFile() {
    discard();
}

OutputFile::Failure OutputFile::check(const QString& target, const CatalogueFile& catalogue) {
    const QByteArray name = encodeName(target);
    if (name.isEmpty())
        return failureOf(ENOENT, name);
    if (directDescriptor(name) >= 0 || isDirectName(name))
        return {};
    const QByteArray path = resolved(name);
    if (path.isEmpty())
        return failureOf(errno, name);
    if (isCatalogue(path, catalogue))
        return {Problem::Catalogue, decodeName(path)};
    struct stat s {};
    if (::stat(path.constData(), &s) == 0) {
        if (S_ISDIR(s.st_mode))
            return {Problem::Folder, decodeName(path)};
        if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
            return failureOf(errno, path);
    }
    // The folder must take the temporary file: renaming over the target needs that, not the
    // permission to write the target.
    const QByteArray folder = folderOf(path);
    const int probe = openUnnamed(folder);
    if (probe >= 0) {
        ::close(probe);
        return {};
    }
    int error = errno;
    if (noUnnamedFiles(error)) {
        if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0)
            return {};
        error = errno;
    }
    if (error == EACCES || error == EPERM || error == EROFS)
        return {Problem::FolderNotWritable,
                decodeName(folder) + QStringLiteral(": ") + localfile::reason(error)};
    return failureOf(error, folder);
}

bool OutputFile::fail(Failure failure) {
    if (failure_.problem == Problem::None)
        failure_ = std::move(failure);
    return false;
}

bool OutputFile::failWith(int error) {
    return fail(failureOf(error, target_));
}

bool OutputFile::create(const QString& target, const CatalogueFile& catalogue,
                        const std::function<bool()>& keepWaiting) {
    discard();
    failure_ = {};
    buffer_.clear();
    buffer_.reserve(kBufferSize + 4096);
    catalogue_ = catalogue;
    if (Failure refused = check(target, catalogue); refused.problem != Problem::None)
        return fail(std::move(refused));
    const QByteArray name = encodeName(target);
    direct_ = directDescriptor(name) >= 0 || isDirectName(name);
    target_ = direct_ ? name : resolved(name);
    return direct_ ? openDirect(keepWaiting) : openTemporary();
}

bool OutputFile::openDirect(const std::function<bool()>& keepWaiting) {
    if (const int given = directDescriptor(target_); given >= 0) {
        fd_ = ::fcntl(given, F_DUPFD_CLOEXEC, 0);
        return fd_ >= 0 || failWith(errno);
    }
    struct stat s {};
    if (::stat(target_.constData(), &s) == 0 && S_ISFIFO(s.st_mode)) {
        // Opening a pipe waits for its reader; wait here, where the user can still stop.
        for (;;) {
            fd_ = ::open(target_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ >= 0) {
                ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
                return true;
            }
            if (errno != ENXIO)
                return failWith(errno);
            if (!keepWaiting())
                return failWith(ENXIO);
            QThread::msleep(50);
        }
    }
    fd_ = ::open(target_.constData(), O_WRONLY | O_CLOEXEC);
    return fd_ >= 0 || failWith(errno);
}

bool OutputFile::openTemporary() {
    const QByteArray folder = folderOf(target_);
    fd_ = openUnnamed(folder);
    if (fd_ < 0 && noUnnamedFiles(errno)) {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            named_ = hiddenName(folder);
            fd_ = ::open(named_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0)
            named_.clear();
    }
    if (fd_ < 0)
        return failWith(errno);
    // A file that replaces another keeps its permissions.
    struct stat earlier {};
    if (::stat(target_.constData(), &earlier) == 0)
        ::fchmod(fd_, earlier.st_mode & 0777);
    return true;
}

bool OutputFile::write(std::string_view bytes) {
    if (failure_.problem != Problem::None)
        return false;
    buffer_.append(bytes);
    return buffer_.size() < kBufferSize || flush();
}

bool OutputFile::flush() {
    std::size_t done = 0;
    while (failure_.problem == Problem::None && done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno != EINTR)
            failWith(errno);
    }
    buffer_.clear();
    return failure_.problem == Problem::None;
}

bool OutputFile::putInPlace() {
    // On the disk before it takes the target's name, so a crash cannot leave an empty file there.
    if (::fsync(fd_) != 0)
        return failWith(errno);
    // The target may have become the catalogue since the run started (renamed onto its name).
    if (isCatalogue(target_, catalogue_))
        return fail({Problem::Catalogue, decodeName(target_)});
    const QByteArray folder = folderOf(target_);
    if (named_.isEmpty()) {
        const QByteArray handle = "/proc/self/fd/" + QByteArray::number(fd_);
        for (int attempt = 0; attempt < 100 && named_.isEmpty(); ++attempt) {
            const QByteArray name = hiddenName(folder);
            if (::linkat(AT_FDCWD, handle.constData(), AT_FDCWD, name.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                named_ = name;
            else if (errno != EEXIST)
                return failWith(errno);
        }
        if (named_.isEmpty())
            return failWith(EEXIST);
    }
    if (::rename(named_.constData(), target_.constData()) != 0)
        return failWith(errno);
    named_.clear();
    syncFolder(folder);
    return true;
}

bool OutputFile::commit() {
    if (fd_ < 0)
        return fail(failureOf(EBADF, target_));
    flush();
    if (failure_.problem == Problem::None && !direct_)
        putInPlace();
    if (::close(fd_) != 0 && failure_.problem == Problem::None)
        failWith(errno);
    fd_ = -1;
    if (failure_.problem != Problem::None) {
        discard();
        return false;
    }
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0) {
        // A pipe or a device gets the whole units written so far; there is no earlier file to
        // keep.
        if (direct_ && failure_.problem == Problem::None)
            flush();
        ::close(fd_);
        fd_ = -1;
    }
    if (!named_.isEmpty()) {
        ::unlink(named_.constData());
        named_.clear();
    }
}
