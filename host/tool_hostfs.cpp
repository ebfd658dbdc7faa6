// The tool commands' view of the computer's files: the directory the simulator was started
// in, mounted read-only at "/host" and made the current directory, so that `quillon run
// FILE.py` (and tokens, parse, kpy-cross) read FILE.py and the modules beside it as before
// the board had a drive, while "/" and "/lib" are the board's own drive. Host only.
//
// The view answers the filesystem methods the virtual filesystem calls by name (open for
// reading, stat, ilistdir, chdir, getcwd); anything that would change a file is refused with
// EROFS. Paths are resolved inside the view: ".." never climbs above its directory.
#include "host/tool_main.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extmod/vfs.h"
#include "py/malloc.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"
#include "host/tool_main.h"

// Serves a directory of the computer through the mount table as a read-only filesystem object. The
// virtual filesystem finds the view's methods by name in view_locals_table; those that take a path
// turn it into a host path with view_relative and host_path and then make the POSIX call.
// view_open wraps the descriptor in a host_file_t, whose type selects a binary or text stream
// record over the same read, write and ioctl functions. The view's cwd is shared state: view_chdir
// sets it and relative paths are resolved against it. The two tool functions at the end build a
// view and mount it.
extern const ks_obj_type_t host_view_type;
extern const ks_obj_type_t host_fileio_type;
extern const ks_obj_type_t host_textio_type;

