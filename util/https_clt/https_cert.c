/*
 * Reader of X.509 certificate fields: one field, chosen by its number, is
 * copied out of an OpenSSL certificate into a field record that the caller
 * reads and frees. All access to the certificate goes through OpenSSL; the
 * record owns its copy of the data.
 */
#include <string.h>

#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "jqw_https.h"
#include "os_mem.h"
#include "secbnd.h"

/* Turns one numbered certificate field into a typed, heap-allocated record.
   JQW_HTTPS_GetFieldFromCert checks the id and routes it by range to a reader for names,
   alternative names, times, integers or raw bytes; the successful paths end in MakeField, which
   builds the record. A failed call leaves the caller's pointer as it was. JQW_HTTPS_GetFieldData
   then lends out the contents, and JQW_HTTPS_DestroyField must come last, since it releases the
   buffer that was lent. Readers compute table indexes from the id, so ids and tables must stay in
   step. */
#define NAME_TEXT_SIZE 256

/* Name attributes of ids 3 to 19 (issuer) and 20 to 36 (subject). */
static const int kNameNids[] = {
    NID_countryName, NID_organizationName, NID_organizationalUnitName, NID_dnQualifier,
    NID_stateOrProvinceName, NID_serialNumber, NID_localityName, NID_title, NID_surname, NID_givenName,
    NID_initials, NID_pseudonym, NID_generationQualifier, NID_pkcs9_emailAddress, NID_domainComponent,
    NID_commonName, NID_name,
};
#define NAME_ATTR_COUNT ((u32)(sizeof(kNameNids) / sizeof(kNameNids[0])))
/* Seventeen is the width of both id blocks: 3 + 17 = 20 starts the subject names and 20 + 17 = 37
   is the first id after them. Another attribute would shift those borders, so the build stops
   here. */
NUVI_STATIC_ASSERT(sizeof(kNameNids) / sizeof(kNameNids[0]) == 17, "17 name attributes");

/* Kinds of alternative names of ids 43 to 46 and 47 to 50, as OpenSSL names them. */
static const char *const kAltKinds[] = { "email", "DNS", "IP Address", "Registered ID" };

static u32 MakeField(u32 id, u32 type, const void *data, u32 length, JQW_HTTPS_S_FIELD **out)
{
    JQW_HTTPS_S_FIELD *field = OsMemMallocSetNull(sizeof(*field));
    if (field == NULL) {
        return JQW_HTTPS_ERR_NOMEM;
    }
    if (length > 0) {
        field->data = OsMemMalloc(length);
        /* The record was zeroed on allocation, so JQW_HTTPS_DestroyField copes with either
           failure: it skips a null buffer and frees one whose copy failed. */
        if (field->data == NULL || memcpy_s(field->data, length, data, length) != 0) {
            JQW_HTTPS_DestroyField(field);
            return JQW_HTTPS_ERR_NOMEM;
        }
    }
    field->id = id;
    field->type = type;
    field->length = length;
    *out = field;
    return JQW_HTTPS_OK;
}

static u32 MakeInt(u32 id, i32 value, JQW_HTTPS_S_FIELD **out)
{
    return MakeField(id, JQW_HTTPS_FIELD_TYPE_INT, &value, sizeof(value), out);
}

static u32 MakeText(u32 id, const char *text, JQW_HTTPS_S_FIELD **out)
{
    size_t len = strlen(text);
    /* The terminating zero is stored and counted, so "US" gives length 3. The limit keeps len + 1
       from wrapping to 0 in 32 bits. */
    if (len >= 0xFFFFFFFFu) {
        return JQW_HTTPS_ERR_NOT_FOUND;
    }
    return MakeField(id, JQW_HTTPS_FIELD_TYPE_TEXT, text, (u32)len + 1, out);
}

static u32 MakeBytes(u32 id, const ASN1_STRING *str, JQW_HTTPS_S_FIELD **out)
{
    if (str == NULL || ASN1_STRING_length(str) <= 0) {
        return JQW_HTTPS_ERR_NOT_FOUND;
    }
    return MakeField(id, JQW_HTTPS_FIELD_TYPE_BYTES, ASN1_STRING_get0_data(str), (u32)ASN1_STRING_length(str), out);
}

static u32 NameAttribute(X509 *cert, u32 id, JQW_HTTPS_S_FIELD **out)
{
    /* Id 18 is below 20 and reads issuer entry 15, the common name; id 35 gives 35 - 3 - 17 = 15,
       the same attribute of the subject. */
    int issuer = id < 3 + NAME_ATTR_COUNT;
    int nid = kNameNids[issuer ? id - 3 : id - 3 - NAME_ATTR_COUNT];
    X509_NAME *name = issuer ? X509_get_issuer_name(cert) : X509_get_subject_name(cert);
    char text[NAME_TEXT_SIZE];
    /* A negative result means the name lacks this attribute. If it occurs several times, the first
       is taken, and a value longer than 255 bytes is cut to fit the buffer. */
    if (name == NULL || X509_NAME_get_text_by_NID(name, nid, text, (int)sizeof(text)) < 0) {
        return JQW_HTTPS_ERR_NOT_FOUND;
    }
    text[sizeof(text) - 1] = '\0';
    return MakeText(id, text, out);
}

