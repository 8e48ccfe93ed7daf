#include "run/outputfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Large enough that a 100,000-title export makes few system calls.
constexpr std::size_t kBufferSize = 1 << 20;

// The file a name stands for: symlinks followed, also one whose target does not exist yet.
QString resolved(const QString& name) {
    QFileInfo info(name);
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info.setFile(info.symLinkTarget());
    if (info.exists())
        return info.canonicalFilePath();
    return QDir::cleanPath(info.absoluteFilePath());
}

QStringList withCompanions(const QStringList& files) {
    QStringList all;
    for (const QString& file : files) {
        if (file.isEmpty())
            continue;
        const QString path = resolved(file);
        all << path << path + QStringLiteral("-wal") << path + QStringLiteral("-journal")
            << path + QStringLiteral("-shm");
    }
    return all;
}

bool sameFile(const QString& a, const QString& b) {
    if (a == b)
        return true;
#ifdef Q_OS_UNIX
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
#else
    return false;
#endif
}

bool isCatalogueFile(const QString& target, const QStringList& catalogueFiles) {
    for (const QString& file : withCompanions(catalogueFiles)) {
        if (sameFile(target, file))
            return true;
    }
    return false;
}

// Pipes and devices are written as they are: there is no earlier file to keep, and a device
// must never be replaced by a regular file.
bool isSpecial(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 && !S_ISREG(s.st_mode) &&
           !S_ISDIR(s.st_mode);
#else
    Q_UNUSED(path);
    return false;
#endif
}

bool isFifo(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat s {};
    return ::stat(QFile::encodeName(path).constData(), &s) == 0 && S_ISFIFO(s.st_mode);
#else
    Q_UNUSED(path);
    return false;
#endif
}

// What a new file gets: the earlier file's permissions, or what the user's file mask allows.
QFileDevice::Permissions permissionsFor(const QString& target) {
    const QFileInfo earlier(target);
    if (earlier.exists())
        return earlier.permissions();
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                           QFileDevice::ReadOther | QFileDevice::WriteOther;
#ifdef Q_OS_UNIX
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (mask & S_IWGRP)
        permissions &= ~QFileDevice::WriteGroup;
    if (mask & S_IWOTH)
        permissions &= ~QFileDevice::WriteOther;
    if (mask & S_IRGRP)
        permissions &= ~QFileDevice::ReadGroup;
    if (mask & S_IROTH)
        permissions &= ~QFileDevice::ReadOther;
#endif
    return permissions;
}

bool replaceFile(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                       reinterpret_cast<const wchar_t*>(to.utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

}  // namespace

OutputFile::~OutputFile() {
    discard();
}

OutputFile::Refusal OutputFile::refusal(const QString& target, const QStringList& catalogueFiles) {
    if (target.isEmpty())
        return Refusal::NotWritable;
    const QString path = resolved(target);
    if (isCatalogueFile(path, catalogueFiles))
        return Refusal::Catalogue;
    const QFileInfo existing(path);
    if (existing.isDir())
        return Refusal::Folder;
    if (existing.exists() && !existing.isWritable())
        return Refusal::NotWritable;
    return Refusal::None;
}

bool OutputFile::fail(const QString& error) {
    if (!failed_)
        error_ = error;
    failed_ = true;
    return false;
}

bool OutputFile::create(const QString& target, const QStringList& catalogueFiles,
                        const std::function<bool()>& keepWaiting) {
    discard();
    failed_ = false;
    error_.clear();
    buffer_.clear();
    buffer_.reserve(kBufferSize + 4096);
    catalogueFiles_ = catalogueFiles;
    if (refusal(target, catalogueFiles) != Refusal::None)
        return fail(QStringLiteral("the file cannot be written: ") + target);
    target_ = resolved(target);

    if (isSpecial(target_)) {
        file_ = std::make_unique<QFile>(target_);
#ifdef Q_OS_UNIX
        // Opening a pipe waits for its reader; wait here, where the user can still stop.
        if (isFifo(target_)) {
            for (;;) {
                const int fd = ::open(QFile::encodeName(target_).constData(),
                                      O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                    if (!file_->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                     QFileDevice::AutoCloseHandle))
                        return fail(file_->errorString());
                    return true;
                }
                if (errno != ENXIO)
                    return fail(QString::fromLocal8Bit(std::strerror(errno)));
                if (!keepWaiting())
                    return fail(QStringLiteral("the pipe has no reader"));
                QThread::msleep(50);
            }
        }
#endif
        if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return fail(file_->errorString());
        return true;
    }

    const QFileInfo info(target_);
    auto temporary = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") +
                                                      info.fileName() + QStringLiteral(".XXXXXX"));
    temporary->setAutoRemove(false);
    if (!temporary->open())
        return fail(temporary->errorString());
    temporary_ = temporary->fileName();
    temporary->setPermissions(permissionsFor(target_));
    file_ = std::move(temporary);
    return true;
}

bool OutputFile::write(std::string_view bytes) {
    if (failed_)
        return false;
    buffer_.append(bytes);
    return buffer_.size() < kBufferSize || flush();
}

bool OutputFile::flush() {
    std::size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
        const qint64 n = file_->write(buffer_.data() + done, qint64(buffer_.size() - done));
        if (n <= 0)
            fail(file_->errorString());
        else
            done += std::size_t(n);
    }
    buffer_.clear();
    return !failed_;
}

bool OutputFile::commit() {
    if (!file_ || !file_->isOpen())
        return fail(QStringLiteral("the file is not open"));
    flush();
    // The file system may report a full disk only when the data reaches it.
    if (!failed_ && !file_->flush())
        fail(file_->errorString());
#ifdef Q_OS_UNIX
    // On the disk before it takes the target's name, so a crash cannot leave an empty file there.
    if (!failed_ && !temporary_.isEmpty() && ::fsync(file_->handle()) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    file_->close();
    if (!failed_ && file_->error() != QFileDevice::NoError)
        fail(file_->errorString());
    if (!failed_ && !temporary_.isEmpty()) {
        // The target may have changed since the run started.
        if (isCatalogueFile(target_, catalogueFiles_))
            fail(QStringLiteral("the file is the catalogue: ") + target_);
        else if (!replaceFile(temporary_, target_))
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        else
            temporary_.clear();
    }
    if (failed_) {
        discard();
        return false;
    }
    file_.reset();
    return true;
}

void OutputFile::discard() {
    if (file_) {
        // A pipe or a device gets the whole units written so far; there is no earlier file to
        // keep.
        if (temporary_.isEmpty() && !failed_)
            flush();
        file_->close();
        file_.reset();
    }
    if (!temporary_.isEmpty()) {
        QFile::remove(temporary_);
        temporary_.clear();
    }
}
