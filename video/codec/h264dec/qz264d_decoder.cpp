// Public entry of the decoder library: instance creation and release, and
// the decode call that locates one NAL unit in the caller's buffer and
// dispatches it to the parameter-set parsers or to the slice layer
// (qz264d_slice.cpp). Pictures leave here as plane pointers into the
// decoder's own frame stores.
#include <string.h>

#include "qz264d_internal.h"

namespace {

constexpr uint32_t kNoNalType = 0xFFFFFFFFu;

// Cropped size and stride of a sequence, as reported to the caller.
void LoadSequenceFields(IQZ264D_OUTARGS *out, const QZ264D_SPS *sps) {
  uint32_t widthMbs = sps->pic_width_in_mbs_minus1 + 1;
  uint32_t heightMbs = sps->pic_height_in_map_units_minus1 + 1;
  out->uiProfile = sps->profile_idc;
  out->uiLevel = sps->level_idc;
  out->uiRefFrames = sps->num_ref_frames;
  out->uiWidth = 16 * widthMbs - 2 * (sps->frame_crop_left_offset + sps->frame_crop_right_offset);
  out->uiHeight = 16 * heightMbs - 2 * (sps->frame_crop_top_offset + sps->frame_crop_bottom_offset);
  out->uiStride = 16 * widthMbs + 64;
}

bool StartCodeAt(const uint8_t *p, int32_t len, int32_t *scLen) {
  if (len >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
    *scLen = 3;
    return true;
  }
  if (len >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
    *scLen = 4;
    return true;
  }
  return false;
}

// The picture fields of a status record for the picture of a frame store.
// The sizes are the active SPS's when its geometry is the store's, else the
// store's own: never more than the planes hold.
void FillPictureFields(const QZ264D_DECODER *dec, const QZ264D_FRAME_STORE *fs, const QZ264D_OUTPUT &pic,
                       IQZ264D_OUTARGS *out) {
  const QZ264D_SPS *sps = dec->pActiveSps;
  if (sps != nullptr && static_cast<int32_t>(sps->pic_width_in_mbs_minus1 + 1) == pic.iMbWidth &&
      static_cast<int32_t>(sps->pic_height_in_map_units_minus1 + 1) == pic.iMbHeight) {
    LoadSequenceFields(out, sps);
  } else {
    out->uiWidth = static_cast<uint32_t>(pic.iWidth);
    out->uiHeight = static_cast<uint32_t>(pic.iHeight);
    out->uiStride = static_cast<uint32_t>(pic.iStride);
  }
  out->bFrameOut = 1;
  out->pY = pic.pY;
  out->pU = pic.pU;
  out->pV = pic.pV;
  out->pFrameBuffer = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pic.pBufferAlloc));
  out->iPoc = pic.iPicOrderCnt;
  out->eFrameType = fs->bIdr ? IQZ264D_FRAME_TYPE_IDR : IQZ264D_FRAME_TYPE_P;
  out->uiMbWidth = static_cast<uint32_t>(pic.iMbWidth);
  out->uiMbHeight = static_cast<uint32_t>(pic.iMbHeight);
  out->pMbInfo = pic.pMbInfo;
  out->uiReserved = pic.uiReserved;
}

// A picture that waits from an earlier call becomes this call's output.
void TakePendingPicture(QZ264D_DECODER *dec) {
  if (!dec->bOutPending || dec->bOutReady) {
    return;
  }
  dec->outPic = dec->pendingPic;
  dec->bOutReady = 1;
  dec->bOutPending = 0;
  dec->pCommon->pOutFs = dec->pPendingFs;
  dec->pPendingFs = nullptr;
}

// The end of the stream (a call with iStreamSize 0): the picture waiting
// from the last call, or else the picture still being decoded, finished
// with its missing macroblocks concealed.
uint32_t FlushPicture(QZ264D_DECODER *dec, IQZ264D_OUTARGS *out) {
  uint32_t ret = QZ264D_OK;
  TakePendingPicture(dec);
  if (!dec->bOutReady && PictureInProgress(dec)) {
    ret = CloseIncompletePicture(dec, 0);
  }
  *out = dec->bOutReady ? dec->outPic : dec->status;
  return ret;
}

void ReleaseInstance(QZ264D_DECODER *dec, QZ264D_FREE_FXN freeFxn, uint32_t channel) {
  MmDestroy(&dec->mm);
  QZ264dAlignFree(freeFxn, channel, dec);
}

