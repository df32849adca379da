// The texts of the two error boxes: the one shown while the program runs and goes on, and the
// one that ends a failed start.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace qv {

// The run-time error box's text: the message, with a full stop appended when its last byte has a
// code above that of the full stop (a letter, a digit, '?'; not after '.', ')' or '!'). An empty
// message stays empty.
[[nodiscard]] std::string RunTimeErrorText(std::string_view message);

// What the start-up failure box says about an error.
struct StartupFailure {
    std::string className;      // "EProviderError"; for errors outside our family, the C++ type
    std::string moduleName;     // the module's file name without its folder
    std::uintptr_t offset = 0;  // the raise address relative to the module; 0 when unknown
    std::string message;
};

// Describes an error that escaped start-up. programFileName (the file the process runs) names
// the module when the error was raised in the main program or its address is unknown (errors
// outside our family).
[[nodiscard]] StartupFailure DescribeStartupFailure(const std::exception& error,
                                                    std::string_view programFileName);

// "Exception <class> in module <module> at <offset, 8 hex digits>.\r\n<message><.>\r\n", with the
// full stop only when the message is not empty and does not already end with one.
[[nodiscard]] std::string StartupFailureText(const StartupFailure& failure);

}  // namespace qv
