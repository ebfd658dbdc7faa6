// Running the desktop FAT tools on temporary image files.
#include "tests/fat/peer_tools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <vector>

// Lets tests check the FAT layer against independent tools by building shell commands, running
// them and turning their output into strings, maps or a yes or no. Every command goes through one
// runner, and the paths in it are quoted first. Work files live in a temporary directory that is
// deleted when its owner goes out of scope; if none can be created, the path falls back to /tmp
// itself. Partitions are addressed by byte offset for mtools, but are copied out to a file for
// fsck.fat.
TempDir::TempDir() {
    char tmpl[] = "/tmp/qln_fat_XXXXXX";
    const char* p = mkdtemp(tmpl);
    path = p ? p : "/tmp";
}

TempDir::~TempDir() {
    // The fallback path is shared with other programs and must not be deleted.
    if (path != "/tmp") (void)run("rm -rf " + quote(path));
}

// A single quote cannot be escaped inside single quotes, so it closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

int run(const std::string& cmd, std::string* out) {
    // The settings in front and the redirection behind suit a single command; in a pipeline or
    // list they would not cover every part.
    std::string full = "MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 " + cmd + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int st = pclose(p);
    if (out) *out = text;
    // A command ended by a signal has no exit status and gives -1, as does a failed popen.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string mtools_image(const std::string& image, unsigned long long offset) {
    std::string arg = image;
    if (offset) arg += "@@" + std::to_string(offset);
    return "-i " + quote(arg);
}

static bool copy_range(const std::string& from, const std::string& to, unsigned long long offset,
                       unsigned long long size) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    in.seekg(std::streamoff(offset));
    std::vector<char> buf(1 << 16);
    // Copies in pieces of up to 65536 bytes: 100000 bytes take one full piece and one of 34464.
    // Only the bytes really read are written and counted.
    while (size > 0 && in) {
        size_t n = size < buf.size() ? size_t(size) : buf.size();
        in.read(buf.data(), std::streamsize(n));
        out.write(buf.data(), in.gcount());
        size -= size_t(in.gcount());
    }
    return bool(out);
}

std::string fsck_complaints(const std::string& image, unsigned long long offset,
                            unsigned long long size) {
    TempDir tmp;
    std::string target = image;
    if (offset || size) {  // fsck.fat checks whole files only: cut the partition out
        target = tmp.file("part.img");
        if (!copy_range(image, target, offset, size)) return "cannot extract the partition";
    }
    std::string out;
    int rc = run("fsck.fat -n " + quote(target), &out);
    std::istringstream lines(out);
    std::string line, extra;
    while (std::getline(lines, line)) {
        // The version line and the line of file and cluster totals appear for a sound volume too.
        // Any other line counts as a complaint, even with exit status 0.
        bool header = line.rfind("fsck.fat ", 0) == 0;
        bool summary = line.find(" files, ") != std::string::npos && line.find(" clusters") != std::string::npos;
        if (!header && !summary) extra += line + "\n";
    }
    if (rc == 0 && extra.empty()) return "";
    return "exit " + std::to_string(rc) + ":\n" + out;
}

std::map<std::string, std::string> mtools_tree(const std::string& image, unsigned long long offset) {
    std::map<std::string, std::string> tree;
    TempDir tmp;
    std::string out;
    if (run("mcopy -s -n -Q " + mtools_image(image, offset) + " ::/ " + quote(tmp.path + "/"), &out) != 0) {
        // The failure becomes a key holding the tool's output, so a comparison with the expected
        // tree fails and shows why.
        tree["<mcopy failed> " + out] = "";
        return tree;
    }
    namespace fs = std::filesystem;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path)) {
        std::string rel = fs::relative(e.path(), tmp.path).string();
        if (e.is_directory()) {
            tree[rel + "/"] = "";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            tree[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

bool mtools_copy_in(const std::string& image, unsigned long long offset, const std::string& src,
                    const std::string& dst) {
    // "-D o" overwrites an existing target instead of stopping to ask.
    return run("mcopy -D o " + mtools_image(image, offset) + " " + quote(src) + " " + quote("::" + dst)) == 0;
}

bool mtools_mkdir(const std::string& image, unsigned long long offset, const std::string& dst) {
    return run("mmd " + mtools_image(image, offset) + " " + quote("::" + dst)) == 0;
}
