// placeholder
#include "pontivar_client.h"

// Returns PROJECTION_E_ERROR for every input; neither string is read.
u32 PontivarSetTrustedCertificate(const char *, const char *)
{
    return PROJECTION_E_ERROR;
}
