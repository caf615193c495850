// The defined dynamic symbols of a shared library, read from its file, for
// tests of what a library exports.
#ifndef KS_TEST_ELF_SYMBOLS_H
#define KS_TEST_ELF_SYMBOLS_H

#include <map>
#include <string>

// Name to symbol type (STT_FUNC, STT_OBJECT, ...) of every defined dynamic
// symbol of an ELF64 file; empty when the file is not one.
std::map<std::string, int> DefinedDynamicSymbols(const std::string& path);

#endif