namespace {

// Shared by view_open, file_write and view_refuse, so that a script sees the same error however it
// tries to write.
constexpr int E_ROFS = 30;

// The base comes first because object pointers are cast straight to this struct. cwd is kept
// normalised, without a leading slash, which view_relative and view_getcwd both count on when they
// add one.
struct host_view_t {
    ks_obj_base_t base;
    ks_obj_t root;  // str: the host directory, absolute
    ks_obj_t cwd;   // str: the view's current directory, "" or "a/b"
};

// Owns the descriptor from view_open until the close request in file_ioctl; the value -1 then
// makes later reads and seeks fail instead of reaching the system.
struct host_file_t {
    ks_obj_base_t base;
    int fd;  // -1 once closed
};

host_view_t *as_view(ks_obj_t o) { return KS_OBJ_TO_PTR<host_view_t>(o); }

// `path` inside the view, resolved against its current directory: "" or "a/b", no "..".
void view_relative(host_view_t *view, const char *path, vstr_t *out) {
    vstr_t joined;
    vstr_init(&joined, 32);
    // The slash goes first so that the normaliser is given an absolute path. With cwd "a/b" and
    // path "../c", joined becomes "/a/b/../c", then "/a/c", and out receives "a/c".
    vstr_add_byte(&joined, '/');
    // A path with a leading slash starts at the view's top, not at the computer's root, and
    // ignores cwd.
    if (path[0] != '/') {
        size_t len;
        const char *cwd = reinterpret_cast<const char *>(ks_obj_str_get_data(view->cwd, &len));
        vstr_add_strn(&joined, cwd, len);
        vstr_add_byte(&joined, '/');
    }
    vstr_add_str(&joined, path);
    ks_vfs_normalise_path(&joined);
    // Old contents of out are dropped, so the caller must have initialised it but may reuse it.
    vstr_reset(out);
    vstr_add_strn(out, joined.buf + 1, joined.len - 1);  // inside the view: without the root's slash
    vstr_clear(&joined);
}

// The host path of `path`: the view's directory and the resolved path.
const char *host_path(host_view_t *view, ks_obj_t path, vstr_t *out) {
    vstr_t rel;
    vstr_init(&rel, 32);
    view_relative(view, ks_obj_str_get_str(path), &rel);
    vstr_reset(out);
    vstr_add_str(out, ks_obj_str_get_str(view->root));
    // An empty result means the view's top directory, which is the root string alone with no slash
    // added. Otherwise root "/work" and "lib/x.py" give "/work/lib/x.py".
    if (rel.len > 0) {
        vstr_add_byte(out, '/');
        vstr_add_strn(out, rel.buf, rel.len);
    }
    vstr_clear(&rel);
    // The returned pointer is into out's own buffer, so callers clear out only after the system
    // call that uses the path.
    return vstr_null_terminated_str(out);
}

// ---- files ------------------------------------------------------------------------------------------------

host_file_t *as_file(ks_obj_t o) { return KS_OBJ_TO_PTR<host_file_t>(o); }

uintptr_t file_read(ks_obj_t self_in, void *buf, uintptr_t size, int *errcode) {
    host_file_t *self = as_file(self_in);
    for (;;) {
        // A closed file never reaches read(); it takes the error path below with a fixed error
        // number, since errno would be left over from some other call.
        ssize_t n = self->fd < 0 ? -1 : read(self->fd, buf, size);
        // Zero is end of file and is returned as a normal count, not as an error.
        if (n >= 0) {
            return uintptr_t(n);
        }
        // A read interrupted by a signal before it got any data is simply tried again; other
        // errors end the loop.
        if (self->fd < 0 || errno != EINTR) {
            *errcode = self->fd < 0 ? 9 : errno;
            return KS_STREAM_ERROR;
        }
    }
}

// Both stream records need a write entry; this one fails without looking at the file or the data.
uintptr_t file_write(ks_obj_t, const void *, uintptr_t, int *errcode) {
    *errcode = E_ROFS;
    return KS_STREAM_ERROR;
}

uintptr_t file_ioctl(ks_obj_t self_in, uintptr_t request, uintptr_t arg, int *errcode) {
    host_file_t *self = as_file(self_in);
    switch (request) {
        case KS_STREAM_CLOSE:
            if (self->fd >= 0) {
                close(self->fd);
                // Marking the file closed makes a second close do nothing; otherwise it could
                // close a descriptor number that the system has since given to another file.
                self->fd = -1;
            }
            return 0;
        // Succeeds because nothing is ever written, so there is nothing to push out.
        case KS_STREAM_FLUSH:
            return 0;
        case KS_STREAM_GET_BUFFER_SIZE:
            // ks_reader_new_file asks for this and passes it on as the preferred buffer size.
            return 255;
        case KS_STREAM_SEEK: {
            // The argument is a pointer to the caller's seek record: offset and whence are read
            // from it, and the new absolute position is written back into offset.
            ks_stream_seek_t *s = reinterpret_cast<ks_stream_seek_t *>(arg);
            off_t pos = self->fd < 0 ? -1 : lseek(self->fd, s->offset, s->whence);
            if (pos < 0) {
                *errcode = self->fd < 0 ? 9 : errno;
                return KS_STREAM_ERROR;
            }
            s->offset = int32_t(pos);
            return 0;
        }
        default:
            *errcode = KS_STREAM_EINVAL;
            return KS_STREAM_ERROR;
    }
}

// The records differ in the fifth field alone, 0 for the binary type and 1 for the text type.
const ks_stream_p_t fileio_stream_p = {0, file_read, file_write, file_ioctl, 0, 0, 0, 0};
const ks_stream_p_t textio_stream_p = {0, file_read, file_write, file_ioctl, 1, 0, 0, 0};

// ---- the view's methods --------------------------------------------------------------------------------

ks_obj_t view_open(ks_obj_t self_in, ks_obj_t path, ks_obj_t mode_in) {
    const char *mode = ks_obj_str_get_str(mode_in);
    bool binary = strchr(mode, 'b') != nullptr;
    // Any of these letters asks for some form of writing, so "r+" is refused just like "w". The
    // test comes before the path buffer and descriptor exist, so raising here leaves nothing to
    // release.
    if (strpbrk(mode, "wxa+")) {
        ks_raise_OSError(E_ROFS);
    }
    vstr_t hp;
    vstr_init(&hp, 64);
    // O_CLOEXEC keeps the descriptor from being inherited by a program the process may start.
    int fd = open(host_path(as_view(self_in), path, &hp), O_RDONLY | O_CLOEXEC);
    vstr_clear(&hp);
    struct stat st;
    // POSIX lets open() succeed on a directory when it is opened for reading, so the descriptor
    // has to be examined before it can become a file object.
    if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        close(fd);
        fd = -1;
        // Set after close(), which may change errno itself.
        errno = EISDIR;
    }
    if (fd < 0) {
        ks_raise_OSError_errno_str(errno, path);
    }
    host_file_t *file = static_cast<host_file_t *>(
        ks_obj_malloc_with_finaliser_helper(sizeof(host_file_t), binary ? &host_fileio_type : &host_textio_type));
    // From here the file object owns the descriptor.
    file->fd = fd;
    return KS_OBJ_FROM_PTR(file);
}
KS_DEFINE_CONST_FUN_OBJ_3(view_open_obj, view_open);

