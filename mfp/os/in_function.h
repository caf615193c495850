// A scope marker for tracing a function: it keeps the function's name
// while the log is on, for a trace of where the driver is.
#ifndef KSMFP_IN_FUNCTION_H
#define KSMFP_IN_FUNCTION_H

#include <string>

namespace ksmfp {

class InFunction {
public:
    // The arguments after the name are taken and not used.
    explicit InFunction(const char* name, ...);
    ~InFunction() = default;
    InFunction(const InFunction&) = delete;
    InFunction& operator=(const InFunction&) = delete;

    // Empty while the log is off.
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

}  // namespace ksmfp

#endif
