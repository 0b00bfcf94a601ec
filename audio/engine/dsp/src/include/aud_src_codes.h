// Status codes and rate codes of the sample-rate converter.
#pragma once
#include <cstdint>

// Failures share the 0xC00B prefix, except SRC_FIR_NULL, which the single filter routines return
// for a null pointer where FIRResample returns SRC_ERR_NULL.
constexpr uint32_t SRC_OK = 0;
constexpr uint32_t SRC_ERR_NULL = 0xC00B0000u;
constexpr uint32_t SRC_ERR_SIZE = 0xC00B0001u;
constexpr uint32_t SRC_ERR_MEMMODE = 0xC00B0002u;
constexpr uint32_t SRC_ERR_RATE_CODE = 0xC00B0003u;
constexpr uint32_t SRC_ERR_ALLOC = 0xC00B0004u;
constexpr uint32_t SRC_ERR_RATIO = 0xC00B0005u;
constexpr uint32_t SRC_ERR_ALIGN = 0xC00B0006u;
constexpr uint32_t SRC_ERR_COMMAND = 0xC00B0007u;
constexpr uint32_t SRC_ERR_FRAME = 0xC00B0008u;
constexpr uint32_t SRC_ERR_SAME_RATE = 0xC00B0009u;
constexpr uint32_t SRC_ERR_MAGIC = 0xC00B000Au;
constexpr uint32_t SRC_FIR_NULL = 0xFFFFFFFFu;

// Rate codes 0..7.
constexpr uint32_t SRC_RATE_MAX_CODE = 7;
// Rates must ascend with the code, because the converters compare codes to tell up from down.
constexpr uint32_t kSrcRates[8] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