ks_obj_t view_stat(ks_obj_t self_in, ks_obj_t path) {
    vstr_t hp;
    vstr_init(&hp, 64);
    struct stat st;
    int rc = stat(host_path(as_view(self_in), path, &hp), &st);
    vstr_clear(&hp);
    if (rc != 0) {
        ks_raise_OSError(errno);
    }
    ks_obj_t t = ks_obj_new_int_from_ull(uint64_t(st.st_mtime));
    // Same layout as the tuple ks_vfs_stat builds for the root: mode first, size at index 6, times
    // last. The modification time fills all three time places, and the mode tells only directory
    // from non-directory, so a 120-byte file gives 0x8000, five zeros, 120 and the time three
    // times.
    ks_obj_t items[10] = {KS_OBJ_NEW_SMALL_INT(S_ISDIR(st.st_mode) ? 0x4000 : 0x8000), KS_OBJ_NEW_SMALL_INT(0),
                          KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0), KS_OBJ_NEW_SMALL_INT(0),
                          KS_OBJ_NEW_SMALL_INT(0), ks_obj_new_int_from_ull(uint64_t(st.st_size)), t, t, t};
    return ks_obj_new_tuple(10, items);
}
KS_DEFINE_CONST_FUN_OBJ_2(view_stat_obj, view_stat);

// The entries, read at once into a list, as an iterator of (name, type, 0, size).
ks_obj_t view_ilistdir(size_t n_args, const ks_obj_t *args) {
    host_view_t *view = as_view(args[0]);
    vstr_t hp;
    vstr_init(&hp, 64);
    const char *dir_path = host_path(view, n_args > 1 ? args[1] : KS_OBJ_NEW_QSTR(KS_QSTR_), &hp);
    DIR *dir = opendir(dir_path);
    if (!dir) {
        // Saved at once, because clearing the buffer may change errno.
        int err = errno;
        vstr_clear(&hp);
        ks_raise_OSError(err);
    }
    // Assigned after nlr_push, which returns a second time when something raises; without volatile
    // the value seen after that jump could be stale.
    volatile ks_obj_t list = KS_OBJ_NULL;
    nlr_buf_t nlr;
    // Creating the list and its tuples allocates and so can raise; catching that here lets
    // closedir run on either way out.
    if (nlr_push(&nlr) == 0) {
        list = ks_obj_new_list(0, nullptr);
        size_t base_len = hp.len;
        while (dirent *e = readdir(dir)) {
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
                continue;
            }
            // Cuts the buffer back to the directory before each name: with "/work", length 5, the
            // path is "/work/a.py" and then "/work/b.py", not one name after the other.
            hp.len = base_len;
            vstr_add_byte(&hp, '/');
            vstr_add_str(&hp, e->d_name);
            struct stat st;
            // stat() follows symbolic links, so a link to a directory is listed as a directory.
            bool is_dir = stat(vstr_null_terminated_str(&hp), &st) == 0 && S_ISDIR(st.st_mode);
            ks_obj_t items[4] = {ks_obj_new_str(e->d_name, strlen(e->d_name)),
                                 KS_OBJ_NEW_SMALL_INT(is_dir ? 0x4000 : 0x8000), KS_OBJ_NEW_SMALL_INT(0),
                                 ks_obj_new_int_from_ull(is_dir ? 0 : uint64_t(st.st_size))};
            ks_obj_list_append(list, ks_obj_new_tuple(4, items));
        }
        nlr_pop();
    }
    closedir(dir);
    vstr_clear(&hp);
    if (list == KS_OBJ_NULL) {
        nlr_jump(nlr.ret_val);
    }
    return ks_getiter(list, nullptr);
}
KS_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(view_ilistdir_obj, 1, 2, view_ilistdir);

