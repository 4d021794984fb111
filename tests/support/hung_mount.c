/* A file system that answers like a network share whose server went away, for tests of code that
   must not freeze on one. Its root holds:

     net/       answers for itself, but listing it, or looking up anything below it, never
                answers: the request waits until the file system is told to end (SIGTERM; it
                then fails with ENOTCONN) or the caller is being killed
     slow/      lists after 3 s, holding late.png; every look-up below it takes 3 s too
     plain.png  an empty file that answers at once

   Nothing else exists. The kernel keeps no names, so every walk down a path asks again and waits
   as long as the first; the attributes that a look-up brings hold for a second, so that a stat
   of slow/late.png waits 3 s once, not twice.

   Look-ups in one folder go one after another (this libfuse does not let the kernel run them side
   by side): while one below net/ hangs, the next waits for the folder in the kernel.

   Usage: hung_mount [fuse options] <mount point>   (-f keeps it in the foreground) */

#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { slow_seconds = 3 };

static time_t started;

/* The kernel lets a thread that waits for an answer die only once the answer comes, so a request
   that never ends would leave a killed caller unkillable (and keep its process from exiting). A
   dying thread has SIGKILL pending: the kernel adds it to every thread of a process that is
   exiting or was killed by a signal. A caller that is gone is treated the same; one that the
   kernel could not name (0: outside this process's pid namespace) is not. */
static int caller_is_dying(pid_t thread)
{
    if (thread <= 0)
        return 0;
    char name[64];
    snprintf(name, sizeof name, "/proc/%d/status", (int)thread);
    FILE *status = fopen(name, "re");
    if (status == NULL)
        return 1;
    const unsigned long long kill_bit = 1ULL << (SIGKILL - 1);
    int dying = 0;
    char line[256];
    while (fgets(line, sizeof line, status) != NULL) {
        unsigned long long pending = 0;
        if (sscanf(line, "SigPnd: %llx", &pending) == 1 ||
            sscanf(line, "ShdPnd: %llx", &pending) == 1)
            dying |= (pending & kill_bit) != 0;
    }
    fclose(status);
    return dying;
}

/* Waits for `seconds`, or for ever when it is negative, as a server that is slow or gone. Returns
   0 when the time is up, or the error to answer when there is no one left to answer: the file
   system is told to end, or the caller is being killed. */
static int wait_like_a_server(int seconds)
{
    struct fuse_context *context = fuse_get_context();
    struct fuse_session *session = fuse_get_session(context->fuse);
    const pid_t caller = context->pid;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const time_t until = now.tv_sec + seconds;
    const long until_ns = now.tv_nsec;
    const struct timespec step = {0, 50 * 1000 * 1000};
    for (;;) {
        if (fuse_session_exited(session))
            return -ENOTCONN;
        if (caller_is_dying(caller))
            return -EINTR;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (seconds >= 0 &&
            (now.tv_sec > until || (now.tv_sec == until && now.tv_nsec >= until_ns)))
            return 0;
        nanosleep(&step, NULL);
    }
}

static int below(const char *path, const char *folder)
{
    const size_t length = strlen(folder);
    return strncmp(path, folder, length) == 0 && path[length] == '/';
}

static void fill_folder(struct stat *st, nlink_t subfolders)
{
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2 + subfolders;
}

static void fill_file(struct stat *st)
{
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
}

static int get_attributes(const char *path, struct stat *st, struct fuse_file_info *file)
{
    (void)file;
    memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    st->st_atime = st->st_mtime = st->st_ctime = started;
    if (strcmp(path, "/") == 0) {
        fill_folder(st, 2);
        return 0;
    }
    if (strcmp(path, "/net") == 0 || strcmp(path, "/slow") == 0) {
        fill_folder(st, 0);
        return 0;
    }
    if (strcmp(path, "/plain.png") == 0) {
        fill_file(st);
        return 0;
    }
    if (below(path, "/net"))
        return wait_like_a_server(-1);
    if (below(path, "/slow")) {
        const int error = wait_like_a_server(slow_seconds);
        if (error != 0)
            return error;
        if (strcmp(path, "/slow/late.png") == 0) {
            fill_file(st);
            return 0;
        }
    }
    return -ENOENT;
}

static int add_entry(void *buffer, fuse_fill_dir_t fill, const char *name, mode_t type)
{
    struct stat st;
    memset(&st, 0, sizeof st);
    st.st_mode = type;
    return fill(buffer, name, &st, 0, 0);
}

static int read_folder(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset,
                       struct fuse_file_info *file, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)file;
    (void)flags;
    if (strcmp(path, "/") == 0) {
        add_entry(buffer, fill, ".", S_IFDIR);
        add_entry(buffer, fill, "..", S_IFDIR);
        add_entry(buffer, fill, "net", S_IFDIR);
        add_entry(buffer, fill, "slow", S_IFDIR);
        add_entry(buffer, fill, "plain.png", S_IFREG);
        return 0;
    }
    if (strcmp(path, "/net") == 0)
        return wait_like_a_server(-1);
    if (strcmp(path, "/slow") == 0) {
        const int error = wait_like_a_server(slow_seconds);
        if (error != 0)
            return error;
        add_entry(buffer, fill, ".", S_IFDIR);
        add_entry(buffer, fill, "..", S_IFDIR);
        add_entry(buffer, fill, "late.png", S_IFREG);
        return 0;
    }
    return -ENOENT;
}

/* Both files are empty. */
static int read_file(const char *path, char *buffer, size_t size, off_t offset,
                     struct fuse_file_info *file)
{
    (void)path;
    (void)buffer;
    (void)size;
    (void)offset;
    (void)file;
    return 0;
}

static void *start(struct fuse_conn_info *connection, struct fuse_config *config)
{
    (void)connection;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    config->attr_timeout = 1;
    return NULL;
}

static const struct fuse_operations operations = {
    .getattr = get_attributes,
    .read = read_file,
    .readdir = read_folder,
    .init = start,
};

int main(int argc, char *argv[])
{
    started = time(NULL);
    /* Every request that hangs holds a thread of the loop; libfuse's default of 10 threads would
       let a few of them stop the whole file system. (Without an idle limit beside it, libfuse 3.14
       warns of an invalid one.) */
    struct fuse_args args = FUSE_ARGS_INIT(0, NULL);
    if (fuse_opt_add_arg(&args, argv[0]) != 0 ||
        fuse_opt_add_arg(&args, "-omax_threads=10000,max_idle_threads=10") != 0)
        return 1;
    for (int i = 1; i < argc; ++i)
        if (fuse_opt_add_arg(&args, argv[i]) != 0)
            return 1;
    const int result = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    return result;
}
