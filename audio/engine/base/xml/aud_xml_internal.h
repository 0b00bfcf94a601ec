/*
 * Engine XML configuration, shared by its files: the record instance and
 * side tables, the trace, and the value readers every element reader uses.
 * Nobody outside this folder includes it.
 */
#ifndef AUD_XML_INTERNAL_H
#define AUD_XML_INTERNAL_H

#include "aud_common_xml.h"
#include "aud_log.h"
#include "aud_xml_cfg.h"
#include "secbnd.h"

/* Master trace of the reader, with this file and line; every error of the
 * reader is traced at AUD_TRACE_ERROR. */
#define AUD_XML_TRACE(level, fmt, ...) AudmTraceInfoPrintf((level), __FILE__, __LINE__, fmt, ##__VA_ARGS__)
#define AUD_XML_CHECK_POINTER_TEXT "[%s]Check pointer Failed ! %s is NULL ~!"

/* aud_xml_getters.cpp: the record and the side tables. */
AudSysXmlInfo &AudXmlRecord();
/* AI model files, voice-quality model files and low-frequency gains. */
char (*AudXmlAiModeFiles())[AUD_XML_PATH_LEN];
char (*AudXmlMosFiles())[AUD_XML_PATH_LEN];
float *AudXmlLowFreqGains();

/* aud_xml_path.cpp: the path buffers. */
char *AudXmlCustRoot();
char *AudXmlNonModelRoot();

/* aud_xml_read.cpp: value readers. A missing node leaves the value as it was. */
/* Decimal text, 0 when not a number. */
void AudXmlReadU32(const AudXmlNode *node, u32 *out);
/* "0x" hexadecimal text, 0xFFFFFFFF when bad. */
void AudXmlReadHex(const AudXmlNode *node, u32 *out);
/* Decimal text; non-zero gives 1. */
void AudXmlReadFlag(const AudXmlNode *node, u8 *out);
/* Copies text into a zeroed field of size bytes: EOK, or EINVAL for null
 * and ERANGE for a text of size characters or more (the field left empty). */
int AudXmlCopyText(char *field, size_t size, const char *text);

/* aud_xml_read_proc.cpp: element readers of the processing parts. */
void XmlParseSdlocn(AudXmlNode *node);
void XmlParseVolume(AudXmlNode *node);
void XmlParseBeamForm(AudXmlNode *node);
void XmlParseKalman(AudXmlNode *node);
void XmlParseStereoMicSwitch(AudXmlNode *node);
void XmlParseBindCore(AudXmlNode *node);
void XmlParseMuteMode(AudXmlNode *node);
void XmlParseDnn(AudXmlNode *node);
void XmlParseSaveLog(AudXmlNode *node);
void XmlParseFence(AudXmlNode *node);
void XmlParseWaterMark(AudXmlNode *node);
void XmlParseAlgorithmCfg(AudXmlNode *node);
void XmlParseAoAns(AudXmlNode *node);
void XmlParseFagc(AudXmlNode *node);
void XmlParseAux(AudXmlNode *node);

/* aud_xml_read_mix.cpp: the mixer ports. */
void XmlParseAiMix(AudXmlNode *node);

#endif /* AUD_XML_INTERNAL_H */