ks_obj_t view_chdir(ks_obj_t self_in, ks_obj_t path) {
    host_view_t *view = as_view(self_in);
    vstr_t hp;
    vstr_init(&hp, 64);
    struct stat st;
    int rc = stat(host_path(view, path, &hp), &st);
    vstr_clear(&hp);
    // Tested before cwd is touched, so a failed change leaves the view where it was. A path that
    // exists but is no directory gives ENOTDIR.
    if (rc != 0 || !S_ISDIR(st.st_mode)) {
        ks_raise_OSError(rc != 0 ? errno : ENOTDIR);
    }
    vstr_t rel;
    vstr_init(&rel, 32);
    // Resolved again while cwd still has its old value, so this yields the same directory that was
    // just tested.
    view_relative(view, ks_obj_str_get_str(path), &rel);
    view->cwd = ks_obj_new_str_from_vstr(&rel);
    return ks_const_none;
}
KS_DEFINE_CONST_FUN_OBJ_2(view_chdir_obj, view_chdir);

// The answer is a path inside the view, "/a/b" for cwd "a/b"; neither the host directory nor the
// mount point appears in it.
ks_obj_t view_getcwd(ks_obj_t self_in) {
    vstr_t v;
    vstr_init(&v, 32);
    vstr_add_byte(&v, '/');
    vstr_add_str(&v, ks_obj_str_get_str(as_view(self_in)->cwd));
    return ks_obj_new_str_from_vstr(&v);
}
KS_DEFINE_CONST_FUN_OBJ_1(view_getcwd_obj, view_getcwd);

// Takes any number of arguments after the view, so one function can stand for mkdir with one path
// and rename with two.
ks_obj_t view_refuse(size_t, const ks_obj_t *) { ks_raise_OSError(E_ROFS); }
KS_DEFINE_CONST_FUN_OBJ_VAR(view_refuse_obj, 1, view_refuse);

// Lets mount and umount succeed, as the view has nothing to set up or release.
ks_obj_t view_nothing(size_t, const ks_obj_t *) { return ks_const_none; }
KS_DEFINE_CONST_FUN_OBJ_VAR(view_nothing_obj, 1, view_nothing);

// statvfs is refused along with the changing operations, although it is only a query.
const ks_rom_map_elem_t view_locals_table[] = {
    {KS_ROM_QSTR(KS_QSTR_open), KS_ROM_PTR(&view_open_obj)},
    {KS_ROM_QSTR(KS_QSTR_stat), KS_ROM_PTR(&view_stat_obj)},
    {KS_ROM_QSTR(KS_QSTR_ilistdir), KS_ROM_PTR(&view_ilistdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_chdir), KS_ROM_PTR(&view_chdir_obj)},
    {KS_ROM_QSTR(KS_QSTR_getcwd), KS_ROM_PTR(&view_getcwd_obj)},
    {KS_ROM_QSTR(KS_QSTR_mkdir), KS_ROM_PTR(&view_refuse_obj)},
    {KS_ROM_QSTR(KS_QSTR_remove), KS_ROM_PTR(&view_refuse_obj)},
    {KS_ROM_QSTR(KS_QSTR_rmdir), KS_ROM_PTR(&view_refuse_obj)},
    {KS_ROM_QSTR(KS_QSTR_rename), KS_ROM_PTR(&view_refuse_obj)},
    {KS_ROM_QSTR(KS_QSTR_utime), KS_ROM_PTR(&view_refuse_obj)},
    {KS_ROM_QSTR(KS_QSTR_statvfs), KS_ROM_PTR(&view_refuse_obj)},
    {KS_ROM_QSTR(KS_QSTR_mount), KS_ROM_PTR(&view_nothing_obj)},
    {KS_ROM_QSTR(KS_QSTR_umount), KS_ROM_PTR(&view_nothing_obj)},
};
KS_DEFINE_CONST_DICT(view_locals_dict, view_locals_table);

}  // namespace

