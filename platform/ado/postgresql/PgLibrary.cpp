#include "platform/ado/postgresql/PgLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/ado/ProviderError.h"
#include "platform/core/Words.h"

namespace qv::pg {
namespace {

constexpr const char* kSoname = "libpq.so.5";

[[noreturn]] void RaiseMissing(const std::string& why) {
    throw EProviderError(words::ClientLibraryUnusable(kSoname, why));
}

Library Load() {
    void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        RaiseMissing(error != nullptr ? error : words::ClientLibraryNotFound());
    }
    Library library;
    // The handle stays open for the life of the process: handles made through it live as long.
#define QV_PQ_RESOLVE(name)                                                          \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
    if (library.name == nullptr) {                                                   \
        RaiseMissing(words::ClientLibraryLacks(#name));                              \
    }
    QV_PQ_FUNCTIONS(QV_PQ_RESOLVE)
#undef QV_PQ_RESOLVE
    return library;
}

}  // namespace

const Library& Pq() {
    // Loaded once; a failed load raises here and is tried again on the next call.
    static const Library library = Load();
    return library;
}

}  // namespace qv::pg
