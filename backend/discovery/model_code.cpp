/*
 * Checks plain ASCII ranges instead of calling isalnum, so the locale cannot widen what is
 * accepted.
 */
#include "model_code.h"

bool IsUsableModelCode(const char* code) {
  if (!code || !*code) return false;
  for (const char* c = code; *c; ++c) {
    const bool letter = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
    const bool digit = *c >= '0' && *c <= '9';
    if (!letter && !digit && *c != '-' && *c != '_') return false;
  }
  return true;
}
