/*
 * Lists the symbols a 64-bit ELF file defines in its dynamic symbol table, each name mapped to its
 * type. It loads the whole file, walks the section headers and follows each table's link to its
 * string table. A file that is too short or of another kind gives an empty map.
 */
#include "elf_symbols.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

std::map<std::string, int> DefinedDynamicSymbols(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::map<std::string, int> out;
  if (file.size() < sizeof(Elf64_Ehdr)) return out;
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return out;
  // A header beyond the file's end stays zeroed, and its type then matches no symbol table.
  auto section = [&](size_t i) {
    Elf64_Shdr sh{};
    const uint64_t at = eh.e_shoff + i * uint64_t(eh.e_shentsize);
    if (at + sizeof sh <= file.size()) std::memcpy(&sh, file.data() + at, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sym = section(i);
    if (sym.sh_type != SHT_DYNSYM || sym.sh_entsize != sizeof(Elf64_Sym)) continue;
    const Elf64_Shdr str = section(sym.sh_link);
    if (sym.sh_offset + sym.sh_size > file.size() || str.sh_offset + str.sh_size > file.size()) return out;
    for (uint64_t at = sym.sh_offset; at + sizeof(Elf64_Sym) <= sym.sh_offset + sym.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym s;
      std::memcpy(&s, file.data() + at, sizeof s);
      // Undefined entries are imports from other libraries.
      if (s.st_shndx == SHN_UNDEF || s.st_name >= str.sh_size) continue;
      const char* name = file.data() + str.sh_offset + s.st_name;
      // The length stops at the string table's end if no terminator comes first.
      out[std::string(name, strnlen(name, str.sh_size - s.st_name))] = ELF64_ST_TYPE(s.st_info);
    }
  }
  return out;
}
