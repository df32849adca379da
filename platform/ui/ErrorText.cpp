/*
 * Turns errors into text for people. A run-time message only gets its closing full stop; a startup
 * failure is first gathered from the exception into a record, then formatted from that record
 * alone.
 */
#include "platform/ui/ErrorText.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/core/Exceptions.h"

namespace qv {

std::string RunTimeErrorText(std::string_view message) {
    std::string text(message);
    // The unsigned comparison puts UTF-8 bytes above '.', along with letters and digits: "Not
    // found" gains a full stop, "Stop!" stays as it is.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

namespace {

std::string TypeName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with std::free.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace

StartupFailure DescribeStartupFailure(const std::exception& error,
                                      std::string_view programFileName) {
    StartupFailure failure;
    failure.message = error.what();
    if (const auto* own = dynamic_cast<const Exception*>(&error)) {
        failure.className = own->ClassName();
        ModuleAddress where = RaiseAddressInModule(own->RaiseAddress());
        // The main program's name is left empty here so that the fallback below fills in
        // programFileName.
        failure.moduleName = where.mainProgram ? std::string() : std::move(where.moduleName);
        failure.offset = where.offset;
    } else {
        failure.className = TypeName(error);
    }
    if (failure.moduleName.empty()) {
        failure.moduleName = std::string(programFileName);
    }
    return failure;
}

std::string StartupFailureText(const StartupFailure& failure) {
    // Two hex digits per byte and the terminator; offset 0x1A2B prints as 00001A2B.
    char address[2 * sizeof(std::uintptr_t) + 1];
    std::snprintf(address, sizeof address, "%08llX",
                  static_cast<unsigned long long>(failure.offset));
    std::string text = "Exception " + failure.className + " in module " + failure.moduleName +
                       " at " + address + ".\r\n" + failure.message;
    if (!failure.message.empty() && failure.message.back() != '.') {
        text += '.';
    }
    text += "\r\n";
    return text;
}

}  // namespace qv
