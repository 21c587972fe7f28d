/* A slow file system for the listing benchmark: it shows a folder of the
 * local disk through FUSE and answers every getattr (and so every lookup,
 * which the high-level interface answers with getattr) only after 1 ms, as
 * a network share a round trip away would. Nothing is cached by the kernel,
 * so each stat of an entry reaches it.
 *
 *   slowfs BACKING MOUNTPOINT [fuse options]    (stays in the foreground)
 */
#define FUSE_USE_VERSION 312
#include <fuse.h>
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int g_backing = -1;      /* the folder shown, opened once */
static long g_delayUs = 1000;

static void wait_round_trip(void)
{
    const struct timespec ts = {0, g_delayUs * 1000};
    nanosleep(&ts, NULL);
}

/* "/a/b" -> "a/b" relative to the backing folder; "/" -> "." */
static const char *relative(const char *path)
{
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

static void *slow_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    /* Lookups in one folder answered side by side, as a network file
     * system's are. */
    if (conn->capable & FUSE_CAP_PARALLEL_DIROPS)
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    /* A folder read gives names only. With "readdirplus" this library would
     * answer it by calling getattr for every entry in turn, 1 ms each, before
     * the first name reaches the reader: no network file system does that. */
    conn->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    return NULL;
}

static int slow_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    (void)fi;
    wait_round_trip();
    return fstatat(g_backing, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int slow_readlink(const char *path, char *buf, size_t size)
{
    const ssize_t n = readlinkat(g_backing, relative(path), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = 0;
    return 0;
}

static int slow_opendir(const char *path, struct fuse_file_info *fi)
{
    const int fd = openat(g_backing, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return -errno;
    }
    fi->fh = (uint64_t)(uintptr_t)dir;
    return 0;
}

static int slow_readdir(const char *path, void *buf, fuse_fill_dir_t filler, off_t offset,
                        struct fuse_file_info *fi, enum fuse_readdir_flags flags)
{
    (void)path;
    (void)offset;
    (void)flags;
    DIR *dir = (DIR *)(uintptr_t)fi->fh;
    rewinddir(dir);
    struct dirent *d;
    while ((d = readdir(dir)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = d->d_ino;
        st.st_mode = (mode_t)(DTTOIF(d->d_type));
        if (filler(buf, d->d_name, &st, 0, 0))
            break;
    }
    return 0;
}

static int slow_releasedir(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    closedir((DIR *)(uintptr_t)fi->fh);
    return 0;
}

static int slow_statfs(const char *path, struct statvfs *st)
{
    (void)path;
    return fstatvfs(g_backing, st) == 0 ? 0 : -errno;
}

static const struct fuse_operations operations = {
    .getattr = slow_getattr,
    .readlink = slow_readlink,
    .opendir = slow_opendir,
    .readdir = slow_readdir,
    .releasedir = slow_releasedir,
    .statfs = slow_statfs,
    .init = slow_init,
};

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s BACKING MOUNTPOINT [fuse options]\n", argv[0]);
        return 2;
    }
    const char *delay = getenv("SLOWFS_DELAY_US");
    if (delay)
        g_delayUs = atol(delay);
    g_backing = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_backing < 0) {
        perror(argv[1]);
        return 1;
    }
    /* Options for fuse_new: the program name first, then the caller's. */
    char *options[64];
    int n = 0;
    options[n++] = argv[0];
    options[n++] = "-o";
    options[n++] = "fsname=slowfs";
    for (int i = 3; i < argc && n < 63; ++i)
        options[n++] = argv[i];
    options[n] = NULL;
    struct fuse_args args = FUSE_ARGS_INIT(n, options);
    struct fuse *fuse = fuse_new(&args, &operations, sizeof operations, NULL);
    if (!fuse)
        return 1;
    if (fuse_mount(fuse, argv[2]) != 0) {
        fuse_destroy(fuse);
        return 1;
    }
    fuse_set_signal_handlers(fuse_get_session(fuse));
    /* Many requests answered at once, as a server would. */
    struct fuse_loop_config *config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, 128);
    fuse_loop_cfg_set_idle_threads(config, 64);
    const int result = fuse_loop_mt(fuse, config);
    fuse_loop_cfg_destroy(config);
    fuse_remove_signal_handlers(fuse_get_session(fuse));
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    return result == 0 ? 0 : 1;
}
