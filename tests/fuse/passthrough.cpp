/* A file system of the tests that shows one folder (the first argument) at a mount point (the
 * second), passing every call straight through. Its point is to be stopped: a test sends it
 * SIGSTOP and every call into the mount then waits until SIGCONT, as a network or removable file
 * system that stops answering does. Run in the foreground, single-threaded:
 *     qv_fuse_passthrough SOURCE MOUNTPOINT
 * It ends (and the kernel ends the mount's connection) on SIGTERM or SIGKILL. When the variable
 * QV_FUSE_READ_DELAY_US is set, each read waits that many microseconds first, so that a long
 * reading is still under way when the test stops the file system. */
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int source_fd = -1;
static useconds_t read_delay_us = 0;

/* The path below the source folder that a call's path names ("." for the root). */
static const char* relative(const char* path) {
    while (*path == '/') {
        ++path;
    }
    return *path ? path : ".";
}

static int fail(void) {
    return -errno;
}

static void* on_init(struct fuse_conn_info* conn, struct fuse_config* config) {
    (void)conn;
    config->use_ino = 1;
    /* No caching: every read and every look reaches this process, so stopping it stops them. */
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->direct_io = 1;
    return nullptr;
}

static int on_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    int rc =
        fi ? fstat((int)fi->fh, st) : fstatat(source_fd, relative(path), st, AT_SYMLINK_NOFOLLOW);
    return rc == 0 ? 0 : fail();
}

static int on_access(const char* path, int mask) {
    return faccessat(source_fd, relative(path), mask, 0) == 0 ? 0 : fail();
}

static int on_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    int fd = openat(source_fd, relative(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return fail();
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return fail();
    }
    struct dirent* entry;
    while ((entry = readdir(dir)) != nullptr) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = entry->d_ino;
        st.st_mode = (mode_t)DTTOIF(entry->d_type);
        if (fill(buf, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0))) {
            break;
        }
    }
    closedir(dir);
    return 0;
}

static int on_open(const char* path, struct fuse_file_info* fi) {
    int fd = openat(source_fd, relative(path), fi->flags & ~O_NOFOLLOW);
    if (fd < 0) {
        return fail();
    }
    fi->fh = (uint64_t)fd;
    return 0;
}

static int on_create(const char* path, mode_t mode, struct fuse_file_info* fi) {
    int fd = openat(source_fd, relative(path), fi->flags, mode);
    if (fd < 0) {
        return fail();
    }
    fi->fh = (uint64_t)fd;
    return 0;
}

static int on_read(const char* path, char* buf, size_t size, off_t offset,
                   struct fuse_file_info* fi) {
    (void)path;
    if (read_delay_us > 0) {
        usleep(read_delay_us);
    }
    ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? fail() : (int)n;
}

static int on_write(const char* path, const char* buf, size_t size, off_t offset,
                    struct fuse_file_info* fi) {
    (void)path;
    ssize_t n = pwrite((int)fi->fh, buf, size, offset);
    return n < 0 ? fail() : (int)n;
}

static int on_truncate(const char* path, off_t size, struct fuse_file_info* fi) {
    int rc;
    if (fi) {
        rc = ftruncate((int)fi->fh, size);
    } else {
        int fd = openat(source_fd, relative(path), O_WRONLY);
        if (fd < 0) {
            return fail();
        }
        rc = ftruncate(fd, size);
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return rc == 0 ? 0 : fail();
}

static int on_fsync(const char* path, int datasync, struct fuse_file_info* fi) {
    (void)path;
    int rc = datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh);
    return rc == 0 ? 0 : fail();
}

static int on_release(const char* path, struct fuse_file_info* fi) {
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int on_unlink(const char* path) {
    return unlinkat(source_fd, relative(path), 0) == 0 ? 0 : fail();
}

static int on_mkdir(const char* path, mode_t mode) {
    return mkdirat(source_fd, relative(path), mode) == 0 ? 0 : fail();
}

static int on_rmdir(const char* path) {
    return unlinkat(source_fd, relative(path), AT_REMOVEDIR) == 0 ? 0 : fail();
}

static int on_rename(const char* from, const char* to, unsigned int flags) {
    if (flags) {
        return -EINVAL;
    }
    return renameat(source_fd, relative(from), source_fd, relative(to)) == 0 ? 0 : fail();
}

static int on_chmod(const char* path, mode_t mode, struct fuse_file_info* fi) {
    int rc = fi ? fchmod((int)fi->fh, mode) : fchmodat(source_fd, relative(path), mode, 0);
    return rc == 0 ? 0 : fail();
}

static int on_utimens(const char* path, const struct timespec tv[2], struct fuse_file_info* fi) {
    int rc = fi ? futimens((int)fi->fh, tv)
                : utimensat(source_fd, relative(path), tv, AT_SYMLINK_NOFOLLOW);
    return rc == 0 ? 0 : fail();
}

static int on_readlink(const char* path, char* buf, size_t size) {
    ssize_t n = readlinkat(source_fd, relative(path), buf, size - 1);
    if (n < 0) {
        return fail();
    }
    buf[n] = '\0';
    return 0;
}

static fuse_operations Operations() {
    fuse_operations ops{};
    ops.init = on_init;
    ops.getattr = on_getattr;
    ops.access = on_access;
    ops.readdir = on_readdir;
    ops.open = on_open;
    ops.create = on_create;
    ops.read = on_read;
    ops.write = on_write;
    ops.truncate = on_truncate;
    ops.fsync = on_fsync;
    ops.release = on_release;
    ops.unlink = on_unlink;
    ops.mkdir = on_mkdir;
    ops.rmdir = on_rmdir;
    ops.rename = on_rename;
    ops.chmod = on_chmod;
    ops.utimens = on_utimens;
    ops.readlink = on_readlink;
    return ops;
}

int main(int argc, char* argv[]) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SOURCE MOUNTPOINT\n", argv[0]);
        return 2;
    }
    if (const char* delay = getenv("QV_FUSE_READ_DELAY_US")) {
        read_delay_us = static_cast<useconds_t>(strtoul(delay, nullptr, 10));
    }
    source_fd = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (source_fd < 0) {
        perror(argv[1]);
        return 1;
    }
    char foreground[] = "-f", single[] = "-s", option[] = "-o", name[] = "fsname=qv-test";
    char* fuse_argv[] = {argv[0], foreground, single, option, name, argv[2], nullptr};
    const fuse_operations ops = Operations();
    return fuse_main(6, fuse_argv, &ops, nullptr);
}
