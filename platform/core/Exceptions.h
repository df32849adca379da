// The exception family every layer raises.
//
// Each failure is one object built whole where it is raised: a message a person can act on, the
// class name shown in error boxes, and the code address it was raised at (for the start-up
// failure box). Layers add their own classes with QV_DECLARE_EXCEPTION; nothing outside the
// family is thrown on purpose.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace qv {

class Exception : public std::exception {
  public:
    // Records the address of the code that constructs the exception (its raise site).
    [[gnu::noinline]] explicit Exception(std::string message);

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The class name shown to the user, e.g. "EDatabaseError".
    virtual const char* ClassName() const noexcept { return "Exception"; }

    // The code address the exception was raised at; see RaiseAddressInModule().
    const void* RaiseAddress() const noexcept { return raiseAddress_; }

  protected:
    struct AtAddress {
        const void* address;
    };
    Exception(std::string message, AtAddress at)
        : message_(std::move(message)), raiseAddress_(at.address) {}

  private:
    std::string message_;
    const void* raiseAddress_ = nullptr;
};

// Declares a member of the family: class Name derives from Base and reports "Name". Its
// constructors are always inlined, so that Exception's own constructor, which is not, is called
// straight from the raise site and records that site's address.
#define QV_DECLARE_EXCEPTION(Name, Base)                                  \
    class Name : public Base {                                            \
      public:                                                             \
        template <class... Args>                                          \
        [[gnu::always_inline]] explicit Name(Args&&... args)              \
            : Base(std::forward<Args>(args)...) {}                        \
        const char* ClassName() const noexcept override { return #Name; } \
    }

// The silent abort: the message loop drops it without showing anything.
QV_DECLARE_EXCEPTION(EAbort, Exception);

// A stored description or a property value that cannot be applied.
QV_DECLARE_EXCEPTION(EReadError, Exception);

// A component looked up by a name that does not exist, or a name given twice.
QV_DECLARE_EXCEPTION(EComponentError, Exception);

// Text that cannot be converted to a field's type ("'abc' is not a valid integer value").
QV_DECLARE_EXCEPTION(EConvertError, Exception);

// Misuse of a data set, a field value that does not fit, a refused change.
QV_DECLARE_EXCEPTION(EDatabaseError, Exception);

// Another writer changed or removed the row since it was read: nothing was written. Raised by
// storage for the data set, which reads the row again and raises it once more with words of its
// own; carries the statement that found no row, when there is one.
class EUpdateConflict : public EDatabaseError {
  public:
    // Inlined for the same reason as the declared members' constructors.
    [[gnu::always_inline]] explicit EUpdateConflict(std::string message, std::string statement = {})
        : EDatabaseError(std::move(message)), statement_(std::move(statement)) {}
    const char* ClassName() const noexcept override { return "EUpdateConflict"; }
    const std::string& Statement() const noexcept { return statement_; }

  private:
    std::string statement_;
};

// The raise address relative to the start of the module (program or library) that holds it,
// and that module's file name without its folder. Both empty/zero when unknown. For the main
// program the loader reports the name it was started by, which may be a link or a made-up name,
// so mainProgram says when the caller should name the program's own file instead.
struct ModuleAddress {
    std::string moduleName;
    std::uintptr_t offset = 0;
    bool mainProgram = false;
};
ModuleAddress RaiseAddressInModule(const void* address);

}  // namespace qv
