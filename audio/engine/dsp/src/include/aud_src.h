// Sample-rate converter object: one channel between two of eight fixed rates,
// frame by frame, behind an IALG-style function table (g_SrcFxns, which
// callers pass to SRC_Create). The converters themselves are aud_src_fir.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "aud_src_codes.h"

constexpr uint32_t SRC_STATE_SIZE_CALLER = 3772;  // memory mode 1
constexpr uint32_t SRC_STATE_SIZE_OWN = 3788;     // memory mode 0
constexpr uint32_t SRC_OBJECT_SIZE = 64;
constexpr uint32_t SRC_FXNS_MAGIC = 0xF67690CAu;
constexpr uint32_t SRC_OBJ_MAGIC = 0xFCA67690u;
constexpr uint32_t SRC_MEM_SPACE = 0x11;
constexpr uint32_t SRC_MEM_ATTRS = 1;
constexpr uint32_t SRC_MEM_ALIGN = 8;

enum SrcCommand : uint32_t {
  SRC_CMD_GET_PARAMS = 0,   // words 1-3: input code, output code, memory mode
  SRC_CMD_GET_STATE = 1,    // word 0: size; addr[1]: state address
  SRC_CMD_SET_STATE = 2,    // addr[0]: replacement state block, word 0 its size
  SRC_CMD_RESET = 3,        // clears the converter's history
};

struct SRC_Params {
  uint32_t size;      // mode 1: the caller's block length (3772); mode 0: written back (3788)
  void* state;        // caller's block, memory mode 1, 8-byte aligned
  uint32_t memMode;   // 0 converter allocates, 1 caller supplies
  uint32_t inCode;
  uint32_t outCode;
  uint32_t bits32;    // 32-bit samples (3:1 decimator only)
};

struct SRC_MemRec {
  uint32_t size;
  uint32_t alignment;
  uint32_t space;
  uint32_t attrs;
  void* base;
};
static_assert(sizeof(SRC_MemRec) == 24, "memory record layout");

struct SRC_ControlRecord {
  uint32_t word[4];
  void* addr[2];
};

struct SRC_Fxns;
struct SRC_Obj;

struct SRC_IalgTable {
  const void* implementationId;
  void (*algActivate)(SRC_Obj*);
  int32_t (*algAlloc)(SRC_Params*, const SRC_Fxns**, SRC_MemRec*);
  uint32_t (*algControl)(SRC_Obj*, uint32_t, SRC_ControlRecord*);
  void (*algDeactivate)(SRC_Obj*);
  int32_t (*algFree)(SRC_Obj*, SRC_MemRec*);
  uint32_t (*algInit)(SRC_Obj*, const SRC_MemRec*, const SRC_Fxns*, const SRC_Params*);
  void (*algMoved)(SRC_Obj*, const SRC_MemRec*, const SRC_Fxns*, const SRC_Params*);
  int32_t (*algNumAlloc)();
};

struct SRC_Fxns {
  SRC_IalgTable ialg;
  uint32_t (*process)(SRC_Obj*, const void*, int32_t, uint32_t, void*, int32_t*, uint32_t);
  uint32_t magic;
};

struct SRC_Obj {
  const SRC_Fxns* fxns;
  uint32_t inCode;
  uint32_t outCode;
  uint32_t memMode;
  uint32_t size;
  void* state;         // block in use
  void* initState;     // block of initialisation
  void* replacement;   // control command 2, else null
  uint32_t magic;
};
static_assert(sizeof(SRC_Obj) <= SRC_OBJECT_SIZE, "object fits its record");

extern "C" {
// Exported by the audio engine library: the table callers pass to SRC_Create and the public layer.
#pragma GCC visibility push(default)
extern const SRC_Fxns g_SrcFxns;
extern const SRC_IalgTable SRC_IalgFxns;

SRC_Obj* SRC_Create(const SRC_Fxns* fxns, SRC_Params* params, uint32_t* error);
SRC_Obj* SRC_AlgCreate(const SRC_Fxns* fxns, const SRC_Fxns* parent, SRC_Params* params, uint32_t* error);
uint32_t SRC_Process(SRC_Obj* obj, const void* input, int32_t inCount, uint32_t inCode, void* output,
                     int32_t* outCount, uint32_t outCode);
uint32_t SRC_Control(SRC_Obj* obj, uint32_t command, SRC_ControlRecord* record);
uint32_t SRC_Delete(SRC_Obj* obj);
uint32_t SRC_AlgDelete(SRC_Obj* obj);
const char* SRC_GetVersion();
#pragma GCC visibility pop

int32_t SRC_IalgNumAlloc();
int32_t SRC_IalgAlloc(SRC_Params* params, const SRC_Fxns** parentFxns, SRC_MemRec* records);
uint32_t SRC_IalgInitObj(SRC_Obj* obj, const SRC_MemRec* records, const SRC_Fxns* parent, const SRC_Params* params);
void SRC_IalgActive(SRC_Obj* obj);
void SRC_IalgDeactivate(SRC_Obj* obj);
int32_t SRC_IalgFree(SRC_Obj* obj, SRC_MemRec* records);
uint32_t SRC_IalgControl(SRC_Obj* obj, uint32_t command, SRC_ControlRecord* record);
uint32_t SRC_IalgProcess(SRC_Obj* obj, const void* input, int32_t inCount, uint32_t inCode, void* output,
                         int32_t* outCount, uint32_t outCode);
}
