#include "strategies/DynamicLibrary.h"

#include <dlfcn.h>

#include <system_error>
#include <vector>

namespace {
// The handle of every library ever loaded. They are never closed; keeping
// them here makes that ownership explicit.
std::vector<void*>& openHandles() {
    static std::vector<void*> handles;
    return handles;
}

// Text of the loader's last error, or a fallback when it has none.
std::string lastLoaderError() {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown dynamic loader error");
}
}  // namespace

DynamicLibrary DynamicLibrary::open(const std::filesystem::path& path) {
    DynamicLibrary library;
    // The loader identifies libraries by the name it is given: an absolute
    // name keeps two folders' plug-ins with the same relative path apart and
    // avoids any search along the library path.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    dlerror();  // clear any earlier error
    // RTLD_NOW: a plug-in with unresolved references fails here, at load
    // time, instead of when one of its functions is first called.
    library.handle_ = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle_ == nullptr) {
        library.error_ = lastLoaderError();
    } else {
        openHandles().push_back(library.handle_);
    }
    return library;
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    dlerror();
    return dlsym(handle_, name);
}
