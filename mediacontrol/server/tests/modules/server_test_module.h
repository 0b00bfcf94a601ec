/* The test modules of the bring-up tests: library names and media types. */
#ifndef SERVER_TEST_MODULE_H
#define SERVER_TEST_MODULE_H

#define MCSRV_TEST_ALPHA_TYPE 0x1f10000
#define MCSRV_TEST_BETA_TYPE 0x1f20000
#define MCSRV_TEST_GAMMA_TYPE 0x1f30000

static const int kServerTestModuleTypes[] = {MCSRV_TEST_ALPHA_TYPE, MCSRV_TEST_BETA_TYPE, MCSRV_TEST_GAMMA_TYPE};

#endif /* SERVER_TEST_MODULE_H */
