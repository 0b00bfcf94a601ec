// The sample-rate converter object: memory negotiation, creation, the IALG
// functions and the choice of converter per rate pair.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aud_src.h"
#include "aud_src_fir.h"

namespace {

// Wraps the FIR sample-rate converters in an object that is created, run, controlled and deleted
// through a table of function pointers. SRC_Create checks the parameters, then SRC_AlgCreate asks
// the table for memory records, allocates them and initialises the object. SRC_Process and
// SRC_Control check the object's magic and call through the table stored in it. Processing is
// bracketed by activate and deactivate, which let a replacement state stand in for a single call.
// The rate pair and filter history persist in the object and its state block without locking, so
// calls on one object must not overlap.
struct SrcState {
  SrcFirState fir;
  uint32_t bits32;
};
// Memory mode 1 and SRC_CMD_SET_STATE use the caller's buffer directly as a SrcState, so a state
// that outgrows the fixed size has to stop the build.
static_assert(sizeof(SrcState) <= SRC_STATE_SIZE_CALLER, "state fits the caller's block");

// SRC_IalgInitObj reads records[1] even when SRC_IalgAlloc returned 1, so the record array needs
// room for two in both memory modes.
constexpr int32_t kNumRecords = 2;

// The mask needs SRC_MEM_ALIGN to be a power of two. With 8, an address ending in 4 gives 4 & 7 =
// 4 and is refused.
bool Aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & (SRC_MEM_ALIGN - 1)) == 0; }

SrcState* StateOf(SRC_Obj* o) { return static_cast<SrcState*>(o->state); }

// These pairs take the resampler with fixed frame lengths. 22.05 to 44.1 kHz is left out because
// it is a plain 1:2, which FIRResample handles.
bool Fractional(uint32_t in, uint32_t out) {
  return (out == 48000 && (in == 44100 || in == 22050)) || (in == 48000 && (out == 44100 || out == 22050));
}

}  // namespace