// Printing and the method dictionary are the virtual filesystem's own; what is particular to this
// type is the stream record, which leads to the descriptor functions above.
KS_DEFINE_CONST_OBJ_TYPE(host_fileio_type, KS_QSTR_FileIO, KS_TYPE_FLAG_ITER_IS_STREAM, ks_slot::print(ks_vfs_file_print),
                         ks_slot::iternext(ks_stream_unbuffered_iter), ks_slot::protocol(&fileio_stream_p),
                         ks_slot::locals_dict(&ks_vfs_file_locals_dict));
KS_DEFINE_CONST_OBJ_TYPE(host_textio_type, KS_QSTR_TextIOWrapper, KS_TYPE_FLAG_ITER_IS_STREAM,
                         ks_slot::print(ks_vfs_file_print), ks_slot::iternext(ks_stream_unbuffered_iter),
                         ks_slot::protocol(&textio_stream_p), ks_slot::locals_dict(&ks_vfs_file_locals_dict));
KS_DEFINE_CONST_OBJ_TYPE(host_view_type, KS_QSTR_VfsHost, KS_TYPE_FLAG_NONE, ks_slot::locals_dict(&view_locals_dict));

const char *tool_mount_host_view(const char *program) {
    // Returns the name to open once the view is mounted, or program unchanged, with nothing
    // mounted, if the directory cannot be determined.
    char dir[4096];
    const char *name = program;
    const char *slash = program ? strrchr(program, '/') : nullptr;
    // A program given with a slash has its own directory mounted, so that modules beside it are
    // found: "/work/app/main.py" mounts "/work/app" and returns "main.py". Without a slash, or
    // with a null program, the process's current directory is used.
    if (slash) {
        // The directory part, "/" for a file at the root; realpath makes it absolute.
        size_t len = slash == program ? 1 : size_t(slash - program);
        char part[4096];
        // A length of 4096 is already too long, because the terminating zero needs a place too.
        if (len >= sizeof(part)) {
            return program;
        }
        memcpy(part, program, len);
        part[len] = '\0';
        if (!realpath(part, dir)) {
            return program;  // no such directory: opening the program reports it
        }
        name = slash + 1;
    } else if (!getcwd(dir, sizeof(dir))) {
        return program;
    }
    host_view_t *view = ks_obj_malloc<host_view_t>(&host_view_type);
    view->root = ks_obj_new_str(dir, strlen(dir));
    view->cwd = KS_OBJ_NEW_QSTR(KS_QSTR_);
    ks_vfs_mount_t *record = m_new<ks_vfs_mount_t>(1);
    record->str = "/host";
    // Must equal the length of the string above, which is 5 for "/host".
    record->len = 5;
    record->obj = KS_OBJ_FROM_PTR(view);
    // The record has to be in the mount table before the change of directory, which looks "/host"
    // up there. The returned name is relative and depends on that directory being current.
    ks_vfs_mount_record(record);
    ks_vfs_chdir("/host");
    return name;
}

// For test programs that run the interpreter without the board's drive: the computer's whole
// filesystem, read-only, as the root. The records are static, so no run's teardown drops them.
void tool_mount_host_root(void) {
    static host_view_t view = {{&host_view_type}, KS_OBJ_NEW_QSTR(KS_QSTR_), KS_OBJ_NEW_QSTR(KS_QSTR_)};
    static ks_vfs_mount_t record = {"/", 1, KS_OBJ_NULL, nullptr};
    // Does nothing if anything is mounted, so repeated calls do not add the static record twice;
    // once the table is empty again, the next call mounts the same record anew.
    if (ks_vfs_state.vfs_mount_table == nullptr) {
        record.obj = KS_OBJ_FROM_PTR(&view);
        ks_vfs_mount_record(&record);
        // Set directly, without a chdir; cwd_path is not touched, and while it is null
        // ks_vfs_getcwd answers "/", which matches this mount.
        ks_vfs_state.vfs_cur = &record;
    }
}