// One decode call after the NAL unit has been located: the dispatch on its
// type. pNal starts at the header byte; consumed is what the call reports
// as used of the caller's buffer.
uint32_t DispatchNal(QZ264D_DECODER *dec, uint8_t *pNal, int32_t nalLen, IQZ264D_OUTARGS *out) {
  QZ264D_COMMON *common = dec->pCommon;
  uint32_t nalType = 0;
  uint32_t nalRefIdc = 0;
  if (PVAVCDecGetNALType(pNal, nalLen, &nalType, &nalRefIdc) != QZ264D_OK) {
    return QZ264D_ERR_NAL_SKIPPED;
  }
  if (dec->bWaitForI) {
    if (nalType != 5 && nalType != 7 && nalType != 8) {
      return QZ264D_ERR_NAL_SKIPPED;
    }
    dec->bWaitForI = 0;
  }

  switch (nalType) {
    case 7: {
      uint32_t spsId = 0;
      uint32_t ret = DecodeSpsNal(dec, pNal, nalLen, &spsId);
      if (ret != QZ264D_OK) {
        return ret;
      }
      common->bSpsSeen = 1;
      if (spsId < QZ264D_MAX_SPS && dec->spsList[spsId] != nullptr) {
        LoadSequenceFields(&dec->status, dec->spsList[spsId]);
      }
      dec->status.bFrameOut = 0;
      dec->status.eFrameType = IQZ264D_FRAME_TYPE_IDR;
      *out = dec->status;
      return QZ264D_OK;
    }
    case 8: {
      uint32_t ret = DecodePpsNal(dec, pNal, nalLen);
      if (ret != QZ264D_OK) {
        return ret;
      }
      common->bPpsSeen = 1;
      dec->status.eFrameType = IQZ264D_FRAME_TYPE_IDR;
      *out = dec->status;
      return QZ264D_OK;
    }
    case 14: {
      if (nalLen < 4) {
        QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Decode : pstInArgs->iStreamSize is too small !");
        return QZ264D_ERR_STREAM_SHORT;
      }
      uint32_t ret = DecodeSvcNalHeaders(dec, pNal, nalLen);
      dec->status.eFrameType = common->idr_flag ? IQZ264D_FRAME_TYPE_IDR : IQZ264D_FRAME_TYPE_P;
      *out = dec->status;
      return ret;
    }
    case 2:
    case 3:
    case 4:
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
      out->bFrameOut = 0;
      return QZ264D_OK;
    case 1:
    case 5:
      break;
    default:
      if (nalRefIdc > 0) {
        dec->bWaitForI = 1;
        QZ264D_LOG(dec, QZ264D_LOG_WARNING, "IQZ264D_Decode :ref nal type err,waiting for I slice!");
      }
      return QZ264D_ERR_NAL_SKIPPED;
  }

  // Slices.
  if (nalType == 5) {
    dec->iEndOfLastSlice = -1;
  }
  if (!common->bSpsSeen) {
    return QZ264D_ERR_NO_SPS;
  }
  if (!common->bPpsSeen) {
    return QZ264D_ERR_NO_PPS;
  }
  TakePendingPicture(dec);
  uint32_t r = DecodeSliceNal(pNal, nalLen, dec);
  if (r > 1 && (dec->ifFreeze || r != QZ264D_WARN_CONCEALED)) {
    return r;
  }
  uint32_t ppsId = dec->sh.pic_parameter_set_id;
  if (ppsId >= QZ264D_MAX_PPS || dec->ppsList[ppsId] == nullptr) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Decode : pps_id exceeds 255 or pps_list is null!");
    return QZ264D_ERR_NO_PPS;
  }
  uint32_t spsId = dec->ppsList[ppsId]->seq_parameter_set_id;
  if (spsId >= QZ264D_MAX_SPS || dec->spsList[spsId] == nullptr) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Decode : sps_id exceeds 31 or sps_list is null!");
    return QZ264D_ERR_NO_SPS;
  }
  const QZ264D_SPS *sps = dec->spsList[spsId];
  int64_t width = dec->iLumaWidth - 2 * static_cast<int64_t>(sps->frame_crop_left_offset + sps->frame_crop_right_offset);
  int64_t height =
      dec->iLumaHeight - 2 * static_cast<int64_t>(sps->frame_crop_top_offset + sps->frame_crop_bottom_offset);
  if (dec->status.uiWidth != width || dec->status.uiHeight != height) {
    return QZ264D_ERR_NAL_SKIPPED;
  }
  dec->status.uiStride = static_cast<uint32_t>(dec->iLumaStride);
  *out = dec->status;
  if (r != 1) {
    return r;
  }
  // A picture finished by this slice; after an earlier picture of this call
  // (the one the slice found incomplete) it waits for the next call.
  return OutputPicture(dec);
}