extern "C" {

// The slots are filled by position, so their order must match the declaration of SRC_IalgTable.
// Nothing here calls through the null slot.
const SRC_IalgTable SRC_IalgFxns = {
    &SRC_IalgFxns, SRC_IalgActive,  SRC_IalgAlloc,   SRC_IalgControl, SRC_IalgDeactivate,
    SRC_IalgFree,  SRC_IalgInitObj, nullptr,         SRC_IalgNumAlloc,
};

const SRC_Fxns g_SrcFxns = {
    {&SRC_IalgFxns, SRC_IalgActive, SRC_IalgAlloc, SRC_IalgControl, SRC_IalgDeactivate, SRC_IalgFree,
     SRC_IalgInitObj, nullptr, SRC_IalgNumAlloc},
    SRC_IalgProcess,
    SRC_FXNS_MAGIC,
};

int32_t SRC_IalgNumAlloc() { return kNumRecords; }

// Returns how many records the creator has to allocate, or a status cast to int32_t, which
// SRC_AlgCreate recognises as a value below 1.
int32_t SRC_IalgAlloc(SRC_Params* params, const SRC_Fxns** parentFxns, SRC_MemRec* records) {
  (void)parentFxns;
  if (!params || !records) return static_cast<int32_t>(SRC_ERR_NULL);
  records[0] = {SRC_OBJECT_SIZE, SRC_MEM_ALIGN, SRC_MEM_SPACE, SRC_MEM_ATTRS, nullptr};
  if (params->memMode == 0) {
    records[1] = {SRC_STATE_SIZE_OWN, SRC_MEM_ALIGN, SRC_MEM_SPACE, SRC_MEM_ATTRS, nullptr};
    // The size is written back into the caller's parameters; SRC_IalgInitObj later copies it into
    // the object, where SRC_CMD_GET_STATE reports it.
    params->size = SRC_STATE_SIZE_OWN;
    return 2;
  }
  if (params->memMode == 1) {
    if (!params->state) return static_cast<int32_t>(SRC_ERR_NULL);
    if (params->size != SRC_STATE_SIZE_CALLER) return static_cast<int32_t>(SRC_ERR_SIZE);
    if (!Aligned(params->state)) return static_cast<int32_t>(SRC_ERR_ALIGN);
    // Record 1 already carries the caller's block as its base. Returning 1 keeps it out of the
    // allocation loop, and out of the frees on failure.
    records[1] = {SRC_STATE_SIZE_CALLER, SRC_MEM_ALIGN, SRC_MEM_SPACE, SRC_MEM_ATTRS, params->state};
    return 1;
  }
  return static_cast<int32_t>(SRC_ERR_MEMMODE);
}

// The object fields are filled before the FIR setup can fail, because SRC_AlgCreate then calls
// algFree, which reads memMode and initState from the object.
uint32_t SRC_IalgInitObj(SRC_Obj* obj, const SRC_MemRec* records, const SRC_Fxns* parent, const SRC_Params* params) {
  (void)parent;
  if (!obj || !params || !records || !records[1].base) return SRC_ERR_NULL;
  obj->inCode = params->inCode;
  obj->outCode = params->outCode;
  obj->memMode = params->memMode;
  obj->size = params->size;
  obj->state = records[1].base;
  obj->initState = records[1].base;
  obj->replacement = nullptr;
  obj->magic = SRC_OBJ_MAGIC;
  SrcState* st = StateOf(obj);
  const uint32_t r = FIRReSampleInit(obj->inCode, obj->outCode, &st->fir, params->bits32);
  // Kept beside the FIR state so that a reset, a replacement block or a new rate pair can be set
  // up with the same sample width.
  st->bits32 = params->bits32;
  return r;
}

void SRC_IalgActive(SRC_Obj* obj) {
  if (obj && obj->replacement) obj->state = obj->replacement;
}

// Drops the replacement after its one call and returns to the block given at initialisation, whose
// history the replaced call did not touch.
void SRC_IalgDeactivate(SRC_Obj* obj) {
  if (!obj) return;
  obj->state = obj->initState;
  obj->replacement = nullptr;
}

// Reports the blocks to release without freeing them. Mode 1 returns 1, so the caller's own state
// block stays with the caller.
int32_t SRC_IalgFree(SRC_Obj* obj, SRC_MemRec* records) {
  if (!obj || !records) return static_cast<int32_t>(SRC_ERR_NULL);
  records[0].base = obj;
  records[0].size = SRC_OBJECT_SIZE;
  if (obj->memMode == 0) {
    records[1].base = obj->initState;
    records[1].size = SRC_STATE_SIZE_OWN;
    return 2;
  }
  if (obj->memMode == 1) return 1;
  return static_cast<int32_t>(SRC_ERR_MEMMODE);
}

uint32_t SRC_IalgControl(SRC_Obj* obj, uint32_t command, SRC_ControlRecord* rec) {
  if (!obj || !rec) return SRC_ERR_NULL;
  switch (command) {
    case SRC_CMD_GET_PARAMS:
      rec->word[1] = obj->inCode;
      rec->word[2] = obj->outCode;
      rec->word[3] = obj->memMode;
      return SRC_OK;
    case SRC_CMD_GET_STATE:
      rec->word[0] = obj->size;
      rec->addr[1] = obj->state;
      return SRC_OK;
    case SRC_CMD_SET_STATE: {
      if (!rec->addr[0]) return SRC_ERR_NULL;
      if (rec->word[0] != SRC_STATE_SIZE_CALLER) return SRC_ERR_SIZE;
      if (!Aligned(rec->addr[0])) return SRC_ERR_ALIGN;
      SrcState* st = static_cast<SrcState*>(rec->addr[0]);
      const uint32_t bits32 = StateOf(obj)->bits32;
      const uint32_t r = FIRReSampleInit(obj->inCode, obj->outCode, &st->fir, bits32);
      st->bits32 = bits32;
      // The block is recorded only after a successful setup, and it takes effect when the next
      // SRC_Process activates the object.
      if (r == SRC_OK) obj->replacement = st;
      return r;
    }
    case SRC_CMD_RESET: {
      SrcState* st = StateOf(obj);
      return FIRReSampleInit(obj->inCode, obj->outCode, &st->fir, st->bits32);
    }
    default:
      return SRC_ERR_COMMAND;
  }
}

uint32_t SRC_IalgProcess(SRC_Obj* obj, const void* input, int32_t inCount, uint32_t inCode, void* output,
                         int32_t* outCount, uint32_t outCode) {
  if (!obj || !input || !output || !outCount || !obj->state) return SRC_ERR_NULL;
  if (inCode == outCode) return SRC_ERR_SAME_RATE;
  if (inCode > SRC_RATE_MAX_CODE || outCode > SRC_RATE_MAX_CODE) return SRC_ERR_RATE_CODE;
  SrcState* st = StateOf(obj);
  if (inCode != obj->inCode || outCode != obj->outCode) {
    // Set the new pair up in a scratch state first, so a refused pair leaves the object as it was.
    SrcFirState fresh;
    if (FIRReSampleInit(inCode, outCode, &fresh, st->bits32) != SRC_OK) return SRC_ERR_RATIO;
    // Replacing the whole FIR state also drops the history of the old pair, so the new pair starts
    // from silence.
    st->fir = fresh;
    obj->inCode = inCode;
    obj->outCode = outCode;
  }
  const uint32_t in = kSrcRates[inCode], out = kSrcRates[outCode];
  // The fixed frames are 441 samples in for 480 out from 44.1 kHz, 441 for 960 from 22.05 kHz, and
  // 441 out from either 480 or 960 at 48 kHz.
  if (Fractional(in, out)) {
    // Every fractional frame has a fixed length; any other would drop input or misreport the output.
    if (inCount != static_cast<int32_t>(st->fir.frameSize)) return SRC_ERR_FRAME;
    const uint32_t r = SRC_resampler_private_IIR_FIR(&st->fir, static_cast<int16_t*>(output),
                                                     static_cast<const int16_t*>(input), inCount);
    if (r != SRC_OK) return r;
    *outCount = in == 48000 ? 441 : (in == 44100 ? 480 : 960);
    return SRC_OK;
  }
  return FIRResample(&st->fir, inCode, outCode, input, inCount, output, outCount);
}

SRC_Obj* SRC_AlgCreate(const SRC_Fxns* fxns, const SRC_Fxns* parent, SRC_Params* params, uint32_t* error) {
  if (!error) return nullptr;
  if (!fxns || !params || !fxns->ialg.algAlloc || !fxns->ialg.algInit) {
    *error = SRC_ERR_NULL;
    return nullptr;
  }
  const int32_t n = fxns->ialg.algNumAlloc ? fxns->ialg.algNumAlloc() : 4;
  if (n < 1) {
    *error = SRC_ERR_ALLOC;
    return nullptr;
  }
  SRC_MemRec* recs = static_cast<SRC_MemRec*>(std::calloc(static_cast<size_t>(n), sizeof(SRC_MemRec)));
  if (!recs) {
    *error = SRC_ERR_ALLOC;
    return nullptr;
  }
  const SRC_Fxns* parentFxns = parent;
  const int32_t got = fxns->ialg.algAlloc(params, &parentFxns, recs);
  // More records than the array holds would make the loops below run past its end, so that count
  // is treated as an allocation error.
  if (got < 1 || got > n) {
    std::free(recs);
    *error = got < 1 ? static_cast<uint32_t>(got) : SRC_ERR_ALLOC;
    return nullptr;
  }
  bool ok = true;
  for (int32_t i = 0; i < got; ++i) {
    // Zeroed memory matters: the object's fields start as null or 0 before algInit runs. All
    // records are tried even after a failure, and the cleanup relies on free accepting null.
    recs[i].base = std::calloc(1, recs[i].size);
    if (!recs[i].base) ok = false;
  }
  if (!ok) {
    for (int32_t i = 0; i < got; ++i) std::free(recs[i].base);
    std::free(recs);
    *error = SRC_ERR_ALLOC;
    return nullptr;
  }
  SRC_Obj* obj = static_cast<SRC_Obj*>(recs[0].base);
  obj->fxns = fxns;
  const uint32_t r = fxns->ialg.algInit(obj, recs, parent, params);
  if (r != SRC_OK) {
    if (fxns->ialg.algFree) fxns->ialg.algFree(obj, recs);
    for (int32_t i = 0; i < got; ++i) std::free(recs[i].base);
    std::free(recs);
    *error = r;
    return nullptr;
  }
  // Only the record array goes; the blocks it described now belong to the object until
  // SRC_AlgDelete asks algFree for them again.
  std::free(recs);
  *error = SRC_OK;
  return obj;
}

SRC_Obj* SRC_Create(const SRC_Fxns* fxns, SRC_Params* params, uint32_t* error) {
  if (!error) return nullptr;
  if (!fxns || !params) {
    *error = SRC_ERR_NULL;
    return nullptr;
  }
  if (fxns->magic != SRC_FXNS_MAGIC) {
    *error = SRC_ERR_MAGIC;
    return nullptr;
  }
  if (params->inCode > SRC_RATE_MAX_CODE || params->outCode > SRC_RATE_MAX_CODE) {
    *error = SRC_ERR_RATE_CODE;
    return nullptr;
  }
  if (params->inCode == params->outCode) {
    *error = SRC_ERR_SAME_RATE;
    return nullptr;
  }
  return SRC_AlgCreate(fxns, nullptr, params, error);
}

uint32_t SRC_Process(SRC_Obj* obj, const void* input, int32_t inCount, uint32_t inCode, void* output,
                     int32_t* outCount, uint32_t outCode) {
  if (!obj || !input || !output || !outCount) return SRC_ERR_NULL;
  if (obj->magic != SRC_OBJ_MAGIC) return SRC_ERR_MAGIC;
  *outCount = 0;
  if (inCount < 1) return SRC_ERR_FRAME;
  if (inCode > SRC_RATE_MAX_CODE || outCode > SRC_RATE_MAX_CODE) return SRC_ERR_RATE_CODE;
  const SRC_Fxns* f = obj->fxns;
  if (!f || !f->process) return SRC_ERR_NULL;
  if (f->ialg.algActivate) f->ialg.algActivate(obj);
  const uint32_t r = f->process(obj, input, inCount, inCode, output, outCount, outCode);
  // Runs whether or not the conversion succeeded, so a refused frame uses up a pending replacement
  // block too.
  if (f->ialg.algDeactivate) f->ialg.algDeactivate(obj);
  return r;
}

uint32_t SRC_Control(SRC_Obj* obj, uint32_t command, SRC_ControlRecord* record) {
  if (!obj || !record) return SRC_ERR_NULL;
  if (obj->magic != SRC_OBJ_MAGIC) return SRC_ERR_MAGIC;
  if (!obj->fxns || !obj->fxns->ialg.algControl) return SRC_ERR_NULL;
  return obj->fxns->ialg.algControl(obj, command, record);
}

uint32_t SRC_AlgDelete(SRC_Obj* obj) {
  const SRC_Fxns* f = obj->fxns;
  const int32_t n = f && f->ialg.algNumAlloc ? f->ialg.algNumAlloc() : 4;
  SRC_MemRec* recs = static_cast<SRC_MemRec*>(std::calloc(static_cast<size_t>(n > 0 ? n : 4), sizeof(SRC_MemRec)));
  if (!recs) return SRC_ERR_ALLOC;
  const int32_t got = f && f->ialg.algFree ? f->ialg.algFree(obj, recs) : 0;
  if (got < 1) {
    std::free(recs);
    return static_cast<uint32_t>(got);
  }
  // Must come before the loop, which releases the object's own memory.
  obj->magic = 0;
  // Record 0 is the object itself: release it last.
  for (int32_t i = got - 1; i >= 0 && i < n; --i) std::free(recs[i].base);
  std::free(recs);
  return SRC_OK;
}

uint32_t SRC_Delete(SRC_Obj* obj) {
  if (!obj) return SRC_ERR_NULL;
  if (obj->magic != SRC_OBJ_MAGIC) return SRC_ERR_MAGIC;
  return SRC_AlgDelete(obj);
}

// Returns a static buffer that each call rewrites. The caller must not free it, and the text ends
// in a carriage return and line feed.
const char* SRC_GetVersion() {
  static char version[100];
  if (std::snprintf(version, sizeof(version), "iAudio V200R001C01B019\r\n") < 0) return nullptr;
  return version;
}

}  // extern "C"
