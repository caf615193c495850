/*
 * Copies the name only while logging is on; null leaves it empty.
 */
#include "os/in_function.h"

#include "os/debug.h"

namespace ksmfp {

InFunction::InFunction(const char* name, ...) {
    if (Debug::on() && name) m_name = name;
}

}  // namespace ksmfp