// Locates the NAL unit for iSingleNal other than 1: between the first and
// the second start code of the buffer, decoded where it lies.
uint32_t LocateBetweenStartCodes(uint8_t *buf, int32_t size, uint8_t **pNal, int32_t *nalLen, uint32_t *consumed) {
  int32_t offset = 0;
  int32_t scLen = 0;
  if (FindNalStartCode(buf, size, &offset, &scLen) == nullptr || scLen == 0) {
    *consumed = static_cast<uint32_t>(offset > 0 ? offset : 0);
    return QZ264D_ERR_NAL_SKIPPED;
  }
  int32_t start = offset + scLen;
  int32_t nextOffset = 0;
  int32_t nextScLen = 0;
  if (start >= size || FindNalStartCode(buf + start, size - start, &nextOffset, &nextScLen) == nullptr ||
      nextScLen == 0) {
    *consumed = static_cast<uint32_t>(offset);
    return QZ264D_ERR_NAL_SKIPPED;
  }
  int32_t len = nextOffset;
  if (scLen == 4) {
    while (len > 0 && buf[start + len - 1] == 0) {
      len--;
    }
  }
  *pNal = buf + start;
  *nalLen = len;
  // The start code and the unit; bytes before the first start code are not
  // counted (a caller that advances by this count scans on to the next one).
  *consumed = static_cast<uint32_t>(scLen + len);
  return QZ264D_OK;
}

}  // namespace

void BeginDecodeCall(QZ264D_DECODER *dec) {
  QZ264D_COMMON *common = dec->pCommon;
  MmFree(&dec->mm, common->pRetiredBuffer);
  MmFree(&dec->mm, common->pRetiredMbInfo);
  common->pRetiredBuffer = nullptr;
  common->pRetiredMbInfo = nullptr;
  common->pOutFs = nullptr;
  dec->bOutReady = 0;
}

uint32_t OutputPicture(QZ264D_DECODER *dec) {
  int32_t index = -1;
  QZ264D_OUTPUT pic;
  memset(&pic, 0, sizeof(pic));
  uint32_t ret = GetDecodeOutput(dec, &index, nullptr, &pic);
  if (ret != QZ264D_OK) {
    return ret;
  }
  if (index < 0) {
    return QZ264D_ERR_STREAM;
  }
  QZ264D_FRAME_STORE *fs = dec->pCommon->pDpb->fs[index];
  if (!dec->bOutReady) {
    dec->outPic = dec->status;
    FillPictureFields(dec, fs, pic, &dec->outPic);
    dec->bOutReady = 1;
    dec->pCommon->pOutFs = fs;
  } else {
    dec->pendingPic = dec->status;
    FillPictureFields(dec, fs, pic, &dec->pendingPic);
    dec->bOutPending = 1;
    dec->pPendingFs = fs;
  }
  return QZ264D_OK;
}

