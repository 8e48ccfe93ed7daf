// Loaded into a program under test ahead of the C library (LD_PRELOAD), it makes every file
// system behave like those that cannot create a file without a name (network shares, FAT):
// opening with O_TMPFILE fails with EOPNOTSUPP; every other open goes through unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <cerrno>
#include <cstdarg>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

bool isUnnamed(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE;
}

// The mode argument, which is there only when the flags create a file.
mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || isUnnamed(flags) ? mode_t(va_arg(arguments, int)) : 0;
}

int openOrRefuse(OpenFunction next, const char* path, int flags, mode_t mode) {
    if (isUnnamed(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    static const auto next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openOrRefuse(next, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    static const auto next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open64"));
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openOrRefuse(next, path, flags, mode);
}
