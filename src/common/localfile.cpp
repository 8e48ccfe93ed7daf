/*
 * Carries file names and program arguments between the file system's bytes and QString without
 * losing a byte, and tells files apart by device and inode. decodeName keeps each run of valid
 * UTF-8 as text and turns each byte that starts no valid character into a lone low surrogate.
 * encodeName finds those units, writes back their bytes and encodes the rest as UTF-8, so a name
 * survives the round trip. identityOf wraps stat and fstat, and reason turns an errno value into a
 * message for the user.
 */
#include "common/localfile.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "common/utf8.h"

namespace localfile {

namespace {

constexpr char16_t kEscapedByte = 0xDC00;  // + the byte, for the bytes 0x80-0xFF

// Matches only U+DC80..U+DCFF; a unit from U+DC00..U+DC7F is left as ordinary text and encoded as
// UTF-8.
bool isEscapedByte(char16_t unit) {
    return unit >= kEscapedByte + 0x80 && unit <= kEscapedByte + 0xFF;
}

std::optional<Identity> identity(const struct stat& s) {
    return Identity{s.st_dev, s.st_ino};
}

}  // namespace

QString decodeName(QByteArrayView bytes) {
    const std::string_view text(bytes.data(), std::size_t(bytes.size()));
    QString name;
    std::size_t run = 0;  // the start of the UTF-8 not yet decoded
    // Valid characters only move the index on; a bad byte first flushes the pending run as UTF-8
    // and then appends its surrogate, so a stray 0xE9 becomes U+DCE9 (0xDC00 + 0xE9).
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8::charLength(text.substr(at));
        if (length > 0) {
            at += length;
            continue;
        }
        name += QString::fromUtf8(text.data() + run, qsizetype(at - run));
        name += QChar(char16_t(kEscapedByte + static_cast<unsigned char>(text[at])));
        run = ++at;
    }
    name += QString::fromUtf8(text.data() + run, qsizetype(text.size() - run));
    return name;
}

QByteArray encodeName(const QString& name) {
    QByteArray bytes;
    qsizetype run = 0;  // the start of the text not yet encoded
    for (qsizetype at = 0; at < name.size(); ++at) {
        const char16_t unit = name[at].unicode();
        // A well-formed pair is skipped whole, so its low half is never taken for an escaped byte.
        if (QChar::isHighSurrogate(unit) && at + 1 < name.size() &&
            QChar::isLowSurrogate(name[at + 1].unicode())) {
            ++at;  // a character beyond the Basic Multilingual Plane
            continue;
        }
        if (!isEscapedByte(unit))
            continue;
        bytes += QStringView(name).mid(run, at - run).toUtf8();
        // Subtracting the base gives the byte back, so U+DCE9 yields 0xE9.
        bytes += char(unit - kEscapedByte);
        run = at + 1;
    }
    bytes += QStringView(name).mid(run).toUtf8();
    return bytes;
}

QStringList arguments(int argc, char** argv) {
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i)
        list << decodeName(QByteArrayView(argv[i]));
    return list;
}

std::optional<Identity> identityOf(const QByteArray& path) {
    struct stat s {};
    // An empty path gives none without calling stat.
    if (path.isEmpty() || ::stat(path.constData(), &s) != 0)
        return std::nullopt;
    return identity(s);
}

std::optional<Identity> identityOf(int fd) {
    struct stat s {};
    if (::fstat(fd, &s) != 0)
        return std::nullopt;
    return identity(s);
}

QString reason(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("文件夹或文件不存在");
        case ENOTDIR:
            return QStringLiteral("路径中有一段不是文件夹");
        case EISDIR:
            return QStringLiteral("这是一个文件夹");
        case EACCES:
            return QStringLiteral("没有访问权限");
        case EPERM:
            return QStringLiteral("操作不被允许");
        case EROFS:
            return QStringLiteral("文件系统是只读的");
        case ENAMETOOLONG:
            return QStringLiteral("文件名太长");
        case ELOOP:
            return QStringLiteral("符号链接太多或成环");
        case ENOSPC:
            return QStringLiteral("磁盘空间不足");
        case EDQUOT:
            return QStringLiteral("超出了磁盘配额");
        case EFBIG:
            return QStringLiteral("文件超过了文件系统允许的大小");
        case EIO:
            return QStringLiteral("磁盘或设备读写出错");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("打开的文件太多");
        case ETXTBSY:
        case EBUSY:
            return QStringLiteral("文件正被其他程序使用");
        case EPIPE:
            return QStringLiteral("接收输出的程序已经关闭");
        case ENXIO:
            return QStringLiteral("没有程序在读取这个管道");
        default:
            // Any other value gets the system's message, decoded with the local 8-bit codec.
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

}  // namespace localfile
