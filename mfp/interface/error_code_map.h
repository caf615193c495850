// The two translations of an internal status code into the last errors that
// the flat interface reports: the long error and the older byte error.
#ifndef KSMFP_ERROR_CODE_MAP_H
#define KSMFP_ERROR_CODE_MAP_H

#include <cstdint>

std::uint32_t KSMFP2KSAPI_dwErrorCode(std::uint32_t internalCode);
std::uint8_t KSMFP2KSAPI_byErrorCode(std::uint32_t internalCode);

#endif
