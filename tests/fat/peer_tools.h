// Running the desktop FAT tools (dosfstools, mtools) on temporary image files.
#pragma once

#include <map>
#include <string>

// A directory under /tmp removed with everything in it when the object goes.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Runs a shell command; returns its exit status and puts stdout and stderr into *out.
int run(const std::string& cmd, std::string* out = nullptr);
std::string quote(const std::string& s);

// mtools' image argument: "-i 'image'" or, for a partition, "-i 'image@@offset'".
std::string mtools_image(const std::string& image, unsigned long long offset = 0);

// What `fsck.fat -n` says about the volume at byte `offset` (`size` bytes) of the image: empty
// when it finds nothing to complain about, else its whole report.
std::string fsck_complaints(const std::string& image, unsigned long long offset = 0,
                            unsigned long long size = 0);

// The tree as mtools sees it: "a/b/" for directories, "a/b/c" with its content for files.
std::map<std::string, std::string> mtools_tree(const std::string& image, unsigned long long offset = 0);

// Copies host file `src` to `dst` ("/dir/name") on the volume, or makes directory `dst`.
bool mtools_copy_in(const std::string& image, unsigned long long offset, const std::string& src,
                    const std::string& dst);
bool mtools_mkdir(const std::string& image, unsigned long long offset, const std::string& dst);