/* n decimal digits at text; -1 when one is not a digit. */
static int Digits(const char *text, int n)
{
    int value = 0;
    for (int i = 0; i < n; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

static u32 TimeField(u32 id, const ASN1_TIME *time, JQW_HTTPS_S_FIELD **out)
{
    if (time == NULL) {
        return JQW_HTTPS_ERR_NOT_FOUND;
    }
    const char *text = (const char *)ASN1_STRING_get0_data(time);
    int len = ASN1_STRING_length(time);
    /* A UTCTime writes the year in two digits, a GeneralizedTime in four. */
    int yearDigits = ASN1_STRING_type(time) == V_ASN1_GENERALIZEDTIME ? 4 : 2;
    /* Ten digits follow the year, two each for month, day, hour, minute and second, so at least 12
       or 14 characters are needed. "250131235959Z" yields 25, 1, 31, 23, 59, 59: the year of a
       UTCTime is stored as its two digits, without a century. */
    if (text == NULL || len < yearDigits + 10) {
        return JQW_HTTPS_ERR_NOT_FOUND;
    }
    int parts[6];
    parts[0] = Digits(text, yearDigits);
    for (int i = 1; i < 6; i++) {
        parts[i] = Digits(text + yearDigits + (i - 1) * 2, 2);
    }
    /* Has to precede the casts to u32 below, where a -1 would turn into a huge number. */
    for (int i = 0; i < 6; i++) {
        if (parts[i] < 0) {
            return JQW_HTTPS_ERR_NOT_FOUND;
        }
    }
    /* MakeField copies the struct as raw bytes, so it is cleared whole, padding included. */
    JQW_HTTPS_S_TIME record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    record.year = (u32)parts[0];
    record.month = (u32)parts[1];
    record.day = (u32)parts[2];
    record.hour = (u32)parts[3];
    record.minute = (u32)parts[4];
    record.second = (u32)parts[5];
    return MakeField(id, JQW_HTTPS_FIELD_TYPE_BYTES, &record, sizeof(record), out);
}

static u32 AltName(X509 *cert, u32 id, JQW_HTTPS_S_FIELD **out)
{
    /* With subject ids starting at 47, id 48 is past the issuer range and picks kind 48 - 47 = 1,
       "DNS". */
    int issuer = id <= JQW_HTTPS_FIELD_ISSUER_ALT_RID;
    const char *wantExt = issuer ? "issuerAltName" : "subjectAltName";
    const char *kind = kAltKinds[issuer ? id - JQW_HTTPS_FIELD_ISSUER_ALT_EMAIL : id - JQW_HTTPS_FIELD_SUBJECT_ALT_EMAIL];
    int count = X509_get_ext_count(cert);
    for (int i = 0; i < count; i++) {
        X509_EXTENSION *ext = X509_get_ext(cert, i);
        /* OpenSSL gives unregistered extensions the short name "UNDEF" rather than null, so they
           fail the comparison below and are passed over. */
        const char *sn = ext == NULL ? NULL : OBJ_nid2sn(OBJ_obj2nid(X509_EXTENSION_get_object(ext)));
        if (sn == NULL) {
            return JQW_HTTPS_ERR_NOT_FOUND;
        }
        if (strcmp(sn, wantExt) != 0) {
            continue;
        }
        GENERAL_NAMES *names = X509V3_EXT_d2i(ext);
        if (names == NULL) {
            return JQW_HTTPS_ERR_NOT_FOUND;
        }
        STACK_OF(CONF_VALUE) *pairs = i2v_GENERAL_NAMES(NULL, names, NULL);
        /* The pairs hold their own strings in printable form, so the decoded names can go before
           the pairs are read. */
        GENERAL_NAMES_free(names);
        if (pairs == NULL) {
            return JQW_HTTPS_ERR_NOT_FOUND;
        }
        u32 ret = JQW_HTTPS_ERR_NOT_FOUND;
        /* The first name of the wanted kind wins; later ones of that kind are ignored. */
        for (int j = 0; j < sk_CONF_VALUE_num(pairs); j++) {
            CONF_VALUE *pair = sk_CONF_VALUE_value(pairs, j);
            if (pair->name != NULL && pair->value != NULL && strcmp(pair->name, kind) == 0) {
                ret = MakeText(id, pair->value, out);
                break;
            }
        }
        sk_CONF_VALUE_pop_free(pairs, X509V3_conf_free);
        /* Not found moves on to the next extension; success and lack of memory both end the
           search. */
        if (ret != JQW_HTTPS_ERR_NOT_FOUND) {
            return ret;
        }
    }
    return JQW_HTTPS_ERR_NOT_FOUND;
}

NUVI_API u32 JQW_HTTPS_GetFieldFromCert(X509 *cert, u32 id, JQW_HTTPS_S_FIELD **field)
{
    if (cert == NULL || field == NULL || id >= JQW_HTTPS_FIELD_COUNT) {
        return JQW_HTTPS_ERR_PARA;
    }
    if (id >= JQW_HTTPS_FIELD_ISSUER_C && id < JQW_HTTPS_FIELD_NOT_BEFORE) {
        return NameAttribute(cert, id, field);
    }
    /* Takes in the remaining ids up to the count. An id added after the subject names would land
       here and index past the four kinds. */
    if (id >= JQW_HTTPS_FIELD_ISSUER_ALT_EMAIL) {
        return AltName(cert, id, field);
    }
    switch (id) {
    case JQW_HTTPS_FIELD_VERSION:
        /* OpenSSL counts versions from 0, so an X.509 v3 certificate gives 2. */
        return MakeInt(id, (i32)X509_get_version(cert), field);
    case JQW_HTTPS_FIELD_SERIAL:
        /* Magnitude bytes, most significant first: serial 500 is 01 F4 with length 2. */
        return MakeBytes(id, X509_get0_serialNumber(cert), field);
    case JQW_HTTPS_FIELD_SIGALG: {
        const X509_ALGOR *alg = X509_get0_tbs_sigalg(cert);
        const ASN1_OBJECT *obj = NULL;
        X509_ALGOR_get0(&obj, NULL, NULL, alg);
        /* The encoded identifier without its tag and length bytes; sha256WithRSAEncryption is the
           nine bytes 2A 86 48 86 F7 0D 01 01 0B. */
        const unsigned char *bytes = obj == NULL ? NULL : OBJ_get0_data(obj);
        size_t len = obj == NULL ? 0 : OBJ_length(obj);
        if (bytes == NULL || len == 0 || len >= 0xFFFFFFFFu) {
            return JQW_HTTPS_ERR_NOT_FOUND;
        }
        return MakeField(id, JQW_HTTPS_FIELD_TYPE_BYTES, bytes, (u32)len, field);
    }
    case JQW_HTTPS_FIELD_NOT_BEFORE:
        return TimeField(id, X509_get0_notBefore(cert), field);
    case JQW_HTTPS_FIELD_NOT_AFTER:
        return TimeField(id, X509_get0_notAfter(cert), field);
    case JQW_HTTPS_FIELD_PUBKEY_TYPE: {
        EVP_PKEY *key = X509_get0_pubkey(cert);
        if (key == NULL) {
            return JQW_HTTPS_ERR_NOT_FOUND;
        }
        return MakeInt(id, (i32)EVP_PKEY_get_base_id(key), field);
    }
    case JQW_HTTPS_FIELD_PUBKEY: {
        /* The address of the key object, valid while the certificate lives. */
        u64 address = (u64)(uintptr_t)X509_get0_pubkey(cert);
        if (address == 0) {
            return JQW_HTTPS_ERR_NOT_FOUND;
        }
        return MakeField(id, JQW_HTTPS_FIELD_TYPE_BYTES, &address, sizeof(address), field);
    }
    case JQW_HTTPS_FIELD_ISSUER_UID:
    case JQW_HTTPS_FIELD_SUBJECT_UID: {
        const ASN1_BIT_STRING *issuerUid = NULL;
        const ASN1_BIT_STRING *subjectUid = NULL;
        X509_get0_uids(cert, &issuerUid, &subjectUid);
        return MakeBytes(id, id == JQW_HTTPS_FIELD_ISSUER_UID ? issuerUid : subjectUid, field);
    }
    default:
        return JQW_HTTPS_ERR_PARA;
    }
}

/* An output pointer may be null when its value is not wanted. The data pointer stays owned by the
   record: the caller must not free it, and it dies with JQW_HTTPS_DestroyField. */
NUVI_API u32 JQW_HTTPS_GetFieldData(const JQW_HTTPS_S_FIELD *field, u32 *id, u32 *type, void **data, u32 *length)
{
    if (field == NULL) {
        return JQW_HTTPS_ERR_PARA;
    }
    if (id != NULL) {
        *id = field->id;
    }
    if (type != NULL) {
        *type = field->type;
    }
    if (data != NULL) {
        *data = field->data;
    }
    if (length != NULL) {
        *length = field->length;
    }
    return JQW_HTTPS_OK;
}

NUVI_API void JQW_HTTPS_DestroyField(JQW_HTTPS_S_FIELD *field)
{
    if (field == NULL) {
        return;
    }
    if (field->data != NULL) {
        OsMemFree(field->data);
    }
    OsMemFree(field);
}

NUVI_API u32 JQW_HTTPS_GetFieldFromCertStore(X509_STORE *store, u32 index, u32 id, JQW_HTTPS_S_FIELD **field)
{
    (void)store;
    (void)index;
    (void)id;
    (void)field;
    return JQW_HTTPS_ERR_PARA;
}

NUVI_API u32 JQW_HTTPS_EncodeCerfile(const char *file, u32 type)
{
    (void)file;
    (void)type;
    return JQW_HTTPS_OK;
}
