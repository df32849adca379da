/*
 * Records where an exception is constructed and turns that address into a module and an offset
 * within it.
 */
#include "platform/core/Exceptions.h"

#include <dlfcn.h>
#include <sys/auxv.h>

#include <cstdint>
#include <cstring>

namespace qv {

namespace {

// Where the main program is loaded: the module holding its program headers.
const void* MainProgramBase() {
    // Worked out once, as the program's own load address does not change while it runs; null when
    // it cannot be found.
    static const void* const base = [] {
        Dl_info info{};
        const auto* headers = reinterpret_cast<const void*>(getauxval(AT_PHDR));
        return headers != nullptr && dladdr(headers, &info) != 0 ? info.dli_fbase : nullptr;
    }();
    return base;
}

}  // namespace

Exception::Exception(std::string message)
    : message_(std::move(message)), raiseAddress_(__builtin_return_address(0)) {}

ModuleAddress RaiseAddressInModule(const void* address) {
    ModuleAddress result;
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
        return result;
    }
    // An address of 0x5010 in a module loaded at 0x4000 gives the offset 0x1010, the same wherever
    // the module is loaded.
    result.offset = reinterpret_cast<std::uintptr_t>(address) -
                    reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    result.mainProgram = info.dli_fbase == MainProgramBase();
    if (info.dli_fname != nullptr) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        result.moduleName = slash ? slash + 1 : info.dli_fname;
    }
    return result;
}

}  // namespace qv
