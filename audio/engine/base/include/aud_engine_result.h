/*
 * Result codes of the audio engine's control functions, shared by every
 * engine folder. 0 is success everywhere; the node queues and the HAL
 * libraries have code ranges of their own.
 */
#ifndef AUD_ENGINE_RESULT_H
#define AUD_ENGINE_RESULT_H

#define AUD_ENG_OK 0u
#define AUD_ENG_ERR_NULL_PTR 0xEF000u    /* null pointer */
#define AUD_ENG_ERR_BAD_VALUE 0xEF001u   /* bad value or state */
#define AUD_ENG_ERR_STEP_2 0xEF002u      /* a failed step */
#define AUD_ENG_ERR_STEP_3 0xEF003u      /* a failed step */
#define AUD_ENG_ERR_STEP_4 0xEF004u      /* a failed step */
#define AUD_ENG_ERR_SEND 0xEF007u        /* send failed */
#define AUD_ENG_ERR_PROCESS 0xEF008u     /* processing failed */
#define AUD_ENG_ERR_NULL_HANDLE 0xEF00Au /* null handle or message */
#define AUD_ENG_ERR_NAME_COPY 0xEF00Du   /* name copy failed */

#endif /* AUD_ENGINE_RESULT_H */
