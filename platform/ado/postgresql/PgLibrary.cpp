#include "platform/ado/postgresql/PgLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/ado/ProviderError.h"

namespace qv::pg {
namespace {

constexpr const char* kSoname = "libpq.so.5";

[[noreturn]] void RaiseMissing(const std::string& why) {
    throw EProviderError("The PostgreSQL client library " + std::string(kSoname) +
                         " cannot be used (" + why +
                         "); install the package libpq5 to open a database on a server.");
}

Library Load() {
    void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        RaiseMissing(error != nullptr ? error : "it was not found");
    }
    Library library;
    // The handle stays open for the life of the process: handles made through it live as long.
#define QV_PQ_RESOLVE(name)                                                          \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
    if (library.name == nullptr) {                                                   \
        RaiseMissing("it has no function " #name);                                   \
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
