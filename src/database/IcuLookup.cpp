// Linked into each program that opens embedded Firebird databases (never into a library): it
// defines the process's dlopen.
//
// Firebird 3's engine finds ICU by trying about 320 library names ("libicuuc.so.4",
// "libicuuc.so.4_19", "libicuuc.so.419", ... up to the installed version) at the first attach of
// the process. Every miss searches the whole library path and then unmaps the loader's cache; in a
// process that already runs threads each unmap stops all processors to flush their page tables, and
// on a small virtual machine the misses add 60 to 250 ms to the first connection, which the user
// waits through before the main window appears.
//
// A bare ICU name is answered here from the folder of the ICU this process already uses (Qt
// loads it): a name that is there is opened by its full path, and loads as usual. A name that is
// not there is refused without entering the loader: the search runs while the user-interface
// thread loads the windowing system's libraries, and its hundreds of visits to the loader, each
// taking its lock, held that thread back by several milliseconds. The refusal is the loader's own
// error for a call without RTLD_LAZY or RTLD_NOW, which it gives before taking its lock; dlerror()
// then names the full path ("…/libicuuc.so.419: invalid mode for dlopen(): …"). Every other
// call goes to the system's dlopen as it came; the loader then takes this program as the caller,
// which would only matter to a library that opens a bare name through its own RUNPATH (the Debian
// libraries in this process do not).
// With LD_LIBRARY_PATH set, the user may keep another ICU elsewhere: nothing is answered here.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using DlopenFunction = void* (*)(const char*, int);

DlopenFunction systemDlopen() {
    static const DlopenFunction function =
        reinterpret_cast<DlopenFunction>(dlsym(RTLD_NEXT, "dlopen"));
    return function;
}

// "libicu<part>.so.<version>", with no folder; the engine writes versions as "72", "7" or
// "7_2".
bool isBareIcuName(const char* name) {
    if (std::strncmp(name, "libicu", 6) != 0 || std::strchr(name, '/') != nullptr)
        return false;
    const char* suffix = std::strstr(name, ".so.");
    if (suffix == nullptr || suffix[4] == '\0')
        return false;
    for (const char* c = suffix + 4; *c != '\0'; ++c) {
        if ((*c < '0' || *c > '9') && *c != '_' && *c != '.')
            return false;
    }
    return true;
}

// The folder of the ICU common library already in the process, with its final '/'; empty when
// none is loaded.
std::string loadedIcuFolder() {
    std::string folder;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* path = info->dlpi_name;
            const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
            if (slash == nullptr || std::strncmp(slash + 1, "libicuuc.so.", 12) != 0)
                return 0;
            static_cast<std::string*>(data)->assign(path, size_t(slash - path + 1));
            return 1;
        },
        &folder);
    return folder;
}

const std::string& icuFolder() {
    static const std::string folder =
        std::getenv("LD_LIBRARY_PATH") != nullptr ? std::string() : loadedIcuFolder();
    return folder;
}

} // namespace

extern "C" void* dlopen(const char* name, int flags) {
    const DlopenFunction system = systemDlopen();
    if (name == nullptr || !isBareIcuName(name) || icuFolder().empty())
        return system(name, flags);
    // By its full path, with no search of the library path (the engine tries each name twice):
    // an installed one loads (or is found already loaded), a missing one is refused.
    const std::string path = icuFolder() + name;
    if (access(path.c_str(), F_OK) != 0)
        return system(path.c_str(), 0);
    return system(path.c_str(), flags);
}