uint32_t IQZ264D_Create(IQZ264D_HANDLE *phDecoder, const IQZ264D_INIT_PARAM *pstInitParam) {
  if (phDecoder == nullptr || pstInitParam == nullptr) {
    return QZ264D_ERR_NULL_ARG;
  }
  QZ264D_LOG_FXN logFxn = pstInitParam->logFxn;
  if (logFxn == nullptr) {
    return QZ264D_ERR_NULL_LOG;
  }
  uint32_t channel = pstInitParam->uiChannelID;
  if (pstInitParam->mallocFxn == nullptr) {
    logFxn(channel, QZ264D_LOG_ERROR, "IQZ264D_Create : pstInitParam->mallocFxn is NULL !\n");
    return QZ264D_ERR_NULL_MALLOC;
  }
  if (pstInitParam->freeFxn == nullptr) {
    logFxn(channel, QZ264D_LOG_ERROR, "IQZ264D_Create : pstInitParam->freeFxn is NULL !\n");
    return QZ264D_ERR_NULL_FREE;
  }
  if (pstInitParam->iRsolutionInterval < 15) {
    logFxn(channel, QZ264D_LOG_ERROR, "IQZ264D_Create : pstInitParam->iRsolutionInterval is less than 15 !\n");
    return QZ264D_ERR_INTERVAL;
  }
  if (pstInitParam->ifFreeze > 1) {
    logFxn(channel, QZ264D_LOG_ERROR, "IQZ264D_Create : pstInitParam->ifFreeze is should be 0  or 1 \n");
    return QZ264D_ERR_FREEZE_FLAG;
  }

  QZ264D_FREE_FXN freeFxn = pstInitParam->freeFxn;
  auto *dec = static_cast<QZ264D_DECODER *>(
      QZ264dAlignMalloc(pstInitParam->mallocFxn, channel, sizeof(QZ264D_DECODER), QZ264D_ALIGN));
  if (dec == nullptr) {
    logFxn(channel, QZ264D_LOG_ERROR, "IQZ264D_Create : decObj malloc failed!\n");
    return QZ264D_ERR_MEMORY;
  }
  dec->uiChannelID = channel;
  dec->logFxn = logFxn;
  dec->ifFreeze = pstInitParam->ifFreeze;
  InitMm(&dec->mm, channel, pstInitParam->mallocFxn, freeFxn);

  dec->pCommon = static_cast<QZ264D_COMMON *>(MmMalloc(&dec->mm, sizeof(QZ264D_COMMON), QZ264D_ALIGN));
  dec->pBs = static_cast<QZ264D_BITSTREAM *>(MmMalloc(&dec->mm, sizeof(QZ264D_BITSTREAM), QZ264D_ALIGN));
  if (dec->pCommon == nullptr || dec->pBs == nullptr) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Create : common or bitstream malloc failed!");
    ReleaseInstance(dec, freeFxn, channel);
    return QZ264D_ERR_MEMORY;
  }
  dec->pCommon->pDpb = static_cast<QZ264D_DPB *>(MmMalloc(&dec->mm, sizeof(QZ264D_DPB), QZ264D_ALIGN));
  if (dec->pCommon->pDpb == nullptr) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Create : p_dpb malloc failed!");
    ReleaseInstance(dec, freeFxn, channel);
    return QZ264D_ERR_MEMORY;
  }

  init_arch(dec, 1);
  InitDequantTables(dec);
  uint32_t ret = MbInit(dec);
  if (ret != QZ264D_OK) {
    ReleaseInstance(dec, freeFxn, channel);
    return ret;
  }

  // The instance was allocated zeroed: parameter sets, active sets, the
  // current picture and frame store, the slice-group map and the counters
  // are empty.
  dec->pCommon->bNewPicture = 1;
  dec->pCommon->bFlush = 0;
  dec->pCommon->iMaxLongTermFrameIdx = -1;
  dec->status.uiChannelID = channel;
  dec->status.uiNalType = kNoNalType;
  dec->mbCtx.iMbAddr = -1;
  dec->uiTag = QZ264D_TAG;
  *phDecoder = dec;
  return QZ264D_OK;
}

