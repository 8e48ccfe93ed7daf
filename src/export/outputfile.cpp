#include "export/outputfile.h"

namespace {

// Large enough that a 100,000-title export makes few system calls.
constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

OutputFile::~OutputFile() {
    if (file_.isOpen())
        close();
}

bool OutputFile::create(const QString& name) {
    if (name.isEmpty())
        return false;
    file_.setFileName(name);
    failed_ = false;
    buffer_.clear();
    buffer_.reserve(kBufferSize + 4096);
    // Our own buffer does the buffering; Qt's would only copy the bytes once more.
    return file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool OutputFile::writeUnit(std::string_view unit) {
    if (failed_)
        return false;
    buffer_.append(unit);
    buffer_.append("\r\n");
    return buffer_.size() < kBufferSize || flush();
}

bool OutputFile::flush() {
    std::size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
        const qint64 n = file_.write(buffer_.data() + done, qint64(buffer_.size() - done));
        if (n <= 0)
            failed_ = true;
        else
            done += std::size_t(n);
    }
    buffer_.clear();
    return !failed_;
}

bool OutputFile::close() {
    if (!file_.isOpen())
        return false;
    flush();
    // The file system may report a full disk only when the data reaches it.
    if (!failed_ && !file_.flush())
        failed_ = true;
    file_.close();
    if (file_.error() != QFileDevice::NoError)
        failed_ = true;
    return !failed_;
}