uint32_t IQZ264D_Decode(IQZ264D_HANDLE hDecoder, IQZ264D_INARGS *pstInArgs, IQZ264D_OUTARGS *pstOutArgs) {
  auto *dec = static_cast<QZ264D_DECODER *>(hDecoder);
  if (dec == nullptr) {
    return QZ264D_ERR_NULL_HANDLE;
  }
  if (dec->uiTag != QZ264D_TAG) {
    return QZ264D_ERR_BAD_HANDLE;
  }
  if (pstInArgs == nullptr) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Decode : pstInArgs is NULL !");
    return QZ264D_ERR_NULL_ARG;
  }
  if (pstOutArgs == nullptr) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Decode : pstOutArgs is NULL !");
    return QZ264D_ERR_NULL_ARG;
  }
  int32_t size = pstInArgs->iStreamSize;
  if (size == 0) {
    // End of the stream: no bytes, the last picture.
    BeginDecodeCall(dec);
    uint32_t ret = FlushPicture(dec, pstOutArgs);
    pstOutArgs->uiChannelID = dec->uiChannelID;
    pstOutArgs->uiBytesConsumed = 0;
    pstOutArgs->uiNalType = kNoNalType;
    QZ264D_emms();
    return ret;
  }
  if (pstInArgs->pStream == nullptr) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Decode : pstInArgs->pStream is NULL !");
    return QZ264D_ERR_NULL_STREAM;
  }
  pstOutArgs->uiChannelID = dec->uiChannelID;
  pstOutArgs->uiNalType = kNoNalType;
  BeginDecodeCall(dec);
  if (size < 6) {
    pstOutArgs->uiBytesConsumed = 0;
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Decode : pstInArgs->iStreamSize is too small !");
    return QZ264D_ERR_STREAM_SHORT;
  }

  uint8_t *buf = pstInArgs->pStream;
  uint8_t *scratch = nullptr;
  uint8_t *nal = nullptr;
  int32_t nalLen = 0;
  uint32_t consumed = 0;
  uint32_t ret = QZ264D_OK;

  if (pstInArgs->iSingleNal == 1) {
    int32_t scLen = 0;
    if (!StartCodeAt(buf, size, &scLen)) {
      pstOutArgs->uiBytesConsumed = static_cast<uint32_t>(size);
      return QZ264D_ERR_NAL_SKIPPED;
    }
    int32_t len = size - scLen;
    if (scLen == 4) {
      while (len > 0 && buf[scLen + len - 1] == 0) {
        len--;
      }
      if (len < 2) {
        pstOutArgs->uiBytesConsumed = 0;
        QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Decode : StreamSize is too small !");
        return QZ264D_ERR_STREAM_SHORT;
      }
    }
    // The bit reader unescapes in place: the caller's bytes are decoded from
    // a copy when they hold an emulation-prevention byte.
    if (EbspToRbspCheck(buf + scLen + 1, len - 1)) {
      scratch = static_cast<uint8_t *>(MmMallocNotReset(&dec->mm, static_cast<uint32_t>(size), QZ264D_ALIGN));
      if (scratch == nullptr) {
        QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Decode : stream_temp malloc failed!");
        return QZ264D_ERR_MEMORY;
      }
      if (dec->dsp.pfMemcpy(scratch, static_cast<size_t>(size), buf, static_cast<size_t>(size)) != 0) {
        QZ264D_LOG(dec, QZ264D_LOG_ERROR, "IQZ264D_Decode : memcpy_sp  failed!");
        MmFree(&dec->mm, scratch);
        return QZ264D_ERR_MEMORY;
      }
      buf = scratch;
    }
    nal = buf + scLen;
    nalLen = len;
    consumed = static_cast<uint32_t>(scLen + len);
  } else {
    ret = LocateBetweenStartCodes(buf, size, &nal, &nalLen, &consumed);
    if (ret != QZ264D_OK) {
      pstOutArgs->uiBytesConsumed = consumed;
      return ret;
    }
  }

  uint32_t nalType = kNoNalType;
  if (nalLen <= 0) {
    ret = QZ264D_ERR_NAL_SKIPPED;
  } else {
    nalType = nal[0] & 0x1Fu;
    ret = DispatchNal(dec, nal, nalLen, pstOutArgs);
  }
  if (scratch != nullptr) {
    MmFree(&dec->mm, scratch);
  }
  if (dec->bOutReady) {
    *pstOutArgs = dec->outPic;  // the picture this call returns, whatever the NAL unit's status
  }
  if (nalType == 14 && ret == QZ264D_ERR_STREAM_SHORT) {
    consumed = 0;
  }
  pstOutArgs->uiChannelID = dec->uiChannelID;
  pstOutArgs->uiBytesConsumed = consumed;
  pstOutArgs->uiNalType = nalType;
  QZ264D_emms();
  return ret;
}

uint32_t IQZ264D_Delete(IQZ264D_HANDLE hDecoder) {
  auto *dec = static_cast<QZ264D_DECODER *>(hDecoder);
  if (dec == nullptr) {
    return QZ264D_ERR_NULL_HANDLE;
  }
  if (dec->uiTag != QZ264D_TAG) {
    return QZ264D_ERR_BAD_HANDLE;
  }
  QZ264D_FREE_FXN freeFxn = dec->mm.freeFxn;
  uint32_t channel = dec->uiChannelID;
  dec->uiTag = 0;
  ReleaseInstance(dec, freeFxn, channel);
  return QZ264D_OK;
}
